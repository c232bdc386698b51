// The action layer's engine side: the devices it knows and their control values, kept from the
// input system's stream of samples, and the enabled action maps that turn control changes into
// notifications. It reads no platform event itself; positions are the stream's screen points.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/actions/controls.h"
#include "engine/input/input_system.h"
#include "platform/input_actions.h"

namespace br {

class ActionInputSystem : public EngineSystem {
 public:
  /// Subscribes to the input system's stream for as long as both live.
  explicit ActionInputSystem(InputSystem& input);
  ~ActionInputSystem() override;

  /// The system of the running engine, or null when there is none.
  static ActionInputSystem* Current();

  /// One sample of the input stream: keys, the mouse, fingers and pads change their devices'
  /// controls. The input system calls it for every sample it delivers.
  void Take(const InputSample& sample);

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
  void Add(actions::Device& d, int control, Vec2 amount);
  void Changed(actions::Device& d, int control);
  // The steps of `Take`, one per kind of sample.
  void TakeKey(const KeySample& k);
  void TakePointer(const PointerSample& s);
  void TakeMouse(const MouseSample& s);
  void TakePad(const PadSample& s);
  void TakeGamepadControl(actions::Device& d, std::string_view control, float value);
  void TakeJoystickControl(actions::Device& d, std::string_view control, float value);
  void TakeTouch(int64_t finger, TouchPhase phase, Vec2 screen);
  void MoveMouse(Vec2 screen);
  /// The controls a touch writes, found once per device and touch slot rather than by name for
  /// every sample.
  struct TouchControls {
    int touchId = -1, startPosition = -1, delta = -1, position = -1, phase = -1, press = -1, tap = -1;
  };
  /// The slot of a pointer device's own "position", "delta" and "press": a mouse's, or the
  /// screen's as a pointer.
  static constexpr int kPointerSlot = -2;
  const TouchControls& TouchControlsOf(actions::Device& d, int slot);
  /// By device id and slot (-1: the primary touch, kPointerSlot: the device as a pointer).
  std::map<std::pair<int, int>, TouchControls> touchControls_;
  void WriteTouch(actions::Device& d, const TouchControls& c, TouchPhase phase, Vec2 pos, Vec2 start, float touchId,
                  bool tap);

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
  int deviceRevision_ = 0;
};

}  // namespace br
