#include "engine/input/actions/action_input.h"

#include <SDL.h>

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

const char* KeyName(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    return letters[sc - SDL_SCANCODE_A];
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
    static const char* digits[] = {"digit1", "digit2", "digit3", "digit4", "digit5",
                                   "digit6", "digit7", "digit8", "digit9"};
    return digits[sc - SDL_SCANCODE_1];
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
    static const char* f[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
    return f[sc - SDL_SCANCODE_F1];
  }
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
    static const char* n[] = {"numpad1", "numpad2", "numpad3", "numpad4", "numpad5",
                              "numpad6", "numpad7", "numpad8", "numpad9"};
    return n[sc - SDL_SCANCODE_KP_1];
  }
  switch (sc) {
    case SDL_SCANCODE_0:
      return "digit0";
    case SDL_SCANCODE_KP_0:
      return "numpad0";
    case SDL_SCANCODE_RETURN:
      return "enter";
    case SDL_SCANCODE_KP_ENTER:
      return "numpadEnter";
    case SDL_SCANCODE_ESCAPE:
      return "escape";
    case SDL_SCANCODE_SPACE:
      return "space";
    case SDL_SCANCODE_TAB:
      return "tab";
    case SDL_SCANCODE_BACKSPACE:
      return "backspace";
    case SDL_SCANCODE_LSHIFT:
      return "leftShift";
    case SDL_SCANCODE_RSHIFT:
      return "rightShift";
    case SDL_SCANCODE_LCTRL:
      return "leftCtrl";
    case SDL_SCANCODE_RCTRL:
      return "rightCtrl";
    case SDL_SCANCODE_LALT:
      return "leftAlt";
    case SDL_SCANCODE_RALT:
      return "rightAlt";
    case SDL_SCANCODE_UP:
      return "upArrow";
    case SDL_SCANCODE_DOWN:
      return "downArrow";
    case SDL_SCANCODE_LEFT:
      return "leftArrow";
    case SDL_SCANCODE_RIGHT:
      return "rightArrow";
    case SDL_SCANCODE_MINUS:
      return "minus";
    case SDL_SCANCODE_EQUALS:
      return "equals";
    case SDL_SCANCODE_LEFTBRACKET:
      return "leftBracket";
    case SDL_SCANCODE_RIGHTBRACKET:
      return "rightBracket";
    case SDL_SCANCODE_BACKSLASH:
      return "backslash";
    case SDL_SCANCODE_SEMICOLON:
      return "semicolon";
    case SDL_SCANCODE_APOSTROPHE:
      return "quote";
    case SDL_SCANCODE_GRAVE:
      return "backquote";
    case SDL_SCANCODE_COMMA:
      return "comma";
    case SDL_SCANCODE_PERIOD:
      return "period";
    case SDL_SCANCODE_SLASH:
      return "slash";
    case SDL_SCANCODE_HOME:
      return "home";
    case SDL_SCANCODE_END:
      return "end";
    case SDL_SCANCODE_PAGEUP:
      return "pageUp";
    case SDL_SCANCODE_PAGEDOWN:
      return "pageDown";
    case SDL_SCANCODE_INSERT:
      return "insert";
    case SDL_SCANCODE_DELETE:
      return "delete";
    case SDL_SCANCODE_KP_PLUS:
      return "numpadPlus";
    case SDL_SCANCODE_KP_MINUS:
      return "numpadMinus";
    case SDL_SCANCODE_KP_MULTIPLY:
      return "numpadMultiply";
    case SDL_SCANCODE_KP_DIVIDE:
      return "numpadDivide";
    case SDL_SCANCODE_KP_PERIOD:
      return "numpadPeriod";
    default:
      return nullptr;
  }
}

const char* PadButtonName(int b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return "buttonSouth";
    case SDL_CONTROLLER_BUTTON_B:
      return "buttonEast";
    case SDL_CONTROLLER_BUTTON_X:
      return "buttonWest";
    case SDL_CONTROLLER_BUTTON_Y:
      return "buttonNorth";
    case SDL_CONTROLLER_BUTTON_BACK:
      return "select";
    case SDL_CONTROLLER_BUTTON_START:
      return "start";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return "leftStickPress";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return "rightStickPress";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return "leftShoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return "rightShoulder";
    default:
      return nullptr;
  }
}

float Axis(int16_t raw) {
  return std::max(-1.f, static_cast<float>(raw) / 32767.f);
}

// Radial dead zone, rescaled so that the stick still reaches 1 at its edge.
Vec2 DeadZone(Vec2 v) {
  float len = v.Length();
  if (len <= kStickDeadZone) return {};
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

ActionInputSystem::ActionInputSystem() = default;

ActionInputSystem::~ActionInputSystem() {
  for (auto& m : maps_)
    if (m) ActionEngine::Detached(*m);
  maps_.clear();
  for (void* c : openControllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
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
  // Controls go to rest first, so actions that were driven by the device are canceled.
  for (int i = 0; i < static_cast<int>(d->controls.size()); ++i)
    if (d->controls[i].derive == actions::Derive::None) Set(*d, i, {});
  std::erase_if(hardware_, [&](auto& kv) { return kv.second == id; });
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
  for (auto& d : devices_) {
    auto hits = actions::MatchControls(p, *d);
    if (!hits.empty()) return d->Read(hits.front());
  }
  return {};
}

// ---- Writing controls ----------------------------------------------------------------------------

void ActionInputSystem::Set(Device& d, int control, ActionValue v) {
  if (control < 0) return;
  auto& c = d.controls[control];
  if (c.stored == v) return;
  c.stored = v;
  Changed(d, control);
}

void ActionInputSystem::Set(Device& d, std::string_view path, ActionValue v) {
  Set(d, d.Find(path), v);
}

void ActionInputSystem::Add(Device& d, std::string_view path, Vec2 amount) {
  int i = d.Find(path);
  if (i < 0) return;
  ActionValue v = d.controls[i].stored;
  Set(d, i, {v.x + amount.x, v.y + amount.y});
}

void ActionInputSystem::Changed(Device& d, int control) {
  int id = d.id;
  std::vector<int> affected = d.Affected(control);
  auto maps = maps_;  // a callback may enable or disable maps
  for (auto& m : maps) {
    if (!m || !m->Enabled()) continue;
    Device* still = FindDevice(id);  // a callback may have removed the device
    if (!still) return;
    ActionEngine::ControlsChanged(*m, *still, affected);
  }
}

// ---- Maps ---------------------------------------------------------------------------------------

void ActionInputSystem::Attach(ActionMap& map) {
  for (auto& m : maps_)
    if (m == &map) return;
  maps_.push_back(Ref<ActionMap>(map));
}

void ActionInputSystem::Detach(ActionMap& map) {
  std::erase_if(maps_, [&](auto& m) { return !m || m == &map; });
}

void ActionInputSystem::PollInput() {
  auto maps = maps_;
  for (auto& m : maps)
    if (m && m->Enabled()) ActionEngine::Tick(*m);
}

void ActionInputSystem::AfterFrameEnd(float) {
  // Movement is per frame: deltas and scrolling return to rest once the frame has seen them.
  for (size_t di = 0; di < devices_.size(); ++di) {
    Device& d = *devices_[di];
    for (int i = 0; i < static_cast<int>(d.controls.size()); ++i)
      if (d.controls[i].accumulates) Set(d, i, {});
  }
}

// ---- On-screen devices --------------------------------------------------------------------------

int ActionInputSystem::AcquireVirtual(std::string_view path) {
  std::string why = CheckScreenControlPath(path);
  if (!why.empty()) throw ActionSetError(why);
  actions::PathPattern p = actions::ParsePath(path);
  Device& d = Obtain(actions::CanonicalLayout(p.layout), -1, true);
  ++virtualUsers_[d.id];
  return d.id;
}

void ActionInputSystem::SetVirtualControl(int deviceId, std::string_view path, ActionValue value) {
  Device* d = FindDevice(deviceId);
  if (!d) return;
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) return;
  Set(*d, path.substr(slash + 1), value);
}

void ActionInputSystem::ReleaseVirtual(int deviceId, std::string_view path) {
  if (!FindDevice(deviceId)) return;
  SetVirtualControl(deviceId, path, {});
  auto it = virtualUsers_.find(deviceId);
  if (it == virtualUsers_.end() || --it->second <= 0) RemoveDevice(deviceId);
}

// ---- Keyboard and mouse ---------------------------------------------------------------------------

void ActionInputSystem::FeedKey(std::string_view key, bool down) {
  Device& kb = Obtain("Keyboard", 0);
  Set(kb, key, V(down ? 1.f : 0.f));
}

void ActionInputSystem::FeedMouseMove(Vec2 screen) {
  Device& m = Obtain("Mouse", 0);
  int at = m.Find("position");
  // The first position seen is where the mouse is, not a jump from the corner.
  if (m.controls[at].raw.x > 0) Add(m, "delta", screen - m.controls[at].stored.AsVec2());
  m.controls[at].raw.x = 1;
  Set(m, at, V(screen));
}

void ActionInputSystem::FeedMouseButton(int button, bool down) {
  Device& m = Obtain("Mouse", 0);
  ActionValue v = V(down ? 1.f : 0.f);
  switch (button) {
    case SDL_BUTTON_LEFT:
      Set(m, "leftButton", v);
      Set(m, "press", v);
      break;
    case SDL_BUTTON_MIDDLE:
      Set(m, "middleButton", v);
      break;
    case SDL_BUTTON_RIGHT:
      Set(m, "rightButton", v);
      break;
    case SDL_BUTTON_X1:
      Set(m, "backButton", v);
      break;
    case SDL_BUTTON_X2:
      Set(m, "forwardButton", v);
      break;
    default:
      break;
  }
}

void ActionInputSystem::FeedScroll(Vec2 amount) {
  Add(Obtain("Mouse", 0), "scroll", amount);
}

Vec2 ActionInputSystem::FlipY(float x, float y, uint32_t windowId) const {
  float h = screen_.y;
  if (SDL_Window* w = windowId ? SDL_GetWindowFromID(windowId) : nullptr) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    h = static_cast<float>(wh);
  }
  return h > 0 ? Vec2{x, h - y} : Vec2{x, y};
}

// ---- Touches ------------------------------------------------------------------------------------

void ActionInputSystem::WriteTouch(Device& d, const std::string& prefix, TouchPhase phase, Vec2 pos, Vec2 start,
                                   float touchId, bool tap) {
  bool down = phase == TouchPhase::Began || phase == TouchPhase::Moved;
  ActionValue last = d.controls[d.Find(prefix + "position")].stored;
  if (phase == TouchPhase::Began) {
    Set(d, prefix + "touchId", V(touchId));
    Set(d, prefix + "startPosition", V(start));
  } else {
    Add(d, prefix + "delta", pos - last.AsVec2());
  }
  Set(d, prefix + "position", V(pos));
  Set(d, prefix + "phase", V(static_cast<float>(static_cast<int>(phase) + 1)));
  Set(d, prefix + "press", V(down ? 1.f : 0.f));
  if (tap) {
    // A tap is a moment, not a state: it is pressed and let go in the same breath.
    Set(d, prefix + "tap", V(1.f));
    Set(d, prefix + "tap", V(0.f));
  }
}

void ActionInputSystem::FeedTouch(int64_t finger, TouchPhase phase, Vec2 screen) {
  FeedTouchAt(finger, phase, screen);
}

void ActionInputSystem::FeedTouchAt(int64_t finger, TouchPhase phase, Vec2 pos) {
  Device& d = Obtain("Touchscreen", 0);
  auto it = fingers_.find(finger);
  if (phase == TouchPhase::Began) {
    if (it != fingers_.end()) return;  // already down; a repeated begin changes nothing
    std::vector<bool> used(10, false);
    for (auto& [id, f] : fingers_) used[f.slot] = true;
    int slot = static_cast<int>(std::find(used.begin(), used.end(), false) - used.begin());
    if (slot >= 10) return;  // more fingers than the screen tracks
    it = fingers_.emplace(finger, Finger{slot, nextTouchId_++, pos, pos, Now()}).first;
  } else if (it == fingers_.end()) {
    return;  // a finger we never saw land
  }
  Finger f = it->second;
  bool ending = phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
  bool tap =
      phase == TouchPhase::Ended && Now() - f.startTime <= kTapTime && Vec2::Distance(pos, f.start) <= kTapRadius;
  if (phase == TouchPhase::Began && primaryFinger_ < 0) primaryFinger_ = finger;
  float tid = static_cast<float>(f.touchId);
  WriteTouch(d, "touch" + std::to_string(f.slot) + "/", phase, pos, f.start, tid, tap);
  if (primaryFinger_ == finger) {
    WriteTouch(d, "primaryTouch/", phase, pos, f.start, tid, tap);
    // The screen as a pointer is its primary touch.
    ActionValue last = d.controls[d.Find("position")].stored;
    if (phase != TouchPhase::Began) Add(d, "delta", pos - last.AsVec2());
    Set(d, "position", V(pos));
    Set(d, "press", V(ending ? 0.f : 1.f));
    if (ending) primaryFinger_ = -1;
  }
  if (ending)
    fingers_.erase(finger);
  else
    fingers_[finger].last = pos;
}

// ---- Platform events -------------------------------------------------------------------------------

void ActionInputSystem::Feed(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) return;
      if (const char* k = KeyName(e.key.keysym.scancode)) FeedKey(k, e.type == SDL_KEYDOWN);
      return;
    }
    case SDL_WINDOWEVENT:
      // Keys let go while another window had the focus never send their release.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        if (Device* kb = FindHardware("Keyboard", 0))
          for (int i = 0; i < static_cast<int>(kb->controls.size()); ++i) Set(*kb, i, {});
      return;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // the touch itself is fed
      FeedMouseMove(FlipY(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), e.motion.windowID));
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      FeedMouseMove(FlipY(static_cast<float>(e.button.x), static_cast<float>(e.button.y), e.button.windowID));
      FeedMouseButton(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
      return;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
      float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
      FeedScroll(Vec2{e.wheel.preciseX, e.wheel.preciseY} * flip);
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (ignoreFingerEvents_) return;
      // Fingers come normalised from the top left; the window (or the screen size) gives pixels.
      Vec2 size = screen_;
      if (SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        size = {static_cast<float>(ww), static_cast<float>(wh)};
      }
      if (size.x <= 0 || size.y <= 0) size = {1, 1};
      Vec2 pos{e.tfinger.x * size.x, (1.f - e.tfinger.y) * size.y};
      TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                         : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                  : TouchPhase::Moved;
      // Fingers of different touch devices may share identifiers.
      int64_t finger = static_cast<int64_t>(e.tfinger.fingerId) ^ (static_cast<int64_t>(e.tfinger.touchId) << 20);
      FeedTouchAt(finger, phase, pos);
      return;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
          openControllers_.push_back(c);
          Device& d = Obtain("Gamepad", SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)));
          if (const char* n = SDL_GameControllerName(c)) d.name = n;
        }
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (Device* d = FindHardware("Gamepad", e.cdevice.which)) RemoveDevice(d->id);
      return;
    case SDL_CONTROLLERAXISMOTION: {
      Device& d = Obtain("Gamepad", e.caxis.which);
      float v = Axis(e.caxis.value);
      auto stick = [&](const char* name, bool isY) {
        // The dead zone applies to the whole stick, so both axes are kept raw (in the y-up sense).
        int i = d.Find(name);
        ActionValue& raw = d.controls[i].raw;
        (isY ? raw.y : raw.x) = isY ? -v : v;
        Set(d, i, V(DeadZone(raw.AsVec2())));
      };
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
          stick("leftStick", false);
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          stick("leftStick", true);
          break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
          stick("rightStick", false);
          break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
          stick("rightStick", true);
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          Set(d, "leftTrigger", V(std::max(0.f, v)));
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          Set(d, "rightTrigger", V(std::max(0.f, v)));
          break;
        default:
          break;
      }
      return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Device& d = Obtain("Gamepad", e.cbutton.which);
      float v = e.type == SDL_CONTROLLERBUTTONDOWN ? 1.f : 0.f;
      int b = e.cbutton.button;
      if (b >= SDL_CONTROLLER_BUTTON_DPAD_UP && b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
        // The pad's four buttons make one two-axis control.
        int i = d.Find("dpad");
        int held = static_cast<int>(d.controls[i].raw.x);
        int bit = 1 << (b - SDL_CONTROLLER_BUTTON_DPAD_UP);
        held = v > 0 ? held | bit : held & ~bit;
        float x = ((held & 8) ? 1.f : 0.f) - ((held & 4) ? 1.f : 0.f);
        float y = ((held & 1) ? 1.f : 0.f) - ((held & 2) ? 1.f : 0.f);
        d.controls[i].raw.x = static_cast<float>(held);
        Set(d, i, {x, y});
      } else if (const char* n = PadButtonName(b)) {
        Set(d, n, V(v));
      }
      return;
    }
    case SDL_JOYDEVICEREMOVED:
      if (Device* d = FindHardware("Joystick", e.jdevice.which)) RemoveDevice(d->id);
      return;
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION: {
      // A game controller also sends joystick events; it is read as a gamepad only.
      SDL_JoystickID id = e.type == SDL_JOYAXISMOTION  ? e.jaxis.which
                          : e.type == SDL_JOYHATMOTION ? e.jhat.which
                                                       : e.jbutton.which;
      if (FindHardware("Gamepad", id) || SDL_GameControllerFromInstanceID(id)) return;
      Device& d = Obtain("Joystick", id);
      if (e.type == SDL_JOYAXISMOTION) {
        if (e.jaxis.axis > 1) return;
        ActionValue cur = d.controls[d.Find("stick")].stored;
        float v = Axis(e.jaxis.value);
        if (e.jaxis.axis == 0)
          cur.x = v;
        else
          cur.y = -v;
        Set(d, "stick", {cur.x, cur.y});
      } else if (e.type == SDL_JOYHATMOTION) {
        int h = e.jhat.value;
        float x = ((h & SDL_HAT_RIGHT) ? 1.f : 0.f) - ((h & SDL_HAT_LEFT) ? 1.f : 0.f);
        float y = ((h & SDL_HAT_UP) ? 1.f : 0.f) - ((h & SDL_HAT_DOWN) ? 1.f : 0.f);
        Set(d, "hat", {x, y});
      } else {
        int b = e.jbutton.button;
        std::string name = b == 0 ? "trigger" : "button" + std::to_string(b + 1);
        Set(d, name, V(e.type == SDL_JOYBUTTONDOWN ? 1.f : 0.f));
      }
      return;
    }
    default:
      return;
  }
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
    auto d = actions::MakeDevice(p.layout);
    if (!d) return "control path \"" + std::string(path) + "\": <" + p.layout + "> is not a device layout";
    auto hits = actions::MatchControls(p, *d);
    if (hits.size() != 1) return "control path \"" + std::string(path) + "\" names no control of <" + d->layout + ">";
    if (d->controls[hits[0]].derive != actions::Derive::None ||
        d->controls[hits[0]].type == actions::ControlType::Group)
      return "control path \"" + std::string(path) + "\" names a control that can't be set on its own";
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
  if (!path_.empty() && path_ != path) Release();
  if (!s) return;
  if (deviceId_ == 0 || !s->FindDevice(deviceId_)) {
    deviceId_ = s->AcquireVirtual(path);
    path_ = std::string(path);
  }
  s->SetVirtualControl(deviceId_, path, {value.x, value.y});
}

void ScreenControl::Release() {
  if (deviceId_ != 0)
    if (auto* s = ActionInputSystem::Current()) s->ReleaseVirtual(deviceId_, path_);
  deviceId_ = 0;
  path_.clear();
}

}  // namespace br
