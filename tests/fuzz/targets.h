// The entry points of the fuzz targets, shared by the libFuzzer programs and by the regression test
// that replays saved inputs in the ordinary suite. Each takes one input and returns 0; a fault it
// finds (a crash, an exception that is not a data error, a message that names no file) aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace br::fuzz {

/// What a target found: printed as a "FUZZ FINDING" line, then the run aborts.
[[noreturn]] void Finding(const std::string& what);
/// The bytes into a scratch file; a failed write is a finding, not a silent empty input.
void WriteFile(const std::filesystem::path& path, std::string_view text);

/// A new folder "br-fuzz-WHAT-PID-N" under the temporary folder, removed when the process ends.
std::filesystem::path ScratchDir(const std::string& what);

/// Builds the engine and systems the scene target loads into (the sound bank among them), once.
void SceneDataSetUp();
/// A scene with one template and one level, given as one text: the scene file, then the line
/// "===", then templates/FuzzTemplate.json, then "===", then levels/FuzzLevel.json. The rest of
/// the project's templates, levels and palettes are there too. Loads the scene and plays it with
/// the built-in player for a few simulated seconds.
int SceneData(const uint8_t* data, size_t size);

/// The bytes as the preference file of a data directory: the store is read, used and written.
int Preferences(const uint8_t* data, size_t size);

/// The bytes as the user's configuration file, read over the defaults.
int Configuration(const uint8_t* data, size_t size);

/// The bytes as a leaderboard service's answer to a fetch, and as a date text: what reads must
/// write back and read again as the same records.
int LeaderboardJson(const uint8_t* data, size_t size);

/// The bytes as a body posted to the leaderboard service: read or refused with a one-line reason,
/// and what it would answer reads back as the same record.
int LeaderboardPost(const uint8_t* data, size_t size);

/// The bytes as a recording: read, checked as --replay checks it, and written again; and once
/// more with the header's check made right, so that changed headers are read too.
int RecordingFile(const uint8_t* data, size_t size);

/// The bytes as this device's records file (leaderboard-records.json): read as a new run reads it
/// (bounded, the best few hundred kept, or set aside with one line), then a record is saved on it.
int RecordsFile(const uint8_t* data, size_t size);

/// The bytes as the sound bank (assets/audio/soundbank.json): read, and synthesised when small,
/// or refused.
int SoundBankFile(const uint8_t* data, size_t size);

/// The bytes as the layer table (assets/config/layers.json).
int LayerTableFile(const uint8_t* data, size_t size);

/// The bytes as an input action set (the maps, actions, bindings and control schemes): read, and
/// each map enabled and disabled.
int InputMapFile(const uint8_t* data, size_t size);

}  // namespace br::fuzz
