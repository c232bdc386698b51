#include "app/replay_controls.h"

#include <chrono>
#include <thread>

#include "engine/core/engine.h"
#include "engine/input/input_system.h"
#include "engine/render/canvas.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"

namespace br {

ReplayControls::ReplayControls(Engine& engine, InputSystem& input, RenderSystem& render)
    : engine_(engine), input_(input), render_(render) {
  // The recording feeds the game; the devices are still read, for the controls alone.
  input_.SetDevicesRead(true);
  input_.DivertDevices([this](const InputSample& s) { Take(s); });
  render_.AddOverlay([this](Canvas& c) { Draw(c); });
}

ReplayControls::~ReplayControls() {
  input_.DivertDevices(nullptr);
}

void ReplayControls::Take(const InputSample& sample) {
  if (auto* w = std::get_if<WindowSample>(&sample)) {
    if (w->what == WindowSample::What::Resized) {
      // The view is the recorded one: recorded touches are points of it. A window the player
      // (or a window manager) resized goes back to the size the replay gave it.
      Vec2 size = render_.View().windowSize;
      if (w->size != size) render_.SetOutputSize(static_cast<int>(size.x), static_cast<int>(size.y));
    }
    // The picture may have been lost while another window lay over it.
    redraw_ = true;
    return;
  }
  auto* k = std::get_if<KeySample>(&sample);
  if (!k || !k->down) return;
  const std::string& n = k->name;
  if (n == "space" && !k->repeat) {
    paused_ = !paused_;
    stepsAsked_ = 0;
  } else if (n == "rightArrow" || n == "period") {
    // Held down, it keeps stepping at the keyboard's repeat rate.
    if (paused_) ++stepsAsked_;
  } else if (n == "digit1" || n == "numpad1") {
    speed_ = Speed::Normal;
    paused_ = false;
  } else if (n == "digit4" || n == "numpad4") {
    speed_ = Speed::Fast;
    paused_ = false;
  } else if (n == "digit0" || n == "numpad0") {
    speed_ = Speed::Fastest;
    paused_ = false;
  } else {
    return;
  }
  redraw_ = true;
}

bool ReplayControls::WaitWhilePaused() {
  for (;;) {
    input_.PollDivertedDevices();
    if (engine_.QuitRequested()) return false;
    if (!paused_) return true;
    if (stepsAsked_ > 0) {
      --stepsAsked_;
      return true;
    }
    if (redraw_) {
      // The sign changed: the paused picture is drawn again with it (no frame runs).
      redraw_ = false;
      render_.Invalidate();
      render_.Draw();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

double ReplayControls::WallSecondsFor(double step) const {
  switch (speed_) {
    case Speed::Normal:
      return step;
    case Speed::Fast:
      return step / 4;
    case Speed::Fastest:
      break;
  }
  return 0;
}

std::string ReplayControls::SignText() const {
  std::string what = paused_                   ? "paused"
                     : speed_ == Speed::Normal ? "1\u00d7"
                     : speed_ == Speed::Fast   ? "4\u00d7"
                                               : "max";
  return what + "  frame " + std::to_string(engine_.FrameCount());
}

void ReplayControls::Draw(Canvas& c) {
  // Small, in the bottom-left corner, beside the launch button: the game stays in view.
  float k = UiScale();
  const std::string text = "Replay  " + SignText();
  const float px = 36 * k;
  Vec2 size = c.MeasureText(text, px, true);
  Rect box{{24 * k, 24 * k}, {24 * k + 100 * k + size.x + 36 * k, 24 * k + 84 * k}};
  c.FillRoundRect(box, 30 * k, {0.05f, 0.06f, 0.12f, 0.78f});
  Vec2 mark{box.min.x + 50 * k, (box.min.y + box.max.y) * 0.5f};
  if (paused_) {
    // Two bars.
    c.FillRoundRect({{mark.x - 16 * k, mark.y - 20 * k}, {mark.x - 5 * k, mark.y + 20 * k}}, 3 * k, UiTheme::kAccent);
    c.FillRoundRect({{mark.x + 5 * k, mark.y - 20 * k}, {mark.x + 16 * k, mark.y + 20 * k}}, 3 * k, UiTheme::kAccent);
  } else {
    // One dot for each step of speed.
    int dots = speed_ == Speed::Normal ? 1 : speed_ == Speed::Fast ? 2 : 3;
    for (int i = 0; i < dots; ++i)
      c.FillCircle({mark.x + (static_cast<float>(i) - (dots - 1) * 0.5f) * 22 * k, mark.y}, 9 * k, UiTheme::kAccent);
  }
  Rect area{{box.min.x + 100 * k, box.min.y}, {box.max.x, box.max.y}};
  c.Text(this, text, px, true, UiTheme::kText, area, TextAlign::Left, false);
}

}  // namespace br
