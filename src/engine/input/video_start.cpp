#include "engine/input/video_start.h"

#include <SDL.h>

#include <system_error>
#include <thread>

namespace br {

namespace {
// Main thread only: the worker touches nothing but its own result.
struct Start {
  std::thread worker;
  std::string error;  // the worker's, read once it is joined
  bool ok = false;
};
Start* g_start = nullptr;

// Touches come as touches and the mouse as the mouse (each one pointer), and scaled pictures are
// filtered. Set before the layer starts, while no other thread reads SDL's hints.
void SetWindowHints() {
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // Rotated and scaled sprites are filtered on the GPU.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
}

std::string OpenNow() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
  std::string error = SDL_GetError();
  return error.empty() ? "the video layer did not start" : error;
}
}  // namespace

void BeginVideoStart() {
  if (g_start) return;
  SetWindowHints();
#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
  // The X library is made safe for threads by SDL's own start, and the display's connection is
  // used by one thread at a time: the worker's, then, from the join on, the main thread's.
  auto* s = new Start;
  try {
    s->worker = std::thread([s] {
      s->error = OpenNow();
      s->ok = s->error.empty();
      SDL_TLSCleanup();  // SDL's state for this thread (its error text), which it frees for its own threads only
    });
  } catch (const std::system_error&) {
    delete s;  // no thread to be had: the layer is opened when the window is
    return;
  }
  g_start = s;
#endif
}

std::string AwaitVideoStart() {
  if (!g_start) {
    SetWindowHints();
    return OpenNow();
  }
  Start* s = g_start;
  g_start = nullptr;
  s->worker.join();
  std::string error = s->ok ? std::string() : s->error;
  delete s;
  return error;
}

void AbandonVideoStart() {
  if (!g_start) return;
  if (AwaitVideoStart().empty()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool VideoStarting() {
  return g_start != nullptr;
}

bool VideoReady() {
  return !g_start && SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

}  // namespace br
