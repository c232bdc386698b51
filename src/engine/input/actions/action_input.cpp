/*
 * Turns pointer, mouse, key and pad samples into device controls and tells the enabled action maps
 * what changed. Samples arrive in Take through the subscription made in the constructor, and a
 * device is created when first needed. Stored values are written through Set, which ignores an
 * unchanged value and otherwise hands the affected controls to the maps. Callbacks run inside
 * those writes and may remove devices or change the map list, so loops work on copies and look
 * devices up again by id. ScreenControl feeds the same path through virtual devices that are
 * shared and counted.
 */
#include "engine/input/actions/action_input.h"

#include <algorithm>
#include <cmath>

#include "engine/input/actions/action_engine.h"

namespace br {

using actions::Device;

namespace {

int g_nextDeviceId = 1;  // unique across engines, so a stale id never names another run's device

// A stick at rest reads a little off centre; values inside this radius count as zero.
constexpr float kStickDeadZone = 0.125f;
// A touch released this soon and this close to where it began is a tap.
constexpr double kTapTime = 0.2;
constexpr float kTapRadius = 16.f;

// Radial dead zone, rescaled so that the stick still reaches 1 at its edge.
Vec2 DeadZone(Vec2 v) {
  float len = v.Length();
  // This also keeps a zero length out of the division below.
  if (len <= kStickDeadZone) return {};
  // Without the rescaling the value would jump from 0 to 0.125 at the rim of the dead zone. A
  // length of 0.5625 becomes (0.5625 - 0.125) / 0.875 = 0.5, and lengths beyond 1 are held at 1.
  float scaled = std::min(1.f, (len - kStickDeadZone) / (1.f - kStickDeadZone));
  return v * (scaled / len);
}

ActionValue V(Vec2 v) {
  return {v.x, v.y};
}
ActionValue V(float x) {
  return {x};
}

}  // namespace

ActionInputSystem::ActionInputSystem(InputSystem& input) {
  input.Subscribe([this](const InputSample& s) { Take(s); });
}

ActionInputSystem::~ActionInputSystem() {
  for (auto& m : maps_)
    if (m) ActionEngine::Detached(*m);
  maps_.clear();
}

ActionInputSystem* ActionInputSystem::Current() {
  Engine* e = Engine::TryCurrent();
  return e ? e->System<ActionInputSystem>() : nullptr;
}

double ActionInputSystem::Now() const {
  Engine* e = Engine::TryCurrent();
  return e ? e->UnscaledTime() : 0.0;
}

// ---- Devices ----------------------------------------------------------------------------------

Device* ActionInputSystem::FindDevice(int id) const {
  for (auto& d : devices_)
    if (d->id == id) return d.get();
  return nullptr;
}

Device* ActionInputSystem::FindHardware(std::string_view layout, int64_t hardwareId) const {
  auto it = hardware_.find({std::string(layout), hardwareId});
  return it == hardware_.end() ? nullptr : FindDevice(it->second);
}

Device& ActionInputSystem::Obtain(std::string_view layout, int64_t hardwareId, bool isVirtual) {
  // Layout and hardware id together form the key, so keyboard 0 and mouse 0 are different devices.
  if (Device* d = FindHardware(layout, hardwareId)) return *d;
  auto d = actions::MakeDevice(layout);
  d->id = g_nextDeviceId++;
  d->isVirtual = isVirtual;
  d->name = isVirtual ? "On-screen " + d->layout : d->layout;
  Device& ref = *d;
  devices_.push_back(std::move(d));
  hardware_[{std::string(layout), hardwareId}] = ref.id;
  ++deviceRevision_;
  return ref;
}

void ActionInputSystem::RemoveDevice(int id) {
  Device* d = FindDevice(id);
  if (!d) return;
  // Controls go to rest first, so actions that were driven by the device are canceled. A
  // subscriber may remove the device itself meanwhile, so it is looked up again each time.
  for (int i = 0; d && i < static_cast<int>(d->controls.size()); ++i, d = FindDevice(id))
    if (d->controls[i].derive == actions::Derive::None) Set(*d, i, {});
  // Null here means that a callback has already removed the device, and its table entries with it.
  if (!d) return;
  // These tables refer to the device by id alone, so their entries have to be dropped along with
  // it.
  std::erase_if(hardware_, [&](auto& kv) { return kv.second == id; });
  std::erase_if(touchControls_, [&](auto& kv) { return kv.first.first == id; });
  virtualUsers_.erase(id);
  std::erase_if(devices_, [&](auto& p) { return p->id == id; });
  ++deviceRevision_;
}

std::vector<InputDeviceInfo> ActionInputSystem::DeviceList() const {
  std::vector<InputDeviceInfo> out;
  for (auto& d : devices_) out.push_back({d->id, d->layout, d->name, d->isVirtual});
  return out;
}

ActionValue ActionInputSystem::ReadControl(std::string_view path) const {
  actions::PathPattern p = actions::ParsePath(path);
  // Devices are tried in the order they were created and the first with a match answers. A path
  // that matches nothing reads as a control at rest.
  for (auto& d : devices_) {
    auto hits = actions::MatchControls(p, *d);
    if (!hits.empty()) return d->Read(hits.front());
  }
  return {};
}

// ---- Writing controls ----------------------------------------------------------------------------

void ActionInputSystem::Set(Device& d, int control, ActionValue v) {
  // A negative index stands for a control the device doesn't have, so callers can pass on the
  // result of Find unchecked.
  if (control < 0) return;
  auto& c = d.controls[control];
  // A repeated value tells the maps nothing, so holding a control steady doesn't evaluate its
  // actions again.
  if (c.stored == v) return;
  c.stored = v;
  Changed(d, control);
}

void ActionInputSystem::Set(Device& d, std::string_view path, ActionValue v) {
  Set(d, d.Find(path), v);
}

void ActionInputSystem::Add(Device& d, std::string_view path, Vec2 amount) {
  Add(d, d.Find(path), amount);
}

// Amounts build up on the stored value until the end of the frame: moves of 3 and 4 within one
// frame read as 7.
void ActionInputSystem::Add(Device& d, int i, Vec2 amount) {
  if (i < 0) return;
  ActionValue v = d.controls[i].stored;
  Set(d, i, {v.x + amount.x, v.y + amount.y});
}

void ActionInputSystem::Changed(Device& d, int control) {
  // The id and the affected controls are taken now, because a callback in the loop may free the
  // device behind d.
  int id = d.id;
  std::vector<int> affected = d.Affected(control);
  auto maps = maps_;  // a callback may enable or disable maps
  for (auto& m : maps) {
    // Asked at each turn, since a callback for an earlier map may have disabled this one.
    if (!m || !m->Enabled()) continue;
    Device* still = FindDevice(id);  // a callback may have removed the device
    if (!still) return;
    ActionEngine::ControlsChanged(*m, *still, affected);
  }
}

// ---- Maps ---------------------------------------------------------------------------------------

void ActionInputSystem::Attach(ActionMap& map) {
  // Attaching a map twice leaves one entry, so it isn't told of the same change twice.
  for (auto& m : maps_)
    if (m == &map) return;
  maps_.push_back(Ref<ActionMap>(map));
}

void ActionInputSystem::Detach(ActionMap& map) {
  std::erase_if(maps_, [&](auto& m) { return !m || m == &map; });
}

void ActionInputSystem::PollInput() {
  // A copy, because ticking a map can run callbacks that attach or detach maps.
  auto maps = maps_;
  for (auto& m : maps)
    if (m && m->Enabled()) ActionEngine::Tick(*m);
}

void ActionInputSystem::AfterFrameEnd(float) {
  // Movement is per frame: deltas and scrolling return to rest once the frame has seen them.
  std::vector<int> ids;
  // Only the ids are gathered, since resetting a control below can shrink the device list.
  for (auto& d : devices_) ids.push_back(d->id);
  // A subscriber may remove an on-screen device meanwhile, so each is looked up again.
  for (int id : ids) {
    Device* d = FindDevice(id);
    const size_t n = d ? d->Accumulating().size() : 0;
    for (size_t k = 0; d && k < n; ++k) {
      const int i = d->Accumulating()[k];
      if (d->controls[i].stored == ActionValue{}) continue;
      Set(*d, i, {});
      // Setting the control may have run a callback that removed the device; a null here ends the
      // inner loop.
      d = FindDevice(id);
    }
  }
}

// ---- On-screen devices --------------------------------------------------------------------------

int ActionInputSystem::AcquireVirtual(std::string_view path) {
  // The path is checked before anything is created, so a bad one throws without leaving a device
  // behind.
  std::string why = CheckScreenControlPath(path);
  if (!why.empty()) throw ActionSetError(why);
  actions::PathPattern p = actions::ParsePath(path);
  // The hardware id -1 keeps the on-screen device apart from real ones of the same layout.
  // On-screen controls of one layout share it: two acquired Gamepad paths give one device with a
  // count of 2.
  Device& d = Obtain(actions::CanonicalLayout(p.layout), -1, true);
  ++virtualUsers_[d.id];
  return d.id;
}

void ActionInputSystem::SetVirtualControl(int deviceId, std::string_view path, ActionValue value) {
  Device* d = FindDevice(deviceId);
  if (!d) return;
  // The part up to the first slash names the layout and is dropped: "<Gamepad>/leftStick" leaves
  // "leftStick". A path without a slash is ignored.
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) return;
  Set(*d, path.substr(slash + 1), value);
}

void ActionInputSystem::ReleaseVirtual(int deviceId, std::string_view path) {
  if (!FindDevice(deviceId)) return;
  // The control goes to rest first, because the device may live on for other users and would
  // otherwise stay pressed. The count is looked up afterwards, as this write can run callbacks.
  SetVirtualControl(deviceId, path, {});
  auto it = virtualUsers_.find(deviceId);
  // The last user takes the device with it.
  if (it == virtualUsers_.end() || --it->second <= 0) RemoveDevice(deviceId);
}

// ---- The input stream ------------------------------------------------------------------------------

void ActionInputSystem::Take(const InputSample& sample) {
  if (auto* p = std::get_if<PointerSample>(&sample))
    TakePointer(*p);
  else if (auto* m = std::get_if<MouseSample>(&sample))
    TakeMouse(*m);
  else if (auto* k = std::get_if<KeySample>(&sample))
    TakeKey(*k);
  else if (auto* pad = std::get_if<PadSample>(&sample))
    TakePad(*pad);
  // Text and window samples change no control: a lost focus arrives as the keys' releases.
}

void ActionInputSystem::TakeKey(const KeySample& k) {
  // A repeat tells of a key that is already held, so it changes no control.
  if (k.repeat) return;
  Device& kb = Obtain("Keyboard", 0);
  Set(kb, k.name, V(k.down ? 1.f : 0.f));
}

void ActionInputSystem::TakePointer(const PointerSample& s) {
  if (s.id != kMousePointer) {
    TakeTouch(s.id, s.phase, s.position);
    return;
  }
  // The mouse's left button, held as a pointer.
  MoveMouse(s.position);
  // The position is already written at this point, so an action set off by the button reads where
  // the press happened. Moves and stationary samples leave the button as it is.
  if (s.phase == TouchPhase::Began || s.phase == TouchPhase::Ended || s.phase == TouchPhase::Cancelled) {
    Device& m = Obtain("Mouse", 0);
    // A cancelled press counts as a release, so the button can't stay held.
    ActionValue v = V(s.phase == TouchPhase::Began ? 1.f : 0.f);
    Set(m, "leftButton", v);
    Set(m, "press", v);
  }
}

void ActionInputSystem::TakeMouse(const MouseSample& s) {
  using B = MouseSample::Button;
  if (s.what == MouseSample::What::Wheel) {
    Add(Obtain("Mouse", 0), "scroll", s.wheel);
    return;
  }
  MoveMouse(s.position);
  if (s.what != MouseSample::What::Button) return;
  Device& m = Obtain("Mouse", 0);
  // The left button has no name here because it arrives as pointer samples; it yields null and is
  // ignored.
  const char* name = s.button == B::Middle    ? "middleButton"
                     : s.button == B::Right   ? "rightButton"
                     : s.button == B::Back    ? "backButton"
                     : s.button == B::Forward ? "forwardButton"
                                              : nullptr;
  if (name) Set(m, name, V(s.down ? 1.f : 0.f));
}

void ActionInputSystem::MoveMouse(Vec2 screen) {
  Device& m = Obtain("Mouse", 0);
  const TouchControls& p = TouchControlsOf(m, kPointerSlot);
  int at = p.position;
  if (at < 0) return;
  // The first position seen is where the mouse is, not a jump from the corner.
  if (m.controls[at].raw.x > 0) Add(m, p.delta, screen - m.controls[at].stored.AsVec2());
  // The position control's raw.x serves as the mark that a position has been seen, which the
  // stored value can't show because (0, 0) is a real position. A first sample at (300, 200) adds
  // no delta, and a second at (310, 205) adds (10, 5).
  m.controls[at].raw.x = 1;
  // Written after the delta, which is measured from the old position.
  Set(m, at, V(screen));
}

void ActionInputSystem::TakePad(const PadSample& s) {
  const char* layout = s.kind == PadSample::Kind::Gamepad ? "Gamepad" : "Joystick";
  switch (s.what) {
    case PadSample::What::Added: {
      Device& d = Obtain(layout, s.device);
      // A pad that reports no name keeps its layout as its name.
      if (!s.name.empty()) d.name = s.name;
      return;
    }
    case PadSample::What::Removed:
      if (Device* d = FindHardware(layout, s.device)) RemoveDevice(d->id);
      return;
    case PadSample::What::Control:
      if (s.kind == PadSample::Kind::Gamepad)
        TakeGamepadControl(Obtain(layout, s.device), s.control, s.value);
      else if (!FindHardware("Gamepad", s.device))  // a pad is read as a gamepad only
        TakeJoystickControl(Obtain(layout, s.device), s.control, s.value);
      return;
  }
}

void ActionInputSystem::TakeGamepadControl(Device& d, std::string_view control, float v) {
  // Splits "leftStick/x" into "leftStick" and "x". Without a slash the whole text is the stick and
  // the part stays empty.
  std::string_view stick = control.substr(0, control.find('/'));
  std::string_view part = control.size() > stick.size() ? control.substr(stick.size() + 1) : std::string_view{};
  if ((stick == "leftStick" || stick == "rightStick") && (part == "x" || part == "y")) {
    // The dead zone applies to the whole stick, so both axes are kept raw.
    int i = d.Find(stick);
    ActionValue& raw = d.controls[i].raw;
    (part == "y" ? raw.y : raw.x) = v;
    // Tested axis by axis, a raw (0.1, 0.9) would lose its x. Taken as a whole, its length of
    // about 0.906 is well outside the dead zone and x comes out near 0.099.
    Set(d, i, V(DeadZone(raw.AsVec2())));
  } else if (stick == "dpad") {
    // The pad's four buttons make one two-axis control.
    static constexpr std::string_view kDirs[] = {"up", "down", "left", "right"};
    // Each direction owns one bit: up 1, down 2, left 4, right 8.
    int bit = 0;
    for (int b = 0; b < 4; ++b)
      if (part == kDirs[b]) bit = 1 << b;
    if (!bit) return;
    int i = d.Find("dpad");
    // The held buttons are kept as a bit mask in raw.x, since the stored vector can't tell both
    // opposites held from none. Up and right give 9, read as (1, 1); letting go of up leaves 8,
    // read as (1, 0).
    int held = static_cast<int>(d.controls[i].raw.x);
    held = v > 0 ? held | bit : held & ~bit;
    float x = ((held & 8) ? 1.f : 0.f) - ((held & 4) ? 1.f : 0.f);
    float y = ((held & 1) ? 1.f : 0.f) - ((held & 2) ? 1.f : 0.f);
    d.controls[i].raw.x = static_cast<float>(held);
    Set(d, i, {x, y});
  } else {
    Set(d, control, V(v));
  }
}

void ActionInputSystem::TakeJoystickControl(Device& d, std::string_view control, float v) {
  std::string_view stick = control.substr(0, control.find('/'));
  std::string_view part = control.size() > stick.size() ? control.substr(stick.size() + 1) : std::string_view{};
  if ((stick == "stick" || stick == "hat") && (part == "x" || part == "y")) {
    // One sample carries one axis, so the other is taken from the stored value. No dead zone is
    // applied here, which is why no raw copy is needed.
    ActionValue cur = d.controls[d.Find(stick)].stored;
    (part == "y" ? cur.y : cur.x) = v;
    Set(d, stick, {cur.x, cur.y});
  } else {
    Set(d, control, V(v));
  }
}

// ---- Touches ------------------------------------------------------------------------------------

namespace {
// The number a touch's "phase" control holds.
float PhaseNumber(TouchPhase p) {
  // Numbering starts at 1, so no phase reads like a control at rest.
  switch (p) {
    case TouchPhase::Began:
      return 1;
    case TouchPhase::Moved:
      return 2;
    case TouchPhase::Ended:
      return 3;
    case TouchPhase::Cancelled:
      return 4;
    case TouchPhase::Stationary:
      return 5;
  }
  return 0;
}
}  // namespace

const ActionInputSystem::TouchControls& ActionInputSystem::TouchControlsOf(Device& d, int slot) {
  // The path lookups run once for each device and slot; later calls return the kept indices. Slot
  // 3 reads "touch3/position", while the pointer slot reads plain "position".
  auto [it, fresh] = touchControls_.try_emplace({d.id, slot});
  if (fresh) {
    std::string prefix = slot == kPointerSlot ? ""
                         : slot < 0           ? "primaryTouch/"
                                              : "touch" + std::to_string(slot) + "/";
    TouchControls& c = it->second;
    c.touchId = d.Find(prefix + "touchId");
    c.startPosition = d.Find(prefix + "startPosition");
    c.delta = d.Find(prefix + "delta");
    c.position = d.Find(prefix + "position");
    c.phase = d.Find(prefix + "phase");
    c.press = d.Find(prefix + "press");
    c.tap = d.Find(prefix + "tap");
  }
  return it->second;
}

void ActionInputSystem::WriteTouch(Device& d, const TouchControls& c, TouchPhase phase, Vec2 pos, Vec2 start,
                                   float touchId, bool tap) {
  bool down = phase != TouchPhase::Ended && phase != TouchPhase::Cancelled;
  // Read before the new position is written, because the delta below is measured from it.
  ActionValue last = c.position >= 0 ? d.controls[c.position].stored : ActionValue{};
  // A new touch gets no delta: the slot's old position belongs to an earlier touch, and the
  // distance to it is no movement.
  if (phase == TouchPhase::Began) {
    Set(d, c.touchId, V(touchId));
    Set(d, c.startPosition, V(start));
  } else {
    Add(d, c.delta, pos - last.AsVec2());
  }
  Set(d, c.position, V(pos));
  Set(d, c.phase, V(PhaseNumber(phase)));
  // Press comes after position and phase, so a callback set off by it already reads this touch's
  // values.
  Set(d, c.press, V(down ? 1.f : 0.f));
  if (tap) {
    // A tap is a moment, not a state: it is pressed and let go in the same breath.
    Set(d, c.tap, V(1.f));
    Set(d, c.tap, V(0.f));
  }
}

void ActionInputSystem::TakeTouch(int64_t finger, TouchPhase phase, Vec2 pos) {
  Device& d = Obtain("Touchscreen", 0);
  auto it = fingers_.find(finger);
  if (phase == TouchPhase::Began) {
    if (it != fingers_.end()) return;  // already down; a repeated begin changes nothing
    std::vector<bool> used(10, false);
    // The lowest free slot is taken: with 0 and 2 in use a new finger gets 1. With all ten in use
    // the search runs to the end and gives 10.
    for (auto& [id, f] : fingers_) used[f.slot] = true;
    int slot = static_cast<int>(std::find(used.begin(), used.end(), false) - used.begin());
    if (slot >= 10) return;  // more fingers than the screen tracks
    // A finger turned away above is not recorded, so its later moves and its release are dropped
    // by the next branch.
    it = fingers_.emplace(finger, Finger{slot, nextTouchId_++, pos, pos, Now()}).first;
  } else if (it == fingers_.end()) {
    return;  // a finger we never saw land
  }
  // A copy, so the values hold while the writes below run callbacks.
  Finger f = it->second;
  bool ending = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
  // Only the start and end points are compared, so a finger that strays and returns within the
  // time still taps. A cancelled touch is never a tap.
  bool tap =
      phase == TouchPhase::Ended && Now() - f.startTime <= kTapTime && Vec2::Distance(pos, f.start) <= kTapRadius;
  // A finger becomes primary only by landing while there is none. When it lifts, fingers still
  // down are not promoted; the next one to land takes over. Since -1 means none, finger ids must
  // not be negative.
  if (phase == TouchPhase::Began && primaryFinger_ < 0) primaryFinger_ = finger;
  float tid = static_cast<float>(f.touchId);
  WriteTouch(d, TouchControlsOf(d, f.slot), phase, pos, f.start, tid, tap);
  if (primaryFinger_ == finger) {
    // The primary finger is written twice, under its own slot and as the primary touch, so
    // bindings to either see it.
    WriteTouch(d, TouchControlsOf(d, -1), phase, pos, f.start, tid, tap);
    // The screen as a pointer is its primary touch.
    const TouchControls& p = TouchControlsOf(d, kPointerSlot);
    ActionValue last = p.position >= 0 ? d.controls[p.position].stored : ActionValue{};
    if (phase != TouchPhase::Began) Add(d, p.delta, pos - last.AsVec2());
    Set(d, p.position, V(pos));
    Set(d, p.press, V(ending ? 0.f : 1.f));
    if (ending) primaryFinger_ = -1;
  }
  // Erasing the finger frees its slot for the next one to land, while the touch id is not reused
  // because its counter only goes up.
  if (ending)
    fingers_.erase(finger);
  else
    fingers_[finger].last = pos;
}

// ---- What the game sees -----------------------------------------------------------------------------

std::vector<InputDeviceInfo> InputDevices() {
  auto* s = ActionInputSystem::Current();
  return s ? s->DeviceList() : std::vector<InputDeviceInfo>{};
}

ActionValue ReadControl(std::string_view path) {
  auto* s = ActionInputSystem::Current();
  return s ? s->ReadControl(path) : ActionValue{};
}

std::string CheckScreenControlPath(std::string_view path) {
  try {
    actions::PathPattern p = actions::ParsePath(path);
    if (p.layout.empty() || p.HasWildcards())
      return "control path \"" + std::string(path) + "\" must name one control of one layout";
    // A throwaway device of the layout is enough to match the path against; it is never added to
    // the system.
    auto d = actions::MakeDevice(p.layout);
    if (!d) return "control path \"" + std::string(path) + "\": <" + p.layout + "> is not a device layout";
    auto hits = actions::MatchControls(p, *d);
    // One value can drive one control, so a path that matches several is refused just like one
    // that matches none.
    if (hits.size() != 1) return "control path \"" + std::string(path) + "\" names no control of <" + d->layout + ">";
    if (d->controls[hits[0]].derive != actions::Derive::None ||
        d->controls[hits[0]].type == actions::ControlType::Group)
      return "control path \"" + std::string(path) + "\" names a control that can't be set on its own";
    // Empty text means that the path can be used. Parse errors reach the caller as text too,
    // through the catch below.
    return {};
  } catch (const ActionSetError& e) {
    return e.what();
  }
}

ScreenControl::~ScreenControl() {
  Release();
}

void ScreenControl::Send(std::string_view path, Vec2 value) {
  auto* s = ActionInputSystem::Current();
  // The old control is let go before the new one is driven, so a changed path doesn't leave it
  // pressed.
  if (!path_.empty() && path_ != path) Release();
  if (!s) return;
  // Device ids start at 1, so 0 means none is held. An id whose device has since been removed is
  // replaced by acquiring anew, and if that throws, both fields keep their values.
  if (deviceId_ == 0 || !s->FindDevice(deviceId_)) {
    deviceId_ = s->AcquireVirtual(path);
    path_ = std::string(path);
  }
  s->SetVirtualControl(deviceId_, path, {value.x, value.y});
}

void ScreenControl::Release() {
  // Without a current system there is no device to let go, and the fields are simply cleared. A
  // second call finds 0 and does nothing more, so the destructor can follow an explicit release.
  if (deviceId_ != 0)
    if (auto* s = ActionInputSystem::Current()) s->ReleaseVirtual(deviceId_, path_);
  deviceId_ = 0;
  path_.clear();
}

}  // namespace br
