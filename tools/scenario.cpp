/*
 * Reads a scenario from JSON text into a Scenario, checking each field as it goes. Every checker
 * either returns the converted value or calls fail, which throws a Fail holding a one-line "field:
 * problem" message. parse_scenario catches that Fail and hands the message back as its error.
 * Duplicate keys are caught during parsing by a KeyPaths callback, because the parsed object keeps
 * only one value per key. Stations are read before steps, since every step must name a known
 * station, and the steps are sorted by time at the end.
 */
#include "tools/scenario.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "tools/channel.h"
#include "modem/text_codec.h"

#include "common/commands.h"

namespace quorvel {

using nlohmann::json;

namespace {

// Carries a finished error message from any depth of checking up to the catch at the end of
// parse_scenario.
struct Fail {
  std::string message;
};

// The message is one line: control characters in a field name (a key may
// hold any) are written as JSON escapes.
std::string one_line(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '\n')
      out += "\\n";
    else if (ch == '\r')
      out += "\\r";
    else if (ch == '\t')
      out += "\\t";
    else if (b < 0x20 || b == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out;
}

// Both the field path and the detail go through one_line, so neither can split the message. Being
// noreturn, a check needs no else after it.
[[noreturn]] void fail(const std::string& field, const std::string& what) {
  throw Fail{one_line(field) + ": " + one_line(what)};
}

// Returns null when the key is absent; otherwise the pointer refers into obj and is valid only
// while obj is.
const json* member(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

double number(const json& v, const std::string& field) {
  if (!v.is_number()) fail(field, "must be a number");
  return v.get<double>();
}

// A number written with a fraction or an exponent, such as 5.0 or 1e3, is stored by the reader as
// a float and so is refused here. Negative values pass, for the caller to judge.
long long integer(const json& v, const std::string& field) {
  if (!v.is_number_integer()) fail(field, "must be an integer");
  // An unsigned integer above the largest signed one stays large.
  if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
    return LLONG_MAX;
  return v.get<long long>();
}

// An integer that must lie in lo ... hi (a larger one would wrap when held
// as an int, and could turn into another command id).
int bounded(const json& v, const std::string& field, long long lo, long long hi) {
  const long long n = integer(v, field);
  if (n < lo || n > hi) fail(field, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
  return static_cast<int>(n);
}

// Every text ends up in a zero-terminated station text, a pane or a file
// name: a NUL would cut it short or change what it names.
std::string text(const json& v, const std::string& field) {
  if (!v.is_string()) fail(field, "must be a text");
  std::string s = v.get<std::string>();
  if (s.find('\0') != std::string::npos) fail(field, "must not contain NUL");
  return s;
}

bool flag(const json& v, const std::string& field) {
  if (!v.is_boolean()) fail(field, "must be true or false");
  return v.get<bool>();
}

// Reports the first key, in the object's own iteration order, that is not listed, under a path
// such as "channel.gain".
void only_keys(const json& obj, const std::string& field, std::initializer_list<const char*> keys) {
  for (const auto& item : obj.items()) {
    const std::string& k = item.key();
    if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return k == key; }))
      fail(field + "." + k, "unknown field");
  }
}

// Takes "YYYY-MM-DD", then T or a space, then "hh:mm" with an optional ":ss". Seconds default to 0
// when sscanf fills only six fields, and may reach 60. February 29 passes only in leap years:
// 2024-02-29 is accepted, 2100-02-29 is refused (divisible by 100 but not by 400).
void parse_time(const std::string& s, Scenario& sc) {
  int y, mo, d, h, mi, se = 0;
  char sep;
  const int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &se);
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // n < 6 is tested first, so later fields are read only when sscanf filled them, and mo is
  // range-checked before it indexes kDays.
  if (n < 6 || (sep != 'T' && sep != ' ') || mo < 1 || mo > 12 || d < 1 ||
      d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0) || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 60)
    fail("start_time", "must be a local time like 2026-12-16T10:00:00");
  sc.year = y;
  sc.month = mo;
  sc.day = d;
  sc.hour = h;
  sc.minute = mi;
  sc.second = se;
  sc.startTime = s;
}

// Follows the parser through the document to refuse a key given twice in one
// object (the JSON reader would let the last one win silently), naming it as
// the other messages name fields: "stations[1].name".
class KeyPaths {
 public:
  // Objects and arrays push a level. A key goes into its object's set and is refused if it is
  // already there. Each finished value, or each closed container, moves the enclosing array's
  // index on by one.
  void see(json::parse_event_t event, const json& parsed) {
    using E = json::parse_event_t;
    switch (event) {
      case E::object_start: levels_.push_back({false, 0, {}, {}}); break;
      case E::array_start: levels_.push_back({true, 0, {}, {}}); break;
      case E::key: {
        Level& top = levels_.back();
        top.key = parsed.get<std::string>();
        if (!top.keys.insert(top.key).second) fail(path(), "appears twice");
        break;
      }
      case E::object_end:
      case E::array_end:
        levels_.pop_back();
        value_done();
        break;
      case E::value: value_done(); break;
    }
  }

 private:
  // One open object or array: for an array, the index of the element being read; for an object,
  // the current key and every key seen in it so far.
  struct Level {
    bool array;
    std::size_t index;
    std::string key;
    std::set<std::string> keys;
  };
  void value_done() {
    if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
  }
  // Joins the keys and indexes of the enclosing levels, then adds the current key. For a name
  // given twice in the second station, the levels are root (key stations), the array (index 1) and
  // the object (key name), which gives "stations[1].name".
  std::string path() const {
    std::string p;
    for (std::size_t i = 1; i < levels_.size(); ++i) {
      const Level& l = levels_[i - 1];
      p += l.array ? "[" + std::to_string(l.index) + "]" : (p.empty() ? "" : ".") + l.key;
    }
    const Level& top = levels_.back();
    return levels_.size() == 1 ? top.key : p + "." + top.key;
  }
  std::vector<Level> levels_;
};

}  // namespace

// An id that find_command does not know yields false, as does one owned by anything but the core.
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
      KeyPaths keys;
      // The callback keeps every event by returning true. A Fail thrown from KeyPaths is not a
      // json::exception, so it passes the handler below and reaches the outer catch.
      root = json::parse(input, [&keys](int, json::parse_event_t event, json& parsed) {
        keys.see(event, parsed);
        return true;
      });
    } catch (const json::exception& e) {
      // Syntax errors and numbers beyond a double (1e400) alike.
      fail("scenario", std::string("not valid JSON (") + e.what() + ")");
    }
    if (!root.is_object()) fail("scenario", "must be a JSON object");
    only_keys(root, "scenario", {"start_time", "duration", "speed", "channel", "stations", "steps"});
    if (auto v = member(root, "start_time")) parse_time(text(*v, "start_time"), sc);
    if (auto v = member(root, "duration")) {
      sc.duration = number(*v, "duration");
      // The negated test also refuses 0; the upper bound is 7 * 24 * 3600 = 604800 seconds.
      if (!(sc.duration > 0.0) || sc.duration > 7 * 24 * 3600.0)
        fail("duration", "must be between 0 and one week (seconds)");
    }
    if (auto v = member(root, "speed")) {
      const std::optional<Speed> speed = Speed::from_baud(number(*v, "speed"));
      if (!speed) fail("speed", "must be " + Speed::names());
      sc.speed = *speed;
    }
    if (auto c = member(root, "channel")) {
      if (!c->is_object()) fail("channel", "must be an object");
      only_keys(*c, "channel", {"snr_db", "fading", "offset_hz", "seed"});
      // A null or absent snr_db leaves snrDb unset, which the header defines as a noiseless band.
      if (auto v = member(*c, "snr_db"); v && !v->is_null()) {
        sc.channel.snrDb = number(*v, "channel.snr_db");
        // Only this field differs from the defaults, so any message check_channel_options gives
        // belongs to snr_db.
        ChannelOptions check;
        check.snrDb = sc.channel.snrDb;
        if (const std::string err = check_channel_options(check); !err.empty()) fail("channel.snr_db", err);
      }
      if (auto v = member(*c, "fading")) {
        sc.channel.fading = text(*v, "channel.fading");
        if (sc.channel.fading != "none" && sc.channel.fading != "good" && sc.channel.fading != "moderate" &&
            sc.channel.fading != "poor")
          fail("channel.fading", "must be none, good, moderate or poor");
      }
      if (auto v = member(*c, "offset_hz")) {
        sc.channel.offsetHz = number(*v, "channel.offset_hz");
        ChannelOptions check;
        check.offsetHz = sc.channel.offsetHz;
        if (const std::string err = check_channel_options(check); !err.empty()) fail("channel.offset_hz", err);
      }
      if (auto v = member(*c, "seed")) {
        // Any 64-bit seed, the largest included; the JSON reader keeps
        // integers above the largest signed one as unsigned.
        if (integer(*v, "channel.seed") < 0) fail("channel.seed", "must not be negative");
        // integer() has already refused fractions and negatives; reading the unsigned form keeps
        // seeds up to 2^64 - 1 intact, beyond the clamped value integer() returned.
        sc.channel.seed = v->get<unsigned long long>();
      }
    }
    const json* st = member(root, "stations");
    if (!st || !st->is_array() || st->empty()) fail("stations", "must be a non-empty list");
    // Names seen so far: used to refuse a duplicate here and, later, to check the station each
    // step names.
    std::set<std::string> names;
    for (std::size_t i = 0; i < st->size(); ++i) {
      const json& s = (*st)[i];
      const std::string f = "stations[" + std::to_string(i) + "]";
      if (!s.is_object()) fail(f, "must be an object");
      only_keys(s, f, {"name", "callsign", "callmode", "active", "squelch", "receiver", "qtc", "qth"});
      ScenarioStation out;
      const json* name = member(s, "name");
      if (!name) fail(f + ".name", "is missing");
      out.name = text(*name, f + ".name");
      if (out.name.empty()) fail(f + ".name", "must not be empty");
      if (!names.insert(out.name).second) fail(f + ".name", "is used twice");
      const json* call = member(s, "callsign");
      if (!call) fail(f + ".callsign", "is missing");
      out.callsign = text(*call, f + ".callsign");
      // The station's callsign holds 79 characters of Windows-1252: count
      // characters, not the bytes of their UTF-8 form.
      if (utf8_to_cp1252(out.callsign).size() > 79) fail(f + ".callsign", "is longer than 79 characters");
      if (auto v = member(s, "callmode")) out.callmode = flag(*v, f + ".callmode");
      if (auto v = member(s, "active")) out.active = flag(*v, f + ".active");
      if (auto v = member(s, "squelch")) out.squelch = bounded(*v, f + ".squelch", 0, 100000);
      if (auto v = member(s, "receiver")) {
        out.receiver = text(*v, f + ".receiver");
        if (out.receiver != "standard" && out.receiver != "deep")
          fail(f + ".receiver", "must be \"standard\" or \"deep\"");
      }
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
        // Each action key sets kind and its value. Counting the keys, rather than stopping at the
        // first, refuses a step with two actions such as type and key, where one would otherwise
        // silently override the other.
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
      // Stable, so steps with equal times keep their file order: two steps at 5.0 run in the order
      // written.
      std::stable_sort(sc.steps.begin(), sc.steps.end(),
                       [](const ScenarioStep& a, const ScenarioStep& b) { return a.at < b.at; });
    }
  } catch (const Fail& f) {
    // Parsing stops at the first bad field, but sc keeps whatever was stored into it before that
    // field.
    error = f.message;
    return false;
  }
  return true;
}

}  // namespace quorvel
