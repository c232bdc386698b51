#include "app/runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/crash_line.h"
#include "app/frame_pacer.h"
#include "app/kept_recordings.h"
#include "app/replay_controls.h"
#include "app/run_recording.h"
#include "app/window_env.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/bank.h"
#include "engine/core/engine.h"
#include "engine/core/output_file.h"
#include "engine/core/services.h"
#include "engine/input/input_system.h"
#include "engine/input/video_start.h"
#include "engine/render/render_system.h"
#include "game/level_set_library.h"
#include "platform/files.h"
#include "platform/level_sets.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/report.h"

#ifndef BR_DATA_ROOT
#define BR_DATA_ROOT "."
#endif
// The installed data folder, relative to the folder the installed executable is in.
#ifndef BR_INSTALLED_DATA
#define BR_INSTALLED_DATA "../share/brick-rescue"
#endif

namespace br {

namespace fs = std::filesystem;

namespace {
bool HoldsGameData(const fs::path& root) {
  std::error_code ec;
  return fs::is_directory(root / "assets", ec) && fs::is_directory(root / "scenes", ec);
}
}  // namespace

std::string FindDataRoot() {
  if (const char* env = std::getenv("BRICK_RESCUE_ROOT"); env && *env) return env;
  // An installed game reads the data installed with it, found from where the executable is, so a
  // package, a DESTDIR install and a prefix moved elsewhere each find their own copy, whatever the
  // working folder; never the source tree it was built from, which may be long gone or newer.
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = (self.parent_path() / BR_INSTALLED_DATA).lexically_normal();
    if (HoldsGameData(installed)) return installed.string();
  }
  if (fs::exists(fs::path(BR_DATA_ROOT) / "assets")) return BR_DATA_ROOT;
  return fs::current_path().string();
}

std::string ResolveDataDir(const std::string& given) {
  fs::path dir;
  if (!given.empty()) dir = given;
  else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) dir = fs::path(xdg) / "brick-rescue";
  else if (const char* home = std::getenv("HOME"); home && *home) dir = fs::path(home) / ".local/share/brick-rescue";
  else dir = fs::current_path() / "brick-rescue-data";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir.string();
}

namespace {

// Which of stdout and stderr the run was started without.
struct ClosedStreams {
  bool out = false, err = false;
};
ClosedStreams g_closed;

// A standard descriptor left closed by whoever started the game would be handed to the next file
// opened, the log: the report and the error lines would land in it. Each one closed is held by
// /dev/null instead, and noted, so that the report is refused rather than lost.
ClosedStreams HoldClosedStandardStreams() {
  ClosedStreams closed;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
    if (fd == 1) closed.out = true;
    if (fd == 2) closed.err = true;
  }
  return closed;
}

// One line for the player who started the run: on stderr, or in the log when stderr is closed.
void ErrorLine(const std::string& line) {
  if (g_closed.err)
    Log("brick-rescue: " + line);
  else
    std::fprintf(stderr, "brick-rescue: %s\n", line.c_str());
}

// The window's display went away under the run: its one line, and the log closed whole (the
// process ends right after, its state past saving).
void DisplayLostLine() {
  ErrorLine("the connection to the display was lost; the game ends");
  SetLogFile("");
  std::fflush(nullptr);
}

}  // namespace

struct GameSession::State {
  explicit State(const CliOptions& o) : options(o) {}
  // A window's sound bank is synthesised once its first picture is up (see HoldSynthesis).
  struct HeldSamples {
    bool held = false;
    void Hold() {
      audio::HoldSynthesis(true);
      held = true;
    }
    void Release() {
      if (held) audio::HoldSynthesis(false);
      held = false;
    }
    ~HeldSamples() { Release(); }
  } heldSamples;
  CliOptions options;
  std::chrono::steady_clock::time_point wallStart;
  RunSettings settings;
  std::optional<KeptRecording> kept;
  PlannedCrash crash;
  RunRecording recording;
  // After the recording: the engine goes before it does.
  std::unique_ptr<Engine> engine;
  // A start that stops before its first frame: the engine goes (its sound bank's worker finished
  // first, so the synthesis it holds back must be let go, or the two wait for each other).
  void DropEngine() {
    heldSamples.Release();
    engine.reset();
  }
  std::unique_ptr<ReplayControls> controls;
  std::chrono::steady_clock::time_point last, frameStart;
  FramePacer pacer;  // a window's frames, when nothing else holds their rate
  uint64_t presentsSeen = 0;
  int pacedHz = 0;  // the rate the frames were last held to
  double dt = 0;  // the last frame's step
  bool started = false;
  int code = 0;
};

GameSession::GameSession(const CliOptions& options) : s_(std::make_unique<State>(options)) {}
GameSession::~GameSession() = default;

bool GameSession::Headless() const {
  return s_->settings.cli.headless;
}

bool GameSession::Start() {
  State& s = *s_;
  s.code = 1;  // until the run has started
  s.wallStart = std::chrono::steady_clock::now();
  g_closed = HoldClosedStandardStreams();
#if defined(__GLIBC__)
  if (!s.options.headless) {
    // A window runs all evening, making and dropping pictures of many sizes. Left to itself the
    // allocator raises the size it maps on its own to the largest block freed so far, and then
    // keeps every panel and label raster in the heap, where the holes they leave are not given
    // back: resident memory creeps up over the hours. Blocks this large or larger are mapped on
    // their own and returned whole when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  }
#endif
  RunSettings& settings = s.settings;
  settings.cli = s.options;
  // What this run plays by: the command line, or a recording's (see RunRecording::Prepare).
  const CliOptions& cli = settings.cli;
  settings.dataRoot = FindDataRoot();
  settings.dataDir = ResolveDataDir(cli.dataDir);

  ClearOutputFailures();
  std::string logError;
  if (!cli.logFile.empty()) {
    // A log asked for by name is one of the run's outputs: no run without it.
    if (!SetLogFile(cli.logFile, &logError)) {
      ErrorLine("--log: " + logError);
      return false;
    }
  } else if (!cli.importLevelSet.empty()) {
    // Keeping a set plays nothing: its one line goes to the terminal, and the data folder gets
    // nothing but the set.
  } else if (!SetLogFile((fs::path(settings.dataDir) / "brick-rescue.log").string(), &logError, true)) {
    // The data directory's own log is a convenience: the game runs without it, and says so.
    ErrorLine(logError + "; logging to stderr only");
  }
  try {
    LoadConfig(settings.dataRoot + "/assets/config/default.json", (fs::path(settings.dataDir) / "config.json").string(),
               cli.configFile);
  } catch (const std::exception& e) {
    ErrorLine(e.what());
    return false;
  }
  // Before any second thread starts, and before the video layer is loaded.
  if (!cli.headless) PrepareWindowEnvironment();
  if (cli.level >= 0) SetConfigValue("game.level", std::to_string(cli.level));
  // Every run records itself among the last few runs kept in the data directory, unless it
  // names its own file or plays one back. Whatever stops that costs the run its recording only.
  std::string keptError;
  if (cli.record.empty() && cli.replay.empty() && cli.importLevelSet.empty())
    s.kept = KeptRecording::Start((fs::path(settings.dataDir) / "replays").string(), KeptRecordingLimitsFromConfig(),
                                  keptError);
  if (s.kept)
    settings.keptRecording = s.kept->Path();
  else if (!keptError.empty())
    Log("replays: " + keptError + "; this run is not recorded");
  ArmCrashLine(cli.record.empty() ? settings.keptRecording : cli.record, cli.replay);
  if (const char* spec = std::getenv("BRICK_RESCUE_TEST_CRASH"); spec && *spec && !ParsePlannedCrash(spec, s.crash))
    Log("BRICK_RESCUE_TEST_CRASH takes KIND@FRAME (segv, abort, fpe, ill, bus or throw); no crash is planned");
  settings.seed = cli.seed ? *cli.seed
                           : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  settings.adCards = !cli.headless && AdCardsWanted();
  {
    std::string error;
    std::vector<std::string> warnings;
    if (!s.recording.Prepare(settings, error, warnings)) {
      ErrorLine(error);
      if (s.recording.RefusedOtherGame()) s.code = kOtherGameExit;
      return false;
    }
    for (const std::string& w : warnings) ErrorLine(w);
  }
  // The display's answers come in while the run gets ready to draw its first picture. After the
  // recording is read, which may unset environment variables the video layer reads as it starts.
  if (!cli.headless) RenderSystem::BeginWindowStart();
  Random::Seed(settings.seed);

  static std::once_flag registered;
  std::call_once(registered, [] { RegisterAllComponents(ComponentRegistry()); });

  ClearReport();
  Report::Set("frames", int64_t{0});
  Report::Set("sim_seconds", 0.0);
  Report::Set("wall_seconds", 0.0);
  Report::Set("scene", cli.scene);

  if (!cli.headless) s.heldSamples.Hold();
  Engine::Options eo;
  eo.dataRoot = settings.dataRoot;
  eo.scenesDir = cli.scenesDir;
  try {
    s.engine = std::make_unique<Engine>(eo);
    InstallSystems(*s.engine, settings);
    std::string error;
    if (!s.recording.Attach(*s.engine, settings, error)) {
      ErrorLine(error);
      s.DropEngine();
      return false;
    }
    if (!cli.importLevelSet.empty()) {
      // The set is read and checked by this game's own loader, then kept; nothing is played.
      std::string line;
      bool kept = LevelSetLibrary::Import(cli.importLevelSet, line);
      if (kept)
        std::cout << line << std::endl;
      else
        ErrorLine(line);
      s.DropEngine();
      s.code = kept ? 0 : 1;
      return false;
    }
    if (!cli.levelSet.empty()) {
      std::string text, error;
      if (!DataFiles::ReadOutside(cli.levelSet, LevelSets::kMaxFileBytes, text, error)) throw DataError(error);
      LevelSets::Play(SetInPlay{LevelSets::Parse(text, cli.levelSet), true, "", true});
    }
    s.engine->LoadSceneNow(cli.scene);
    // A window that waits for its first picture opens now, its pictures made.
    if (auto* render = s.engine->System<RenderSystem>()) render->PrepareFirstPicture();
    // The bank's samples were made while the scene loaded: a bad bank ends the run here.
    if (auto* audio = s.engine->System<AudioSystem>(); audio && cli.headless) audio->WaitForSamples();
  } catch (const std::exception& e) {
    ErrorLine(e.what());
    s.DropEngine();
    return false;
  }

  // A replay in a window answers to the player's keys: pause, one frame, speed.
  if (s.recording.Replaying() && !cli.headless && s.engine->System<RenderSystem>()->HasWindow())
    s.controls = std::make_unique<ReplayControls>(*s.engine, *s.engine->System<InputSystem>(),
                                                  *s.engine->System<RenderSystem>());
  if (!cli.headless && s.engine->System<RenderSystem>()->HasWindow()) EndRunIfDisplayLost(DisplayLostLine);
  s.last = std::chrono::steady_clock::now();
  s.started = true;
  s.code = 0;
  return true;
}

bool GameSession::Frame() {
  State& s = *s_;
  const CliOptions& cli = s.settings.cli;
  Engine& engine = *s.engine;
  if (engine.QuitRequested()) return false;
  if (cli.frames >= 0 && static_cast<int64_t>(engine.FrameCount()) >= cli.frames) return false;
  if (s.recording.Done(engine)) return false;
  if (s.controls && !s.controls->WaitWhilePaused()) return false;
  s.frameStart = std::chrono::steady_clock::now();
  double dt = cli.fixedDt;
  if (!cli.headless && !cli.fixedDtGiven) {
    auto now = std::chrono::steady_clock::now();
    dt = std::chrono::duration<double>(now - s.last).count();
    s.last = now;
    if (dt > 0.1) dt = 0.1;  // a stall (window drag, debugger) must not fling the balls
    if (engine.FrameCount() == 0) dt = cli.fixedDt;
  }
  dt = s.recording.Step(engine, dt);
  engine.RunFrame(dt);
  s.heldSamples.Release();
  s.recording.EndFrame(engine, dt);
  s.dt = dt;
  if (s.crash.frame >= 0 && static_cast<long long>(engine.FrameCount()) >= s.crash.frame) CrashNow(s.crash.kind);
  // A long run's recording grows: the older ones give way as it does, not only at its end.
  if (s.kept && engine.FrameCount() % 36000 == 0) s.kept->Trim();
  return true;
}

void GameSession::Pace() {
  State& s = *s_;
  const CliOptions& cli = s.settings.cli;
  if (s.controls) {
    // The recorded frame takes its own length on the wall clock at 1x, a quarter of it at 4x.
    auto wall = std::chrono::duration<double>(s.controls->WallSecondsFor(s.dt));
    auto spent = std::chrono::steady_clock::now() - s.frameStart;
    if (spent < wall) std::this_thread::sleep_for(wall - spent);
  } else if (!cli.headless && !cli.fixedDtGiven) {
    // Frames follow the display's refresh as it is now: a present that waits for it holds the
    // rate itself; otherwise (a window drawn in software, a frame with nothing to present) the
    // pacer sleeps to the next refresh period.
    const RenderSystem* render = s.engine->System<RenderSystem>();
    const uint64_t presents = render ? render->FramesPresented() : 0;
    const bool presented = presents != s.presentsSeen;
    s.presentsSeen = presents;
    const int hz = render ? render->DisplayRefreshRate() : 0;
    s.pacedHz = hz > 0 ? hz : 60;
    const auto next = s.pacer.After(std::chrono::steady_clock::now(), FramePacer::PeriodOf(hz), presented,
                                    presented && render->PresentWaitsForDisplay());
    std::this_thread::sleep_until(next);
  }
}

int GameSession::Finish() {
  State& s = *s_;
  s.heldSamples.Release();
  AbandonVideoStart();  // a run that ended before its window
  if (!s.started) return s.code;
  s.started = false;
  const CliOptions& cli = s.settings.cli;
  s.engine->Shutdown();
  Report::Set("frames", static_cast<int64_t>(s.engine->FrameCount()));
  Report::Set("sim_seconds", std::round(s.engine->UnscaledTime() * 1e6) / 1e6);
  Report::Set("scene", s.engine->SceneName());
  if (s.pacedHz > 0) {
    // How a window's frames kept to the display (wall-clock figures, as first_frame_at).
    Report::Set("refresh_hz", int64_t{s.pacedHz});
    Report::Set("loop_hz", std::round(s.pacer.LoopRate() * 1000) / 1000);
    Report::Set("presents", static_cast<int64_t>(s.pacer.Presents()));
    Report::Set("present_interval_median_ms", s.pacer.PresentIntervalMs(0.5));
    Report::Set("present_interval_p99_ms", s.pacer.PresentIntervalMs(0.99));
    Report::Set("present_intervals_late", static_cast<int64_t>(s.pacer.LateIntervals()));
  }
  s.controls.reset();
  s.engine.reset();
  s.recording.Finish();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.wallStart).count();
  Report::Set("wall_seconds", wall);
  if (cli.report && g_closed.out) {
    ReportOutputFailure("cannot write the report: stdout is closed");
  } else if (cli.report) {
    std::cout << ReportJson() << std::endl;
    if (!std::cout) ReportOutputFailure("cannot write the report to stdout");
  }
  // Every output that failed is one line, and the run fails: a truncated screenshot or recording
  // must not pass for a good one.
  for (const std::string& line : OutputFailures()) {
    ErrorLine(line);
    s.code = 1;
  }
  if (s.kept) s.kept->Trim();
  DisarmCrashLine();
  SetLogFile("");
  return s.code;
}

int RunGame(const CliOptions& options) {
  GameSession session(options);
  if (!session.Start()) return session.Finish();
  while (session.Frame()) session.Pace();
  return session.Finish();
}

}  // namespace br
