/*
 * Carries input samples to the widgets in the scene and paints those widgets on the canvas. Both
 * directions use one draw list: painting walks it forward and hit tests walk it backward, so what
 * is drawn last answers first. A press that reaches a handler is kept as a capture under its
 * pointer id, and later samples of that pointer go to the captured handler wherever they land.
 * Menu commands take another path, through an action set that ends at the focus ring unless a text
 * field or an open list takes them first. At the end of a frame, focus is settled before lists are
 * arranged and scroll views applied.
 */
#include "engine/ui/ui_system.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/input/actions/action_input.h"
#include "engine/input/video_start.h"
#include "engine/render/canvas.h"
#include "engine/render/render_system.h"
#include "platform/log.h"
#include "platform/render.h"

namespace br {

namespace {

// The two factors are independent: `k` darkens the colour channels, `alpha` multiplies the opacity
// the colour already has. A colour with alpha 0.5 and `alpha` 0.6 comes out at 0.3.
Color Scaled(Color c, float k, float alpha = 1) {
  return {c.r * k, c.g * k, c.b * k, c.a * alpha};
}

// Logs a throwing handler and carries on, so the bookkeeping after the call still runs. An
// exception not derived from std::exception passes through.
template <class F>
void Safely(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log(std::string("pointer handler ") + what + " failed: " + e.what());
  }
}

// Parents go in before their children, so children draw over them and are hit first. An inactive
// object drops its whole subtree, while a disabled rectangle leaves out itself alone and its
// children are still visited.
void Collect(SceneObject& o, std::vector<UiRect*>& out) {
  if (!o.IsActive()) return;
  if (auto* r = o.Get<UiRect>(); r && r->Enabled()) out.push_back(r);
  for (Transform* c : o.transform.Children()) Collect(c->Object(), out);
}

// Where a slider's track runs and how big its handle is, shared by drawing and dragging.
struct SliderShape {
  // `left` and `right` are the ends of the handle centre's travel, one handle radius inside the
  // rectangle, so the handle does not stick out at either end. `knob` is that radius and `track`
  // is the thickness of the bar.
  float left, right, midY, knob, track;
};
SliderShape ShapeOf(const Rect& s) {
  float scale = UiScale();
  // At scale 1 a slider 60 high gets a radius of 25.2, while one 120 high would get 50.4 and is
  // held at 38.
  float knob = std::min((s.max.y - s.min.y) * 0.42f, 38 * scale);
  return {s.min.x + knob, s.max.x - knob, (s.min.y + s.max.y) * 0.5f, knob, std::max(4.f, 14 * scale)};
}

}  // namespace

namespace {

// What moves the focus ring, presses and goes Back: the keyboard's Tab, arrows, Return, Space and
// Escape, and the pad's cross, left stick, south and east buttons and Start (which pauses, as on
// most pads).
constexpr std::string_view kMenuActions = R"json({
  "name": "Menus",
  "maps": [
    {
      "name": "Menus", "id": "menus",
      "actions": [
        {"name": "Next", "id": "menus-next", "kind": "Button", "control": "Button"},
        {"name": "Up", "id": "menus-up", "kind": "Button", "control": "Button"},
        {"name": "Down", "id": "menus-down", "kind": "Button", "control": "Button"},
        {"name": "Left", "id": "menus-left", "kind": "Button", "control": "Button"},
        {"name": "Right", "id": "menus-right", "kind": "Button", "control": "Button"},
        {"name": "Submit", "id": "menus-submit", "kind": "Button", "control": "Button"},
        {"name": "Back", "id": "menus-back", "kind": "Button", "control": "Button"}
      ],
      "bindings": [
        {"id": "menus-next-tab", "action": "Next", "path": "<Keyboard>/tab"},
        {"id": "menus-up-key", "action": "Up", "path": "<Keyboard>/upArrow"},
        {"id": "menus-up-dpad", "action": "Up", "path": "<Gamepad>/dpad/up"},
        {"id": "menus-up-stick", "action": "Up", "path": "<Gamepad>/leftStick/up"},
        {"id": "menus-down-key", "action": "Down", "path": "<Keyboard>/downArrow"},
        {"id": "menus-down-dpad", "action": "Down", "path": "<Gamepad>/dpad/down"},
        {"id": "menus-down-stick", "action": "Down", "path": "<Gamepad>/leftStick/down"},
        {"id": "menus-left-key", "action": "Left", "path": "<Keyboard>/leftArrow"},
        {"id": "menus-left-dpad", "action": "Left", "path": "<Gamepad>/dpad/left"},
        {"id": "menus-left-stick", "action": "Left", "path": "<Gamepad>/leftStick/left"},
        {"id": "menus-right-key", "action": "Right", "path": "<Keyboard>/rightArrow"},
        {"id": "menus-right-dpad", "action": "Right", "path": "<Gamepad>/dpad/right"},
        {"id": "menus-right-stick", "action": "Right", "path": "<Gamepad>/leftStick/right"},
        {"id": "menus-submit-enter", "action": "Submit", "path": "<Keyboard>/enter"},
        {"id": "menus-submit-numpad", "action": "Submit", "path": "<Keyboard>/numpadEnter"},
        {"id": "menus-submit-space", "action": "Submit", "path": "<Keyboard>/space"},
        {"id": "menus-submit-south", "action": "Submit", "path": "<Gamepad>/buttonSouth"},
        {"id": "menus-back-escape", "action": "Back", "path": "<Keyboard>/escape"},
        {"id": "menus-back-east", "action": "Back", "path": "<Gamepad>/buttonEast"},
        {"id": "menus-back-start", "action": "Back", "path": "<Gamepad>/start"}
      ]
    }
  ]
})json";

// Reads the control as it is at the moment of the call. Modifiers are checked this way because the
// menu bindings name single keys and carry no combinations.
bool Held(const char* path) {
  return ReadControl(path).x >= 0.5f;
}

}  // namespace

// The input and render systems have to be current by now, since each hookup is made here or
// skipped. The menu actions are loaded and subscribed but not yet enabled; AfterFrameEnd does
// that.
UiSystem::UiSystem() {
  // OnMenuAction turns each action's name into a `Nav` by its enum name, so a name in the JSON
  // that has no match there makes its keys do nothing.
  menuActions_ = ActionSet::FromJson(kMenuActions);
  for (Action* a : menuActions_->AllActions()) a->onPerformed.Subscribe(this, &UiSystem::OnMenuAction);
  if (InputSystem* in = InputSystem::Current()) in->Subscribe([this](const InputSample& s) { Take(s); });
  if (RenderSystem* rs = RenderSystem::Current()) rs->AddOverlay([this](Canvas& c) { DrawAll(c); });
}

UiSystem* UiSystem::Current() {
  Engine* e = Engine::TryCurrent();
  return e ? e->System<UiSystem>() : nullptr;
}

// Hands out a copy, so a caller's loop keeps its own list even if a widget it calls changes the
// scene and the cache is rebuilt meanwhile.
std::vector<UiRect*> UiSystem::DrawList() const {
  Engine* e = Engine::TryCurrent();
  if (!e) return {};
  // Which rectangles there are, and in what order, changes only with the scene.
  const uint64_t version = detail::SceneVersion();
  // Version 0 never counts as cached: the list is then collected afresh on each call.
  if (version == 0 || version != drawListVersion_) {
    drawList_.clear();
    for (SceneObject* root : e->Roots()) Collect(*root, drawList_);
    drawListVersion_ = version;
  }
  return drawList_;
}

namespace {
// The screen area a rectangle may draw in and take presses in: the view, cut down to every
// scroll view above it. False when nothing of it is left.
bool VisibleArea(const UiRect& r, Rect& area) {
  // The walk starts at the parent, so a scroll view does not clip its own rectangle. Nested ones
  // intersect: spans of 0 to 500 and 200 to 800 leave 200 to 500. `area` must hold the starting
  // bounds on entry, as it is only ever narrowed here.
  for (SceneObject* p = r.Object().ParentObject(); p; p = p->ParentObject()) {
    auto* v = p->Get<ScrollView>();
    auto* vr = p->Get<UiRect>();
    if (!v || !v->Enabled() || !vr) continue;
    Rect s = vr->ScreenRect();
    area.min.x = std::max(area.min.x, s.min.x);
    area.min.y = std::max(area.min.y, s.min.y);
    area.max.x = std::min(area.max.x, s.max.x);
    area.max.y = std::min(area.max.y, s.max.y);
  }
  return area.max.x > area.min.x && area.max.y > area.min.y;
}
}  // namespace

// Has three outcomes: a rectangle with a handler, a rectangle with a null handler (something is
// there and swallows the press), or null for both. Callers must check the handler as well as the
// rectangle.
UiRect* UiSystem::HitTest(Vec2 screen, PointerHandler** handler) const {
  std::vector<UiRect*> list = DrawList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    UiRect* r = *it;
    if (!r->ContainsScreen(screen)) continue;
    // No view size is applied here, so the bounds start practically endless and scroll views alone
    // cut them. A row scrolled out of its view therefore cannot be pressed.
    Rect area{{-1e9f, -1e9f}, {1e9f, 1e9f}};
    if (!VisibleArea(*r, area) || !area.Contains(screen)) continue;
    bool widget = false;
    // The search goes on past a component that refuses the pointer, because another on the same
    // object may accept it. The first that accepts wins.
    for (auto& c : r->Object().Components()) {
      if (!c->Enabled()) continue;
      if (auto* h = dynamic_cast<PointerHandler*>(c.get())) {
        widget = true;
        if (h->AcceptsPointer()) {
          if (handler) *handler = h;
          return r;
        }
      }
    }
    auto* p = r->Get<Panel>();
    // A widget that refuses the pointer still stops the search, so a press on it does not reach
    // what lies beneath. A rectangle with neither a handler nor a blocking panel, such as a plain
    // label, lets the press through.
    if (widget || (p && p->Enabled() && p->blocksPointer)) {
      if (handler) *handler = nullptr;
      return r;
    }
  }
  if (handler) *handler = nullptr;
  return nullptr;
}

void UiSystem::SetFocus(TextInput* t) {
  TextInput* old = focused_.Get();
  if (old == t) return;
  // Set before `onEndEdit` runs, so a listener that asks for the focus already sees the new state,
  // and a nested call with the same field returns at once.
  focused_ = t;
  bool video = VideoReady();
  if (old) {
    // Text input stops when no field follows. Going from one field to another leaves it running,
    // so an on-screen keyboard is not told to close in between.
    if (video && !t) SDL_StopTextInput();
    old->onEndEdit.Invoke();
  }
  // Starting text input is what raises the on-screen keyboard on platforms that have one.
  if (t && video) SDL_StartTextInput();
}

// Each sample holds one kind of input, so at most one branch runs. Mouse samples other than the
// wheel are dropped here.
void UiSystem::Take(const InputSample& sample) {
  if (auto* p = std::get_if<PointerSample>(&sample))
    OnPointer(*p);
  else if (auto* k = std::get_if<KeySample>(&sample))
    OnKey(*k);
  else if (auto* t = std::get_if<TextSample>(&sample))
    OnText(t->utf8);
  else if (auto* m = std::get_if<MouseSample>(&sample); m && m->what == MouseSample::What::Wheel)
    OnWheel(*m);
}

void UiSystem::OnWheel(const MouseSample& m) {
  // The wheel scrolls the topmost scroll view under the mouse; a notch is about one row.
  constexpr float kUnitsPerNotch = 100;
  std::vector<UiRect*> list = DrawList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto* v = (*it)->Object().Get<ScrollView>();
    if (!v || !v->Enabled() || !(*it)->ContainsScreen(m.position)) continue;
    Rect area{{-1e9f, -1e9f}, {1e9f, 1e9f}};
    if (!VisibleArea(**it, area) || !area.Contains(m.position)) continue;
    // One notch with `wheel.y` of 1 scrolls by -100. The search ends here whatever the scroll view
    // does with it, so with nested views the outer one gets nothing from this notch.
    v->ScrollBy(-m.wheel.y * kUnitsPerNotch);  // away from the player: back up the list
    return;
  }
}

SceneObject* UiSystem::TopCard() const {
  return focus_.OpenCard();
}

// Roots are drawn in order, so those listed before the card lie under it. With roots HUD, card,
// name entry, an object in the HUD gives true, while one in the card or the name entry gives
// false. Without an open card nothing counts as under it.
bool UiSystem::UnderTopCard(const SceneObject& o) const {
  SceneObject* card = TopCard();
  if (!card) return false;
  const SceneObject* root = &o;
  while (root->ParentObject()) root = root->ParentObject();
  for (SceneObject* r : Engine::Current().Roots()) {
    if (r == card) return false;
    if (r == root) return true;
  }
  return false;
}

// Tells which rectangle would take a press at this point, without pressing or changing anything.
// While a list is open the answer is null for the whole screen.
UiRect* UiSystem::PressTarget(Vec2 screen) const {
  if ((covered_ && covered_()) || open_) return nullptr;
  PointerHandler* h = nullptr;
  UiRect* hit = HitTest(screen, &h);
  return h && hit && !UnderTopCard(hit->Object()) ? hit : nullptr;
}

void UiSystem::OnPointer(const PointerSample& s) {
  Camera* cam = Camera::Main();
  if (s.phase == TouchPhase::Began) {
    // A new press replaces a capture left under the same id. This comes before the covered check,
    // so an old capture does not outlive a press made while the UI is covered.
    captures_.erase(s.id);
    if (covered_ && covered_()) return;
    focus_.PointerPressed();
    // An open list is asked before the hit test because it is drawn over everything else and its
    // options are worked out by the dropdown, not found in the draw list.
    if (Dropdown* d = open_.Get()) {
      for (int i = 0; i < static_cast<int>(d->options.size()); ++i)
        if (d->OptionScreenRect(i).Contains(s.position)) {
          Capture c;
          // The press just remembers the option. It is picked on release over that same option, so
          // sliding off it first picks nothing.
          c.option = i;
          c.list = d;
          c.last = c.press = s.position;
          captures_[s.id] = c;
          return;
        }
      // A press on the dropdown's own box falls through to the normal hit test below, so the
      // widget itself gets to answer it.
      UiRect* own = d->Get<UiRect>();
      if (!own || !own->ContainsScreen(s.position)) {
        // A press beside an open list closes it and goes no further.
        d->Close();
        open_ = nullptr;
        return;
      }
    }
    PointerHandler* h = nullptr;
    UiRect* hit = HitTest(s.position, &h);
    // While a card is up only it (and what is drawn over it) answers: the pause button in the
    // strip a card leaves uncovered does nothing then.
    if (h && hit && UnderTopCard(hit->Object())) h = nullptr;
    // Uses `hit` rather than the handler and runs before the early return, so a press on empty
    // space or on a covered widget ends the editing too.
    if (TextInput* f = focused_.Get(); f && (!hit || hit->Object().Get<TextInput>() != f)) SetFocus(nullptr);
    if (!h) return;
    Capture c;
    // `handler` is a plain pointer, while `owner` tracks the same component and turns null when it
    // goes. `owner` must be checked before each later use of `handler`.
    c.handler = h;
    c.owner = dynamic_cast<Component*>(h);
    c.last = c.press = s.position;
    // Stored before the handler runs: if the handler unloads the scene, SceneUnloading clears this
    // capture with the rest instead of it being added afterwards.
    captures_[s.id] = c;
    PointerEvent e{s.id, s.position, {}, s.position, cam};
    Safely("OnPointerDown", [&] { h->OnPointerDown(e); });
    return;
  }
  auto it = captures_.find(s.id);
  if (it == captures_.end()) return;
  Capture& c = it->second;
  if (c.list) {
    if (s.phase == TouchPhase::Ended) {
      auto* d = dynamic_cast<Dropdown*>(c.list.Get());
      // The list may have been closed, or its dropdown removed, between press and release, so both
      // are checked again before picking.
      if (d && d->IsOpen() && d->OptionScreenRect(c.option).Contains(s.position)) {
        Safely("Dropdown", [&] { d->Pick(c.option); });
        open_ = nullptr;
      }
    }
    if (s.phase == TouchPhase::Ended || s.phase == TouchPhase::Cancelled) captures_.erase(it);
    return;
  }
  if (!c.owner) {  // the handler's object is gone
    if (s.phase == TouchPhase::Ended || s.phase == TouchPhase::Cancelled) captures_.erase(it);
    return;
  }
  // `delta` counts from the previous sample, while `press` stays where the pointer went down. With
  // the last sample at (100, 50) and this one at (104, 50), `delta` is (4, 0).
  PointerEvent e{s.id, s.position, s.position - c.last, c.press, cam};
  c.last = s.position;
  PointerHandler* h = c.handler;
  if (s.phase == TouchPhase::Moved) {
    if (e.delta.x != 0 || e.delta.y != 0) Safely("OnPointerDrag", [&] { h->OnPointerDrag(e); });
  } else if (s.phase == TouchPhase::Ended || s.phase == TouchPhase::Cancelled) {
    // Erased before the handler is called, because the handler may itself change `captures_` and
    // leave `it` invalid. `c` is gone after this line, which is why `h` and `e` were copied out of
    // it. Cancelled pointers also end in OnPointerUp.
    captures_.erase(it);
    Safely("OnPointerUp", [&] { h->OnPointerUp(e); });
  }
}

void UiSystem::OnKey(const KeySample& k) {
  if (!k.down || (covered_ && covered_())) return;
  if (TextInput* f = focused_.Get(); f && k.name == "backspace") f->Backspace();
}

// The checks run from the most specific taker to the least: a focused text field, then an open
// list, then the focus ring. Each that takes the command returns, so one key never does two
// things.
void UiSystem::OnMenuAction(const ActionSignal& signal) {
  if (covered_ && covered_()) return;
  using Nav = FocusRing::Nav;
  std::optional<Nav> nav = EnumFromName<Nav>(signal.action->Name());
  if (!nav) return;
  // Alt+Return is the window's (full screen), never a press.
  if (Held("<Keyboard>/leftAlt") || Held("<Keyboard>/rightAlt")) return;
  // Space is bound to Submit, but in a text field it is a character to type, so it has to be told
  // apart from Return.
  bool space = signal.control == "<Keyboard>/space";
  if (TextInput* f = focused_.Get()) {
    if (*nav == Nav::Submit && !space) {
      // Return in a field is its form's own Save; the field stops taking text either way.
      focus_.Took();
      // The focus goes first, so `onEndEdit` listeners have run by the time `onSubmit` does.
      SetFocus(nullptr);
      f->onSubmit.Invoke();
      return;
    }
    // Letters, the space and the caret's keys are the field's.
    if (*nav == Nav::Left || *nav == Nav::Right || *nav == Nav::Submit) return;
  }
  // Up, Down, Next and Back are not held by a field and come this far, which is how Tab gets out
  // of one.
  if (Dropdown* d = open_.Get(); d && *nav == Nav::Back) {
    // An open list is drawn over its panel: Back closes the list, picking nothing.
    focus_.Took();
    d->Close();
    open_ = nullptr;
    return;
  }
  bool shift = Held("<Keyboard>/leftShift") || Held("<Keyboard>/rightShift");
  // The action set has no action named Previous; Shift with Tab is what produces it here.
  if (*nav == Nav::Next && shift) nav = Nav::Previous;
  focus_.Navigate(*nav);
}

void UiSystem::OnText(const std::string& t) {
  if (TextInput* f = focused_.Get()) f->Type(t);
}

// Stale focus and lists are dropped before the ring refreshes, since the refresh may put the caret
// into a field that has just come up.
void UiSystem::AfterFrameEnd(float) {
  if (TextInput* f = focused_.Get(); f && (!f->interactable || !f->IsActive())) SetFocus(nullptr);
  if (Dropdown* d = open_.Get(); d && (!d->interactable || !d->IsActive())) {
    d->Close();
    open_ = nullptr;
  }
  focus_.Refresh();
  // The action layer comes up after the UI; the menu keys start listening once it is there.
  if (!menuActions_->Enabled() && ActionInputSystem::Current()) menuActions_->Enable();
  // Layouts after every behaviour has had its say this frame, so drawing and the next frame's
  // presses see the same rows.
  std::vector<UiRect*> rects = DrawList();
  // Two passes, so that every list has its rows in place before any scroll view is applied, even
  // when the scroll view comes earlier in the draw list.
  for (UiRect* r : rects)
    if (auto* l = r->Object().Get<ListLayout>(); l && l->Enabled()) l->Arrange();
  for (UiRect* r : rects)
    if (auto* v = r->Object().Get<ScrollView>(); v && v->Enabled()) v->Apply();
}

void UiSystem::SceneUnloading() {
  captures_.clear();
  focus_.Clear();
  // Goes through SetFocus rather than just clearing the reference, so text input stops and the
  // field's `onEndEdit` still fires while the field exists.
  if (focused_) SetFocus(nullptr);
  open_ = nullptr;
}

// ---- Drawing ---------------------------------------------------------------------------------

void UiSystem::DrawAll(Canvas& c) {
  // Counted up before anything is drawn. FittedText stamps the entries it uses with this number,
  // and those with another stamp are dropped at the end of the pass.
  ++draws_;
  DrawWorldLabels(c);
  Rect view{{0, 0}, RenderSystem::Current()->ViewSize()};
  bool clipped = false;
  for (UiRect* r : DrawList()) {
    Rect area = view;
    if (!VisibleArea(*r, area)) continue;
    bool inScroll = area.min.x > view.min.x || area.min.y > view.min.y || area.max.x < view.max.x ||
                    area.max.y < view.max.y;
    // Also called for the first unclipped rectangle after a clipped one. Its `area` equals the
    // view then, which lifts the earlier clip.
    if (inScroll || clipped) c.Clip(&area);
    clipped = inScroll;
    DrawWidgets(c, *r);
  }
  // The ring and the open list come next and must not be cut by the last widget's scroll view.
  if (clipped) c.Clip(&view);
  focus_.Draw(c);
  if (Dropdown* d = open_.Get(); d && d->IsOpen()) DrawDropdownList(c, *d);
  // A label not drawn this time (hidden, or gone) is measured again when it comes back.
  std::erase_if(fitted_, [this](const auto& f) { return f.second.drawn != draws_; });
}

// Keeps the shortened text per label, so it is fitted again when the text, size or width changes
// and not on each draw. The returned reference points into the cache and must not be kept beyond
// the current pass.
const std::string& UiSystem::FittedText(const Label& l, float px, float width) {
  Fitted& f = fitted_[&l];
  if (f.drawn == 0 || f.text != l.text || f.px != px || f.width != width) {
    f.text = l.text;
    f.px = px;
    f.width = width;
    f.shown = FitLine(l.text, px, l.bold, width);
  }
  f.drawn = draws_;
  return f.shown;
}

// Draws labels that have no rectangle and are placed by their transform. They go before the
// widgets, so the whole UI lies over them.
void UiSystem::DrawWorldLabels(Canvas& c) {
  Camera* cam = Camera::Main();
  if (!cam) return;
  std::vector<Label*> labels;
  for (Label* l : FindAllComponents<Label>())
    if (!l->Get<UiRect>()) labels.push_back(l);
  // A higher `order` is drawn later and so on top; equal ones keep the order they were found in.
  std::stable_sort(labels.begin(), labels.end(), [](const Label* a, const Label* b) { return a->order < b->order; });
  float ppu = cam->PixelsPerUnit();
  for (Label* l : labels) {
    Vec2 p = cam->WorldToScreen(l->transform().Position());
    // The size is in world units: 0.5 at 100 pixels per unit and a vertical scale of 2 gives 100
    // pixels. The absolute value keeps a mirrored label's size positive.
    float px = l->size * ppu * std::fabs(l->transform().WorldScale().y);
    if (px < 1) continue;
    float w = c.MeasureText(l->text, px, l->bold).x;
    // The box is as wide as the text, so centring inside it suits every alignment and just the box
    // moves. With the point at 200 and a width of 80 it spans 160 to 240 centred, 200 to 280 for
    // left and 120 to 200 for right.
    Rect r{{p.x - w * 0.5f, p.y - px}, {p.x + w * 0.5f, p.y + px}};
    if (l->align == TextAlign::Left) r = {{p.x, p.y - px}, {p.x + w, p.y + px}};
    if (l->align == TextAlign::Right) r = {{p.x - w, p.y - px}, {p.x, p.y + px}};
    // The rim: the same letters in the outline colour, shifted round eight directions under them
    // (kept as a texture of their own, keyed by the outline field).
    float rim = l->outlineWidth * ppu * std::fabs(l->transform().WorldScale().y);
    if (rim >= 0.5f && l->outlineColor.a > 0) {
      static constexpr float kDirs[8][2] = {{1, 0},   {0.7071f, 0.7071f},   {0, 1},  {-0.7071f, 0.7071f},
                                            {-1, 0},  {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
      for (const auto& d : kDirs) {
        // Offsets are rounded to whole pixels: a rim of 3 shifts the straight copies by 3 and the
        // diagonal ones by 2. Below half a pixel each would round to 0, hence the test above.
        Vec2 o{std::round(d[0] * rim), std::round(d[1] * rim)};
        c.Text(&l->outlineColor, l->text, px, l->bold, l->outlineColor, {r.min + o, r.max + o}, TextAlign::Center, false);
      }
    }
    c.Text(l, l->text, px, l->bold, l->color, r, TextAlign::Center, false);
  }
}

namespace {
// An image sits over its rectangle's panel (when it has one) and under the widget's own parts.
void DrawImage(Canvas& c, SceneObject& o, const Rect& s, bool turned) {
  UiImage* img = o.Get<UiImage>();
  if (!img || !img->Enabled() || !img->sprite) return;
  Vec2 box = s.Size();
  Vec2 size = box;
  Vec2 native = img->sprite.NativeSize();
  // A sprite without a native size fills the box, which also avoids dividing by zero. Otherwise
  // the smaller ratio wins: a 50 by 50 sprite in a 200 by 100 box is drawn 100 by 100, centred.
  if (img->preserveAspect && native.x > 0 && native.y > 0) {
    float k = std::min(box.x / native.x, box.y / native.y);
    size = native * k;
  }
  c.DrawSprite(*img->sprite.Asset(), s.Center(), size, 0, turned, turned, img->color);
}
}  // namespace

// The checks are independent, so an object with several widgets gets all of them, painted in this
// order with the label on top. A disabled button counts as none, while one that is not
// interactable dims its panel and label.
void UiSystem::DrawWidgets(Canvas& c, UiRect& r) {
  float k = UiScale();
  Rect s = r.ScreenRect();
  SceneObject& o = r.Object();
  // Turned widgets (the far player's) are drawn half a turn round; their shapes are symmetric.
  const bool turned = r.IsTurned();
  auto on = [](auto* comp) { return comp && comp->Enabled(); };
  Button* button = o.Get<Button>();
  if (!on(button)) button = nullptr;

  if (!on(o.Get<Panel>())) DrawImage(c, o, s, turned);
  if (auto* p = o.Get<Panel>(); on(p)) {
    Color col = p->color;
    if (button && !button->interactable)
      col = Scaled(col, 0.6f, 0.6f);
    else if (button && button->IsPressed())
      col = Scaled(col, 0.82f);
    c.FillRoundRect(s, p->radius * k, col);
    DrawImage(c, o, s, turned);
    if (p->outlineWidth > 0) c.StrokeRoundRect(s, p->radius * k, p->outlineWidth * k, p->outlineColor);
  }

  if (auto* t = o.Get<Toggle>(); on(t)) {
    // At scale 1 a row 80 high gives a track 49.6 high and 86.8 wide; from about 103 upward the
    // height stays at 64.
    float h = std::min((s.max.y - s.min.y) * 0.62f, 64 * k), w = h * 1.75f;
    Rect track{{s.max.x - w, (s.min.y + s.max.y - h) * 0.5f}, {s.max.x, (s.min.y + s.max.y + h) * 0.5f}};
    if (turned) track = {{s.min.x, track.min.y}, {s.min.x + w, track.max.y}};
    float alpha = t->interactable ? 1 : 0.45f;
    c.FillRoundRect(track, h * 0.5f, Scaled(t->isOn ? UiTheme::kAccent : UiTheme::kTrack, 1, alpha));
    float kr = h * 0.5f - 5 * k;
    // Turning swaps the sides, so the two flags are compared: on and unturned is right, on and
    // turned is left.
    bool right = t->isOn != turned;  // "on" is to the reader's right
    Vec2 knob{right ? track.max.x - h * 0.5f : track.min.x + h * 0.5f, (track.min.y + track.max.y) * 0.5f};
    c.FillCircle(knob - Vec2(0, 2 * k), kr, {0, 0, 0, 0.25f * alpha});
    c.FillCircle(knob, kr, Scaled(UiTheme::kText, 1, alpha));
  }

  if (auto* sl = o.Get<Slider>(); on(sl)) {
    SliderShape g = ShapeOf(s);
    float alpha = sl->interactable ? 1 : 0.45f;
    float x = Lerp(g.left, g.right, sl->NormalizedValue());
    Rect track{{g.left - g.track * 0.5f, g.midY - g.track * 0.5f}, {g.right + g.track * 0.5f, g.midY + g.track * 0.5f}};
    c.FillRoundRect(track, g.track * 0.5f, Scaled(UiTheme::kTrack, 1, alpha));
    // The fill ends at the handle's centre, so its right end is hidden under the handle.
    Rect fill{track.min, {x, track.max.y}};
    if (fill.max.x - fill.min.x >= 1) c.FillRoundRect(fill, g.track * 0.5f, Scaled(UiTheme::kAccent, 1, alpha));
    c.FillCircle({x, g.midY - 3 * k}, g.knob, {0, 0, 0, 0.28f * alpha});
    c.FillCircle({x, g.midY}, g.knob, Scaled(UiTheme::kText, 1, alpha));
    c.FillCircle({x, g.midY}, g.knob * 0.38f, Scaled(UiTheme::kAccent, 1, alpha));
  }

  if (auto* d = o.Get<Dropdown>(); on(d)) {
    float alpha = d->interactable ? 1 : 0.45f;
    float rad = 24 * k;
    c.FillRoundRect(s, rad, Scaled(UiTheme::kSurfaceHigh, 1, alpha));
    if (d->IsOpen()) c.StrokeRoundRect(s, rad, 4 * k, UiTheme::kAccent);
    float h = s.max.y - s.min.y;
    float pad = 36 * k;
    // The text at the reader's left, the chevron at the reader's right (the screen's left, turned).
    Rect text = turned ? Rect{{s.min.x + h, s.min.y}, {s.max.x - pad, s.max.y}}
                       : Rect{{s.min.x + pad, s.min.y}, {s.max.x - h, s.max.y}};
    c.Clip(&text);
    c.Text(d, d->SelectedText(), std::min(h * 0.42f, 46 * k), false, Scaled(UiTheme::kText, 1, alpha), text,
           TextAlign::Left, false, turned);
    Rect view{{0, 0}, RenderSystem::Current()->ViewSize()};
    c.Clip(&view);
    c.Chevron({turned ? s.min.x + h * 0.5f : s.max.x - h * 0.5f, (s.min.y + s.max.y) * 0.5f}, h * 0.42f,
              Scaled(UiTheme::kAccent, 1, alpha), turned);
  }

  if (auto* ti = o.Get<TextInput>(); on(ti)) {
    float alpha = ti->interactable ? 1 : 0.45f;
    float rad = 24 * k;
    c.FillRoundRect(s, rad, Scaled({0.08f, 0.10f, 0.16f, 1}, 1, alpha));
    bool focused = ti->IsFocused();
    c.StrokeRoundRect(s, rad, (focused ? 4 : 2) * k, focused ? UiTheme::kAccent : Scaled(UiTheme::kTrack, 1, alpha));
    float pad = 36 * k;
    Rect text{{s.min.x + pad, s.min.y}, {s.max.x - pad, s.max.y}};
    float px = ti->size * k;
    bool empty = ti->text.empty();
    c.Clip(&text);
    // Keep the end of a long text (where the caret is) in view.
    float w = empty ? 0 : c.MeasureText(ti->text, px, false).x;
    Rect placed = text;
    // Moves the start left so the text ends just inside the box. For a box from 36 to 336 and a
    // text 400 wide at scale 1 the start is -68, so the text ends at 332 and the clip hides its
    // beginning.
    if (w > text.max.x - text.min.x) placed.min.x = text.max.x - w - 4 * k;
    if (!empty)
      c.Text(ti, ti->text, px, false, Scaled(UiTheme::kText, 1, alpha), placed, TextAlign::Left, false);
    else if (!ti->placeholder.empty())
      c.Text(&ti->placeholder, ti->placeholder, px, false, Scaled(UiTheme::kTextDim, 1, alpha), text, TextAlign::Left,
             false);
    // The caret shows for the first 0.6 of each second.
    if (focused && std::fmod(Engine::Current().UnscaledTime(), 1.0) < 0.6) {
      // Held inside the clipped box: in the case above the caret would stand at 335 and is kept at
      // 333.
      float cx = std::min(placed.min.x + w + 3 * k, text.max.x - 3 * k);
      float ch = px * 1.1f;
      float cy = (s.min.y + s.max.y) * 0.5f;
      c.FillRoundRect({{cx, cy - ch * 0.5f}, {cx + std::max(2.f, 4 * k), cy + ch * 0.5f}}, 2 * k, UiTheme::kAccent);
    }
    Rect view{{0, 0}, RenderSystem::Current()->ViewSize()};
    c.Clip(&view);
  }

  if (auto* l = o.Get<Label>(); on(l)) {
    Color col = l->color;
    if (button && !button->interactable) col.a *= 0.5f;
    // Shortening applies to single-line labels that ask for it; a wrapped label gets its full
    // text.
    const std::string& text = l->ellipsis && !l->wrap ? FittedText(*l, l->size * k, s.Size().x) : l->text;
    c.Text(l, text, l->size * k, l->bold, col, s, l->align, l->wrap, turned);
  }
}

void UiSystem::DrawDropdownList(Canvas& c, Dropdown& d) {
  float k = UiScale();
  int n = static_cast<int>(d.options.size());
  if (n == 0) return;
  const UiRect* rect = d.Get<UiRect>();
  const bool turned = rect && rect->IsTurned();
  // The background is the union of all option rectangles, so it fits whichever way the options are
  // laid out. The early return for an empty list keeps option 0 from being asked for when there is
  // none.
  Rect all = d.OptionScreenRect(0);
  for (int i = 1; i < n; ++i) {
    Rect r = d.OptionScreenRect(i);
    all.min.x = std::min(all.min.x, r.min.x);
    all.min.y = std::min(all.min.y, r.min.y);
    all.max.x = std::max(all.max.x, r.max.x);
    all.max.y = std::max(all.max.y, r.max.y);
  }
  // Screen y grows upward, so subtracting moves the shadow down: by 10 at the bottom edge and 4 at
  // the top, before scaling.
  Rect shadow{all.min - Vec2(0, 10 * k), all.max - Vec2(0, 4 * k)};
  c.FillRoundRect(shadow, 28 * k, {0, 0, 0, 0.35f});
  c.FillRoundRect(all, 24 * k, UiTheme::kSurface);
  c.StrokeRoundRect(all, 24 * k, 2 * k, {1, 1, 1, 0.08f});
  for (int i = 0; i < n; ++i) {
    Rect r = d.OptionScreenRect(i);
    float h = r.max.y - r.min.y;
    // A `value` outside the options matches no row, and the list is then drawn without a highlight
    // or tick.
    if (i == d.value) {
      Rect hi{r.min + Vec2(10 * k, 8 * k), r.max - Vec2(10 * k, 8 * k)};
      c.FillRoundRect(hi, 18 * k, Scaled(UiTheme::kAccent, 1, 0.22f));
      c.Tick({turned ? r.min.x + h * 0.5f : r.max.x - h * 0.5f, (r.min.y + r.max.y) * 0.5f}, h * 0.42f,
             UiTheme::kAccent, turned);
    }
    Rect text = turned ? Rect{{r.min.x + h, r.min.y}, {r.max.x - 36 * k, r.max.y}}
                       : Rect{{r.min.x + 36 * k, r.min.y}, {r.max.x - h, r.max.y}};
    c.Text(&d.options[i], d.options[i], std::min(h * 0.42f, 46 * k), i == d.value, UiTheme::kText, text,
           TextAlign::Left, false, turned);
  }
}

}  // namespace br
