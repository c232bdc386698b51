#include "replay/session.h"

#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "engine/input/input_system.h"
#include "engine/render/render_system.h"

namespace br {

// ---- Recording ---------------------------------------------------------------------------------

bool Recorder::Start(const std::string& path, const RecordingHeader& header, InputSystem& input, std::string& error) {
  if (!writer_.Open(path, header)) {
    error = writer_.Error();
    return false;
  }
  input_ = &input;
  on_ = true;
  // Subscribed after the drawing system, so a resize has reached the view when it is noted.
  input.Subscribe([this](const InputSample& s) {
    if (!on_) return;
    frame_.entries.emplace_back(s);
    if (auto* w = std::get_if<WindowSample>(&s); w && w->what == WindowSample::What::Resized) {
      const ScreenView& v = input_->View();
      frame_.entries.emplace_back(ViewNote{v.outputSize, v.windowSize});
    }
  });
  return true;
}

void Recorder::NoteFigure(std::string_view key) {
  if (!on_) return;
  for (auto& [k, v] : ReportFigures())
    if (k == key) {
      frame_.entries.emplace_back(FigureNote{k, v});
      return;
    }
}

void Recorder::EndFrame(uint64_t frame, double step) {
  if (!on_) return;
  frame_.frame = frame;
  frame_.step = step;
  if (!writer_.WriteFrame(frame_)) on_ = false;  // said once, at the end of the run
  frame_.entries.clear();
}

// ---- Playing back ------------------------------------------------------------------------------

namespace {
// Puts back the recorded figures at the end of each frame, where the built-in player set them:
// added last, as the player was.
class ReplayFigures : public EngineSystem {
 public:
  ReplayFigures(Engine& engine, Player& player) : engine_(engine), player_(player) {}
  void AfterFrameEnd(float) override { player_.EndFrame(engine_.FrameCount()); }

 private:
  Engine& engine_;
  Player& player_;
};
}  // namespace

void Player::Attach(Engine& engine, InputSystem& input, RenderSystem* render) {
  input_ = &input;
  render_ = render;
  input.SetDevicesRead(false);
  input.Subscribe([this](const InputSample& s) { FollowView(s); });
  engine.AddSystem(std::make_unique<ReplayFigures>(engine, *this));
  for (const FigureNote& f : rec_.header.figures) SetReportFigure(f.key, f.value);
  step_ = rec_.header.frameStep;
}

double Player::BeginFrame(uint64_t frame) {
  current_ = nullptr;
  viewAt_ = 0;
  if (next_ < rec_.frames.size() && rec_.frames[next_].frame == frame) {
    current_ = &rec_.frames[next_++];
    step_ = current_->step;
    for (const RecordedEntry& e : current_->entries)
      if (auto* s = std::get_if<InputSample>(&e)) input_->Feed(*s);
  }
  // A frame the file skips ran with the step before it and no input.
  return step_;
}

void Player::FollowView(const InputSample& sample) {
  auto* w = std::get_if<WindowSample>(&sample);
  if (!w || w->what != WindowSample::What::Resized || !current_ || !render_) return;
  // The view note written right after this resize: the picture takes the recorded size, so that
  // screen points mean what they meant.
  for (; viewAt_ < current_->entries.size(); ++viewAt_)
    if (auto* v = std::get_if<ViewNote>(&current_->entries[viewAt_])) {
      ++viewAt_;
      Vec2 size = render_->HasWindow() ? v->window : v->output;
      render_->SetOutputSize(static_cast<int>(size.x), static_cast<int>(size.y));
      return;
    }
}

void Player::EndFrame(uint64_t frame) {
  if (!current_ || current_->frame != frame) return;
  for (const RecordedEntry& e : current_->entries)
    if (auto* f = std::get_if<FigureNote>(&e)) SetReportFigure(f->key, f->value);
}

}  // namespace br
