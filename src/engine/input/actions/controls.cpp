/*
 * Builds input devices as flat arrays of controls linked into trees by parent index, and resolves
 * textual paths against them. A static table pairs layout names with build functions, and
 * `MakeDevice` runs the matching one to fill a new device. A binding's path is parsed into
 * segments, then matched one segment at a time into control indices, which callers can read or
 * expand into the controls they affect. Code here relies on parents being stored before their
 * children and on the control list staying as built, because the per-device caches are refreshed
 * only when its length changes.
 */
#include "engine/input/actions/controls.h"

#include "engine/input/key_names.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace br::actions {

namespace {

// Builds a device's control tree in the order bindings will see it.
class Builder {
 public:
  explicit Builder(Device& d) : d_(d) {}

  // Appends one control and returns its index, which callers pass as `parent` for the children.
  // The parent must already be in the list, which is what keeps parents ahead of children.
  int Add(std::string name, ControlType type, int parent = -1, std::vector<std::string> usages = {},
          Derive derive = Derive::None, bool accumulates = false) {
    Control c;
    // The path has to be built before the next line moves `name` away.
    c.path = parent < 0 ? name : d_.controls[parent].path + "/" + name;
    c.name = std::move(name);
    c.type = type;
    c.parent = parent;
    c.usages = std::move(usages);
    c.derive = derive;
    c.accumulates = accumulates;
    d_.controls.push_back(std::move(c));
    return static_cast<int>(d_.controls.size()) - 1;
  }
  // A two-axis control with its axes and its four directions as children.
  int Stick(std::string name, int parent = -1, bool accumulates = false) {
    // Only the stick itself gets the `accumulates` flag. The six children hold no value of their
    // own, so they come to rest when the stick does.
    int s = Add(std::move(name), ControlType::Vector2, parent, {}, Derive::None, accumulates);
    Add("x", ControlType::Axis, s, {}, Derive::X);
    Add("y", ControlType::Axis, s, {}, Derive::Y);
    Add("up", ControlType::Button, s, {}, Derive::Up);
    Add("down", ControlType::Button, s, {}, Derive::Down);
    Add("left", ControlType::Button, s, {}, Derive::Left);
    Add("right", ControlType::Button, s, {}, Derive::Right);
    return s;
  }
  void Pointer() {
    Add("position", ControlType::Vector2);
    Stick("delta", -1, true);
    Add("press", ControlType::Button);
  }
  // The group itself holds no value. Its children other than the stick's directions are stored
  // separately, so a change to one does not spread to its siblings.
  void Touch(std::string name) {
    int t = Add(std::move(name), ControlType::Group);
    Add("position", ControlType::Vector2, t);
    Stick("delta", t, true);
    Add("startPosition", ControlType::Vector2, t);
    Add("press", ControlType::Button, t);
    Add("tap", ControlType::Button, t);
    Add("touchId", ControlType::Integer, t);
    Add("phase", ControlType::Integer, t);
  }

 private:
  Device& d_;
};

// The keyboard has every key of the engine's one key vocabulary; Return and Escape carry the
// usages that "*/{Submit}" and "*/{Cancel}" pick.
void BuildKeyboard(Builder& b) {
  for (std::string_view k : KeyNames()) {
    std::vector<std::string> usages;
    // Two keys share one usage, so a usage path can pick several controls of one device.
    if (k == "enter" || k == "numpadEnter") usages = {"Submit"};
    if (k == "escape") usages = {"Cancel"};
    b.Add(std::string(k), ControlType::Button, -1, std::move(usages));
  }
}

void BuildGamepad(Builder& b) {
  b.Add("buttonSouth", ControlType::Button, -1, {"Submit"});
  b.Add("buttonEast", ControlType::Button, -1, {"Cancel"});
  b.Add("buttonWest", ControlType::Button);
  b.Add("buttonNorth", ControlType::Button);
  b.Add("leftShoulder", ControlType::Button);
  b.Add("rightShoulder", ControlType::Button);
  b.Add("leftTrigger", ControlType::Button);
  b.Add("rightTrigger", ControlType::Button);
  b.Add("start", ControlType::Button);
  b.Add("select", ControlType::Button);
  b.Add("leftStickPress", ControlType::Button);
  b.Add("rightStickPress", ControlType::Button);
  b.Stick("leftStick");
  b.Stick("rightStick");
  b.Stick("dpad");
}

void BuildJoystick(Builder& b) {
  b.Stick("stick");
  b.Add("trigger", ControlType::Button);
  // Numbering starts at 2, giving button2 to button16, with "trigger" added just before them.
  for (int i = 2; i <= 16; ++i) b.Add("button" + std::to_string(i), ControlType::Button);
  b.Stick("hat");
}

void BuildXR(Builder& b) {
  b.Add("devicePosition", ControlType::Vector3);
  b.Add("deviceRotation", ControlType::Rotation);
  b.Add("trigger", ControlType::Button);
  b.Add("grip", ControlType::Button);
  b.Add("primaryButton", ControlType::Button);
}

// One row of the layout table. `kinds` includes the layout's own name, so a test against `kinds`
// covers both the exact layout and the broader ones. `build` is a plain function pointer, so a
// lambda used here cannot capture anything.
struct LayoutInfo {
  const char* name;
  std::vector<std::string> kinds;
  void (*build)(Builder&);
};

// Built on first call and shared afterwards. The row order is also the order of `ConcreteLayouts`
// and of the prototypes that paths are checked against.
const std::vector<LayoutInfo>& Layouts() {
  static const std::vector<LayoutInfo> layouts = {
      {"Keyboard", {"Keyboard"}, BuildKeyboard},
      {"Mouse",
       {"Mouse", "Pointer"},
       [](Builder& b) {
         b.Pointer();
         b.Add("leftButton", ControlType::Button);
         b.Add("rightButton", ControlType::Button);
         b.Add("middleButton", ControlType::Button);
         b.Add("backButton", ControlType::Button);
         b.Add("forwardButton", ControlType::Button);
         b.Stick("scroll", -1, true);
       }},
      {"Pen",
       {"Pen", "Pointer"},
       [](Builder& b) {
         b.Pointer();
         b.Add("tip", ControlType::Button);
         b.Add("pressure", ControlType::Axis);
       }},
      {"Touchscreen",
       {"Touchscreen", "Pointer"},
       [](Builder& b) {
         b.Pointer();
         b.Touch("primaryTouch");
         // Ten numbered touches come after "primaryTouch", each a separate group of 14 controls.
         for (int i = 0; i < 10; ++i) b.Touch("touch" + std::to_string(i));
       }},
      {"Gamepad", {"Gamepad"}, BuildGamepad},
      {"Joystick", {"Joystick"}, BuildJoystick},
      {"XRController", {"XRController"}, BuildXR},
  };
  return layouts;
}

bool IsWild(std::string_view s) {
  return s.find('*') != std::string_view::npos;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  // Equal lengths make indexing `b` with `a`'s positions valid in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Compares the whole name, recursing one pattern character at a time. For "b*n" against "button",
// the star tries "", "u", "ut", "utt" and then "utto", after which "n" matches the last letter and
// both sides are empty.
bool GlobMatch(std::string_view p, std::string_view s) {
  if (p.empty()) return s.empty();
  if (p[0] == '*') {
    // The bound includes `s.size()` so that a star can take the whole remainder, or nothing:
    // "touch*" matches "touch" as well as "touch0".
    for (size_t i = 0; i <= s.size(); ++i)
      if (GlobMatch(p.substr(1), s.substr(i))) return true;
    return false;
  }
  if (s.empty()) return false;
  // The cast matters because `std::tolower` is undefined for negative values, which a plain `char`
  // may hold.
  if (std::tolower(static_cast<unsigned char>(p[0])) != std::tolower(static_cast<unsigned char>(s[0]))) return false;
  return GlobMatch(p.substr(1), s.substr(1));
}

// A linear scan that ignores case and takes the path literally, so wildcards and usages need
// `MatchControls` instead.
int Device::Find(std::string_view path) const {
  for (size_t i = 0; i < controls.size(); ++i)
    if (SameName(controls[i].path, path)) return static_cast<int>(i);
  return -1;
}

// Derived controls are computed from the parent on every read, so only underived controls need
// their `stored` written. With a stick at (-0.5, 0.8), "left" reads 0.5, "right" 0, "up" 0.8 and
// "down" 0. The index must be valid; it is not checked.
ActionValue Device::Read(int index) const {
  const Control& c = controls[index];
  if (c.derive == Derive::None) return c.stored;
  ActionValue p = Read(c.parent);
  switch (c.derive) {
    case Derive::X:
      return {p.x};
    case Derive::Y:
      return {p.y};
    case Derive::Up:
      return {std::max(0.f, p.y)};
    case Derive::Down:
      return {std::max(0.f, -p.y)};
    case Derive::Left:
      return {std::max(0.f, -p.x)};
    case Derive::Right:
      return {std::max(0.f, p.x)};
    case Derive::None:
      break;
  }
  return c.stored;
}

// The result starts with the control itself. On a gamepad "leftStick" is index 12, so its list is
// 12 to 18, while a touch group lists only itself because its direct children are not derived.
const std::vector<int>& Device::Affected(int index) const {
  // The cache is rebuilt only when the number of controls changes. Changing a `parent` or `derive`
  // in place would leave old lists in use, and a rebuild invalidates references returned earlier.
  if (affected_.size() != controls.size()) {
    affected_.assign(controls.size(), {});
    for (size_t at = 0; at < controls.size(); ++at) {
      std::vector<int>& out = affected_[at];
      out.push_back(static_cast<int>(at));
      // Children always come after their parent, so one forward pass finds every derived descendant.
      for (size_t i = at + 1; i < controls.size(); ++i) {
        const Control& c = controls[i];
        if (c.derive != Derive::None && std::find(out.begin(), out.end(), c.parent) != out.end())
          out.push_back(static_cast<int>(i));
      }
    }
  }
  return affected_[index];
}

const std::vector<int>& Device::Accumulating() const {
  // The control count is remembered because an empty list is a valid result: a gamepad has no
  // accumulating controls and would otherwise be scanned again on every call.
  if (accumulatingOf_ != controls.size()) {
    accumulating_.clear();
    for (size_t i = 0; i < controls.size(); ++i)
      if (controls[i].accumulates) accumulating_.push_back(static_cast<int>(i));
    accumulatingOf_ = controls.size();
  }
  return accumulating_;
}

bool Device::IsA(std::string_view kind) const {
  for (auto& k : kinds)
    if (SameName(k, kind)) return true;
  return false;
}

// The layout is matched without regard to case, but the device takes the table's spelling. `id`
// and `isVirtual` keep their defaults, and the caller owns the result.
std::unique_ptr<Device> MakeDevice(std::string_view layout) {
  for (auto& l : Layouts()) {
    if (!SameName(l.name, layout)) continue;
    auto d = std::make_unique<Device>();
    d->layout = l.name;
    d->kinds = l.kinds;
    d->name = l.name;
    Builder b(*d);
    l.build(b);
    return d;
  }
  return nullptr;
}

const std::vector<std::string>& ConcreteLayouts() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (auto& l : Layouts()) v.push_back(l.name);
    return v;
  }();
  return names;
}

// Looks through `kinds`, so "Pointer" is accepted here although `CanonicalLayout` returns an empty
// string for it and `MakeDevice` returns null.
bool IsKnownLayout(std::string_view name) {
  for (auto& l : Layouts())
    for (auto& k : l.kinds)
      if (SameName(k, name)) return true;
  return false;
}

std::string CanonicalLayout(std::string_view name) {
  for (auto& l : Layouts())
    if (SameName(l.name, name)) return l.name;
  return {};
}

// True when the path is open to several matches by its form: any device, a usage, or a star in a
// name. A broad layout such as "Pointer" does not count.
bool PathPattern::HasWildcards() const {
  if (layout.empty()) return true;
  for (auto& s : segments)
    if (!s.usage.empty() || IsWild(s.name)) return true;
  return false;
}

PathPattern ParsePath(std::string_view path) {
  // Never returns normally. The declared return type only lets callers write `return fail(...)`.
  auto fail = [&](const std::string& why) -> PathPattern {
    throw ActionSetError("control path \"" + std::string(path) + "\": " + why);
  };
  PathPattern p;
  if (path.empty()) return fail("is empty");
  size_t slash = path.find('/');
  // Without a slash, `find` gives `npos` and `substr` takes the whole path as the device part.
  std::string_view device = path.substr(0, slash);
  if (device == "*") {
    // any device
  } else if (device.size() > 2 && device.front() == '<' && device.back() == '>') {
    p.layout = std::string(device.substr(1, device.size() - 2));
    if (!IsKnownLayout(p.layout)) return fail("unknown device layout <" + p.layout + ">");
  } else {
    return fail("must start with <Layout> or *");
  }
  if (slash == std::string_view::npos) return p;  // the device itself
  std::string_view rest = path.substr(slash + 1);
  while (true) {
    size_t next = rest.find('/');
    std::string_view seg = rest.substr(0, next);
    // Catches doubled slashes and a trailing one, since "<Mouse>/" leaves an empty `rest`.
    if (seg.empty()) return fail("has an empty part");
    PathPattern::Segment s;
    if (seg.front() == '{') {
      // Three characters is the shortest valid usage, so "{}" is rejected too.
      if (seg.size() < 3 || seg.back() != '}') return fail("usage \"" + std::string(seg) + "\" is not closed");
      s.usage = std::string(seg.substr(1, seg.size() - 2));
    } else {
      for (char c : seg)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '*')
          return fail("unexpected character '" + std::string(1, c) + "'");
      s.name = std::string(seg);
    }
    p.segments.push_back(std::move(s));
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return p;
}

// Walks the pattern level by level, keeping the set of controls reached so far. A name segment
// goes down exactly one level, while a usage segment may pick a control at any depth below.
std::vector<int> MatchControls(const PathPattern& pattern, const Device& device) {
  if (!pattern.layout.empty() && !device.IsA(pattern.layout)) return {};
  // Without this return, a pattern naming only the device would hand back the -1 placeholder as if
  // it were a control index.
  if (pattern.segments.empty()) return {};
  // `at` holds the parents reached so far; -1 stands for the device itself.
  std::vector<int> at{-1};
  auto isBelow = [&](int c, int ancestor) {
    // Equality is tested before the negative check because -1 is itself a valid ancestor: each
    // control's chain ends there, so all of them lie below the device. A control is not below
    // itself.
    for (int p = device.controls[c].parent;; p = device.controls[p].parent) {
      if (p == ancestor) return true;
      if (p < 0) return false;
    }
  };
  for (auto& seg : pattern.segments) {
    std::vector<int> next;
    for (size_t i = 0; i < device.controls.size(); ++i) {
      const Control& c = device.controls[i];
      bool hit = false;
      for (int a : at) {
        if (!seg.usage.empty()) {
          hit = isBelow(static_cast<int>(i), a) &&
                std::any_of(c.usages.begin(), c.usages.end(), [&](auto& u) { return SameName(u, seg.usage); });
        } else {
          hit = c.parent == a && GlobMatch(seg.name, c.name);
        }
        // Stopping at the first hit adds a control once even if several reached parents lead to
        // it.
        if (hit) break;
      }
      if (hit) next.push_back(static_cast<int>(i));
    }
    at = std::move(next);
    if (at.empty()) break;
  }
  return at;
}

// Syntax errors and unknown layouts throw from `ParsePath`. After that, one matching prototype is
// enough: "<Pointer>/press" passes on the mouse, while "<Mouse>/{Submit}" throws because no mouse
// control carries that usage.
void CheckPathResolvable(std::string_view path) {
  PathPattern p = ParsePath(path);
  if (p.segments.empty()) throw ActionSetError("control path \"" + std::string(path) + "\" names no control");
  // One device of each layout, built once: sets are checked binding by binding.
  static const std::vector<std::unique_ptr<Device>> prototypes = [] {
    std::vector<std::unique_ptr<Device>> v;
    for (auto& layout : ConcreteLayouts()) v.push_back(MakeDevice(layout));
    return v;
  }();
  for (auto& d : prototypes)
    if (!MatchControls(p, *d).empty()) return;
  throw ActionSetError("control path \"" + std::string(path) + "\" matches no control of any device layout");
}

}  // namespace br::actions
