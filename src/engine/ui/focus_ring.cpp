#include "engine/ui/focus_ring.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/canvas.h"
#include "engine/ui/ui_system.h"

namespace br {

namespace {

// A control the ring can stop on: a widget that takes the pointer and is usable now.
Component* Focusable(SceneObject& o) {
  if (!o.IsActive() || !o.Get<UiRect>() || !o.Get<UiRect>()->Enabled()) return nullptr;
  auto usable = [](auto* w) { return w && w->Enabled() && w->interactable; };
  if (auto* b = o.Get<Button>(); usable(b)) return b;
  if (auto* t = o.Get<Toggle>(); usable(t)) return t;
  if (auto* s = o.Get<Slider>(); usable(s)) return s;
  if (auto* d = o.Get<Dropdown>(); usable(d)) return d;
  if (auto* t = o.Get<TextInput>(); usable(t)) return t;
  return nullptr;
}

// A root's own scope, when it is switched on.
FocusScope* ScopeOf(const SceneObject& root) {
  auto* s = root.Get<FocusScope>();
  return s && s->Enabled() ? s : nullptr;
}

// A root that holds the ring: marked as a place, or a panel that stops the pointer (a card).
bool IsPlace(const SceneObject& root) {
  if (FocusScope* s = ScopeOf(root)) return !s->joinsPlaceBelow;
  auto* p = root.Get<Panel>();
  return p && p->Enabled() && p->blocksPointer && root.Get<UiRect>();
}

// Reading order: rows from the top, each row from the left. Controls whose centres lie within
// half a height of the row's first one share its row (a Save button beside a Close button).
void SortReading(std::vector<Component*>& controls) {
  auto rect = [](Component* c) { return c->Get<UiRect>()->ScreenRect(); };
  std::stable_sort(controls.begin(), controls.end(),
                   [&](Component* a, Component* b) { return rect(a).Center().y > rect(b).Center().y; });
  for (size_t i = 0; i < controls.size();) {
    Rect first = rect(controls[i]);
    size_t j = i + 1;
    while (j < controls.size()) {
      Rect r = rect(controls[j]);
      float tolerance = 0.5f * std::min(first.Size().y, r.Size().y);
      if (first.Center().y - r.Center().y > tolerance) break;
      ++j;
    }
    std::stable_sort(controls.begin() + i, controls.begin() + j,
                     [&](Component* a, Component* b) { return rect(a).Center().x < rect(b).Center().x; });
    i = j;
  }
}

}  // namespace

FocusRing::Place FocusRing::Current() const {
  Place p;
  Engine* e = Engine::TryCurrent();
  if (!e) return p;
  std::vector<SceneObject*> roots = e->Roots();
  size_t at = roots.size();
  for (size_t i = roots.size(); i-- > 0;)
    if (roots[i]->IsActive() && IsPlace(*roots[i])) {
      at = i;
      break;
    }
  if (at == roots.size()) return p;
  p.root = roots[at];
  p.scope = ScopeOf(*p.root);
  p.back = p.scope ? p.scope->back.Get() : nullptr;
  p.navigable = !p.scope || p.scope->navigable;
  if (!p.navigable) return p;
  // What is drawn over the place without being a place of its own belongs to it (the name entry
  // over the game-over card); the top-most of those that has a way back is where Back leads.
  for (size_t i = at; i < roots.size(); ++i) {
    if (i > at && IsPlace(*roots[i])) continue;
    if (FocusScope* joined = i > at && roots[i]->IsActive() ? ScopeOf(*roots[i]) : nullptr)
      if (Button* b = joined->back.Get(); b && b->IsActive()) p.back = b;
    roots[i]->ForEachInTree([&](SceneObject& o) {
      if (Component* c = Focusable(o)) p.controls.push_back(c);
    });
  }
  SortReading(p.controls);
  return p;
}

SceneObject* FocusRing::OpenCard() const {
  Place p = Current();
  return p.navigable && !p.controls.empty() ? p.root : nullptr;
}

std::vector<Component*> FocusRing::Controls() const {
  return Current().controls;
}

void FocusRing::FocusControl(Component* c) {
  Component* old = focused_.Get();
  focused_ = c;
  UiSystem* ui = UiSystem::Current();
  if (!ui || old == c) return;
  // The ring on a text field is the caret in it: typing goes there at once.
  auto* text = dynamic_cast<TextInput*>(c);
  if (text)
    ui->SetFocus(text);
  else if (ui->Focused() && ui->Focused() == dynamic_cast<TextInput*>(old))
    ui->SetFocus(nullptr);
}

void FocusRing::SetFocus(Component* control) {
  Place p = Current();
  if (std::find(p.controls.begin(), p.controls.end(), control) != p.controls.end()) FocusControl(control);
}

void FocusRing::Refresh() {
  Place p = Current();
  // A text field that comes up is where the player types next (the name entry over the
  // game-over card): it takes the focus, whenever it appears.
  TextInput* field = nullptr;
  for (Component* c : p.controls)
    if ((field = dynamic_cast<TextInput*>(c))) break;
  bool newField = field && field != lastField_.Get();
  lastField_ = field;
  if (p.root != placeRoot_.Get() || (!p.root && placeRoot_)) {
    placeRoot_ = p.root;
    focused_ = nullptr;
    // A card opens on its main button, its first in reading order: Return at once answers the
    // card and never flips a choice that happens to come first (a "do not show again" toggle).
    Component* start = field;
    for (Component* c : p.controls)
      if (!start && dynamic_cast<Button*>(c)) start = c;
    if (!start && !p.controls.empty()) start = p.controls.front();
    if (SceneObject* first = p.scope ? p.scope->first.Get() : nullptr)
      for (Component* c : p.controls)
        if (&c->Object() == first) start = c;
    FocusControl(start);
    return;
  }
  if (newField) {
    FocusControl(field);
    return;
  }
  Component* f = focused_.Get();
  if (p.controls.empty()) {
    focused_ = nullptr;
    return;
  }
  if (f && std::find(p.controls.begin(), p.controls.end(), f) != p.controls.end()) return;
  // The focused control went away (hidden, or no longer usable): its next neighbour in reading
  // order takes over, as the next Tab would have.
  Component* next = p.controls.front();
  if (f && f->Get<UiRect>() && f->Object().IsActive()) {
    std::vector<Component*> with = p.controls;
    with.push_back(f);
    SortReading(with);
    auto it = std::find(with.begin(), with.end(), f);
    if (it + 1 != with.end()) next = *(it + 1);
  }
  focused_ = nullptr;
  FocusControl(next);
}

void FocusRing::Move(const Place& p, int by) {
  if (p.controls.empty()) return;
  if (!shown_) {
    // The first key only shows where the focus is.
    shown_ = true;
    if (!focused_) FocusControl(p.controls.front());
    return;
  }
  int n = static_cast<int>(p.controls.size());
  auto it = std::find(p.controls.begin(), p.controls.end(), focused_.Get());
  int i = it == p.controls.end() ? (by > 0 ? -1 : 0) : static_cast<int>(it - p.controls.begin());
  FocusControl(p.controls[((i + by) % n + n) % n]);
}

void FocusRing::Took() {
  if (Engine* e = Engine::TryCurrent()) tookFrame_ = e->FrameCount();
}

bool FocusRing::Navigate(Nav nav) {
  Place p = Current();
  if (nav == Nav::Back) {
    Button* back = p.back;
    if (!back || !back->IsActive()) {
      // No way back from here (the game-over card): the key only shows where the focus is.
      if (!p.navigable || p.controls.empty()) return false;
      shown_ = true;
      return true;
    }
    Took();
    // The keys are in use: the panel Back leads to shows its ring at once.
    shown_ = true;
    back->Press();
    return true;
  }
  if (!p.navigable || p.controls.empty()) return false;
  Took();
  Component* f = focused_.Get();
  if (std::find(p.controls.begin(), p.controls.end(), f) == p.controls.end()) f = nullptr;
  int side = nav == Nav::Left ? -1 : nav == Nav::Right ? 1 : 0;
  switch (nav) {
    case Nav::Next:
    case Nav::Down:
      Move(p, 1);
      return true;
    case Nav::Previous:
    case Nav::Up:
      Move(p, -1);
      return true;
    case Nav::Left:
    case Nav::Right:
      // Sideways changes what can change sideways; elsewhere it moves like Tab.
      if (auto* s = dynamic_cast<Slider*>(f); s && shown_) {
        s->Step(side);
      } else if (auto* d = dynamic_cast<Dropdown*>(f); d && shown_) {
        int n = static_cast<int>(d->options.size());
        if (n > 0) d->Pick(std::clamp(d->value + side, 0, n - 1));
      } else if (dynamic_cast<TextInput*>(f) && shown_) {
        // The caret's keys inside a text field.
      } else {
        Move(p, side);
      }
      return true;
    case Nav::Submit:
      shown_ = true;
      if (!f) {
        FocusControl(p.controls.front());
        return true;
      }
      if (auto* b = dynamic_cast<Button*>(f)) {
        b->Press();
      } else if (auto* t = dynamic_cast<Toggle*>(f)) {
        t->Press();
      } else if (auto* d = dynamic_cast<Dropdown*>(f)) {
        int n = static_cast<int>(d->options.size());
        if (n > 0) d->Pick((d->value + 1) % n);
      } else if (auto* t = dynamic_cast<TextInput*>(f)) {
        if (UiSystem* ui = UiSystem::Current()) ui->SetFocus(t);
      }
      return true;
    case Nav::Back:
      break;
  }
  return false;
}

bool FocusRing::KeysTaken() const {
  Engine* e = Engine::TryCurrent();
  if (e && tookFrame_ == e->FrameCount()) return true;
  Place p = Current();
  return p.navigable && !p.controls.empty();
}

void FocusRing::Clear() {
  placeRoot_ = nullptr;
  lastField_ = nullptr;
  focused_ = nullptr;
}

void FocusRing::Draw(Canvas& c) const {
  Component* f = focused_.Get();
  if (!shown_ || !f || !f->IsActive()) return;
  UiRect* r = f->Get<UiRect>();
  if (!r) return;
  float k = UiScale();
  Rect s = r->ScreenRect();
  float grow = 12 * k;
  Rect ring{s.min - Vec2(grow, grow), s.max + Vec2(grow, grow)};
  float radius = 24 * k;
  if (auto* p = f->Get<Panel>(); p && p->Enabled()) radius = p->radius * k;
  radius = std::min(radius + grow, 0.5f * std::min(ring.Size().x, ring.Size().y));
  // A slow breath, so the eye finds it without it flickering.
  double t = Engine::Current().UnscaledTime();
  float a = 0.75f + 0.25f * static_cast<float>(std::sin(t * 4.0));
  c.StrokeRoundRect(ring, radius, 7 * k, {1, 1, 1, 0.9f * a});
  c.StrokeRoundRect({ring.min - Vec2(4 * k, 4 * k), ring.max + Vec2(4 * k, 4 * k)}, radius + 4 * k, 4 * k,
                    {UiTheme::kAccent.r, UiTheme::kAccent.g, UiTheme::kAccent.b, a});
}

}  // namespace br
