// The --tune option of the measuring programs: "FIELD=VALUE" sets one field
// of the deep receiver's DeepTuning, for comparing a setting against the
// default.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>

#include "receiver/deep_receiver.h"

namespace quorvel {

// False when the text names no field or carries no number.
inline bool set_deep_tuning(DeepTuning& tuning, const char* assignment) {
  char name[64];
  double v = 0;
  // Needs up to 63 characters other than '=', then '=', then a number: "lag=3" gives name "lag"
  // and v 3, while "lag=" or "lag" fail.
  if (std::sscanf(assignment, "%63[^=]=%lf", name, &v) != 2) return false;
  using Field = std::variant<float DeepTuning::*, int DeepTuning::*, bool DeepTuning::*>;
  struct Named {
    const char* name;
    Field field;
  };
  // One pointer to member per name; the variant lets float, int and bool fields share the table.
  static const Named fields[] = {
      {"lag", &DeepTuning::lag},
      {"timingAlpha", &DeepTuning::timingAlpha},
      {"noiseAlpha", &DeepTuning::noiseAlpha},
      {"signalAlpha", &DeepTuning::signalAlpha},
      {"squelchDb", &DeepTuning::squelchDb},
      {"gateDb", &DeepTuning::gateDb},
      {"jumpRatio", &DeepTuning::jumpRatio},
      {"jumpPersistence", &DeepTuning::jumpPersistence},
      {"frequencyAlpha", &DeepTuning::frequencyAlpha},
      {"groupAlpha", &DeepTuning::groupAlpha},
      {"findGroup", &DeepTuning::findGroup},
      {"silenceState", &DeepTuning::silenceState},
      {"silenceBias", &DeepTuning::silenceBias},
      {"silenceCost", &DeepTuning::silenceCost},
      {"silenceCap", &DeepTuning::silenceCap},
      {"squelchReach", &DeepTuning::squelchReach},
      {"ramp", &DeepTuning::ramp},
      {"rampAlpha", &DeepTuning::rampAlpha},
      {"rampMargin", &DeepTuning::rampMargin},
      {"rampWeight", &DeepTuning::rampWeight},
  };
  for (const Named& f : fields) {
    // Exact, case-sensitive match on the whole name; the first entry that matches is the one set.
    if (std::string(f.name) != name) continue;
    std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(tuning.*member)>;
          // A bool field is true for any nonzero value; other fields take static_cast of v, so an
          // int field given 2.7 gets 2.
          if constexpr (std::is_same_v<T, bool>)
            tuning.*member = v != 0;
          else
            tuning.*member = static_cast<T>(v);
        },
        f.field);
    return true;
  }
  // The name matched no entry, and the tuning is left unchanged.
  return false;
}

}  // namespace quorvel
