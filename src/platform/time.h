// Game time, the global time scale, timed routines and main-loop tasks.
//
// Thread safety: main loop only, but for `PostToMainLoop` and `RunOnWorker`, which are safe from any thread.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace br {

/// Clocks of the running game. The time scale is the game's only pause: at 0, game time,
/// physics, delayed calls and routines stand still while frames and input go on.
class Time {
 public:
  /// Seconds of game (scaled) time since the application started.
  static double Now();
  /// The scaled time step of the current frame; inside a physics step, the fixed step.
  static float Delta();
  /// Seconds of real frame time since start, unaffected by the time scale.
  static double Unscaled();
  /// The unscaled duration of the current frame.
  static float UnscaledDelta();
  /// The physics step in game seconds (0.02).
  static float FixedStep();
  /// The global time scale; it outlives scene loads.
  static float Scale();
  static void SetScale(float scale);
  /// Frames run since start.
  static uint64_t FrameCount();
};

class Behaviour;

/// A timed routine: a behaviour method returning `Routine` that waits with `co_await Wait(s)`.
/// It starts when handed to `Behaviour::StartRoutine` and ends with its behaviour's object.
class Routine {
 public:
  struct promise_type {
    double wakeAt = 0;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

 private:
  friend class Engine;
  /// Gives up ownership of the coroutine frame (the engine takes it).
  Handle Release() { return std::exchange(handle_, {}); }

  Handle handle_;
};

/// Suspends a routine for the given seconds of game time.
struct Wait {
  explicit Wait(double seconds) : seconds(seconds) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wakeAt = Time::Now() + seconds; }
  void await_resume() const noexcept {}
};

/// Queues a function to run on the main loop at the start of the next frame. Safe from any thread;
/// once no engine runs (the process is ending) the function is dropped.
void PostToMainLoop(std::function<void()> fn);

/// An asynchronous computation whose continuations always resume on the main loop. It starts at
/// once; `co_await` it from another task, or let it run on its own (its result is then dropped).
template <class T>
class Task {
 public:
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> continuation;
    bool done = false;
  };
  struct promise_type {
    std::shared_ptr<State> state = std::make_shared<State>();
    Task get_return_object() { return Task(state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    struct Final {
      std::shared_ptr<State> state;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto s = state;
        auto next = s->continuation;
        h.destroy();
        if (next) PostToMainLoop([next] { next.resume(); });
      }
      void await_resume() const noexcept {}
    };
    Final final_suspend() noexcept { return Final{state}; }
    template <class V>
    void return_value(V&& v) {
      state->value.emplace(std::forward<V>(v));
      state->done = true;
    }
    void unhandled_exception() {
      state->error = std::current_exception();
      state->done = true;
    }
  };

  bool IsDone() const { return state_ && state_->done; }
  /// The result of a finished task; rethrows what the task threw.
  T& Result() {
    if (state_->error) std::rethrow_exception(state_->error);
    return *state_->value;
  }

  bool await_ready() const noexcept { return state_->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { state_->continuation = h; }
  T await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->value);
  }

 private:
  explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

/// Runs `fn` on a worker thread owned by the running engine, which waits for it before it shuts
/// down: the work must end by itself, and never waits for the main loop. Safe from any thread;
/// throws std::logic_error when no engine runs.
void RunOnWorker(std::function<void()> fn);

/// Awaitable that runs `work` on a worker thread and resumes the awaiting task on the main loop
/// with its result: `int n = co_await OffMainLoop<int>([] { return Fetch(); });`.
///
/// It holds its state by a plain pointer and is trivially destructible on purpose: g++ 12 may
/// destroy the temporary operand of a `co_await` twice, which a shared pointer or a function
/// member would not survive. The state is freed when the result is taken.
template <class R>
class OffMainLoop {
 public:
  explicit OffMainLoop(std::function<R()> work) : s_(new State{std::move(work), {}}) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    State* s = s_;
    RunOnWorker([s, h] {
      s->result.emplace(s->work());
      PostToMainLoop([h] { h.resume(); });
    });
  }
  R await_resume() {
    std::unique_ptr<State> own(s_);
    return std::move(*own->result);
  }

 private:
  struct State {
    std::function<R()> work;
    std::optional<R> result;
  };
  State* s_;
};

}  // namespace br
