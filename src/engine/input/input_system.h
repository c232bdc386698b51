// The input system: the only reader of SDL's events. It turns them into the samples of
// input_sample.h, in screen points, and delivers each sample once, in arrival order, during phase 1
// of the frame: first to its own state (the frame's touches, keys and typed text that
// platform/input.h shows the game), then to every subscriber. The autoplay driver, the tests and a
// replay queue samples with `Feed`; they take the same path as a person's input.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input_sample.h"
#include "engine/input/screen_view.h"
#include "platform/input.h"

union SDL_Event;

namespace br {

class InputSystem : public EngineSystem {
 public:
  /// Called with every sample as it leaves the input system.
  using SampleListener = std::function<void(const InputSample&)>;

  InputSystem();
  ~InputSystem() override;
  /// The system of the running engine, or null.
  static InputSystem* Current();

  /// Adds a subscriber; subscribers are called in the order they subscribed. The point where
  /// samples leave the input system: a recorder subscribes here and sees the whole stream.
  void Subscribe(SampleListener listener) { listeners_.push_back(std::move(listener)); }

  /// Queues a sample for the next frame's input phase, after that frame's device events. A key
  /// named in any case is queued in the vocabulary's spelling; a key outside the vocabulary is
  /// logged and dropped.
  void Feed(InputSample sample);
  /// Shorthands for `Feed`.
  void InjectPointer(long long id, TouchPhase phase, Vec2 screen) { Feed(PointerSample{id, phase, screen}); }
  void InjectKey(const std::string& name, bool down) { Feed(KeySample{name, down, false}); }
  void InjectText(const std::string& utf8) { Feed(TextSample{utf8}); }

  /// While off, the input phase reads no device (a replay feeds the whole stream instead); on by
  /// default. Only a run with a window has devices to read.
  void SetDevicesRead(bool on) { readDevices_ = on; }

  /// While set, what the devices give goes to `tap` alone and never into the stream: in a replay
  /// shown in a window the player's keys steer the playback, not the recorded game, and the
  /// window's size changes only with the recording's. Only a close still enters the stream (and
  /// ends the run). An empty tap ends it.
  void DivertDevices(SampleListener tap) { divert_ = std::move(tap); }
  /// Reads the devices now, outside a frame, into the diverted tap (a paused replay still hears
  /// its keys). Does nothing unless the devices are diverted and a window is open.
  void PollDivertedDevices();

  /// The window-to-screen mapping, from the drawing system whenever the size changes.
  void SetView(const ScreenView& view) { view_ = view; }
  const ScreenView& View() const { return view_; }

  /// Turns one SDL event into samples and delivers them at once. The input phase calls it for
  /// every polled event; tests call it with events they make up.
  void Translate(const SDL_Event& event);

  const std::vector<Touch>& Touches() const { return touches_; }
  /// Key state by a `KeyNames()` name, matched without regard to case.
  bool KeyHeld(std::string_view name) const { return held_.find(name) != held_.end(); }
  bool KeyPressed(std::string_view name) const { return pressed_.find(name) != pressed_.end(); }
  bool KeyReleased(std::string_view name) const { return released_.find(name) != released_.end(); }
  const std::string& TypedText() const { return typed_; }
  /// The mouse moved this frame with its left button up; `at` gets its last screen point.
  bool MouseHovered(Vec2& at) const {
    if (hovered_) at = hover_;
    return hovered_;
  }

  void PollInput() override;

 private:
  struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  /// The one way out: updates the frame's state, then tells the subscribers. A pointer step that
  /// continues no pointer is dropped here.
  void Deliver(const InputSample& s);
  /// A sample read from a device: into the stream, or to the diverted tap.
  void FromDevice(const InputSample& s);
  bool TakePointer(const PointerSample& s);
  void TakeKey(const KeySample& k);
  void TakeWindow(const WindowSample& w);
  void StartFrame();
  void OpenPads();
  void TranslatePad(const SDL_Event& e);
  /// Focus lost: every finger and the held mouse button are taken away (`Cancelled`).
  void CancelPointers();

  ScreenView view_;
  std::vector<InputSample> queued_;
  std::vector<Touch> touches_;
  std::vector<PointerSample> deferredEnds_;
  std::set<std::string, NoCaseLess> held_, pressed_, released_;
  std::string typed_;
  bool hovered_ = false;
  Vec2 hover_;
  bool mouseDown_ = false;
  bool readDevices_ = true;
  bool padsInit_ = false;
  std::vector<void*> openControllers_;  // SDL_GameController*
  std::vector<void*> openJoysticks_;    // SDL_Joystick* of sticks that are no game controller
  std::vector<SampleListener> listeners_;
  SampleListener divert_;
};

}  // namespace br
