// The engine's workers in the browser, where the page has no threads: work runs on the main loop
// between frames, a slice of `Engine::kWorkSlice` at the end of each, so that no frame waits long
// for it. Work given whole (`RunOnWorker`) is one piece; work made of pieces (`RunOffMainLoop`,
// the sound bank's samples) runs a piece at a time. What is left runs at once when the engine
// goes, or when something waits for it (`RunPendingWork`).
#include "engine/core/engine.h"
#include "platform/log.h"

namespace br {

void Engine::StartWorker(std::function<void()> work) {
  StartPieces({}, [work = std::move(work)]() mutable {
    work();
    work = nullptr;
    return false;
  });
}

void Engine::StartPieces(std::function<void()>, std::function<bool()> piece) {
  std::lock_guard lock(workersMutex_);
  pieces_.push_back(std::move(piece));
}

bool Engine::RunWorkSlice(std::chrono::steady_clock::duration budget) {
  // A piece that waited for work (and so came back here) would run itself again: it gets nothing.
  static bool inSlice = false;
  if (inSlice) return false;
  struct Entered {
    Entered() { inSlice = true; }
    ~Entered() { inSlice = false; }
  } entered;
  const auto start = std::chrono::steady_clock::now();
  bool ran = false;
  // In the order they were started, each until it is done or the slice is spent. A piece may start
  // more work as it runs (the list keeps the running one where it is).
  for (auto it = pieces_.begin(); it != pieces_.end();) {
    ran = true;
    bool more = false;
    try {
      more = (*it)();
    } catch (const std::exception& e) {
      Log(std::string("ERROR in work off the main loop: ") + e.what());
    }
    if (!more) it = pieces_.erase(it);
    if (std::chrono::steady_clock::now() - start >= budget) break;
  }
  return ran;
}

void Engine::JoinWorkers() {
  while (RunWorkSlice(std::chrono::steady_clock::duration::max())) {
  }
}

}  // namespace br
