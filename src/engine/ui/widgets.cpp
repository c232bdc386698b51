// Rectangles, widgets and their schemas.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/render/canvas.h"
#include "engine/render/fonts.h"
#include "engine/render/render_system.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_system.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace br {

// Pixels per reference unit come from the view's width alone: a view twice as wide as
// kUiReference.x gives 2, whatever its height. Without a render system the factor is 1, so layout
// can still be computed.
float UiScale() {
  RenderSystem* rs = RenderSystem::Current();
  return rs ? rs->ViewSize().x / kUiReference.x : 1.f;
}

// ---- UiRect --------------------------------------------------------------------------------

UiRect* UiRect::ParentRect() const {
  // Ancestors without a UiRect are skipped, so a plain grouping object between two rectangles does
  // not affect the layout. Null means the rectangle is laid out against the whole reference area.
  for (SceneObject* p = Object().ParentObject(); p; p = p->ParentObject())
    if (auto* r = p->Get<UiRect>()) return r;
  return nullptr;
}

namespace {
// Where a rectangle lies before the turns above it are applied (its layout frame), and the map
// from that frame to the screen: p -> sign * p + shift (a half turn is a point reflection).
struct UiFrame {
  Rect layout;
  // Stays 1 or -1: each half turn on the way down flips it, so two nested half turns cancel out.
  float sign = 1;
  Vec2 shift{};
  Vec2 Map(Vec2 p) const { return p * sign + shift; }
  // A point reflection swaps the corners, so they are sorted again. With sign -1 and shift 100, a
  // span of 10 to 30 maps to 90 and 70 and comes back as 70 to 90.
  Rect Map(const Rect& r) const {
    Vec2 a = Map(r.min), b = Map(r.max);
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  }
};

// The sign and full circles are dropped first, so -180, 180 and 540 degrees all count as a half
// turn. An angle more than a degree away from that has no effect on the layout.
bool TurnedSelf(const UiRect& r) {
  float rot = std::fmod(std::fabs(r.Object().transform.LocalRotation()), 360.f);
  return std::fabs(rot - 180.f) < 1.f;
}

// Recurses to the root rectangle and builds the frame on the way back down. Nothing is cached: a
// changed position, size or rotation anywhere above shows in the next call, and the cost grows
// with the depth of the tree.
UiFrame FrameOf(const UiRect& r) {
  UiRect* parent = r.ParentRect();
  UiFrame f;
  if (parent) {
    f = FrameOf(*parent);
  } else {
    f.layout = Rect{{0, 0}, kUiReference};
  }
  Rect pr = f.layout;
  Vec2 ps = pr.Size();
  // The anchor is a fraction of the parent's size and the position an offset from there. With a
  // parent from 0 to 100, anchor 0.5, position 10, size 40 and pivot 0.5, the pivot point is 60
  // and the rectangle runs from 40 to 80.
  Vec2 pivotPoint = pr.min + Vec2(r.anchor.x * ps.x, r.anchor.y * ps.y) + r.position;
  Vec2 lo = pivotPoint - Vec2(r.pivot.x * r.size.x, r.pivot.y * r.size.y);
  f.layout = {lo, lo + r.size};
  if (TurnedSelf(r)) {
    // Turning about the pivot q: p -> 2q - p, composed under the parent's map. What lies below
    // is laid out in the unturned rectangle and goes to the screen through the new map.
    f.shift = f.shift + pivotPoint * (2 * f.sign);
    // Flipped only after the shift has been computed, which needs the parent's sign. Turning about
    // 60 under an unturned parent gives shift 120 and sign -1: 60 stays at 60 and 40 goes to 80.
    f.sign = -f.sign;
  }
  return f;
}
}  // namespace

Rect UiRect::ReferenceRect() const {
  UiFrame f = FrameOf(*this);
  return f.Map(f.layout);
}

// Tells the net turn on screen, not the rectangle's own: a turned child in a turned parent stands
// upright again and gives false.
bool UiRect::IsTurned() const { return FrameOf(*this).sign < 0; }

// The pivot is taken in the layout frame and then mapped, because a half turn exchanges the
// corners: for a turned rectangle with pivot (0, 0) the result is the upper right corner of
// ReferenceRect(), not its lower left.
Vec2 UiRect::ReferencePivot() const {
  UiFrame f = FrameOf(*this);
  return f.Map(f.layout.min + Vec2(pivot.x * size.x, pivot.y * size.y));
}

// The reverse of ReferencePivot(): changes only `position`, so that the pivot lands on the given
// reference point. The rectangle's own turn can be ignored because turning about the pivot leaves
// the pivot in place.
void UiRect::MovePivotTo(Vec2 reference) {
  // The pivot moves in the parent's layout frame; the parent's map takes it to the screen.
  UiRect* parent = ParentRect();
  UiFrame pf;
  if (parent) pf = FrameOf(*parent);
  else pf.layout = Rect{{0, 0}, kUiReference};
  // Dividing by 1 or -1 is the same as multiplying by it. With shift 120 and sign -1, reference 50
  // gives 70, and mapping 70 gives 50 again.
  Vec2 local = (reference - pf.shift) * pf.sign;  // the map is its own kind of inverse
  Vec2 ps = pf.layout.Size();
  Vec2 anchorPoint = pf.layout.min + Vec2(anchor.x * ps.x, anchor.y * ps.y);
  position = local - anchorPoint;
}

Rect UiRect::ScreenRect() const {
  Rect r = ReferenceRect();
  float k = UiScale();
  return {r.min * k, r.max * k};
}

// Undoes LocalToScreen(): pixels are first divided down to reference units, then measured from the
// pivot point. Both methods must keep using the same pivot point and scale, or a round trip would
// drift.
Vec2 UiRect::ScreenToLocal(Vec2 screen) const {
  Rect r = ReferenceRect();
  Vec2 pivotPoint = r.min + Vec2(pivot.x * size.x, pivot.y * size.y);
  return screen / UiScale() - pivotPoint;
}

Vec2 UiRect::LocalToScreen(Vec2 local) const {
  Rect r = ReferenceRect();
  Vec2 pivotPoint = r.min + Vec2(pivot.x * size.x, pivot.y * size.y);
  return (pivotPoint + local) * UiScale();
}

// ---- Widgets -------------------------------------------------------------------------------

namespace {
Rect ScreenRectOf(const Component& c) {
  auto* r = c.Get<UiRect>();
  return r ? r->ScreenRect() : Rect{};
}

// Counts the bytes that do not continue a UTF-8 sequence (those not of the form 10xxxxxx), so "aé"
// is 3 bytes but 2 code points.
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}
}  // namespace

// A press only arms the button; the click is decided in OnPointerUp().
void Button::OnPointerDown(const PointerEvent&) {
  pressed_ = true;
  over_ = true;
}

// Follows whether the held pointer is still on the button. It does not decide the click, since the
// release tests its own position again.
void Button::OnPointerDrag(const PointerEvent& e) {
  over_ = ScreenRectOf(*this).Contains(e.position);
}

void Button::OnPointerUp(const PointerEvent& e) {
  // `interactable` is read at the release, so a button disabled while it is held does not click.
  // Sliding off and back on before the release still clicks.
  bool click = pressed_ && ScreenRectOf(*this).Contains(e.position) && interactable;
  pressed_ = false;
  // The press state is cleared before the listeners run, so they see a button that is already
  // released.
  over_ = false;
  if (!click) return;
  onClick.Invoke();
  clicked.Raise();
}

// A click without a pointer: the same two events in the same order as a release on the button,
// with the press state left untouched.
void Button::Press() {
  if (!interactable) return;
  onClick.Invoke();
  clicked.Raise();
}

void Toggle::Press() {
  if (!interactable) return;
  // Flipped before the events, so listeners that read `isOn` find the new state. A pointer release
  // comes through here too and gets the same interactable check.
  isOn = !isOn;
  onChanged.Invoke();
  changed.Raise(isOn);
}

void Toggle::OnPointerUp(const PointerEvent& e) {
  if (ScreenRectOf(*this).Contains(e.position)) Press();
}

// Sets the value without raising events; Step() and MoveTo() compare before and after and raise
// them. The bounds are sorted first, so clamping also works when minValue is the larger one.
void Slider::SetValue(float v) {
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = Clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  value = v;
}

// The signed span lets a reversed range work: from 10 to 0, a value of 7.5 gives -2.5 / -10 =
// 0.25. A range of zero width gives 0 instead of a division by zero.
float Slider::NormalizedValue() const {
  float span = maxValue - minValue;
  return span != 0 ? Clamp((value - minValue) / span, 0, 1) : 0;
}

void Slider::Step(int direction) {
  if (!interactable || direction == 0) return;
  // Only the sign of `direction` counts. Without whole numbers a step is a tenth of the range, so
  // 0 to 5 moves by 0.5.
  float step = wholeNumbers ? 1.f : (maxValue - minValue) / 10;
  float old = value;
  SetValue(value + (direction > 0 ? step : -step));
  // At the end of the range the clamp brings back the old value, and listeners hear nothing.
  if (value == old) return;
  onChanged.Invoke();
  changed.Raise(value);
}

void Slider::MoveTo(Vec2 screen) {
  if (!interactable) return;
  Rect s = ScreenRectOf(*this);
  // The usable track is inset at both ends by this margin, so the extremes are reached before the
  // rectangle's edge. At scale 1, a rectangle 100 high gives min(42, 38) = 38; if it spans x 0 to
  // 400, the track runs from 38 to 362 and x = 200 means 0.5.
  float knob = std::min((s.max.y - s.min.y) * 0.42f, 38 * UiScale());
  float left = s.min.x + knob, right = s.max.x - knob;
  // A rectangle too narrow to leave any track gives the minimum rather than dividing by zero or a
  // negative length.
  float f = right > left ? Clamp((screen.x - left) / (right - left), 0, 1) : 0;
  float old = value;
  SetValue(minValue + f * (maxValue - minValue));
  // A drag sends many positions; with whole numbers most small moves round to the same value and
  // must not raise events.
  if (value == old) return;
  onChanged.Invoke();
  changed.Raise(value);
}

void Slider::OnPointerDown(const PointerEvent& e) {
  MoveTo(e.position);
}
void Slider::OnPointerDrag(const PointerEvent& e) {
  MoveTo(e.position);
}

void Slider::Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
  // Written as a negated comparison so that a NaN bound fails too.
  if (!(maxValue > minValue)) fail("maxValue", "must be greater than minValue");
  if (value < minValue || value > maxValue) fail("value", "must lie between minValue and maxValue");
}

void Dropdown::SetValue(int index) {
  // An empty list needs its own case, since the upper bound would be -1, below the lower one,
  // which std::clamp does not allow. No events are raised here; Pick() is the path that tells
  // listeners.
  value = options.empty() ? 0 : std::clamp(index, 0, static_cast<int>(options.size()) - 1);
}

std::string Dropdown::SelectedText() const {
  // `value` can also be set directly from scene data, so it is checked before indexing; out of
  // range gives an empty text.
  return value >= 0 && value < static_cast<int>(options.size()) ? options[value] : std::string();
}

void Dropdown::Open() {
  if (!interactable || options.empty()) return;
  open_ = true;
  if (UiSystem* ui = UiSystem::Current()) {
    // The UI system remembers a single open list, so the previous one is closed before this one
    // takes its place. Otherwise it would stay open with nothing pointing to it.
    if (Dropdown* other = ui->OpenDropdown(); other && other != this) other->Close();
    ui->SetOpenDropdown(this);
  }
}

Rect Dropdown::OptionScreenRect(int i) const {
  Rect box = ScreenRectOf(*this);
  float h = box.max.y - box.min.y;
  int n = static_cast<int>(options.size());
  const UiRect* rect = Get<UiRect>();
  if (rect && rect->IsTurned()) {
    // Read from the far side: the list opens towards the screen's top (the reader's down), first
    // option nearest the box, or the other way when it would leave the top of the view.
    RenderSystem* rs = RenderSystem::Current();
    // Without a render system the limit is set to exactly what the list needs, so it opens on the
    // preferred side.
    float top = rs ? rs->ViewSize().y : box.max.y + n * h;
    if (box.max.y + n * h <= top) return {{box.min.x, box.max.y + i * h}, {box.max.x, box.max.y + (i + 1) * h}};
    // Options still run upwards on screen, which is the turned reader's reading order. With a box
    // from 800 to 840, three options and a view 900 high, 840 + 120 passes the top, so option 0
    // takes 680 to 720 and option 2 takes 760 to 800, next to the box.
    return {{box.min.x, box.min.y - (n - i) * h}, {box.max.x, box.min.y - (n - 1 - i) * h}};
  }
  // The list opens downwards, or upwards when it would leave the bottom of the view.
  if (box.min.y - n * h >= 0) return {{box.min.x, box.min.y - (i + 1) * h}, {box.max.x, box.min.y - i * h}};
  // The first option stays on top, so the last one touches the box. With a box from 100 to 140 and
  // three options, 100 - 120 falls below 0, so option 0 takes 220 to 260 and option 2 takes 140 to
  // 180.
  return {{box.min.x, box.max.y + (n - 1 - i) * h}, {box.max.x, box.max.y + (n - i) * h}};
}

void Dropdown::OnPointerUp(const PointerEvent& e) {
  // A release away from the box changes nothing, so a press can be abandoned by sliding off.
  if (!ScreenRectOf(*this).Contains(e.position)) return;
  if (open_) {
    Close();
    if (UiSystem* ui = UiSystem::Current()) ui->SetOpenDropdown(nullptr);
  } else {
    Open();
  }
}

void Dropdown::Pick(int index) {
  // The list closes whatever the index is, and before the listeners run. An index out of range, or
  // the option already chosen, therefore just dismisses the list without an event.
  Close();
  if (UiSystem* ui = UiSystem::Current(); ui && ui->OpenDropdown() == this) ui->SetOpenDropdown(nullptr);
  if (!interactable || index < 0 || index >= static_cast<int>(options.size()) || index == value) return;
  value = index;
  onChanged.Invoke();
  changed.Raise(value);
}

// Focus lives in the UI system as one reference, not as a flag per input, so two inputs cannot be
// focused at once.
bool TextInput::IsFocused() const {
  UiSystem* ui = UiSystem::Current();
  return ui && ui->Focused() == this;
}

void TextInput::Focus() {
  if (!interactable) return;
  if (UiSystem* ui = UiSystem::Current()) ui->SetFocus(this);
}

void TextInput::Unfocus() {
  // Clears the focus only when this input holds it, so a late call cannot take it away from
  // another one.
  if (UiSystem* ui = UiSystem::Current(); ui && ui->Focused() == this) ui->SetFocus(nullptr);
}

void TextInput::Type(const std::string& utf8) {
  if (!interactable || !IsFocused()) return;
  std::string add;
  size_t have = CodePoints(text);
  for (size_t i = 0; i < utf8.size();) {
    unsigned char ch = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the sequence length: 0xC3 is 110 followed by data bits, so 2
    // bytes. A byte that cannot start a sequence counts as 1, which keeps the loop moving.
    size_t len = ch < 0x80 ? 1 : (ch >> 5) == 6 ? 2 : (ch >> 4) == 14 ? 3 : (ch >> 3) == 30 ? 4 : 1;
    if (ch < 0x20 || ch == 0x7f) {  // control characters are keys, not text
      i += 1;
      continue;
    }
    // The limit counts code points, not bytes, and 0 or less means no limit. With a limit of 5 and
    // 4 characters present, typing "ab" adds only "a".
    if (characterLimit > 0 && have >= static_cast<size_t>(characterLimit)) break;
    add += utf8.substr(i, len);
    ++have;
    i += len;
  }
  // Input of nothing but control characters, or input into a full field, raises no event.
  if (add.empty()) return;
  text += add;
  onChanged.Invoke();
  changed.Raise(text);
}

void TextInput::Backspace() {
  if (!interactable || !IsFocused() || text.empty()) return;
  // Steps back over continuation bytes to the lead byte, so a whole code point goes at once: for
  // "é" (C3 A9) it moves from A9 to C3 and erases both.
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
  onChanged.Invoke();
  changed.Raise(text);
}

void TextInput::OnPointerUp(const PointerEvent& e) {
  if (interactable && ScreenRectOf(*this).Contains(e.position)) Focus();
}

void ListLayout::Arrange() {
  auto* own = Get<UiRect>();
  if (!own) return;
  // Distance from the list's top edge down to the next row's top edge.
  float y = padding;
  float width = own->size.x - 2 * padding;
  for (Transform* t : transform().Children()) {
    SceneObject& c = t->Object();
    auto* r = c.Get<UiRect>();
    // Inactive children and those without a rectangle take no space, so hiding a row closes the
    // gap at the next Arrange().
    if (!r || !c.ActiveSelf()) continue;
    r->anchor = {0.5f, 1};
    r->pivot = {0.5f, 1};
    if (stretchWidth) r->size.x = width;
    if (rowHeight > 0) r->size.y = rowHeight;
    // Negative because y grows upwards and rows hang from the top centre. With padding 10, row
    // height 50 and spacing 5, the rows sit at -10 and -65.
    r->position = {0, -y};
    y += r->size.y + spacing;
  }
  // The loop added spacing after the last row too; it is taken off before the bottom padding. Two
  // rows from the example end at y = 120, giving 120 - 5 + 10 = 125.
  if (fitHeight) own->size.y = y - spacing + padding;
}

namespace {
// The first child with a rectangle is the content that scrolls; later siblings stay where they
// are.
UiRect* ContentOf(const ScrollView& v) {
  for (Transform* t : v.transform().Children())
    if (auto* r = t->Object().Get<UiRect>()) return r;
  return nullptr;
}
}  // namespace

float ScrollView::MaxOffset() const {
  auto* own = Get<UiRect>();
  UiRect* content = ContentOf(*this);
  if (!own || !content) return 0;
  // Content no taller than the view gives 0, which pins it to the top and keeps the clamp ranges
  // below valid.
  return std::max(0.f, content->size.y - own->size.y);
}

void ScrollView::ScrollBy(float units) {
  offset = std::clamp(offset + units, 0.f, MaxOffset());
  Apply();
}

void ScrollView::Apply() {
  // Clamped again here because the offset may come from scene data, or the content may have shrunk
  // since the last scroll.
  offset = std::clamp(offset, 0.f, MaxOffset());
  if (UiRect* content = ContentOf(*this)) {
    content->anchor = {0.5f, 1};
    content->pivot = {0.5f, 1};
    // The content hangs from the view's top edge, so a positive offset lifts it and brings lower
    // rows into view.
    content->position = {0, offset};
  }
}

void ScrollView::OnPointerDrag(const PointerEvent& e) {
  // Screen y grows upwards: a finger moving up pulls the rows up, further down the list.
  float k = UiScale();
  // Pointer movement is in pixels and the offset in reference units. The check avoids dividing by
  // zero when the view has no width.
  if (k > 0) ScrollBy(e.delta.y / k);
}

// ---- The UI as a player sees it ----------------------------------------------------------

std::string FitLine(const std::string& text, float px, bool bold, float width) {
  TTF_Font* f = OpenFont(std::max(1, static_cast<int>(std::lround(px))), bold);
  auto widthOf = [f](const std::string& t) {
    int w = 0, h = 0;
    TTF_SizeUTF8(f, t.c_str(), &w, &h);
    return static_cast<float>(w);
  };
  if (text.empty() || widthOf(text) <= width) return text;
  // Cut between characters, never inside one: the byte offsets where a code point starts.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  const std::string ellipsis = "\u2026";
  // Keeps the first `chars` characters, and drops trailing spaces so the ellipsis follows a
  // letter: 6 characters of "Hello world" give "Hello…".
  auto cut = [&](size_t chars) {
    std::string head = text.substr(0, chars < starts.size() ? starts[chars] : text.size());
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head + ellipsis;
  };
  // The most characters whose cut still fits (widths grow with the characters kept).
  size_t lo = 0, hi = starts.size();
  while (lo < hi) {
    // Rounded up so that `lo = mid` makes progress: with lo 3 and hi 4, rounding down would try 3
    // forever.
    size_t mid = (lo + hi + 1) / 2;
    if (widthOf(cut(mid)) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  // The search never measures a cut of zero characters, so the bare ellipsis is checked here
  // before it is returned.
  return lo == 0 ? (widthOf(ellipsis) <= width ? ellipsis : std::string()) : cut(lo);
}

namespace Ui {
UiRect* HitTest(Vec2 screen) {
  UiSystem* ui = UiSystem::Current();
  return ui ? ui->HitTest(screen, nullptr) : nullptr;
}
TextInput* FocusedInput() {
  UiSystem* ui = UiSystem::Current();
  return ui ? ui->Focused() : nullptr;
}
Vec2 TextSize(const std::string& text, float size, bool bold) {
  // Glyphs scale with the letter height, so measuring at that height in pixels gives the size in
  // the caller's units; no window or renderer is needed.
  int w = 0, h = 0;
  // An empty text is measured as a space to get the line height; its width is then returned as 0.
  TTF_SizeUTF8(OpenFont(std::max(1, static_cast<int>(std::lround(size))), bold), text.empty() ? " " : text.c_str(), &w,
               &h);
  return {text.empty() ? 0.f : static_cast<float>(w), static_cast<float>(h)};
}
std::string ShownText(const Label& label) {
  UiRect* r = label.Get<UiRect>();
  if (!label.ellipsis || label.wrap || !r) return label.text;
  // Letter height and width are both in pixels here, as FitLine() needs; mixing in reference units
  // would cut at the wrong place on scaled views.
  return FitLine(label.text, label.size * UiScale(), label.bold, r->ScreenRect().Size().x);
}
Component* FocusedControl() {
  UiSystem* ui = UiSystem::Current();
  return ui ? ui->Focus().Focused() : nullptr;
}
bool KeysTaken() {
  UiSystem* ui = UiSystem::Current();
  return ui && ui->Focus().KeysTaken();
}
}  // namespace Ui

// ---- Schemas -----------------------------------------------------------------------------

void RegisterUi(Registry& r) {
  r.Add<UiImage>("UiImage")
      .Field("sprite", &UiImage::sprite)
      .Field("color", &UiImage::color)
      .Field("preserveAspect", &UiImage::preserveAspect);
  r.Add<UiRect>("UiRect")
      .Field("position", &UiRect::position)
      .Field("size", &UiRect::size)
      .Field("pivot", &UiRect::pivot)
      .Field("anchor", &UiRect::anchor);
  r.Add<Panel>("Panel")
      .Field("color", &Panel::color)
      .Field("radius", &Panel::radius)
      .Field("outlineColor", &Panel::outlineColor)
      .Field("outlineWidth", &Panel::outlineWidth)
      .Field("blocksPointer", &Panel::blocksPointer)
      .Requires("UiRect");
  // No UiRect is required, unlike for the other widgets: labels can also stand in the world, and
  // ShownText() returns their text whole.
  r.Add<Label>("Label")
      .Field("text", &Label::text)
      .Field("size", &Label::size)
      .Field("color", &Label::color)
      .Field("align", &Label::align)
      .Field("bold", &Label::bold)
      .Field("wrap", &Label::wrap)
      .Field("ellipsis", &Label::ellipsis)
      .Field("order", &Label::order)
      .Field("outlineColor", &Label::outlineColor)
      .Field("outlineWidth", &Label::outlineWidth).Range(0, 100);
  r.Add<Button>("Button")
      .Field("onClick", &Button::onClick)
      .Field("interactable", &Button::interactable)
      .Requires("UiRect");
  r.Add<Toggle>("Toggle")
      .Field("isOn", &Toggle::isOn)
      .Field("onChanged", &Toggle::onChanged)
      .Field("interactable", &Toggle::interactable)
      .Requires("UiRect");
  r.Add<Slider>("Slider")
      .Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue)
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Field("value", &Slider::value)
      .Field("onChanged", &Slider::onChanged)
      .Field("interactable", &Slider::interactable)
      .Requires("UiRect");
  r.Add<Dropdown>("Dropdown")
      .Field("options", &Dropdown::options)
      .Field("value", &Dropdown::value)
      .Field("onChanged", &Dropdown::onChanged)
      .Field("interactable", &Dropdown::interactable)
      .Requires("UiRect");
  r.Add<TextInput>("TextInput")
      .Field("text", &TextInput::text)
      .Field("placeholder", &TextInput::placeholder)
      .Field("characterLimit", &TextInput::characterLimit)
      .Field("interactable", &TextInput::interactable)
      .Field("size", &TextInput::size)
      .Field("onChanged", &TextInput::onChanged)
      .Field("onEndEdit", &TextInput::onEndEdit)
      .Field("onSubmit", &TextInput::onSubmit)
      .Requires("UiRect");
  r.Add<FocusScope>("FocusScope")
      .Field("back", &FocusScope::back)
      .Field("first", &FocusScope::first)
      .Field("navigable", &FocusScope::navigable)
      .Field("joinsPlaceBelow", &FocusScope::joinsPlaceBelow)
      .Requires("UiRect");
  r.Add<ListLayout>("ListLayout")
      .Field("spacing", &ListLayout::spacing)
      .Field("padding", &ListLayout::padding)
      .Field("rowHeight", &ListLayout::rowHeight)
      .Field("stretchWidth", &ListLayout::stretchWidth)
      .Field("fitHeight", &ListLayout::fitHeight)
      .Requires("UiRect");
  r.Add<ScrollView>("ScrollView").Field("offset", &ScrollView::offset).Requires("UiRect");
  // Text needs the font: a scene that shows text does not start without it.
  r.AddObjectCheck([](const SceneObject& o, const std::function<void(std::string_view, std::string_view)>& fail) {
    if (!o.Get<Label>() && !o.Get<TextInput>() && !o.Get<Dropdown>()) return;
    try {
      // A DataError becomes an ordinary failure on the object's "text", reported the same way as a
      // bad field.
      CheckFontAvailable();
    } catch (const DataError& e) {
      fail("text", e.what());
    }
  });
}

}  // namespace br
