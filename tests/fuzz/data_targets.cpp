// The fuzz targets over the smaller data files: this device's records, the sound bank, the layer
// table and the input action maps. Whatever their bytes, each ends in what it holds or in one line
// that names the file, and a store the game keeps for the player is never overwritten unseen.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/runner.h"
#include "engine/audio/bank.h"
#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "engine/services/data_files.h"
#include "fuzz/targets.h"
#include "leaderboard/local_records.h"
#include "platform/input_actions.h"
#include "platform/schema.h"

namespace br::fuzz {

namespace fs = std::filesystem;

namespace {

void Quiet() {
  SetLogToStderr(false);
  SetLogFile("");
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A line the player reads: one line, naming `file`, of a readable length.
void CheckLine(const std::string& line, const std::string& file, const char* what) {
  if (line.find(file) == std::string::npos) Finding(std::string(what) + " names no file: " + line);
  if (line.find('\n') != std::string::npos) Finding(std::string(what) + " runs over more than one line: " + line);
  if (line.size() > 1000) Finding(std::string(what) + " of " + std::to_string(line.size()) + " characters");
}

}  // namespace

int RecordsFile(const uint8_t* data, size_t size) {
  Quiet();
  // The table is read again when its data directory changes: each input goes to the other of two
  // folders, under an engine of its own that names it.
  static fs::path dirs[2] = {ScratchDir("records-a"), ScratchDir("records-b")};
  static int turn = 0;
  const fs::path dir = dirs[turn++ % 2];
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const fs::path file = dir / LocalRecords::kFileName;
  WriteFile(file, input);

  Engine::Options eo;
  eo.dataRoot = FindDataRoot();
  Engine engine(eo);
  engine.AddSystem(std::make_unique<DataDirSystem>(dir.string()));
  ClearLogHistory();
  LocalRecords& table = LocalRecords::Shared();
  const auto& entries = table.Entries();
  if (entries.size() > LocalRecords::kKept) Finding(std::to_string(entries.size()) + " records kept when read");
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i - 1].record.Score < entries[i].record.Score) Finding("the records are not best first when read");
  fs::path aside;
  for (auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().find(".unreadable-") != std::string::npos) aside = e.path();
  for (const std::string& line : LogHistory()) CheckLine(line, file.string(), "a records file's line");
  if (!aside.empty() && entries.size() != 0) Finding("records taken from a file that was set aside");

  // A record saved now is written whole, and reads back; a file set aside keeps what it held.
  LeaderboardScore r;
  r.Score = 123;
  r.ScoreName = "fuzz";
  bool added = table.Add(r, LocalRecords::State::Local) != nullptr;
  if (!aside.empty() && Slurp(aside) != input) Finding("a records file set aside was changed");
  if (added) {
    nlohmann::json back = nlohmann::json::parse(Slurp(file), nullptr, false);
    if (back.is_discarded() || !back.contains("records") || back["records"].size() != table.Entries().size())
      Finding("the records file does not read back as the table");
  }
  return 0;
}

int SoundBankFile(const uint8_t* data, size_t size) {
  Quiet();
  const std::string origin = "fuzz/soundbank.json";
  try {
    // The whole bank is read, every sound checked; its samples are made too when they are few
    // (some seconds of layers, no sequence), since the real bank's take seconds under the
    // sanitizers and a bank may ask for minutes.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<const audio::SoundBank> bank = audio::ReadSoundBankNames(text, origin);
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    double layerSeconds = 0;
    bool sequence = false;
    if (j.is_object() && j.contains("sounds") && j["sounds"].is_object())
      for (const nlohmann::json& sound : j["sounds"]) {
        if (!sound.is_object()) continue;
        sequence = sequence || sound.contains("sequence");
        auto seconds = [&](const char* key) {
          return sound.contains(key) && sound[key].is_number() ? sound[key].get<double>() : 0.0;
        };
        double d = seconds("duration") + seconds("crossfade");
        size_t layers = sound.contains("layers") && sound["layers"].is_array() ? sound["layers"].size() : 1;
        layerSeconds += d * static_cast<double>(std::max<size_t>(layers, 1));
      }
    if (!sequence && layerSeconds <= 5) bank = audio::ParseSoundBank(text, origin);
    for (const char* ev : {"Play_Themes", "Ball_Hit", "Game_Over"}) (void)bank->events.count(ev);
  } catch (const DataError& e) {
    CheckLine(e.what(), origin, "a sound bank's rejection");
  } catch (const std::exception& e) {
    Finding(std::string("a sound bank error that is not a data error: ") + e.what());
  }
  return 0;
}

int LayerTableFile(const uint8_t* data, size_t size) {
  Quiet();
  static fs::path dir = ScratchDir("layers");
  const fs::path file = dir / "layers.json";
  WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    LayerTable t = ReadLayerTable(file.string());
    if (t.names.empty() || t.names.size() > 32) Finding(std::to_string(t.names.size()) + " layers taken");
    for (auto [a, b] : t.ignored)
      if (a < 0 || b < 0 || a >= static_cast<int>(t.names.size()) || b >= static_cast<int>(t.names.size()))
        Finding("a pair of layers outside the table");
  } catch (const DataError& e) {
    CheckLine(e.what(), file.string(), "a layer table's rejection");
  } catch (const std::exception& e) {
    Finding(std::string("a layer table error that is not a data error: ") + e.what());
  }
  return 0;
}

int InputMapFile(const uint8_t* data, size_t size) {
  Quiet();
  try {
    std::unique_ptr<ActionSet> set = ActionSet::FromJson(std::string_view(reinterpret_cast<const char*>(data), size));
    for (ActionMap* m : set->Maps()) m->Enable();
    for (ActionMap* m : set->Maps()) m->Disable();
  } catch (const ActionSetError& e) {
    // The set is the game's own text, named by the caller: the line says what and where in it.
    std::string line = e.what();
    if (line.find('\n') != std::string::npos) Finding("an action set's rejection runs over more than one line: " + line);
    if (line.size() > 1000) Finding("an action set's rejection of " + std::to_string(line.size()) + " characters");
  } catch (const std::exception& e) {
    Finding(std::string("an action set error that is not its own: ") + e.what());
  }
  return 0;
}

}  // namespace br::fuzz
