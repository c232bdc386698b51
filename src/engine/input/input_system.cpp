#include "engine/input/input_system.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "engine/render/render_system.h"

namespace br {

InputSystem::InputSystem() = default;

InputSystem* InputSystem::Current() {
  Engine* e = Engine::TryCurrent();
  return e ? e->System<InputSystem>() : nullptr;
}

std::string InputSystem::Normal(std::string_view name) {
  std::string s(name);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

void InputSystem::InjectPointer(long long id, TouchPhase phase, Vec2 screen) {
  Pending p{0, {id, phase, screen}, {}, {}};
  injected_.push_back(std::move(p));
}
void InputSystem::InjectKey(const std::string& name, bool down) {
  Pending p{1, {}, {name, down, false}, {}};
  injected_.push_back(std::move(p));
}
void InputSystem::InjectText(const std::string& utf8) {
  Pending p{2, {}, {}, utf8};
  injected_.push_back(std::move(p));
}

void InputSystem::PollInput() {
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled; });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.delta = {};
  }
  pressed_.clear();
  released_.clear();
  typed_.clear();

  // A touch that went down and up within one frame is seen as Began, then Ended the next frame.
  std::vector<PointerSample> ends;
  ends.swap(deferredEnds_);
  for (auto& e : ends)
    for (Touch& t : touches_)
      if (t.id == e.id) {
        t.phase = e.phase;
        t.delta = e.position - t.position;
        t.position = e.position;
      }

  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleSdl(e);
  }
  std::vector<Pending> queued;
  queued.swap(injected_);
  for (auto& q : queued) {
    if (q.kind == 0) Pointer(q.p);
    else if (q.kind == 1) Key(q.k);
    else Text(q.text);
  }
}

void InputSystem::HandleSdl(const SDL_Event& e) {
  for (auto& fn : eventListeners_) fn(e);
  RenderSystem* rs = RenderSystem::Current();
  switch (e.type) {
    case SDL_QUIT:
    case SDL_WINDOWEVENT:
      if (rs) rs->HandleEvent(e);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !rs) break;
      mouseDown_ = e.type == SDL_MOUSEBUTTONDOWN;
      Pointer({-1, mouseDown_ ? TouchPhase::Began : TouchPhase::Ended,
               rs->WindowToScreen({static_cast<float>(e.button.x), static_cast<float>(e.button.y)})});
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_ || !rs) break;
      Pointer({-1, TouchPhase::Moved, rs->WindowToScreen({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)})});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (!rs) break;
      TouchPhase ph = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                      : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                               : TouchPhase::Moved;
      // Finger ids are only unique per device; the device goes in the high bits.
      long long id = (static_cast<long long>(e.tfinger.touchId & 0xffff) << 40) ^ static_cast<long long>(e.tfinger.fingerId);
      if (id == -1) id = 0x7fffffff;
      Pointer({id, ph, rs->NormalizedToScreen({e.tfinger.x, e.tfinger.y})});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (rs && e.type == SDL_KEYDOWN) rs->HandleEvent(e);
      Key({SDL_GetKeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0});
      break;
    case SDL_TEXTINPUT:
      Text(e.text.text);
      break;
    default:
      break;
  }
}

void InputSystem::Pointer(const PointerSample& s) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == s.id; });
  switch (s.phase) {
    case TouchPhase::Began:
      if (it != touches_.end()) touches_.erase(it);
      touches_.push_back({s.id, TouchPhase::Began, s.position, {}, s.position});
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      if (it == touches_.end()) return;  // a move without a press (mouse hovering) is no touch
      it->delta += s.position - it->position;
      it->position = s.position;
      if (it->phase != TouchPhase::Began && s.phase == TouchPhase::Moved) it->phase = TouchPhase::Moved;
      break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (it == touches_.end()) return;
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
  for (auto& fn : pointerListeners_) fn(s);
}

void InputSystem::Key(const KeySample& k) {
  std::string n = Normal(k.name);
  if (k.down) {
    if (!k.repeat && !held_.count(n)) pressed_.insert(n);
    held_.insert(n);
  } else {
    held_.erase(n);
    released_.insert(n);
  }
  for (auto& fn : keyListeners_) fn(k);
}

void InputSystem::Text(const std::string& t) {
  typed_ += t;
  for (auto& fn : textListeners_) fn(t);
}

// ---- The game's view -----------------------------------------------------------------------

namespace Input {
const std::vector<Touch>& Touches() {
  static const std::vector<Touch> none;
  InputSystem* s = InputSystem::Current();
  return s ? s->Touches() : none;
}
const Touch* FindTouch(long long id) {
  for (const Touch& t : Touches())
    if (t.id == id) return &t;
  return nullptr;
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
