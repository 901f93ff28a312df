#include "tools/scenario.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "station/commands.h"

namespace quorvel {

using nlohmann::json;

namespace {

struct Fail {
  std::string message;
};

[[noreturn]] void fail(const std::string& field, const std::string& what) { throw Fail{field + ": " + what}; }

const json* member(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

double number(const json& v, const std::string& field) {
  if (!v.is_number()) fail(field, "must be a number");
  return v.get<double>();
}

long long integer(const json& v, const std::string& field) {
  if (!v.is_number_integer() && !v.is_number_unsigned()) fail(field, "must be an integer");
  return v.get<long long>();
}

// An integer that must lie in lo ... hi (a larger one would wrap when held
// as an int, and could turn into another command id).
int bounded(const json& v, const std::string& field, long long lo, long long hi) {
  const long long n = integer(v, field);
  if (n < lo || n > hi) fail(field, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
  return static_cast<int>(n);
}

std::string text(const json& v, const std::string& field) {
  if (!v.is_string()) fail(field, "must be a text");
  return v.get<std::string>();
}

bool flag(const json& v, const std::string& field) {
  if (!v.is_boolean()) fail(field, "must be true or false");
  return v.get<bool>();
}

void only_keys(const json& obj, const std::string& field, std::initializer_list<const char*> keys) {
  for (const auto& [k, _] : obj.items()) {
    if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return k == key; }))
      fail(field + "." + k, "unknown field");
  }
}

void parse_time(const std::string& s, Scenario& sc) {
  int y, mo, d, h, mi, se = 0;
  char sep;
  const int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &se);
  if (n < 6 || (sep != 'T' && sep != ' ') || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || se < 0 || se > 60)
    fail("start_time", "must be a local time like 2026-12-16T10:00:00");
  sc.year = y;
  sc.month = mo;
  sc.day = d;
  sc.hour = h;
  sc.minute = mi;
  sc.second = se;
  sc.startTime = s;
}

}  // namespace

bool scenario_command_allowed(int id) {
  // The commands the station carries out itself; dialogs, the clipboard and
  // the file chooser belong to a window the band does not have.
  const CommandEntry* entry = find_command(id);
  return entry && entry->owner == CommandOwner::Core;
}

bool parse_scenario(const std::string& input, Scenario& sc, std::string& error) {
  try {
    json root;
    try {
      root = json::parse(input);
    } catch (const json::parse_error& e) {
      fail("scenario", std::string("not valid JSON (") + e.what() + ")");
    }
    if (!root.is_object()) fail("scenario", "must be a JSON object");
    only_keys(root, "scenario", {"start_time", "duration", "speed", "channel", "stations", "steps"});
    if (auto v = member(root, "start_time")) parse_time(text(*v, "start_time"), sc);
    if (auto v = member(root, "duration")) {
      sc.duration = number(*v, "duration");
      if (!(sc.duration > 0.0) || sc.duration > 7 * 24 * 3600.0) fail("duration", "must be between 0 and one week (seconds)");
    }
    if (auto v = member(root, "speed")) {
      sc.speed = number(*v, "speed");
      if (sc.speed != 6.0 && sc.speed != 4.5 && sc.speed != 3.0 && sc.speed != 2.0) fail("speed", "must be 6, 4.5, 3 or 2");
    }
    if (auto c = member(root, "channel")) {
      if (!c->is_object()) fail("channel", "must be an object");
      only_keys(*c, "channel", {"snr_db", "fading", "offset_hz", "seed"});
      if (auto v = member(*c, "snr_db"); v && !v->is_null()) sc.channel.snrDb = number(*v, "channel.snr_db");
      if (auto v = member(*c, "fading")) {
        sc.channel.fading = text(*v, "channel.fading");
        if (sc.channel.fading != "none" && sc.channel.fading != "good" && sc.channel.fading != "moderate" &&
            sc.channel.fading != "poor")
          fail("channel.fading", "must be none, good, moderate or poor");
      }
      if (auto v = member(*c, "offset_hz")) sc.channel.offsetHz = number(*v, "channel.offset_hz");
      if (auto v = member(*c, "seed")) {
        const long long s = integer(*v, "channel.seed");
        if (s < 0) fail("channel.seed", "must not be negative");
        sc.channel.seed = static_cast<unsigned long long>(s);
      }
    }
    const json* st = member(root, "stations");
    if (!st || !st->is_array() || st->empty()) fail("stations", "must be a non-empty list");
    std::set<std::string> names;
    for (std::size_t i = 0; i < st->size(); ++i) {
      const json& s = (*st)[i];
      const std::string f = "stations[" + std::to_string(i) + "]";
      if (!s.is_object()) fail(f, "must be an object");
      only_keys(s, f, {"name", "callsign", "callmode", "active", "squelch", "qtc", "qth"});
      ScenarioStation out;
      const json* name = member(s, "name");
      if (!name) fail(f + ".name", "is missing");
      out.name = text(*name, f + ".name");
      if (out.name.empty()) fail(f + ".name", "must not be empty");
      if (!names.insert(out.name).second) fail(f + ".name", "is used twice");
      const json* call = member(s, "callsign");
      if (!call) fail(f + ".callsign", "is missing");
      out.callsign = text(*call, f + ".callsign");
      if (out.callsign.size() > 79) fail(f + ".callsign", "is longer than 79 characters");
      if (auto v = member(s, "callmode")) out.callmode = flag(*v, f + ".callmode");
      if (auto v = member(s, "active")) out.active = flag(*v, f + ".active");
      if (auto v = member(s, "squelch")) out.squelch = bounded(*v, f + ".squelch", 0, 100000);
      if (auto v = member(s, "qtc")) out.qtc = text(*v, f + ".qtc");
      if (auto v = member(s, "qth")) out.qth = text(*v, f + ".qth");
      sc.stations.push_back(std::move(out));
    }
    if (auto steps = member(root, "steps")) {
      if (!steps->is_array()) fail("steps", "must be a list");
      for (std::size_t i = 0; i < steps->size(); ++i) {
        const json& s = (*steps)[i];
        const std::string f = "steps[" + std::to_string(i) + "]";
        if (!s.is_object()) fail(f, "must be an object");
        only_keys(s, f, {"at", "station", "type", "key", "command", "squelch", "select_heard"});
        ScenarioStep out;
        const json* at = member(s, "at");
        if (!at) fail(f + ".at", "is missing");
        out.at = number(*at, f + ".at");
        if (out.at < 0.0) fail(f + ".at", "must not be negative");
        const json* who = member(s, "station");
        if (!who) fail(f + ".station", "is missing");
        out.station = text(*who, f + ".station");
        if (!names.count(out.station)) fail(f + ".station", "names no station of the scenario");
        int actions = 0;
        if (auto v = member(s, "type")) {
          ++actions;
          out.kind = ScenarioStep::Kind::Type;
          out.text = text(*v, f + ".type");
        }
        if (auto v = member(s, "key")) {
          ++actions;
          out.kind = ScenarioStep::Kind::Key;
          out.text = text(*v, f + ".key");
          if (out.text != "Enter" && out.text != "Esc") fail(f + ".key", "must be Enter or Esc");
        }
        if (auto v = member(s, "command")) {
          ++actions;
          out.kind = ScenarioStep::Kind::Command;
          out.number = bounded(*v, f + ".command", 0, 100000);
          if (!scenario_command_allowed(out.number)) fail(f + ".command", "not a command id the window dispatches");
        }
        if (auto v = member(s, "squelch")) {
          ++actions;
          out.kind = ScenarioStep::Kind::Squelch;
          out.number = bounded(*v, f + ".squelch", 0, 100000);
        }
        if (auto v = member(s, "select_heard")) {
          ++actions;
          out.kind = ScenarioStep::Kind::SelectHeard;
          out.text = text(*v, f + ".select_heard");
        }
        if (actions != 1) fail(f, "must have exactly one action (type, key, command, squelch or select_heard)");
        sc.steps.push_back(std::move(out));
      }
      std::stable_sort(sc.steps.begin(), sc.steps.end(),
                       [](const ScenarioStep& a, const ScenarioStep& b) { return a.at < b.at; });
    }
  } catch (const Fail& f) {
    error = f.message;
    return false;
  }
  return true;
}

}  // namespace quorvel
