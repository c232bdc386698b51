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
  noted_ = {header.output, header.window};
  // Subscribed after the drawing system, so a sample that changed the view (a resize, full screen
  // on a key) has reached it when it is kept: the new view is noted right after that sample.
  // What the player's sets were found to be, as the run found them.
  SetDataAnswerSink([this](const DataAnswer& a) {
    if (on_) frame_.entries.emplace_back(a);
  });
  input.Subscribe([this](const InputSample& s) {
    if (!on_) return;
    frame_.entries.emplace_back(s);
    const ScreenView& v = input_->View();
    if (v.outputSize != noted_.output || v.windowSize != noted_.window) {
      noted_ = {v.outputSize, v.windowSize};
      frame_.entries.emplace_back(noted_);
    }
  });
  return true;
}

Recorder::~Recorder() {
  if (on_ || input_) ClearDataAnswers();
}

void Recorder::Close() {
  writer_.Close();
  ClearDataAnswers();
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
  // The run's lists and reads of the player's sets are answered as they were, in the same order.
  std::vector<DataAnswer> answers;
  for (const RecordedFrame& f : rec_.frames)
    for (const RecordedEntry& e : f.entries)
      if (auto* a = std::get_if<DataAnswer>(&e)) answers.push_back(*a);
  SetDataAnswerSource(std::move(answers));
}

Player::~Player() {
  if (input_) ClearDataAnswers();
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
  // The file holds every frame in turn (its reader stops at one that skips any) and the replay
  // ends with its last, so each frame finds its record; one without keeps the step and no input.
  return step_;
}

namespace {
// Whether a delivered sample is the recorded one: in a replay shown in a window the window's own
// resizes and close also enter the stream, and are not in the file.
bool SameSample(const InputSample& recorded, const InputSample& delivered) {
  if (recorded.index() != delivered.index()) return false;
  if (auto* w = std::get_if<WindowSample>(&recorded)) {
    auto& d = std::get<WindowSample>(delivered);
    return w->what == d.what && w->size == d.size;
  }
  return true;
}
}  // namespace

void Player::FollowView(const InputSample& sample) {
  if (!current_) return;
  // The fed samples come back in the order they were fed: find this one's entry, then apply the
  // view notes right after it, so that screen points mean what they meant.
  size_t at = viewAt_;
  while (at < current_->entries.size() && !std::holds_alternative<InputSample>(current_->entries[at])) ++at;
  if (at >= current_->entries.size() || !SameSample(std::get<InputSample>(current_->entries[at]), sample)) return;
  for (viewAt_ = at + 1; viewAt_ < current_->entries.size(); ++viewAt_) {
    auto* v = std::get_if<ViewNote>(&current_->entries[viewAt_]);
    if (!v) break;
    if (!render_) continue;
    Vec2 size = render_->HasWindow() ? v->window : v->output;
    render_->SetOutputSize(static_cast<int>(size.x), static_cast<int>(size.y));
  }
}

void Player::EndFrame(uint64_t frame) {
  if (!current_ || current_->frame != frame) return;
  for (const RecordedEntry& e : current_->entries)
    if (auto* f = std::get_if<FigureNote>(&e)) SetReportFigure(f->key, f->value);
}

}  // namespace br
