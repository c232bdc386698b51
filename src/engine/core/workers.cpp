// The engine's workers where there are threads (the desktop): each runs on a thread of its own,
// joined before the engine goes.
#include <algorithm>
#include <iterator>

#include "engine/core/engine.h"

namespace br {

void Engine::StartWorker(std::function<void()> work) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), done]() mutable {
    work();
    work = nullptr;  // what it holds goes on this thread, before the thread counts as done
    done->store(true, std::memory_order_release);
  });
  std::vector<Worker> finished;
  {
    std::lock_guard lock(workersMutex_);
    // Those that have ended are joined here, so a long run that starts many keeps few.
    auto ended = std::stable_partition(workers_.begin(), workers_.end(),
                                       [](const Worker& w) { return !w.done->load(std::memory_order_acquire); });
    std::move(ended, workers_.end(), std::back_inserter(finished));
    workers_.erase(ended, workers_.end());
    workers_.push_back({std::move(thread), std::move(done)});
  }
  for (Worker& w : finished) w.thread.join();
}

void Engine::JoinWorkers() {
  for (;;) {
    std::vector<Worker> running;
    {
      std::lock_guard lock(workersMutex_);
      running.swap(workers_);
    }
    if (running.empty()) return;
    for (Worker& w : running) w.thread.join();
  }
}

void Engine::StartPieces(std::function<void()> whole, std::function<bool()>) {
  StartWorker(std::move(whole));
}

bool Engine::RunWorkSlice(std::chrono::steady_clock::duration) {
  return false;
}

}  // namespace br
