#include "app/run_recording.h"

#include "app/autoplay.h"
#include "engine/core/engine.h"
#include "engine/core/output_file.h"
#include "engine/core/services.h"
#include "engine/input/input_system.h"
#include "engine/render/render_system.h"
#include "engine/core/json_file.h"
#include "engine/services/data_files.h"
#include "engine/services/preferences.h"
#include "game/checkpoint.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/report.h"
#include "replay/content.h"

#ifndef BR_GAME_VERSION
// Goes into the header of new recordings and is compared before a replay. Builds that define no
// version all call themselves "0" and pass that comparison with each other.
#define BR_GAME_VERSION "0"
#endif

namespace br {

const char* GameVersion() {
  return BR_GAME_VERSION;
}

namespace {
// The play data's hash is made on a thread of its own while the engine starts; the page has no
// threads, and makes it when the recording starts.
#if defined(__EMSCRIPTEN__)
constexpr std::launch kHashLaunch = std::launch::deferred;
#else
constexpr std::launch kHashLaunch = std::launch::async;
#endif

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}
// Prepare hashes this folder for both recording and replay, so the two hashes cover the same
// place.
std::string ScenesDirOf(const RunSettings& s) {
  return s.cli.scenesDir.empty() ? s.dataRoot + "/scenes" : s.cli.scenesDir;
}
}  // namespace

bool RunRecording::Prepare(RunSettings& settings, std::string& error, std::vector<std::string>& warnings) {
  CliOptions& cli = settings.cli;
  if (cli.replay.empty()) {
    path_ = cli.record;
    if (!path_.empty() || !settings.keptRecording.empty()) {
      contentScenesDir_ = ScenesDirOf(settings);
      content_ = std::async(kHashLaunch, HashPlayContent, contentScenesDir_, settings.dataRoot + "/assets");
    }
    return true;
  }
  settings.keptRecording.clear();  // a replay keeps no recording of itself
  path_ = cli.replay;
  Recording rec;
  if (!ReadRecording(path_, rec, error)) return false;
  const RecordingHeader& h = rec.header;

  // Played with other rules or other data, the same input makes another game.
  std::string differs;
  if (h.version != GameVersion()) {
    differs = "it was recorded by version " + h.version + " of the game, this is version " + GameVersion();
  } else {
    std::string what =
        DescribeContentDifference(h.content, HashPlayContent(ScenesDirOf(settings), settings.dataRoot + "/assets"));
    if (!what.empty()) differs = "it was recorded with other scene data: " + what;
  }
  if (!differs.empty() && !cli.replayAnyway) {
    otherGame_ = true;
    error = "will not play " + Quoted(path_) + ": " + differs + " (--replay-anyway plays it all the same)";
    return false;
  }
  if (!differs.empty()) warnings.push_back("playing " + Quoted(path_) + " anyway: " + differs);
  if (rec.stoppedShort) {
    uint64_t last = rec.frames.empty() ? 0 : rec.frames.back().frame;
    if (rec.stopReason == "unclosed")
      warnings.push_back("the recording " + Quoted(path_) + " stops at byte " + std::to_string(rec.stopByte) +
                         ", after frame " + std::to_string(last) +
                         ", without its closing mark (its run did not end normally): it plays to frame " +
                         std::to_string(last));
    else
      warnings.push_back("the recording " + Quoted(path_) + " is " + rec.stopReason + " at byte " +
                         std::to_string(rec.stopByte) + ", in frame " + std::to_string(last + 1) +
                         (rec.stopDetail.empty() ? std::string() : " (" + rec.stopDetail + ")") +
                         ": it plays to frame " + std::to_string(last));
  }

  // The run is the recorded one.
  cli.scene = h.scene;
  cli.seed = h.seed;
  settings.seed = h.seed;
  cli.level = h.level;
  cli.levelSet = h.levelSet;
  cli.fixedDt = h.frameStep;
  cli.fixedDtGiven = h.frameStepGiven;
  cli.autoplay = false;
  settings.adCards = h.adCards;
  settings.outputW = static_cast<int>(h.output.x);
  settings.outputH = static_cast<int>(h.output.y);
  settings.windowW = static_cast<int>(h.window.x);
  settings.windowH = static_cast<int>(h.window.y);
  // Its stored records come from the recording and are never written: a replay changes nothing
  // of the player's files, and posts nothing to the leaderboard.
  settings.dataDir.clear();
  ForceConfigValue("game.level", h.startLevel);
  ForceConfigValue("leaderboard.baseUrl", "");
  player_ = std::make_unique<Player>(std::move(rec));
  return true;
}

bool RunRecording::Attach(Engine& engine, const RunSettings& settings, std::string& error) {
  InputSystem* input = engine.System<InputSystem>();
  if (player_) {
    if (auto* prefs = engine.System<PrefsSystem>()) {
      for (auto& [k, v] : player_->Rec().header.prefs) {
        if (auto* i = std::get_if<int>(&v))
          prefs->Store().SetInt(k, *i);
        else
          prefs->Store().SetString(k, std::get<std::string>(v));
      }
    }
    // The checkpoint the run found, as this run's own copy in memory (a replay has no data files).
    if (const auto& checkpoint = player_->Rec().header.checkpoint)
      if (auto* files = engine.System<DataDirSystem>()) files->MemoryFiles()[kCheckpointFile] = *checkpoint;
    player_->Attach(engine, *input, engine.System<RenderSystem>());
    Report::Set("replay", path_);
    SetRunRecordingFile("");
    return true;
  }
  bool kept = path_.empty();
  const std::string path = kept ? settings.keptRecording : path_;
  if (path.empty()) return true;

  const CliOptions& cli = settings.cli;
  RecordingHeader h;
  h.version = GameVersion();
  h.seed = settings.seed;
  h.frameStep = cli.fixedDt;
  h.frameStepGiven = cli.fixedDtGiven;
  h.scene = cli.scene;
  h.level = cli.level;
  h.startLevel = ConfigValue("game.level");
  h.levelSet = cli.levelSet;
  h.headless = cli.headless;
  h.autoplay = cli.autoplay;
  h.adCards = settings.adCards;
  h.output = input->View().outputSize;
  h.window = input->View().windowSize;
  if (auto* prefs = engine.System<PrefsSystem>())
    for (auto& [k, v] : prefs->Store().Values()) h.prefs[k] = v;
  // The checkpoint a "Continue" of this run would go on from, as the game will read it.
  if (std::string path = DataFiles::PathOf(kCheckpointFile); !path.empty()) {
    try {
      h.checkpoint = ReadDataText(path, kCheckpointMaxBytes);
    } catch (const std::exception&) {
      // None, or none the game can read (it sets such a file aside): the replay has none either.
    }
  }
  // Figures the built-in player set as it was made (the run's own come back by themselves).
  for (auto& [k, v] : ReportFigures())
    if (k != "frames" && k != "sim_seconds" && k != "wall_seconds" && k != "scene") h.figures.push_back({k, v});
  if (content_.valid() && contentScenesDir_ == engine.ScenesDir())
    h.content = content_.get();
  else
    h.content = HashPlayContent(engine.ScenesDir(), settings.dataRoot + "/assets");

  recorder_ = std::make_unique<Recorder>();
  if (!recorder_->Start(path, h, *input, error)) {
    recorder_.reset();
    if (!kept) return false;
    // Asked for by nobody: the game plays on without it.
    Log(error + "; this run is not recorded");
    error.clear();
    return true;
  }
  keptOnly_ = kept;
  SetRunRecordingFile(recorder_->Path());
  if (auto* autoplay = engine.System<AutoplaySystem>())
    autoplay->SetFigureSink([r = recorder_.get()](std::string_view key) { r->NoteFigure(key); });
  if (!kept) Report::Set("replay", path_);
  return true;
}

// The count is of frames already run, so the one about to start is one higher: at count 0 the
// player is asked for frame 1. In a replay the recorded step replaces `dt`.
double RunRecording::Step(Engine& engine, double dt) {
  return player_ ? player_->BeginFrame(engine.FrameCount() + 1) : dt;
}

// Only a replay ends by itself: with a last frame of 240 it is done once the count reaches 240.
bool RunRecording::Done(const Engine& engine) const {
  return player_ && engine.FrameCount() >= player_->LastFrame();
}

void RunRecording::EndFrame(const Engine& engine, double dt) {
  if (!recorder_) return;
  recorder_->EndFrame(engine.FrameCount(), dt);
  RunRecordingWritten(engine.FrameCount(), recorder_->Size(), recorder_->Failed());
}

void RunRecording::Finish() {
  SetRunRecordingFile("");
  if (recorder_) recorder_->Close();
  if (recorder_ && recorder_->Failed() && keptOnly_)
    Log(recorder_->Error() + "; the recording holds the frames before it");
  else if (recorder_ && recorder_->Failed())
    ReportOutputFailure(recorder_->Error() + "; the recording holds the frames before it");
}

}  // namespace br
