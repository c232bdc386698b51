// The drawing system: owns the window (or the off-screen surface of a headless run), the
// letterboxed 9:16 view inside it, and draws each frame: world sprites by order, particles, world
// text, then the overlays (the UI). It also advances animators and particle systems.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/canvas.h"
#include "engine/input/screen_view.h"
#include "platform/math.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace br {

class Canvas;
class InputSystem;
class Animator;
class Particles;

class RenderSystem : public EngineSystem {
 public:
  struct Options {
    /// No window: draw (into an off-screen surface) only when a screenshot is asked for.
    bool headless = true;
    /// Written at shutdown from the last frame; empty for none.
    std::string screenshot;
    /// Window size in window units, or the off-screen surface size in pixels when headless.
    int width = 540;
    int height = 960;
    /// The window starts in desktop full screen.
    bool fullscreen = false;
    /// The window opens once the first frame's pictures are made (`PrepareFirstPicture`), not at
    /// once: the video layer starts on a worker meanwhile, while the scene loads. Only a window
    /// drawn into its own surface, in a window and not full screen, waits.
    bool windowAtFirstPicture = false;
  };
  explicit RenderSystem(Options options);
  ~RenderSystem() override;

  /// The system of the running engine, or null.
  static RenderSystem* Current();
  /// Begins starting the video layer a window needs, on a worker (see video_start.h), as early
  /// in a run as it can be: before the engine is made. Until the window's system awaits it, no
  /// other SDL video or event call may be made.
  static void BeginWindowStart();

  bool HasWindow() const { return window_ != nullptr; }
  /// Makes the pictures the scene as it stands shows (most of its first frame's), and opens the
  /// window that waited for them (see Options::windowAtFirstPicture). Throws what opening the
  /// window throws.
  void PrepareFirstPicture();
  /// Frames are being drawn (a window, or a headless run asked to draw).
  bool IsDrawing() const { return renderer_ != nullptr; }
  /// Headless: starts drawing into an off-screen surface (tests, screenshots).
  void EnableOffscreen();
  /// Headless: starts drawing off-screen through the renderer's textures into an output that keeps
  /// its pixels, as a window with a GPU draws into a browser's canvas (tests of that path).
  void EnableOffscreenThroughRenderer();

  /// The output (window drawable or surface) in pixels.
  int OutputWidth() const { return outW_; }
  int OutputHeight() const { return outH_; }
  /// The letterboxed view inside the output: left, top (output pixels, y down), width, height.
  Rect ViewInOutput() const { return view_; }
  /// Size of the view in pixels.
  Vec2 ViewSize() const { return view_.max - view_.min; }
  /// Headless: resizes the off-screen output (and the view in it).
  void SetOutputSize(int w, int h);
  /// The window covers the desktop (F11 or Alt+Return switch it).
  bool IsFullscreen() const;
  /// Switches between the window system's full screen and the window, and lays the picture out for
  /// the new size at once (a window manager's resize comes later as a window sample). On an X
  /// server without a window manager, which takes no such request, the window covers the display
  /// itself, without its border, and goes back to its place.
  void SetFullscreen(bool on);
  void ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }
  /// The window's size in window units while it is not full screen (the size it goes back to).
  Vec2 WindowedSize() const { return windowed_; }
  /// Window, output and view as one value: what the input system converts pointers with.
  const ScreenView& View() const { return screen_; }
  /// A window coordinate (SDL window units, y down) to a screen point (view pixels, y up).
  Vec2 WindowToScreen(Vec2 window) const { return screen_.WindowToScreen(window); }
  /// A screen point to an output pixel (y down).
  Vec2 ScreenToOutput(Vec2 screen) const { return screen_.ScreenToOutput(screen); }

  /// Hears the input stream (a window resized, F11 for full screen) and hands `input` the view
  /// now and after every size change.
  void FollowInput(InputSystem& input);

  /// Drawn after the world, in the order added (the UI adds itself).
  void AddOverlay(std::function<void(Canvas&)> draw) { overlays_.push_back(std::move(draw)); }

  /// Draws the current scene now (without presenting).
  void DrawFrame();
  /// Writes what the output shows as a PNG; false (and a log line) on failure.
  bool SaveScreenshot(const std::string& path);
  /// The same, whole or not at all (nothing under `path` unless every byte reached the disk);
  /// returns what went wrong, naming the file, or empty on success.
  std::string WriteScreenshot(const std::string& path);
  /// Reads one output pixel of the last drawn frame (tests).
  Color ReadPixel(int x, int y);
  Canvas& canvas() { return *canvas_; }
  SDL_Renderer* Renderer() const { return renderer_; }
  /// The surface being drawn into directly (off-screen, or a window without a GPU), or null
  /// when drawing goes through an accelerated renderer (or nothing is drawn).
  SDL_Surface* TargetSurface() const { return surface_; }
  /// Pictures are made for drawing onto a surface: there is one, or the window that waits for
  /// its first picture will be drawn into its own.
  bool DrawsOntoSurface() const { return surface_ != nullptr || windowPending_; }
  /// The window is drawn in software into its own surface (no GPU, or a software GL).
  bool DrawsIntoWindowSurface() const { return windowSurface_; }
  /// Output pixels the last drawn frame drew again (0 when nothing in it changed).
  int64_t PixelsDrawnLastFrame() const { return drawnPixels_; }
  /// The pixels of the world's own picture the last frame drew again, where the world is kept as
  /// one (an output drawn through the renderer that keeps its pixels); 0 otherwise.
  int64_t WorldPixelsDrawnLastFrame() const;
  /// Frames presented to the window.
  uint64_t FramesPresented() const { return presents_; }
  /// The refresh rate of the display the window is on, in Hz; 0 when there is no window or the
  /// display does not say (a virtual X server).
  int DisplayRefreshRate() const;
  /// Whether presenting a frame waits for the display's next refresh (vertical sync): only a
  /// renderer that has it, never a window drawn into its own surface.
  bool PresentWaitsForDisplay() const;
  /// The next frame is drawn whole.
  void Invalidate();
  uint64_t FrameNumber() const { return frame_; }

  /// Shakes the drawn world (not the camera, not the UI) by up to `amplitude` world units,
  /// dying away over `seconds` of real time (a paused game's picture comes to rest too). The
  /// game's heavy blows call it when the player has not switched it off.
  void Shake(float amplitude, float seconds);
  /// How far the drawn world is shaken now (world units, 0 when still).
  float ShakeAmplitude() const { return shakeTime_ > 0 ? shakeAmplitude_ * shakeLeft_ / shakeTime_ : 0; }

  void Animate(float dt) override;
  void AfterFrameEnd(float dt) override;
  void Draw() override;
  void SceneLoaded() override;
  void Quit() override;

 private:
  void OpenWindow();
  /// The window, once the video layer is open, and what draws into it (see MakeSurfaceRenderer).
  void MakeWindow(bool keepPictures);
  bool UseWindowSurface();
  /// Draws into the window's own surface; `keepPictures` keeps the canvas (and the pictures it
  /// made for a surface) instead of starting a new one.
  void MakeSurfaceRenderer(bool keepPictures = false);
  /// Notes the frame's draws with the canvas (its world, then the overlays).
  void NoteFrame();
  /// What the output shows stays there from frame to frame (a surface, the browser's canvas),
  /// so a frame draws only what changed.
  bool OutputKeepsPixels() const;
  void UpdateView();
  /// The window's size changed: a new surface or output size, a new view, a whole new picture.
  void Resized();

  Options options_;
  SDL_Window* window_ = nullptr;
  bool fullscreen_ = false;
  bool fullscreenBySystem_ = false;  // the window system's own state, not a window over the display
  Vec2 windowed_;
  int windowedAt_[2] = {0, 0};  // where the window was before it covered the display by itself
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  std::unique_ptr<Canvas> canvas_;
  std::vector<std::function<void(Canvas&)>> overlays_;
  // Reused every frame by the animation and particle passes.
  std::vector<Animator*> animators_;
  std::vector<Particles*> particles_;
  int outW_ = 1080, outH_ = 1920;
  Rect view_{};
  ScreenView screen_;
  InputSystem* input_ = nullptr;
  uint64_t skipped_ = 0;  // headless frames left undrawn until the screenshot at quit
  uint64_t frame_ = 0;
  bool videoInit_ = false;
  bool windowPending_ = false;  // the window waits for the first picture; the video layer is starting
  bool quitDone_ = false;
  bool presented_ = false;
  bool windowSurface_ = false;  // surface_ is the window's own, not ours to free
  bool offscreenThroughRenderer_ = false;
  SDL_Surface* behindRenderer_ = nullptr;  // off-screen through the renderer: what it draws into
  std::vector<PixelRect> drawn_;
  int64_t drawnPixels_ = 0;
  uint64_t presents_ = 0;
  float shakeAmplitude_ = 0, shakeTime_ = 0, shakeLeft_ = 0;
};

}  // namespace br
