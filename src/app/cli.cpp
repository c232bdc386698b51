/*
 * Turns the argument list into a CliOptions or an error text for the user. The arguments are
 * walked once from left to right, each value checked as it is read. Rules about options that
 * exclude or need one another wait until the walk is over, so the order they were typed in does
 * not matter; they rest on the filled fields and on a note of the last option that shapes play.
 */
#include "app/cli.h"

#include <charconv>
#include <cstdlib>

#include "engine/core/json_file.h"

namespace br {

// Kept by hand apart from the parser, so an option added to ParseCommandLine needs its entry here
// too.
std::string UsageText() {
  return "usage: brick-rescue [--scene NAME] [--headless] [--frames N] [--fixed-dt S] [--seed N]\n"
         "                    [--autoplay] [--screenshot FILE] [--data-dir DIR] [--config FILE]\n"
         "                    [--log FILE] [--report] [--scenes-dir DIR] [--audio-out FILE.wav]\n"
         "                    [--level N] [--record FILE] [--replay FILE [--replay-anyway]]\n"
         "                    [--levelset FILE] [--import-levelset FILE]\n";
}

namespace {
// The whole text must be the number: from_chars skips no blanks, and the end check refuses "12x",
// though `out` is by then 12. Empty text and numbers too large for T fail as well.
template <class T>
bool ParseNumber(const std::string& s, T& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}
// A value as an error shows it: quoted, cut short.
std::string Shown(const std::string& v) {
  // Control characters become '?', so the message stays on one line; the cast keeps bytes from
  // 0x80 up from counting as negative and being replaced too.
  std::string s;
  for (char c : v.substr(0, 60)) s += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return "\"" + s + (v.size() > 60 ? "...\"" : "\"");
}
// strtod stops at the first character it cannot use, so `end` must reach the end of the text;
// empty text needs its own test, since there both ends coincide. "nan" and "inf" get through, and
// the caller's range check must catch them.
bool ParseDouble(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size();
}
}  // namespace

// Each failing return has set `error` first; success leaves it as it was. With `help` true, the
// options may be only partly filled.
std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& args, std::string& error, bool& help) {
  CliOptions o;
  help = false;
  bool sceneGiven = false;
  // What a replay takes from its recording, when also given.
  std::string playChoice;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves `i` past the value, so the loop does not meet it as an option. The next argument is
    // taken as it stands: in "--frames -5" the frame check, not this, refuses the -5.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      help = true;
      return o;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
      playChoice = a;
    } else if (a == "--replay-anyway") {
      o.replayAnyway = true;
    } else if (a == "--record" || a == "--replay") {
      std::string& file = a == "--record" ? o.record : o.replay;
      if (!value(file)) return std::nullopt;
      if (file.empty()) {
        error = a + " takes a file name";
        return std::nullopt;
      }
    } else if (a == "--report") {
      o.report = true;
    } else if (a == "--scene") {
      playChoice = a;
      if (!value(o.scene)) return std::nullopt;
      sceneGiven = true;
      if (!IsPlainDataName(o.scene) || o.scene.find('.') != std::string::npos) {
        error = "--scene takes a scene name (letters, digits, '_' and '-'), not " + Shown(o.scene);
        return std::nullopt;
      }
    } else if (a == "--frames") {
      if (!value(v)) return std::nullopt;
      if (!ParseNumber(v, o.frames) || o.frames < 0) {
        error = "--frames takes a whole number of frames, not " + Shown(v);
        return std::nullopt;
      }
    } else if (a == "--fixed-dt") {
      playChoice = a;
      // The lower bound is tested as a negated >= because nan compares false with everything:
      // `fixedDt < 0.001` would let it pass.
      if (!value(v)) return std::nullopt;
      // Below a millisecond a frame moves nothing a player could see, and time all but stands.
      if (!ParseDouble(v, o.fixedDt) || !(o.fixedDt >= 0.001) || o.fixedDt > 1) {
        error = "--fixed-dt takes seconds from 0.001 to 1, not " + Shown(v);
        return std::nullopt;
      }
      o.fixedDtGiven = true;
    } else if (a == "--seed") {
      playChoice = a;
      if (!value(v)) return std::nullopt;
      // Read into a plain integer because the field is an optional, where a seed of 0 differs from
      // none. Being unsigned, it makes from_chars refuse a minus sign.
      uint64_t s;
      if (!ParseNumber(v, s)) {
        error = "--seed takes a whole number, not " + Shown(v);
        return std::nullopt;
      }
      o.seed = s;
    } else if (a == "--level") {
      playChoice = a;
      if (!value(v)) return std::nullopt;
      if (!ParseNumber(v, o.level) || o.level < 0) {
        error = "--level takes a level index (0 or more), not " + Shown(v);
        return std::nullopt;
      }
    } else if (a == "--levelset" || a == "--import-levelset") {
      std::string& file = a == "--levelset" ? o.levelSet : o.importLevelSet;
      if (a == "--levelset") playChoice = a;
      if (!value(file)) return std::nullopt;
      if (file.empty()) {
        error = a + " takes a file name";
        return std::nullopt;
      }
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return std::nullopt;
    } else if (a == "--data-dir" || a == "--scenes-dir") {
      // An empty name would quietly mean the default folder, or the current one.
      if (!value(a == "--data-dir" ? o.dataDir : o.scenesDir)) return std::nullopt;
      if ((a == "--data-dir" ? o.dataDir : o.scenesDir).empty()) {
        error = a + " takes a folder name";
        return std::nullopt;
      }
    } else if (a == "--config") {
      if (!value(o.configFile)) return std::nullopt;
      if (o.configFile.empty()) {
        error = a + " takes a file name";
        return std::nullopt;
      }
    } else if (a == "--log") {
      if (!value(o.logFile)) return std::nullopt;
    } else if (a == "--audio-out") {
      if (!value(o.audioOut)) return std::nullopt;
    } else {
      error = "unknown option " + Shown(a);
      return std::nullopt;
    }
  }
  // The opening menu has no level choice: a level asked for on its own is the single-player game
  // at that level. With a scene named, the level goes to that scene's game (the duel's pair).
  if (!sceneGiven && (o.level >= 0 || !o.levelSet.empty())) o.scene = "GameScene";
  if (!o.importLevelSet.empty() && (!o.levelSet.empty() || !o.replay.empty() || !o.record.empty())) {
    error = "--import-levelset only keeps the set and plays nothing: it goes with no --levelset, --record or --replay";
    return std::nullopt;
  }
  if (!o.importLevelSet.empty()) o.headless = true;  // no window, no sound: nothing is played
  // `playChoice` holds the last such option typed: with "--replay r --seed 5 --level 2" the
  // message names --level.
  if (!o.replay.empty() && !playChoice.empty()) {
    error = "--replay plays the recording's own scene, seed, level and steps: " + playChoice + " cannot go with it";
    return std::nullopt;
  }
  if (!o.replay.empty() && !o.record.empty()) {
    error = "--replay and --record cannot go together";
    return std::nullopt;
  }
  if (o.replayAnyway && o.replay.empty()) {
    error = "--replay-anyway goes with --replay FILE";
    return std::nullopt;
  }
  return o;
}

}  // namespace br
