/*
 * Turns a game in progress into JSON text and back, and keeps it in one data file. Reading passes
 * the file's text through a strict parser that throws at the first thing it does not accept, so
 * callers get a complete checkpoint or none. A failed store read sets a flag for the rest of the
 * run that turns later writes and removals into no-ops, so reading has to come before writing for
 * that protection to work. A separate one-shot flag carries the wish to continue over to the next
 * game.
 */
#include "game/checkpoint.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "game/records.h"
#include "platform/files.h"
#include "platform/level_sets.h"
#include "platform/log.h"

namespace br {

namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Written into the file and compared for equality on reading, so changing it makes existing
// checkpoints unreadable.
constexpr int kFormat = 1;
// Lives have no upper limit in play (life bonuses); a checkpoint asking for more than this is not
// one the game wrote.
constexpr int kMaxLives = 1000000;
constexpr int kMaxBalls = 256;
constexpr int kMaxGunStreams = 64;

bool g_continueNext = false;
// Set while writes keep failing, so a run of failures is logged once, not at each attempt.
bool g_writeFailing = false;
// A file that could not be read nor moved aside is left alone for the rest of the run.
bool g_leaveAlone = false;

int WholeIn(const json& o, const char* field, int lo, int hi) {
  // Checked before indexing, because operator[] on a const JSON object must not be given a missing
  // key.
  if (!o.contains(field)) throw std::runtime_error(std::string("\"") + field + "\" is missing");
  const json& v = o[field];
  // Numbers such as 3.0 are refused, since JSON stores them as floating point. The separate
  // unsigned test covers values beyond int64_t, which would wrap: 18446744073709551615 reads as -1
  // when signed.
  if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi ||
      (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi)))
    throw std::runtime_error(std::string("\"") + field + "\" is not a whole number from " + std::to_string(lo) +
                             " to " + std::to_string(hi));
  return v.get<int>();
}

bool Flag(const json& o, const char* field, const std::string& where) {
  if (!o.contains(field)) throw std::runtime_error(where + "\"" + field + "\" is missing");
  // Nothing is converted: 1 or "true" is refused. `where` puts the ball's place into the message,
  // as in balls[2]."spiked".
  if (!o[field].is_boolean()) throw std::runtime_error(where + "\"" + field + "\" is not true or false");
  return o[field].get<bool>();
}
}  // namespace

std::string CheckpointText(const Checkpoint& c) {
  // ordered_json writes the fields in the order they are added here; plain json would sort them by
  // name.
  ordered_json j;
  j["format"] = kFormat;
  j["set"] = c.set;
  j["level"] = c.level;
  j["score"] = c.score;
  j["lives"] = c.lives;
  // Made an array explicitly, so that an empty list would be written as [] and not as null.
  ordered_json balls = ordered_json::array();
  for (const Checkpoint::Ball& b : c.balls) balls.push_back({{"spiked", b.spiked}, {"sticky", b.sticky}, {"ghost", b.ghost}});
  j["balls"] = balls;
  j["gunStreams"] = c.gunStreams;
  return j.dump(2) + "\n";
}

Checkpoint ParseCheckpoint(const std::string& text) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    // Rethrown as runtime_error, the type the other checks here use, so a caller handles one kind
    // of failure.
    throw std::runtime_error(std::string("not valid JSON (") + e.what() + ")");
  }
  if (!j.is_object()) throw std::runtime_error("not a JSON object");
  // Unknown fields are refused rather than ignored, so a field added to CheckpointText() must be
  // added here as well. Names are cut to 40 bytes to keep the message short.
  for (const auto& [key, value] : j.items())
    if (key != "format" && key != "set" && key != "level" && key != "score" && key != "lives" && key != "balls" &&
        key != "gunStreams")
      throw std::runtime_error("\"" + key.substr(0, 40) + "\" is no field of a checkpoint");
  if (WholeIn(j, "format", 0, std::numeric_limits<int>::max()) != kFormat)
    throw std::runtime_error("\"format\" is not " + std::to_string(kFormat) + ", the one this game reads");
  Checkpoint c;
  if (!j.contains("set")) throw std::runtime_error("\"set\" is missing");
  // An empty name is accepted: SetInPlayName() gives one when no level set is in play.
  if (!j["set"].is_string() || j["set"].get<std::string>().size() > LevelSets::kMaxNameLength)
    throw std::runtime_error("\"set\" is not a level set's name");
  c.set = j["set"].get<std::string>();
  c.level = WholeIn(j, "level", 0, kMaxLevelIndex);
  c.score = WholeIn(j, "score", 0, std::numeric_limits<int>::max());
  // At least one life, since a game without lives has nothing to continue.
  c.lives = WholeIn(j, "lives", 1, kMaxLives);
  c.gunStreams = WholeIn(j, "gunStreams", 0, kMaxGunStreams);
  if (!j.contains("balls")) throw std::runtime_error("\"balls\" is missing");
  const json& balls = j["balls"];
  if (!balls.is_array() || balls.empty() || balls.size() > kMaxBalls)
    throw std::runtime_error("\"balls\" is not a list of 1 to " + std::to_string(kMaxBalls) + " balls");
  c.balls.clear();
  for (size_t i = 0; i < balls.size(); ++i) {
    std::string where = "balls[" + std::to_string(i) + "]";
    const json& b = balls[i];
    if (!b.is_object()) throw std::runtime_error(where + " is not an object");
    for (const auto& [key, value] : b.items())
      if (key != "spiked" && key != "sticky" && key != "ghost")
        throw std::runtime_error(where + ": \"" + key.substr(0, 40) + "\" is no field of a ball");
    c.balls.push_back({Flag(b, "spiked", where + "."), Flag(b, "sticky", where + "."), Flag(b, "ghost", where + ".")});
  }
  return c;
}

std::optional<Checkpoint> ReadCheckpoint() {
  std::optional<Checkpoint> found;
  // If the parser throws, the assignment to `found` never happens, so a bad file gives the same
  // empty result as no file.
  if (!DataFiles::ReadStore(
          kCheckpointFile, kCheckpointMaxBytes, [&](const std::string& text) { found = ParseCheckpoint(text); },
          "Checkpoint", "no game to continue", "this run keeps no checkpoint"))
    g_leaveAlone = true;
  return found;
}

std::string SetInPlayName() {
  const SetInPlay& play = LevelSets::InPlay();
  return play.set.Empty() ? std::string() : play.set.Name();
}

bool SetInPlayKeepsRecords() { return LevelSets::InPlay().keepsRecords; }

std::optional<Checkpoint> ReadCheckpointOfThisSet() {
  std::optional<Checkpoint> c = ReadCheckpoint();
  // A checkpoint of another set is only hidden, not deleted, so it can still be continued once
  // that set is in play and keeps records.
  if (c && (c->set != SetInPlayName() || !SetInPlayKeepsRecords())) return std::nullopt;
  return c;
}

void WriteCheckpoint(const Checkpoint& c) {
  if (g_leaveAlone) return;
  std::string error;
  // A failure is logged but not passed on, so the game carries on without a saved checkpoint.
  if (!DataFiles::Write(kCheckpointFile, CheckpointText(c), &error)) {
    if (!g_writeFailing) Log("Checkpoint: " + error);
    g_writeFailing = true;
    return;
  }
  // A success ends the run of failures, so the next one is logged again.
  g_writeFailing = false;
}

void RemoveCheckpoint() {
  if (g_leaveAlone) return;
  std::string error;
  if (!DataFiles::Remove(kCheckpointFile, &error)) Log("Checkpoint: " + error);
}

void ContinueNextGame() { g_continueNext = true; }

bool TakeContinueRequest() {
  // Reading the request also clears it, so one request continues one game and the next starts
  // afresh.
  bool wanted = g_continueNext;
  g_continueNext = false;
  return wanted;
}

}  // namespace br
