// The action layer's engine side: the devices it knows and their control values, the raw feeds
// that change them, and the enabled action maps that turn those changes into notifications.
//
// The input system only forwards what it receives: every SDL event goes to `Feed`; touches and
// pointer moves it makes up itself (the autoplay driver) go to `FeedTouch`/`FeedMouse…`. The same
// touch must not arrive both ways. Positions are window pixels with the origin at the bottom left.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/actions/controls.h"
#include "platform/input_actions.h"

union SDL_Event;

namespace br {

class ActionInputSystem : public EngineSystem {
 public:
  enum class TouchPhase { Began, Moved, Ended, Canceled };

  ActionInputSystem();
  ~ActionInputSystem() override;

  /// The system of the running engine, or null when there is none.
  static ActionInputSystem* Current();

  /// Any platform event: keys, mouse, controllers, joysticks, fingers, focus changes. Others are ignored.
  void Feed(const SDL_Event& event);
  /// A touch by finger identifier; `screen` in pixels, origin bottom left.
  void FeedTouch(int64_t finger, TouchPhase phase, Vec2 screen);
  /// The mouse moved to `screen` (pixels, origin bottom left).
  void FeedMouseMove(Vec2 screen);
  /// A mouse button by SDL number (1 left, 2 middle, 3 right, 4 back, 5 forward).
  void FeedMouseButton(int button, bool down);
  /// Wheel movement, positive y away from the player.
  void FeedScroll(Vec2 amount);
  /// A key by control name ("w", "upArrow", "enter").
  void FeedKey(std::string_view key, bool down);
  /// When touches arrive through `FeedTouch` (from an input system that already tracks fingers),
  /// `Feed` leaves SDL finger events alone so that no touch is counted twice.
  void SetFingerEventsIgnored(bool ignored) { ignoreFingerEvents_ = ignored; }
  /// Size of the screen in pixels, for events whose window gives none (fingers come normalised).
  void SetScreenSize(Vec2 pixels) { screen_ = pixels; }

  /// Takes a share of this run's on-screen device of the layout a concrete path names, making the
  /// device on first use; returns its id. Throws `ActionSetError` for a path `ScreenControl` can't use.
  int AcquireVirtual(std::string_view path);
  /// Sets the control at `path` on an on-screen device.
  void SetVirtualControl(int deviceId, std::string_view path, ActionValue value);
  /// Puts the control back at rest and gives up the share; the device goes with the last share.
  void ReleaseVirtual(int deviceId, std::string_view path);

  std::vector<InputDeviceInfo> DeviceList() const;
  ActionValue ReadControl(std::string_view path) const;
  /// The device with this id, or null.
  actions::Device* FindDevice(int id) const;
  const std::vector<std::unique_ptr<actions::Device>>& Devices() const { return devices_; }
  /// Changes whenever a device comes or goes, so maps re-resolve their bindings.
  int DeviceRevision() const { return deviceRevision_; }
  /// Unscaled seconds of the running engine.
  double Now() const;

  // Maps being enabled and disabled.
  void Attach(ActionMap& map);
  void Detach(ActionMap& map);

  void PollInput() override;
  void AfterFrameEnd(float dt) override;

 private:
  actions::Device& Obtain(std::string_view layout, int64_t hardwareId, bool isVirtual = false);
  actions::Device* FindHardware(std::string_view layout, int64_t hardwareId) const;
  void RemoveDevice(int id);
  /// Writes a control and tells the enabled maps; nothing happens when the value is unchanged.
  void Set(actions::Device& d, int control, ActionValue v);
  void Set(actions::Device& d, std::string_view path, ActionValue v);
  void Add(actions::Device& d, std::string_view path, Vec2 amount);
  void Changed(actions::Device& d, int control);
  void FeedTouchAt(int64_t finger, TouchPhase phase, Vec2 screen);
  void WriteTouch(actions::Device& d, const std::string& prefix, TouchPhase phase, Vec2 pos, Vec2 start, float touchId,
                  bool tap);
  Vec2 FlipY(float x, float y, uint32_t windowId) const;

  struct Finger {
    int slot;
    int touchId;
    Vec2 start, last;
    double startTime;
  };
  std::vector<std::unique_ptr<actions::Device>> devices_;
  std::map<std::pair<std::string, int64_t>, int> hardware_;  // (layout, SDL id) -> device id
  std::map<int, int> virtualUsers_;                          // device id -> shares
  std::map<int64_t, Finger> fingers_;
  int64_t primaryFinger_ = -1;
  int nextTouchId_ = 1;
  std::vector<Ref<ActionMap>> maps_;
  std::vector<void*> openControllers_;
  int deviceRevision_ = 0;
  Vec2 screen_{};
  bool ignoreFingerEvents_ = false;
};

}  // namespace br
