// What recording costs a frame: the samples that left the input system kept, encoded, and handed
// to the system with one write, as a recording run does at every frame's end. A busy frame is a
// duel's: two fingers sliding, a third pressing a button, a key and a figure of the built-in
// player; a quiet frame holds nothing but its number. And what a recorded run's start waits for
// before its scene loads: the hash of the game's own play data, every file of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "engine/input/input_system.h"
#include "platform/report.h"
#include "replay/content.h"
#include "replay/session.h"

namespace br {
namespace {

std::string BenchFile() {
  return (std::filesystem::temp_directory_path() / ("br-bench-replay-" + std::to_string(::getpid()) + ".rec")).string();
}

RecordingHeader Header() {
  RecordingHeader h;
  h.version = "bench";
  h.scene = "MultiPlayer";
  return h;
}

void Record(benchmark::State& state, bool busy) {
  SetLogToStderr(false);
  Engine::Options o;
  o.dataRoot = BR_DATA_ROOT;
  Engine engine(o);
  auto& input = engine.AddSystem(std::make_unique<InputSystem>());
  input.SetDevicesRead(false);
  std::string path = BenchFile();
  std::string error;
  {
    Recorder recorder;
    if (!recorder.Start(path, Header(), input, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    input.InjectPointer(31, TouchPhase::Began, {270, 200});
    input.InjectPointer(32, TouchPhase::Began, {270, 1700});
    input.PollInput();
    uint64_t frame = 0;
    float x = 0;
    for (auto _ : state) {
      if (busy) {
        x = x > 900 ? 0 : x + 3.7f;
        input.InjectPointer(31, TouchPhase::Moved, {x, 200});
        input.InjectPointer(32, TouchPhase::Moved, {1080 - x, 1700});
        input.InjectPointer(8, (frame & 1) ? TouchPhase::Ended : TouchPhase::Began, {540, 960});
        input.InjectKey("space", !(frame & 1));
      }
      input.PollInput();
      if (busy) {
        Report::Set("best_score_recorded", static_cast<int64_t>(frame));
        recorder.NoteFigure("best_score_recorded");
      }
      recorder.EndFrame(++frame, 1.0 / 60);
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(recorder.Size()) / static_cast<double>(frame));
    if (recorder.Failed()) state.SkipWithError(recorder.Error().c_str());
  }
  std::filesystem::remove(path);
}

void RecordBusyFrame(benchmark::State& state) {
  Record(state, true);
}
BENCHMARK(RecordBusyFrame)->Unit(benchmark::kMicrosecond);

void RecordQuietFrame(benchmark::State& state) {
  Record(state, false);
}
BENCHMARK(RecordQuietFrame)->Unit(benchmark::kMicrosecond);

// The encoding alone, without the write: what the frame pays before the system call.
void EncodeBusyFrame(benchmark::State& state) {
  RecordedFrame f{1, 1.0 / 60, {}};
  f.entries.push_back(InputSample(PointerSample{31, TouchPhase::Moved, {123.5f, 200}}));
  f.entries.push_back(InputSample(PointerSample{32, TouchPhase::Moved, {956.5f, 1700}}));
  f.entries.push_back(InputSample(PointerSample{8, TouchPhase::Began, {540, 960}}));
  f.entries.push_back(InputSample(KeySample{"space", true, false}));
  f.entries.push_back(FigureNote{"best_score_recorded", int64_t{4200}});
  std::string out;
  uint32_t crc = 0;
  double step = 1.0 / 60;
  PointerHeights heights;
  for (auto _ : state) {
    out.clear();
    EncodeFrame(f, f.frame - 1, &step, crc, heights, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(out.size()));
}
BENCHMARK(EncodeBusyFrame)->Unit(benchmark::kMicrosecond);

void HashGameContent(benchmark::State& state) {
  const std::string root = BR_DATA_ROOT;
  size_t files = 0;
  for (auto _ : state) {
    auto hashes = HashPlayContent(root + "/scenes", root + "/assets");
    files = hashes.size();
    benchmark::DoNotOptimize(hashes);
  }
  state.counters["files"] = benchmark::Counter(static_cast<double>(files));
}
BENCHMARK(HashGameContent)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace br
