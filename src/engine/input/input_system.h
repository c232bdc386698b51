// The input system: turns platform events into the frame's touches (the mouse is touch -1), key
// state and typed text, and hands the pointer stream and every raw event to listeners (the UI's
// pointer routing, the action-map layer). Tests and the autoplay driver inject input here.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/input.h"

union SDL_Event;

namespace br {

/// One step of one pointer: a touch going down, moving or coming up, in screen points.
struct PointerSample {
  long long id = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;
};

/// A key going down or up, by its name.
struct KeySample {
  std::string name;
  bool down = true;
  bool repeat = false;
};

class InputSystem : public EngineSystem {
 public:
  InputSystem();
  static InputSystem* Current();

  /// Every raw platform event, before the engine acts on it.
  void AddEventListener(std::function<void(const SDL_Event&)> fn) { eventListeners_.push_back(std::move(fn)); }
  /// Every pointer step (real or injected), in order, during phase 1 of the frame.
  void AddPointerListener(std::function<void(const PointerSample&)> fn) { pointerListeners_.push_back(std::move(fn)); }
  /// Every key step (real or injected).
  void AddKeyListener(std::function<void(const KeySample&)> fn) { keyListeners_.push_back(std::move(fn)); }
  /// Typed text (real or injected).
  void AddTextListener(std::function<void(const std::string&)> fn) { textListeners_.push_back(std::move(fn)); }

  /// Queues a pointer step for the next frame's input phase.
  void InjectPointer(long long id, TouchPhase phase, Vec2 screen);
  void InjectKey(const std::string& name, bool down);
  void InjectText(const std::string& utf8);

  const std::vector<Touch>& Touches() const { return touches_; }
  bool KeyHeld(std::string_view name) const { return held_.count(Normal(name)) > 0; }
  bool KeyPressed(std::string_view name) const { return pressed_.count(Normal(name)) > 0; }
  bool KeyReleased(std::string_view name) const { return released_.count(Normal(name)) > 0; }
  const std::string& TypedText() const { return typed_; }

  void PollInput() override;

 private:
  static std::string Normal(std::string_view name);
  void Pointer(const PointerSample& s);
  void Key(const KeySample& k);
  void Text(const std::string& t);
  void HandleSdl(const SDL_Event& e);

  struct Pending {
    int kind;  // 0 pointer, 1 key, 2 text
    PointerSample p;
    KeySample k;
    std::string text;
  };
  std::vector<Pending> injected_;
  std::vector<Touch> touches_;
  std::vector<PointerSample> deferredEnds_;
  std::set<std::string, std::less<>> held_, pressed_, released_;
  std::string typed_;
  bool mouseDown_ = false;
  std::vector<std::function<void(const SDL_Event&)>> eventListeners_;
  std::vector<std::function<void(const PointerSample&)>> pointerListeners_;
  std::vector<std::function<void(const KeySample&)>> keyListeners_;
  std::vector<std::function<void(const std::string&)>> textListeners_;
};

}  // namespace br
