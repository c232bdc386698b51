#include "engine/render/render_system.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/core/output_file.h"
#include "engine/input/input_system.h"
#include "engine/input/video_start.h"
#include "engine/render/canvas.h"
#include "engine/render/full_screen.h"
#include "engine/render/fonts.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/report.h"

namespace br {

RenderSystem* RenderSystem::Current() {
  Engine* e = Engine::TryCurrent();
  return e ? e->System<RenderSystem>() : nullptr;
}

namespace {

// Whether a GPU can be there at all: with no render device node a GL can only rasterise on the
// CPU. Elsewhere the platform's renderer is trusted.
bool GpuDevicePresent() {
#if defined(__linux__) && !defined(__ANDROID__)
  std::error_code ec;
  for (const char* dev : {"/dev/dri/renderD128", "/dev/dri/card0", "/dev/dri/card1", "/dev/nvidia0"})
    if (std::filesystem::exists(dev, ec)) return true;
  return false;
#else
  return true;
#endif
}

#if defined(__EMSCRIPTEN__)
constexpr bool kWindowKeepsPixels = true;
#else
constexpr bool kWindowKeepsPixels = false;
#endif

// A GL renderer whose driver draws on the CPU (as under a virtual X server).
bool IsSoftwareGl(SDL_Renderer* r) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!name) return false;
  std::string n(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "lavapipe"})
    if (n.find(soft) != std::string::npos) return true;
  return false;
}

}  // namespace

RenderSystem::RenderSystem(Options options) : options_(std::move(options)) {
  KeepLibrariesUntilExit();
  outW_ = options_.width;
  outH_ = options_.height;
  if (!options_.headless && options_.windowAtFirstPicture && !options_.fullscreen && UseWindowSurface()) {
    // Until the window opens the output is the size it will have (on a display that counts
    // pixels as window units), and pictures are made for its surface.
    windowPending_ = true;
    windowed_ = {static_cast<float>(options_.width), static_cast<float>(options_.height)};
    canvas_ = std::make_unique<Canvas>(*this, nullptr);
  } else if (!options_.headless) {
    OpenWindow();
    windowed_ = {static_cast<float>(options_.width), static_cast<float>(options_.height)};
    if (options_.fullscreen) SetFullscreen(true);
  } else if (!options_.screenshot.empty()) {
    EnableOffscreen();
  }
  UpdateView();
}

RenderSystem::~RenderSystem() {
  canvas_.reset();
  if (windowPending_) AbandonVideoStart();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_ && !windowSurface_) SDL_FreeSurface(surface_);
  if (behindRenderer_) SDL_FreeSurface(behindRenderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void RenderSystem::OpenWindow() {
  if (std::string error = AwaitVideoStart(); !error.empty())
    throw std::runtime_error("cannot open a window (" + error + "); run with --headless to play without one");
  videoInit_ = true;
  MakeWindow(false);
}

void RenderSystem::MakeWindow(bool keepPictures) {
  // With no display SDL falls back to drivers that draw nowhere; unless asked for by name, a
  // window there is no window.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // the hint, else the environment's SDL_VIDEODRIVER
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked))
    throw std::runtime_error("cannot open a window (no display found); run with --headless to play without one");
  window_ = SDL_CreateWindow("Brick Rescue", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width,
                             options_.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_)
    throw std::runtime_error(std::string("cannot open a window (") + SDL_GetError() +
                             "); run with --headless to play without one");
  if (!UseWindowSurface()) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ && IsSoftwareGl(renderer_) && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
      // A GL that rasterises on the CPU costs a core or more where our own drawing costs a few
      // percent of one.
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  if (!renderer_) {
    MakeSurfaceRenderer(keepPictures);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer_)
    throw std::runtime_error(std::string("cannot draw into the window (") + SDL_GetError() +
                             "); run with --headless to play without one");
  if (windowSurface_) {
    SDL_StopTextInput();
    return;
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  canvas_ = std::make_unique<Canvas>(*this, renderer_);
  canvas_->KeepWorldLayer(OutputKeepsPixels());
  SDL_GetRendererOutputSize(renderer_, &outW_, &outH_);
  // Text input (and an on-screen keyboard) only while a text input has focus.
  SDL_StopTextInput();
}


int RenderSystem::DisplayRefreshRate() const {
  if (!window_) return 0;
  const int display = SDL_GetWindowDisplayIndex(window_);
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return std::max(0, mode.refresh_rate);
}

bool RenderSystem::PresentWaitsForDisplay() const {
  if (!window_ || !renderer_ || windowSurface_) return false;
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

namespace {
// The renderer asked for by name (a hint, or the environment's SDL_RENDER_DRIVER), as it was when
// the window's start began: the hints are not read while the video layer starts.
std::string g_askedRenderer;
}  // namespace

void RenderSystem::BeginWindowStart() {
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  g_askedRenderer = asked ? asked : "";
  BeginVideoStart();
}

bool RenderSystem::UseWindowSurface() {
  std::string asked;
  if (VideoStarting()) {
    asked = g_askedRenderer;
  } else if (const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
    asked = hint;
  }
  // Asked for by name, a driver is used as it is.
  if (!asked.empty()) return asked == "software";
  return !GpuDevicePresent();
}

void RenderSystem::MakeSurfaceRenderer(bool keepPictures) {
  // The window's own pixels, shown by the display server as they are: no GPU texture (and no
  // software GL) between the drawing and the screen.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  if (!r) return;
  if (!keepPictures) canvas_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = r;
  surface_ = s;
  windowSurface_ = true;
  outW_ = s->w;
  outH_ = s->h;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  if (canvas_)
    canvas_->DrawWith(renderer_);
  else
    canvas_ = std::make_unique<Canvas>(*this, renderer_);
}

void RenderSystem::PrepareFirstPicture() {
  if (!windowPending_) return;
  // The pictures are made while the video layer starts; the frame itself is drawn as any other.
  canvas_->BeginFrame();
  NoteFrame();
  canvas_->DiscardFrame();
  const ScreenView planned = screen_;
  windowPending_ = false;
  if (std::string error = AwaitVideoStart(); !error.empty())
    throw std::runtime_error("cannot open a window (" + error + "); run with --headless to play without one");
  videoInit_ = true;
  MakeWindow(true);
  UpdateView();
  if (screen_.outputSize != planned.outputSize || screen_.windowSize != planned.windowSize) {
    // Not the size it was planned at (a display that counts pixels otherwise): as after a
    // resize, and the stream says so, so that a recording notes the new view where it came.
    Resized();
    if (input_) input_->Feed(WindowSample{WindowSample::What::Resized, screen_.windowSize});
  }
}

void RenderSystem::Invalidate() {
  if (canvas_) canvas_->Invalidate();
}

void RenderSystem::EnableOffscreen() {
  if (renderer_) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, outW_, outH_, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) throw std::runtime_error(std::string("cannot make an off-screen surface: ") + SDL_GetError());
  renderer_ = SDL_CreateSoftwareRenderer(s);
  if (!renderer_) {
    SDL_FreeSurface(s);
    throw std::runtime_error(std::string("cannot draw off-screen: ") + SDL_GetError());
  }
  if (offscreenThroughRenderer_)
    behindRenderer_ = s;
  else
    surface_ = s;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  canvas_ = std::make_unique<Canvas>(*this, renderer_);
  // A surface of our own is drawn on the CPU, each draw only where it changed: the world is moved
  // draw by draw there, so its pictures stay exactly as drawn.
  canvas_->KeepWorldLayer(offscreenThroughRenderer_);
}

void RenderSystem::EnableOffscreenThroughRenderer() {
  if (renderer_) return;
  offscreenThroughRenderer_ = true;
  EnableOffscreen();
}

bool RenderSystem::OutputKeepsPixels() const {
  return surface_ != nullptr || offscreenThroughRenderer_ || (window_ && kWindowKeepsPixels);
}

int64_t RenderSystem::WorldPixelsDrawnLastFrame() const {
  return canvas_ ? canvas_->WorldPixelsDrawnLastFrame() : 0;
}

void RenderSystem::SetOutputSize(int w, int h) {
  if (window_) {
    SDL_SetWindowSize(window_, w, h);
    if (windowSurface_)
      MakeSurfaceRenderer();
    else
      SDL_GetRendererOutputSize(renderer_, &outW_, &outH_);
  } else {
    outW_ = std::max(1, w);
    outH_ = std::max(1, h);
    if (surface_ || behindRenderer_) {
      // The software renderer draws into one surface for life: make both again.
      canvas_.reset();
      SDL_DestroyRenderer(renderer_);
      SDL_FreeSurface(surface_ ? surface_ : behindRenderer_);
      renderer_ = nullptr;
      surface_ = behindRenderer_ = nullptr;
      EnableOffscreen();
    }
  }
  UpdateView();
}

void RenderSystem::UpdateView() {
  float w = static_cast<float>(outW_), h = static_cast<float>(outH_);
  float vw = w, vh = h;
  if (w / h > Camera::kAspect)
    vw = std::round(h * Camera::kAspect);
  else
    vh = std::round(w / Camera::kAspect);
  float x = std::floor((w - vw) * 0.5f), y = std::floor((h - vh) * 0.5f);
  view_ = {{x, y}, {x + vw, y + vh}};
  screen_.outputSize = {w, h};
  screen_.windowSize = {w, h};
  if (window_) {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    screen_.windowSize = {static_cast<float>(std::max(1, ww)), static_cast<float>(std::max(1, wh))};
  }
  screen_.view = view_;
  if (input_) input_->SetView(screen_);
}

bool RenderSystem::IsFullscreen() const {
  return window_ && fullscreen_;
}

void RenderSystem::SetFullscreen(bool on) {
  if (!window_ || on == fullscreen_) return;
  if (on) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    windowed_ = {static_cast<float>(w), static_cast<float>(h)};
    SDL_GetWindowPosition(window_, &windowedAt_[0], &windowedAt_[1]);
    // The window system's own full screen: its window manager lays the window over the display,
    // frame and all, and gives back the place it had. Only where nobody would answer (an X server
    // without a window manager) does the window cover the display by itself.
    fullscreenBySystem_ = WindowSystemTakesFullScreen(window_);
    if (fullscreenBySystem_) {
      if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        Log(std::string("full screen: the window system refused it (") + SDL_GetError() + ")");
        return;
      }
    } else {
      SDL_Rect bounds{0, 0, 0, 0};
      int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
      if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return;
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowResizable(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
      SDL_RaiseWindow(window_);
    }
    fullscreen_ = true;
  } else {
    fullscreen_ = false;
    if (fullscreenBySystem_) {
      SDL_SetWindowFullscreen(window_, 0);
    } else {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_SetWindowResizable(window_, SDL_TRUE);
      if (windowed_.x > 0 && windowed_.y > 0)
        SDL_SetWindowSize(window_, static_cast<int>(windowed_.x), static_cast<int>(windowed_.y));
      SDL_SetWindowPosition(window_, windowedAt_[0], windowedAt_[1]);
    }
  }
  Resized();
}

void RenderSystem::Resized() {
  // The window's surface goes with its old size: draw into the new one, whole.
  if (windowSurface_)
    MakeSurfaceRenderer();
  else if (renderer_ && window_)
    SDL_GetRendererOutputSize(renderer_, &outW_, &outH_);
  if (window_ && !IsFullscreen()) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    windowed_ = {static_cast<float>(w), static_cast<float>(h)};
  }
  UpdateView();
  Invalidate();
}

void RenderSystem::FollowInput(InputSystem& input) {
  input_ = &input;
  input.SetView(screen_);
  input.Subscribe([this](const InputSample& sample) {
    if (auto* w = std::get_if<WindowSample>(&sample)) {
      if (w->what == WindowSample::What::Resized) Resized();
    } else if (auto* k = std::get_if<KeySample>(&sample)) {
      if (!k->down || k->repeat) return;
      bool alt = input_ && (input_->KeyHeld("leftAlt") || input_->KeyHeld("rightAlt"));
      if (k->name == "f11" || (alt && (k->name == "enter" || k->name == "numpadEnter"))) ToggleFullscreen();
    }
  });
}

void RenderSystem::Animate(float dt) {
  FindAllComponents(animators_);
  for (Animator* a : animators_) a->Advance(dt);
}

void ShakeView(float amplitude, float seconds) {
  if (RenderSystem* rs = RenderSystem::Current()) rs->Shake(amplitude, seconds);
}

void RenderSystem::Shake(float amplitude, float seconds) {
  if (seconds <= 0 || amplitude <= 0) return;
  // A stronger shake takes over; a weaker one during a strong one changes nothing.
  float now = shakeTime_ > 0 ? shakeAmplitude_ * shakeLeft_ / shakeTime_ : 0;
  if (amplitude < now) return;
  shakeAmplitude_ = amplitude;
  shakeTime_ = shakeLeft_ = seconds;
}

void RenderSystem::AfterFrameEnd(float dt) {
  // A shake dies away in real time: a blow that pauses the game (a hazard's try-again card, the
  // pause menu) must not leave the picture shaking behind the card.
  Engine* e = Engine::TryCurrent();
  shakeLeft_ = std::max(0.f, shakeLeft_ - (e ? e->UnscaledDelta() : dt));
  FindAllComponents(particles_);
  for (Particles* p : particles_) p->Advance(dt);
}

void RenderSystem::Draw() {
  if (!renderer_) return;
  // A headless run asked for a picture of its last frame draws that frame only, at quit: drawing
  // every frame of a long run into a full-size surface would slow it a hundredfold.
  if (!window_ && !options_.screenshot.empty()) {
    ++skipped_;
    return;
  }
  DrawFrame();
  if (window_ && !drawn_.empty()) {
    // A frame in which nothing changed is not presented at all.
    if (windowSurface_) {
      std::vector<SDL_Rect> rects;
      for (const PixelRect& r : drawn_) rects.push_back({r.x, r.y, r.w, r.h});
      SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    } else {
      SDL_RenderPresent(renderer_);
    }
    ++presents_;
    if (!presented_) {
      // Wall-clock time of the first picture, so a measuring script can tell how long the start
      // took from the moment it ran the program.
      presented_ = true;
      auto now = std::chrono::system_clock::now().time_since_epoch();
      Report::Set("first_frame_at", std::chrono::duration<double>(now).count());
    }
  }
}

void RenderSystem::DrawFrame() {
  if (!renderer_) return;
  ++frame_;
  canvas_->EndFrame(frame_);
  canvas_->BeginFrame();
  NoteFrame();
  // A surface keeps its pixels from frame to frame, so only what changed is drawn again; a
  // renderer's back buffer is undefined after presenting, so it is drawn whole or not at all, but
  // for the browser's canvas, which the page asks to keep its pixels (web/canvas.js).
  drawn_ = canvas_->FinishFrame(OutputKeepsPixels());
  drawnPixels_ = 0;
  for (const PixelRect& r : drawn_) drawnPixels_ += static_cast<int64_t>(r.w) * r.h;
  SDL_RenderFlush(renderer_);
}

void RenderSystem::NoteFrame() {
  // Only the letterbox bars need clearing: the background covers the view. They take the
  // field's own colour, so the picture reads as one at any window shape.
  Camera* cam = Camera::Main();
  if (view_.min.x > 0 || view_.min.y > 0 || view_.max.x < outW_ || view_.max.y < outH_)
    canvas_->ClearOutput(cam ? cam->backgroundBottom : Color{0.03f, 0.04f, 0.09f, 1});

  if (cam)
    canvas_->Gradient(cam->background, cam->backgroundBottom);
  else
    canvas_->Gradient({0.07f, 0.09f, 0.16f, 1}, {0.03f, 0.04f, 0.09f, 1});
  Rect view{{0, 0}, ViewSize()};
  canvas_->Clip(&view);

  if (cam) {
    // One camera for the whole frame: convert without asking it (and the engine) per point.
    const float ppu = cam->PixelsPerUnit();
    Vec2 eye = cam->transform().Position();
    const Vec2 half = ViewSize() * 0.5f;
    Vec2 shake{0, 0};
    if (shakeLeft_ > 0 && shakeTime_ > 0) {
      // The picture of the world shakes, never the camera: pointers and the game see no change.
      float k = shakeAmplitude_ * shakeLeft_ / shakeTime_;
      float f = static_cast<float>(frame_);
      shake = Vec2{std::sin(f * 2.7f) + 0.5f * std::sin(f * 5.3f), std::cos(f * 3.1f) + 0.5f * std::sin(f * 4.1f)} *
              (k / 1.5f);
    }
    // Kept as a picture of its own, the world is shown moved by whole output pixels (y down);
    // else each of its draws moves.
    if (canvas_->KeepsWorldLayer())
      canvas_->BeginWorld(static_cast<int>(std::lround(-shake.x * ppu)), static_cast<int>(std::lround(shake.y * ppu)));
    else
      eye += shake;
    auto toScreen = [&](Vec2 w) { return Vec2{(w.x - eye.x) * ppu + half.x, (w.y - eye.y) * ppu + half.y}; };
    // Sprites and particle systems share one draw order: each kind is sorted stably (equal
    // orders keep creation order), and the two are merged so that a system draws over a sprite
    // of the same order. Play objects (ball, bonuses, paddle) sit above every effect by their order.
    std::vector<SpriteView*> sprites = FindAllComponents<SpriteView>();
    std::stable_sort(sprites.begin(), sprites.end(),
                     [](const SpriteView* a, const SpriteView* b) { return a->order < b->order; });
    std::vector<Particles*> systems = FindAllComponents<Particles>();
    std::stable_sort(systems.begin(), systems.end(),
                     [](const Particles* a, const Particles* b) { return a->order < b->order; });
    auto drawSprite = [&](SpriteView* s) {
      if (!s->sprite || s->color.a <= 0) return;
      Vec2 c = toScreen(s->DrawnCentre());
      Vec2 size = s->WorldSize() * ppu;
      size = {size.x * s->drawScale.x, size.y * s->drawScale.y};
      Vec2 ws = s->transform().WorldScale();
      if (ws.x < 0) size.x = -size.x;
      if (ws.y < 0) size.y = -size.y;
      canvas_->DrawSprite(*s->sprite.Asset(), c, size, s->transform().Rotation(), s->flipX, s->flipY, s->color);
    };
    auto drawSystem = [&](Particles* p) {
      for (const Particles::Particle& q : p->Live()) {
        float t = q.life > 0 ? q.age / q.life : 1;
        Color c{Lerp(p->startColor.r, p->endColor.r, t), Lerp(p->startColor.g, p->endColor.g, t),
                Lerp(p->startColor.b, p->endColor.b, t), Lerp(p->startColor.a, p->endColor.a, t)};
        float d = Lerp(p->size, p->size * p->endSize, t) * ppu;
        switch (p->shape) {
          case ParticleShape::Dot: canvas_->SoftDot(toScreen(q.pos), d * 0.5f, c); break;
          case ParticleShape::Shard: canvas_->Shard(toScreen(q.pos), d, q.angle + q.spin * q.age, c); break;
          case ParticleShape::Flame: {
            // Each tongue stretches, narrows and sways on its own phase: a flicker, not a pulse.
            float ph = q.angle * 0.0174533f, a = q.age;
            float h = d * (1.7f + 0.45f * std::sin(a * 23 + ph) + 0.2f * std::sin(a * 37 + ph * 3));
            float w = d * (0.58f + 0.1f * std::sin(a * 29 + ph * 2));
            // The lean is a sideways lick of the tip's position, not a turn of the raster.
            float lean = d * (0.12f * std::sin(a * 9 + ph) + 0.05f * std::sin(a * 17 + ph * 5));
            Vec2 at = toScreen(q.pos);
            canvas_->Flame({at.x + lean, at.y + h * 0.3f}, w, h, c);
            break;
          }
        }
      }
    };
    size_t si = 0, pi = 0;
    while (si < sprites.size() || pi < systems.size()) {
      if (pi == systems.size() || (si < sprites.size() && sprites[si]->order <= systems[pi]->order))
        drawSprite(sprites[si++]);
      else
        drawSystem(systems[pi++]);
    }
  }
  canvas_->EndWorld();
  for (auto& o : overlays_) o(*canvas_);
  canvas_->Clip(nullptr);
}

namespace {
// An SDL stream that appends to a string: the PNG is made in memory, then written whole.
SDL_RWops* StringWriter(std::string& out) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &out;
  rw->size = [](SDL_RWops* c) -> Sint64 { return static_cast<Sint64>(static_cast<std::string*>(c->hidden.unknown.data1)->size()); };
  rw->seek = [](SDL_RWops* c, Sint64, int) -> Sint64 { return static_cast<Sint64>(static_cast<std::string*>(c->hidden.unknown.data1)->size()); };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* c, const void* p, size_t size, size_t n) -> size_t {
    static_cast<std::string*>(c->hidden.unknown.data1)->append(static_cast<const char*>(p), size * n);
    return n;
  };
  rw->close = [](SDL_RWops* c) -> int {
    SDL_FreeRW(c);
    return 0;
  };
  return rw;
}
}  // namespace

bool RenderSystem::SaveScreenshot(const std::string& path) {
  std::string error = WriteScreenshot(path);
  if (!error.empty()) Log("screenshot: " + error);
  return error.empty();
}

std::string RenderSystem::WriteScreenshot(const std::string& path) {
  if (!renderer_) return "cannot write \"" + path + "\": nothing is being drawn";
  SDL_Surface* shot = surface_;
  bool owned = false;
  if (!surface_) {
    shot = SDL_CreateRGBSurfaceWithFormat(0, outW_, outH_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) != 0) {
      std::string error = "cannot write \"" + path + "\": cannot read the frame: " + SDL_GetError();
      if (shot) SDL_FreeSurface(shot);
      return error;
    }
    owned = true;
  }
  // Only the view: the letterbox bars are not part of the picture.
  SDL_Rect src{static_cast<int>(view_.min.x), static_cast<int>(view_.min.y),
               static_cast<int>(view_.max.x - view_.min.x), static_cast<int>(view_.max.y - view_.min.y)};
  SDL_Surface* cropped = SDL_CreateRGBSurfaceWithFormat(0, src.w, src.h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_SetSurfaceBlendMode(shot, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(shot, &src, cropped, nullptr);
  SDL_SetSurfaceBlendMode(shot, SDL_BLENDMODE_BLEND);
  std::string png, error;
  SDL_RWops* rw = StringWriter(png);
  if (!rw || IMG_SavePNG_RW(cropped, rw, 1) != 0) error = "cannot write \"" + path + "\": " + IMG_GetError();
  SDL_FreeSurface(cropped);
  if (owned) SDL_FreeSurface(shot);
  if (error.empty()) WriteFileWhole(path, png, error);
  return error;
}

Color RenderSystem::ReadPixel(int x, int y) {
  if (!renderer_) return Color::Clear();
  Uint32 px = 0;
  SDL_Rect r{x, y, 1, 1};
  SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4);
  return {((px >> 16) & 255) / 255.f, ((px >> 8) & 255) / 255.f, (px & 255) / 255.f, ((px >> 24) & 255) / 255.f};
}

void RenderSystem::SceneLoaded() {
  // The sprites a scene names are all loaded with it: their sizes go to the cache in one write.
  SaveSpriteSizes();
  // The scene before is gone whole: what it held goes back to the system in a window that stays
  // open for hours (a headless run ends soon enough).
  if (window_) ReleaseFreeMemory();
}

void RenderSystem::Quit() {
  if (quitDone_) return;
  quitDone_ = true;
  SaveSpriteSizes();
  if (options_.screenshot.empty()) return;
  if (!renderer_ || frame_ + skipped_ == 0) {
    ReportOutputFailure("cannot write \"" + options_.screenshot + "\": the run ended before a frame was drawn");
    return;
  }
  // A window's back buffer is undefined after presenting, and a headless run has not drawn yet:
  // draw the last frame (again, whole) to read it.
  Invalidate();
  DrawFrame();
  std::string error = WriteScreenshot(options_.screenshot);
  if (error.empty())
    Log("screenshot written to " + options_.screenshot);
  else
    ReportOutputFailure(error);
}

}  // namespace br
