// Brick Rescue in the browser: the page hands over its address's query, the browser drives the
// frames (one a display refresh; a headless run takes as many fixed steps as fit in a slice of one),
// and the page hears when the run is over.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/runner.h"
#include "app/web_address.h"
#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "engine/input/input_system.h"
#include "engine/render/render_system.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace {

// Where the page's files are: the game's data preloaded into the page's memory, the player's in
// the browser's storage (mounted by web/storage.js before the game starts).
constexpr const char* kDataRoot = "/game";
constexpr const char* kFontDir = "/game/fonts";
constexpr const char* kPlayerData = "/data";
constexpr const char* kServedConfig = "/game/config.json";

// A headless run's slice of one browser frame: enough steps to go many times faster than real
// time, few enough that the page keeps answering.
constexpr auto kHeadlessSlice = std::chrono::milliseconds(12);

EM_JS(void, br_run_ended, (int code), {
  if (Module["onRunEnded"]) Module["onRunEnded"](code);
});

// What the page can read of the frames: how many ran, the main thread's time in them (game,
// physics, drawing and the slice of worker pieces) in milliseconds, and the canvas pixels drawn
// again (only what changed is), and those of the world's own picture (a shaken world is that
// picture shown moved); the first one tells it is drawn.
EM_JS(void, br_frames_timed, (int frames, double busyMs, double longestMs, double pixels, double worldPixels), {
  const s = Module["frameStats"] ||
            (Module["frameStats"] = {frames : 0, busyMs : 0, longestMs : 0, pixels : 0, worldPixels : 0});
  const first = s.frames === 0;
  s.frames += frames;
  s.busyMs += busyMs;
  s.pixels += pixels;
  s.worldPixels += worldPixels;
  if (longestMs > s.longestMs) s.longestMs = longestMs;
  if (first && Module["onFirstFrame"]) Module["onFirstFrame"]();
});

void Ended(br::GameSession* session) {
  emscripten_cancel_main_loop();
  const int code = session->Finish();
  delete session;
  std::fflush(stdout);
  br_run_ended(code);
}

void Tick(void* arg) {
  auto* session = static_cast<br::GameSession*>(arg);
  try {
    // One frame a call in a window; a headless run takes fixed steps for a slice of the call.
    const double start = emscripten_get_now();
    const double until = start + std::chrono::duration<double, std::milli>(kHeadlessSlice).count();
    int frames = 0;
    double longest = 0, before = start, now = start;
    bool going;
    do {
      going = session->Frame();
      now = emscripten_get_now();
      if (going) ++frames;
      longest = std::max(longest, now - before);
      before = now;
    } while (going && session->Headless() && now < until);
    if (frames > 0) {
      const br::Engine* engine = br::Engine::TryCurrent();
      const auto* render = engine ? engine->System<br::RenderSystem>() : nullptr;
      br_frames_timed(frames, now - start, longest, render ? static_cast<double>(render->PixelsDrawnLastFrame()) : 0,
                      render ? static_cast<double>(render->WorldPixelsDrawnLastFrame()) : 0);
    }
    if (!going) Ended(session);
  } catch (...) {
    // As on the desktop: an error no one caught ends the run with the crash line.
    std::terminate();
  }
}

// A screen point (view pixels, y up) as a point of the page (CSS pixels from its top left), which
// is what a finger or a mouse on the page gives.
nlohmann::json PagePoint(const br::Engine& engine, br::Vec2 screen) {
  const auto* input = engine.System<br::InputSystem>();
  if (!input) return nullptr;
  const br::ScreenView& v = input->View();
  const br::Vec2 out = v.ScreenToOutput(screen);
  const float sx = v.windowSize.x / (v.outputSize.x < 1 ? 1 : v.outputSize.x);
  const float sy = v.windowSize.y / (v.outputSize.y < 1 ? 1 : v.outputSize.y);
  return {{"x", out.x * sx}, {"y", out.y * sy}};
}

const char* Kept(std::string text) {
  static std::string kept;
  kept = std::move(text);
  return kept.c_str();
}

}  // namespace

// What the page, its tests and tools may read of the running game, as JSON (each answer readable
// until the next call): the run's report so far (the line `--report` prints at its end), the texts
// its labels show with where they are on the page, and where an object of the scene is.
extern "C" EMSCRIPTEN_KEEPALIVE const char* br_report() {
  return Kept(br::ReportJson());
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* br_shown_texts() {
  nlohmann::json shown = nlohmann::json::array();
  if (const br::Engine* engine = br::Engine::TryCurrent())
    for (br::Label* label : br::FindAllComponents<br::Label>()) {
      if (label->text.empty()) continue;
      nlohmann::json item = {{"text", label->text}};
      if (auto* rect = label->Object().Get<br::UiRect>()) item["at"] = PagePoint(*engine, rect->ScreenRect().Center());
      shown.push_back(std::move(item));
    }
  return Kept(shown.dump());
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* br_where(const char* path) {
  const br::Engine* engine = br::Engine::TryCurrent();
  br::SceneObject* object = engine ? br::FindByPath(path) : nullptr;
  if (!object || !object->IsActive()) return Kept("null");
  // A widget where its rectangle is, anything else where the camera shows it.
  if (auto* rect = object->Get<br::UiRect>()) return Kept(PagePoint(*engine, rect->ScreenRect().Center()).dump());
  br::Camera* camera = br::Camera::Main();
  if (!camera) return Kept("null");
  return Kept(PagePoint(*engine, camera->WorldToScreen(object->transform.Position())).dump());
}

int main(int argc, char** argv) {
  setenv("BRICK_RESCUE_ROOT", kDataRoot, 1);
  setenv("BR_FONT_DIR", kFontDir, 1);
  std::string error;
  auto args = br::AddressArguments(argc > 1 ? argv[1] : "", error);
  if (!args) {
    std::fprintf(stderr, "brick-rescue: %s\n", error.c_str());
    br_run_ended(2);
    return 2;
  }
  args->insert(args->begin(), {"--data-dir", kPlayerData});
  // The served game's own configuration, when the page found one beside it (web/config.js).
  if (std::FILE* served = std::fopen(kServedConfig, "rb")) {
    std::fclose(served);
    args->insert(args->end(), {"--config", kServedConfig});
  }
  bool help = false;
  auto options = br::ParseCommandLine(*args, error, help);
  if (!options) {
    std::fprintf(stderr, "brick-rescue: %s\n", error.c_str());
    br_run_ended(2);
    return 2;
  }
  auto* session = new br::GameSession(*options);
  if (!session->Start()) {
    Ended(session);
    return 1;
  }
  // Called back at the display's rate (requestAnimationFrame); main returns and the page goes on.
  emscripten_set_main_loop_arg(Tick, session, 0, false);
  return 0;
}
