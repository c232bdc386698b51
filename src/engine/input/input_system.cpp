/*
 * Turns SDL events and fed samples into one ordered stream of input samples, and keeps the state
 * the game polls. PollInput drives a frame: StartFrame drops the last frame's edges, device events
 * go through Translate and FromDevice, then the samples queued by Feed follow. Both routes meet in
 * Deliver, which updates the touches, keys and text before the listeners hear the sample. While a
 * tap is set, device samples go to it instead, and a close request goes to both. Held keys, live
 * touches and the mouse button outlast a frame; pressed, released, typed and hover state last one.
 * The Input functions at the end read the current system and give empty answers when there is
 * none.
 */
#include "engine/input/input_system.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "engine/input/key_names.h"
#include "engine/input/video_start.h"
#include "platform/log.h"

namespace br {

namespace {

// Maps SDL's -32768..32767 to -1..1. The range is lopsided: -32768 / 32767 is about -1.00003, so
// the low end is clamped, while 32767 gives exactly 1.
float Axis(int16_t raw) {
  return std::max(-1.f, static_cast<float>(raw) / 32767.f);
}

// Names a button by its place on the pad, not by its printed letter. Null means the button has no
// name here, and TranslatePad then sends no sample for it.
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
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return "dpad/up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return "dpad/down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return "dpad/left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return "dpad/right";
    default:
      return nullptr;
  }
}

// Buttons pass 1 or 0 as the value, sticks and hats -1 to 1 with up and right positive, gamepad
// triggers 0 to 1.
PadSample PadControl(PadSample::Kind kind, int device, std::string control, float value) {
  PadSample p;
  p.what = PadSample::What::Control;
  p.kind = kind;
  p.device = device;
  p.control = std::move(control);
  p.value = value;
  return p;
}

// A device plugged in or out; `name` is the product name of an added one, when the system knows it.
PadSample PadDevice(PadSample::What what, PadSample::Kind kind, int device, const char* name = nullptr) {
  PadSample p;
  p.what = what;
  p.kind = kind;
  p.device = device;
  // SDL gives null for a device it has no name for; the field then keeps its default.
  if (name) p.name = name;
  return p;
}

// A device announced twice keeps one reference: false when `handle` is open already.
bool KeepOpen(std::vector<void*>& open, void* handle) {
  // SDL returns the same pointer when an open device is opened again and counts one more
  // reference, so comparing pointers finds the repeat. On false the caller has to close that extra
  // reference.
  if (std::find(open.begin(), open.end(), handle) != open.end()) return false;
  open.push_back(handle);
  return true;
}

}  // namespace

InputSystem::InputSystem() = default;

// The handles are closed before the subsystem that owns them is shut down. The subsystem is left
// only if OpenPads started it, because SDL counts the starts and stops.
InputSystem::~InputSystem() {
  for (void* c : openControllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
  for (void* j : openJoysticks_) SDL_JoystickClose(static_cast<SDL_Joystick*>(j));
  if (padsInit_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

InputSystem* InputSystem::Current() {
  Engine* e = Engine::TryCurrent();
  return e ? e->System<InputSystem>() : nullptr;
}

// Orders names without regard to case, so "Escape" and "escape" are the same entry in the key
// sets. The characters are taken as unsigned because tolower is undefined for negative values.
bool InputSystem::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

// ---- The input phase ---------------------------------------------------------------------------

void InputSystem::StartFrame() {
  // An ended touch stays readable for the whole frame in which it ended and goes here, at the
  // start of the next one.
  std::erase_if(touches_,
                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled; });
  for (Touch& t : touches_) {
    // A touch that sends nothing this frame reads as Stationary with no movement, so Began lasts a
    // single frame.
    t.phase = TouchPhase::Stationary;
    t.delta = {};
  }
  // Just the edges are cleared; held_ stays, since a key remains down until its release arrives.
  pressed_.clear();
  released_.clear();
  typed_.clear();
  hovered_ = false;

  // A touch that went down and up within one frame is seen as Began, then Ended the next frame.
  std::vector<PointerSample> ends;
  // The swap leaves deferredEnds_ empty for the ends this frame will defer.
  ends.swap(deferredEnds_);
  for (auto& e : ends)
    for (Touch& t : touches_)
      if (t.id == e.id) {
        // Applied after the reset above, which would otherwise turn the end back into Stationary.
        // The listeners heard this sample when it arrived, so it is not delivered again.
        t.phase = e.phase;
        t.delta = e.position - t.position;
        t.position = e.position;
      }
}

// StartFrame has to run first, or it would wipe what the new samples set. Device events come
// before fed samples.
void InputSystem::PollInput() {
  StartFrame();
  if (readDevices_ && VideoReady()) {
    // Opened before the loop, so that the pads announced by the start are read in this same frame.
    OpenPads();
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
  }
  std::vector<InputSample> queued;
  // Taken out before delivery: a listener that calls Feed while handling a sample adds to the next
  // frame's queue and does not disturb this loop.
  queued.swap(queued_);
  for (auto& q : queued) Deliver(q);
}

void InputSystem::OpenPads() {
  // Pads are read only with a window: a headless run has no devices. Starting the subsystem
  // announces every pad already plugged in as an added device.
  if (padsInit_) return;
  padsInit_ = true;
  // A failed start clears the flag, so the next frame tries again and the destructor does not quit
  // a subsystem that is not running.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) padsInit_ = false;
}

// ---- The one way out -------------------------------------------------------------------------------

void InputSystem::Feed(InputSample sample) {
  // Every subscriber sees a key in the vocabulary's spelling, whatever case a caller fed (the
  // device events are translated into it already).
  if (auto* k = std::get_if<KeySample>(&sample)) {
    std::string_view name = KeyName(k->name);
    if (name.empty()) {
      Log("input: no key is named \"" + k->name + "\"; the key step is dropped");
      return;
    }
    k->name = std::string(name);
  }
  queued_.push_back(std::move(sample));
}

// State is updated before the listeners run, so a listener that asks for a key or touch sees this
// sample already applied.
void InputSystem::Deliver(const InputSample& sample) {
  if (auto* p = std::get_if<PointerSample>(&sample)) {
    // A dropped pointer step is hidden from the listeners as well, so they see the same touches as
    // the game.
    if (!TakePointer(*p)) return;
  } else if (auto* k = std::get_if<KeySample>(&sample)) {
    TakeKey(*k);
  } else if (auto* t = std::get_if<TextSample>(&sample)) {
    // Several text samples in one frame are joined in arrival order.
    typed_ += t->utf8;
  } else if (auto* w = std::get_if<WindowSample>(&sample)) {
    TakeWindow(*w);
  } else if (auto* m = std::get_if<MouseSample>(&sample); m && m->what == MouseSample::What::Move) {
    // Mouse buttons and the wheel keep no state here, nor do pads; they just go on to the
    // listeners.
    hovered_ = true;
    hover_ = m->position;
  }
  // By index: a subscriber may subscribe another.
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i](sample);
}

// Applies one pointer step to touches_. False means the step belongs to no known touch, and
// Deliver then drops it.
bool InputSystem::TakePointer(const PointerSample& s) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == s.id; });
  switch (s.phase) {
    case TouchPhase::Began:
      // A second press with a live id replaces the old touch, so an id appears at most once in the
      // list.
      if (it != touches_.end()) touches_.erase(it);
      touches_.push_back({s.id, TouchPhase::Began, s.position, {}, s.position});
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      if (it == touches_.end()) return false;  // a move without a press is no touch
      // Movement adds up within the frame: steps of 3 and 4 points to the right leave a delta of
      // 7, while the position is the latest one.
      it->delta += s.position - it->position;
      it->position = s.position;
      // A touch that began this frame keeps Began even if it also moves; otherwise the game would
      // miss the press.
      if (it->phase != TouchPhase::Began && s.phase == TouchPhase::Moved) it->phase = TouchPhase::Moved;
      break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (it == touches_.end()) return false;
      // Pressed and let go within one frame: the position moves now, but the phase stays Began and
      // the end waits in deferredEnds_ for the next StartFrame.
      if (it->phase == TouchPhase::Began) {
        it->delta += s.position - it->position;
        it->position = s.position;
        deferredEnds_.push_back(s);
      } else {
        it->delta += s.position - it->position;
        it->position = s.position;
        it->phase = s.phase;
      }
      break;
  }
  return true;
}

// A key tapped within one frame ends up in both pressed_ and released_ but not in held_, so the
// game can still see the tap.
void InputSystem::TakeKey(const KeySample& k) {
  const std::string& n = k.name;
  if (k.down) {
    // Neither the keyboard's auto-repeat nor a second down for a held key counts as a new press.
    // This test must come before the insert into held_ below.
    if (!k.repeat && !held_.count(n)) pressed_.insert(n);
    held_.insert(n);
  } else {
    held_.erase(n);
    // A release is reported even if the key was not known to be held.
    released_.insert(n);
  }
}

// Acts on a close request alone; size and focus changes are for the listeners.
void InputSystem::TakeWindow(const WindowSample& w) {
  if (w.what == WindowSample::What::CloseRequested)
    if (Engine* e = Engine::TryCurrent()) e->RequestQuit();
}

// ---- From SDL's events -------------------------------------------------------------------------------

void InputSystem::CancelPointers() {
  // The cancels are gathered first because Deliver changes touches_ and runs listeners while it
  // works.
  std::vector<PointerSample> cancels;
  for (const Touch& t : touches_) {
    // A touch that has ended, or whose end is waiting for the next frame, is skipped so that it
    // does not end twice.
    bool ending = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled ||
                  std::any_of(deferredEnds_.begin(), deferredEnds_.end(), [&](auto& e) { return e.id == t.id; });
    if (!ending) cancels.push_back({t.id, TouchPhase::Cancelled, t.position});
  }
  // The button's real release may still come later; with this flag cleared, Translate ignores it.
  mouseDown_ = false;
  for (auto& c : cancels) Deliver(c);
}

void InputSystem::FromDevice(const InputSample& s) {
  if (!divert_) {
    Deliver(s);
    return;
  }
  // A close goes into the stream and also on to the tap below.
  if (auto* w = std::get_if<WindowSample>(&s))
    if (w->what == WindowSample::What::CloseRequested) Deliver(s);
  divert_(s);
}

void InputSystem::PollDivertedDevices() {
  if (!divert_ || !VideoReady()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e);
}

void InputSystem::Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      FromDevice(WindowSample{WindowSample::What::CloseRequested, {}});
      break;
    case SDL_WINDOWEVENT:
      // SDL sends SIZE_CHANGED for any change of size, including one made by the program; its
      // RESIZED event leaves those out.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        FromDevice(WindowSample{WindowSample::What::Resized,
                                {static_cast<float>(e.window.data1), static_cast<float>(e.window.data2)}});
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        FromDevice(WindowSample{WindowSample::What::FocusGained, {}});
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        FromDevice(WindowSample{WindowSample::What::FocusLost, {}});
        // The keys and fingers of a diverted stream are not the devices': they stay as they are.
        if (divert_) break;
        // Keys let go and fingers lifted while another window has the focus send nothing to us.
        std::vector<std::string> held(held_.begin(), held_.end());
        // `held` is a copy because each release erases its key from held_ by way of TakeKey.
        for (auto& k : held) FromDevice(KeySample{k, false, false});
        CancelPointers();
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;  // a finger, which comes as itself
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // Window y points down and screen y up. With the default 1080x1920 view, window point (100,
      // 200) becomes (100, 1720).
      Vec2 at = view_.WindowToScreen({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      // The left button acts as a finger with the id kMousePointer; the other buttons become mouse
      // samples.
      if (e.button.button == SDL_BUTTON_LEFT) {
        if (!down && !mouseDown_) break;  // released after a cancel
        mouseDown_ = down;
        FromDevice(PointerSample{kMousePointer, down ? TouchPhase::Began : TouchPhase::Ended, at});
        break;
      }
      MouseSample m;
      m.what = MouseSample::What::Button;
      m.position = at;
      m.down = down;
      switch (e.button.button) {
        case SDL_BUTTON_MIDDLE:
          m.button = MouseSample::Button::Middle;
          break;
        case SDL_BUTTON_RIGHT:
          m.button = MouseSample::Button::Right;
          break;
        case SDL_BUTTON_X1:
          m.button = MouseSample::Button::Back;
          break;
        case SDL_BUTTON_X2:
          m.button = MouseSample::Button::Forward;
          break;
        default:
          // Leaves the whole function: a break would end just the inner switch and send a sample
          // for a button that has no name here.
          return;
      }
      FromDevice(m);
      break;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      Vec2 at = view_.WindowToScreen({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
      // With the left button down a motion is a drag of the mouse pointer; with it up, a hover.
      if (mouseDown_) {
        FromDevice(PointerSample{kMousePointer, TouchPhase::Moved, at});
      } else {
        MouseSample m;
        m.what = MouseSample::What::Move;
        m.position = at;
        FromDevice(m);
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // SDL reports reversed values when the system scrolls the "natural" way; the sign is turned
      // back so the wheel means the same on every setup.
      float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
      MouseSample m;
      m.what = MouseSample::What::Wheel;
      m.wheel = Vec2{e.wheel.preciseX, e.wheel.preciseY} * flip;
      FromDevice(m);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      TouchPhase ph = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                      : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                               : TouchPhase::Moved;
      // Finger ids are only unique per device; the device goes in the high bits.
      long long id =
          (static_cast<long long>(e.tfinger.touchId & 0xffff) << 40) ^ static_cast<long long>(e.tfinger.fingerId);
      // Device 2 with finger 5 gives (2 << 40) ^ 5 = 2199023255557. An id equal to the mouse's is
      // moved away, or finger and mouse would share one touch.
      if (id == kMousePointer) id = 0x7fffffff;
      FromDevice(PointerSample{id, ph, view_.NormalizedToScreen({e.tfinger.x, e.tfinger.y})});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      std::string_view name = KeyNameOfScancode(e.key.keysym.scancode);
      if (name.empty()) break;  // a key outside the vocabulary
      // The repeat flag travels with the sample, so listeners can tell repeats apart.
      FromDevice(KeySample{std::string(name), e.type == SDL_KEYDOWN, e.key.repeat != 0});
      break;
    }
    case SDL_TEXTINPUT:
      FromDevice(TextSample{e.text.text});
      break;
    default:
      TranslatePad(e);
      break;
  }
}

void InputSystem::TranslatePad(const SDL_Event& e) {
  using K = PadSample::Kind;
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // `which` is a device index here; every later event names the device by its instance id.
      SDL_GameController* c = SDL_WasInit(SDL_INIT_GAMECONTROLLER) ? SDL_GameControllerOpen(e.cdevice.which) : nullptr;
      // Without an open handle SDL sends no input for the pad, so it is not announced either.
      if (!c) break;
      if (!KeepOpen(openControllers_, c)) {
        SDL_GameControllerClose(c);
        break;
      }
      FromDevice(PadDevice(PadSample::What::Added, K::Gamepad, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)),
                           SDL_GameControllerName(c)));
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      // The handle is closed only if it was in the list, which keeps opens and closes in balance.
      if (SDL_GameController* c = SDL_GameControllerFromInstanceID(e.cdevice.which))
        if (std::erase(openControllers_, static_cast<void*>(c)) > 0) SDL_GameControllerClose(c);
      FromDevice(PadDevice(PadSample::What::Removed, K::Gamepad, e.cdevice.which));
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      float v = Axis(e.caxis.value);
      int dev = e.caxis.which;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
          FromDevice(PadControl(K::Gamepad, dev, "leftStick/x", v));
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          // Pushed fully up, the raw value is -32768, v is -1 and the sample carries 1.
          FromDevice(PadControl(K::Gamepad, dev, "leftStick/y", -v));  // SDL's y points down
          break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
          FromDevice(PadControl(K::Gamepad, dev, "rightStick/x", v));
          break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
          FromDevice(PadControl(K::Gamepad, dev, "rightStick/y", -v));
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          // Triggers rest at 0, so a stray negative reading is cut off.
          FromDevice(PadControl(K::Gamepad, dev, "leftTrigger", std::max(0.f, v)));
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          FromDevice(PadControl(K::Gamepad, dev, "rightTrigger", std::max(0.f, v)));
          break;
        default:
          break;
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (const char* n = PadButtonName(e.cbutton.button))
        FromDevice(PadControl(K::Gamepad, e.cbutton.which, n, e.type == SDL_CONTROLLERBUTTONDOWN ? 1.f : 0.f));
      break;
    case SDL_JOYDEVICEADDED: {
      // A game controller also announces itself as a joystick; it is read as a gamepad only.
      if (!SDL_WasInit(SDL_INIT_JOYSTICK) || SDL_IsGameController(e.jdevice.which)) break;
      SDL_Joystick* j = SDL_JoystickOpen(e.jdevice.which);
      if (!j) break;
      if (!KeepOpen(openJoysticks_, j)) {
        SDL_JoystickClose(j);
        break;
      }
      FromDevice(PadDevice(PadSample::What::Added, K::Joystick, SDL_JoystickInstanceID(j), SDL_JoystickName(j)));
      break;
    }
    case SDL_JOYDEVICEREMOVED: {
      if (SDL_GameControllerFromInstanceID(e.jdevice.which)) break;
      if (SDL_Joystick* j = SDL_JoystickFromInstanceID(e.jdevice.which))
        if (std::erase(openJoysticks_, static_cast<void*>(j)) > 0) SDL_JoystickClose(j);
      FromDevice(PadDevice(PadSample::What::Removed, K::Joystick, e.jdevice.which));
      break;
    }
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION: {
      // The id has to come from the union member that matches the event's type.
      SDL_JoystickID id = e.type == SDL_JOYAXISMOTION  ? e.jaxis.which
                          : e.type == SDL_JOYHATMOTION ? e.jhat.which
                                                       : e.jbutton.which;
      if (SDL_GameControllerFromInstanceID(id)) break;  // read through its gamepad events
      if (e.type == SDL_JOYAXISMOTION) {
        // Axes 0 and 1 are the stick itself; further axes are dropped.
        if (e.jaxis.axis > 1) break;
        float v = Axis(e.jaxis.value);
        FromDevice(e.jaxis.axis == 0 ? PadControl(K::Joystick, id, "stick/x", v)
                                     : PadControl(K::Joystick, id, "stick/y", -v));
      } else if (e.type == SDL_JOYHATMOTION) {
        // The hat is a set of direction bits. Up and right together give x = 1 and y = 1; the
        // centre gives 0 for both, so letting go is reported too.
        int h = e.jhat.value;
        FromDevice(
            PadControl(K::Joystick, id, "hat/x", ((h & SDL_HAT_RIGHT) ? 1.f : 0.f) - ((h & SDL_HAT_LEFT) ? 1.f : 0.f)));
        FromDevice(
            PadControl(K::Joystick, id, "hat/y", ((h & SDL_HAT_UP) ? 1.f : 0.f) - ((h & SDL_HAT_DOWN) ? 1.f : 0.f)));
      } else {
        // Button 0 is "trigger" and the rest count from one, so index 1 becomes "button2".
        int b = e.jbutton.button;
        FromDevice(PadControl(K::Joystick, id, b == 0 ? "trigger" : "button" + std::to_string(b + 1),
                              e.type == SDL_JOYBUTTONDOWN ? 1.f : 0.f));
      }
      break;
    }
    default:
      break;
  }
}

// ---- The game's view -----------------------------------------------------------------------

namespace Input {
// The empty list is static so that the reference stays valid when there is no system.
const std::vector<Touch>& Touches() {
  static const std::vector<Touch> none;
  InputSystem* s = InputSystem::Current();
  return s ? s->Touches() : none;
}
// The pointer leads into the live list, so it must not be kept: later samples or the next frame
// can move or remove the touch.
const Touch* FindTouch(long long id) {
  for (const Touch& t : Touches())
    if (t.id == id) return &t;
  return nullptr;
}
// When this returns false, `at` is left as it was.
bool MouseHovered(Vec2& at) {
  InputSystem* s = InputSystem::Current();
  return s && s->MouseHovered(at);
}
bool KeyHeld(std::string_view k) {
  InputSystem* s = InputSystem::Current();
  return s && s->KeyHeld(k);
}
bool KeyPressed(std::string_view k) {
  InputSystem* s = InputSystem::Current();
  return s && s->KeyPressed(k);
}
bool KeyReleased(std::string_view k) {
  InputSystem* s = InputSystem::Current();
  return s && s->KeyReleased(k);
}
const std::string& TypedText() {
  static const std::string none;
  InputSystem* s = InputSystem::Current();
  return s ? s->TypedText() : none;
}
}  // namespace Input

}  // namespace br
