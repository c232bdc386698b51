// Action sets: reading them from JSON, finding their parts, and turning control changes into
// started, performed and canceled notifications.
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "engine/input/actions/action_engine.h"
#include "engine/input/actions/action_input.h"
#include "engine/input/actions/controls.h"

namespace br {

using actions::SameName;
using json = nlohmann::json;

namespace {

// A button counts as pressed from half way, and as let go again below this (so an analog trigger
// held near the middle does not chatter).
constexpr float kPressPoint = 0.5f;
constexpr float kReleasePoint = 0.375f;
// In seconds: `Drive` adds it to the system's `Now()`.
constexpr double kDefaultHoldTime = 0.4;

// One parsed "Hold". Its press point serves both ways: the hold starts at or above it and ends
// below it, with no lower release point as a plain button has.
struct Hold {
  double duration = kDefaultHoldTime;
  float pressPoint = kPressPoint;
};

// A name from the file as a message shows it: quoted, a little of it, on one line (a line break or
// another control character in it is written as JSON writes it, so it cannot start a line of its own).
std::string Quote(std::string_view s) {
  // The cut is by bytes and may split a UTF-8 character; the `replace` handler puts a substitute
  // there, where the default handler would throw while a message is being made.
  std::string shown = nlohmann::json(std::string(s.substr(0, 60))).dump(-1, ' ', false,
                                                                         nlohmann::json::error_handler_t::replace);
  // `dump` ends with the closing quote, so the dots go in just before it: "abc...".
  if (s.size() > 60) shown.insert(shown.size() - 1, "...");
  return shown;
}

// A value as a message shows it: a little of it, on one line.
std::string Shown(const nlohmann::json& j) {
  // Escaping to ASCII lets the cut below fall on any byte without splitting a character. 77
  // characters and three dots make the 80 allowed.
  std::string s = j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return s.size() > 80 ? s.substr(0, 77) + "..." : s;
}

// "Hold", "Hold(duration=0.6,pressPoint=0.4)"; several separated by commas outside parentheses.
std::optional<Hold> ParseInteractions(std::string_view text, const std::string& where) {
  // Stays empty when the text names no interaction. If "Hold" is given more than once, the last
  // one read replaces those before it.
  std::optional<Hold> hold;
  size_t i = 0;
  auto fail = [&](const std::string& why) {
    throw ActionSetError(where + ": interactions " + Quote(text) + ": " + why);
  };
  while (i < text.size()) {
    size_t open = text.find('(', i), comma = text.find(',', i);
    // `npos` is the largest `size_t`, so the smaller of the two is whichever mark was found. In
    // "Hold(duration=0.6,pressPoint=0.4)" `open` is 4 and `comma` 17: the name ends at 4, and the
    // comma belongs to the parameters.
    size_t end = std::min(open, comma);
    std::string name(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    std::erase_if(name, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    Hold h;
    // A comma ahead of the parenthesis means that the parenthesis belongs to a later interaction.
    if (open != std::string_view::npos && open < comma) {
      size_t close = text.find(')', open);
      if (close == std::string_view::npos) fail("unclosed parameters");
      std::string_view params = text.substr(open + 1, close - open - 1);
      size_t p = 0;
      while (p < params.size()) {
        size_t c = params.find(',', p);
        std::string_view kv = params.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p);
        size_t eq = kv.find('=');
        if (eq == std::string_view::npos) fail("parameter " + Quote(kv) + " has no value");
        std::string key(kv.substr(0, eq));
        std::string val(kv.substr(eq + 1));
        std::erase_if(key, [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
        char* stop = nullptr;
        double d = std::strtod(val.c_str(), &stop);
        // `strtod` leaves `stop` at the start when it could read no number at all.
        if (stop == val.c_str() || d < 0) fail("parameter " + Quote(key) + " needs a number of at least 0");
        if (key == "duration")
          h.duration = d;
        else if (key == "pressPoint")
          h.pressPoint = static_cast<float>(d);
        else
          fail("unknown parameter " + Quote(key));
        if (c == std::string_view::npos) break;
        p = c + 1;
      }
      // Goes past the separators after ")" too, so the next round starts on a name or at the end.
      i = close + 1;
      while (i < text.size() && (text[i] == ',' || std::isspace(static_cast<unsigned char>(text[i])))) ++i;
    } else {
      i = comma == std::string_view::npos ? text.size() : comma + 1;
    }
    // Stray commas leave empty names, which are passed over.
    if (name.empty()) continue;
    if (name != "Hold") fail("unknown interaction " + Quote(name) + " (known: Hold)");
    hold = h;
  }
  return hold;
}

// `BindingValue` never asks which kind it has: both names give the same two-axis value from up,
// down, left and right. A kind that works otherwise needs a branch there as well as a name here.
const std::set<std::string>& CompositeKinds() {
  static const std::set<std::string> kinds = {"Dpad", "2DVector"};
  return kinds;
}
// `BindingValue` tells up, down and left apart and takes whatever remains for right, so a role
// added only here would act as "right".
const std::set<std::string>& PartRoles() {
  static const std::set<std::string> roles = {"up", "down", "left", "right"};
  return roles;
}
// Compared exactly, capitals included. `ReadAction` fills in "Any" when the file names none.
const std::vector<std::string>& ExpectedControls() {
  static const std::vector<std::string> c = {"Any", "Button", "Axis", "Vector2", "Vector3", "Rotation"};
  return c;
}

// Reads one JSON object, refusing keys it does not know (a misspelt key is a bug, not a default).
class Reader {
 public:
  // The keys are checked on construction, before a field is read. The object is kept by reference,
  // so the JSON must outlive the reader; `where` has been moved from by the time the body runs,
  // hence `where_` in the messages.
  Reader(const json& j, std::string where, std::initializer_list<const char*> keys) : j_(j), where_(std::move(where)) {
    if (!j.is_object()) throw ActionSetError(where_ + ": expected an object, found " + Shown(j));
    for (auto& [k, v] : j.items()) {
      bool known = false;
      for (const char* key : keys) known = known || k == key;
      if (!known) throw ActionSetError(where_ + ": unknown key " + Quote(k));
    }
  }
  // An optional key that is missing reads as an empty text, so callers can't tell it from one
  // written as "". A required key must be there and not be empty.
  std::string Text(const char* key, bool required = false) const {
    auto it = j_.find(key);
    if (it == j_.end()) {
      if (required) throw ActionSetError(where_ + ": missing " + Quote(key));
      return {};
    }
    if (!it->is_string()) throw ActionSetError(where_ + ": " + Quote(key) + " must be a text, found " + Shown(*it));
    if (required && it->get<std::string>().empty()) throw ActionSetError(where_ + ": " + Quote(key) + " is empty");
    return it->get<std::string>();
  }
  bool Flag(const char* key) const {
    auto it = j_.find(key);
    if (it == j_.end()) return false;
    if (!it->is_boolean()) throw ActionSetError(where_ + ": " + Quote(key) + " must be true or false");
    return it->get<bool>();
  }
  // Null when the key is missing. The pointer leads into the JSON being read and holds only as
  // long as that does.
  const json* List(const char* key) const {
    auto it = j_.find(key);
    if (it == j_.end()) return nullptr;
    if (!it->is_array()) throw ActionSetError(where_ + ": " + Quote(key) + " must be a list");
    return &*it;
  }

 private:
  const json& j_;
  std::string where_;
};

}  // namespace

// ---- Runtime state ----------------------------------------------------------------------------------

struct ActionMap::Runtime {
  // The system the map is attached to. Null while the map is disabled, when it was enabled with no
  // engine running, and after the system has gone; without it bindings have no controls and times
  // read 0.
  ActionInputSystem* hub = nullptr;
  // The device and set revisions `bound` was worked out for, as one number; -1 makes the next
  // `EnsureResolved` do the work whatever the revisions are.
  long long resolvedKey = -1;
  std::vector<actions::PathPattern> patterns;  // per binding (empty for composites)
  std::vector<std::optional<Hold>> holds;      // per binding; parts carry their composite's
  std::vector<int> actionOf;                   // per binding: index of its action
  std::vector<int> compositeOf;                // per binding: its composite for a part, else -1
  struct Bound {
    // False when the binding mask leaves this binding out. A composite's own entry stays true and
    // has no controls: the mask is put to its parts.
    bool active = true;
    std::vector<std::pair<int, int>> controls;  // (device id, control index)
  };
  std::vector<Bound> bound;  // per binding
  /// The bindings bound to each control, by device id and control index: a change looks up the
  /// few bindings it concerns rather than walking every binding of the map.
  std::map<int, std::vector<std::vector<int>>> bindingsOf;
  /// Counts the times `bound` was worked out again.
  uint64_t resolutions = 0;
};

// What an action keeps between control changes. `startTime` is set on Started and goes out with
// the later signals of the same press too.
struct Action::Runtime {
  // Its place in the map's `actions_`, which is what `actionOf` holds for each binding.
  int index = 0;
  double startTime = 0;
  // When the hold completes, on the system's clock; -1 when there is nothing to wait for.
  double holdDue = -1;
  // Set by `Enable` and taken by the next `Tick`, so a control already held when the map is
  // enabled can still start the action.
  bool initialCheckDue = false;
  std::optional<Hold> hold;  // the hold being waited out, or that performed
  std::string lastControl;   // what drove it last, named again when it comes to rest
};

float ActionValue::Magnitude() const {
  // The length over the four components, so the sign is lost: an axis at -0.7 is as far actuated
  // as one at 0.7, and {0.6, 0.8} gives 1.
  return std::sqrt(x * x + y * y + z * z + w * w);
}

// ---- Bindings, schemes -------------------------------------------------------------------------------

std::vector<std::string> ActionBinding::GroupList() const {
  std::vector<std::string> out;
  size_t i = 0;
  // `i` may equal the size, after a trailing ';': the empty piece found there is dropped like any
  // other. "A;;B;" gives "A" and "B".
  while (i <= groups.size()) {
    size_t s = groups.find(';', i);
    std::string g = groups.substr(i, s == std::string::npos ? std::string::npos : s - i);
    if (!g.empty()) out.push_back(g);
    if (s == std::string::npos) break;
    i = s + 1;
  }
  return out;
}

// Only the fields the mask fills in are compared, so an empty mask matches every binding. Names
// and paths go by `SameName`; id, action, interactions and processors must be equal to the letter.
bool ActionBinding::MatchesAsMask(const ActionBinding& b) const {
  if (!id.empty() && id != b.id) return false;
  if (!name.empty() && !SameName(name, b.name)) return false;
  if (!path.empty() && !SameName(path, b.path)) return false;
  if (!action.empty() && action != b.action) return false;
  if (!interactions.empty() && interactions != b.interactions) return false;
  if (!processors.empty() && processors != b.processors) return false;
  // One shared group is enough: a mask of "Pad;Touch" takes a binding in "Touch;Pen". A binding
  // without groups never matches a mask that names some.
  if (!groups.empty()) {
    auto theirs = b.GroupList();
    bool shared = false;
    for (auto& g : GroupList())
      shared = shared || std::any_of(theirs.begin(), theirs.end(), [&](auto& t) { return SameName(t, g); });
    if (!shared) return false;
  }
  return true;
}

// ---- Action -----------------------------------------------------------------------------------

Action::~Action() = default;

std::string Action::FullName() const {
  return map_->Name() + "/" + name_;
}

std::vector<const ActionBinding*> Action::Bindings() const {
  // Exact comparison is enough, as `ReadBinding` stored the action's own spelling in each binding.
  // The pointers lead into the map's list, and their order is what `FindBinding` counts in.
  std::vector<const ActionBinding*> out;
  for (auto& b : map_->Bindings())
    if (b.action == name_) out.push_back(&b);
  return out;
}

bool Action::Enabled() const {
  return map_->Enabled();
}

// ---- ActionMap ----------------------------------------------------------------------------------

ActionMap::~ActionMap() {
  // The system must not be left with a map that is gone. `rt_` is null until `ReadMap` sets it,
  // hence the first test.
  if (rt_ && rt_->hub) rt_->hub->Detach(*this);
}

std::vector<Action*> ActionMap::Actions() const {
  std::vector<Action*> out;
  for (auto& a : actions_) out.push_back(a.get());
  return out;
}

// The first action in file order whose name or id fits is taken, so an earlier action's id can win
// over a later one's name. Actions without an id are found by name only.
Action* ActionMap::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
  for (auto& a : actions_)
    if (SameName(a->Name(), nameOrId) || (!a->Id().empty() && a->Id() == nameOrId)) return a.get();
  if (throwIfNotFound)
    throw ActionSetError("no action " + Quote(std::string(name_) + "/" + std::string(nameOrId)) + " in action set " +
                         Quote(set_->Name()));
  return nullptr;
}

// Enabling twice does nothing. With no engine running the map still counts as enabled, but it has
// no hub and its bindings stay at rest until it is disabled and enabled again under an engine.
void ActionMap::Enable() {
  if (enabled_) return;
  enabled_ = true;
  // The hub may belong to another engine than last time and happen to have the same device
  // revision; without this reset the old device ids and control indices would be kept.
  rt_->resolvedKey = -1;
  if (auto* hub = ActionInputSystem::Current()) {
    rt_->hub = hub;
    hub->Attach(*this);
  }
  // Only marked here: the check waits for `Tick`, so enabling a map raises no notification from
  // inside this call.
  for (auto& a : actions_) a->rt_->initialCheckDue = a->ChecksInitialState();
}

// ---- The evaluation ---------------------------------------------------------------------------------

struct ActionPick {
  // -1: the action has no binding to go by, or the pick is the empty one with which `Disable`
  // cancels.
  int binding = -1;
  ActionValue value;
  // How far the binding is actuated: what `Best` compares and `Drive` holds against the press
  // points.
  float magnitude = 0;
  // Path of the control behind the value; empty when there is none, as for a composite with no
  // part pressed.
  std::string control;
};

namespace {

// No list at all allows every device; an empty list allows none.
bool DeviceAllowed(const ActionSet& set, int deviceId) {
  if (!set.Devices()) return true;
  for (auto& d : *set.Devices())
    if (d.id == deviceId) return true;
  return false;
}

}  // namespace

void ActionEngine::EnsureResolved(ActionMap& m) {
  // Bindings are matched to controls again whenever a device comes or goes or the mask changes.
  auto& rt = *m.rt_;
  const ActionSet& set = *m.set_;
  ActionInputSystem* hub = rt.hub;
  // Either revision changing changes the key: device revision 2 and set revision 5 give 2000011.
  // The factor keeps different pairs apart as long as the set's revision stays below it.
  long long key = (hub ? static_cast<long long>(hub->DeviceRevision()) : 0) * 1000003LL + set.revision_;
  if (key == rt.resolvedKey) return;
  rt.resolvedKey = key;
  // `ControlsChanged` compares this count to notice that a subscriber had the bindings worked out
  // anew in the middle of its walk.
  ++rt.resolutions;
  rt.bound.assign(m.bindings_.size(), {});
  rt.bindingsOf.clear();
  for (size_t i = 0; i < m.bindings_.size(); ++i) {
    const ActionBinding& b = m.bindings_[i];
    auto& out = rt.bound[i];
    if (b.opensComposite) continue;  // its parts decide
    out.active = !set.bindingMask_ || set.bindingMask_->MatchesAsMask(b);
    // A binding left out, or a map without a system, keeps an empty control list and so reads as
    // at rest.
    if (!out.active || !hub) continue;
    for (auto& d : hub->Devices()) {
      if (!DeviceAllowed(set, d->id)) continue;
      for (int c : actions::MatchControls(rt.patterns[i], *d)) {
        out.controls.push_back({d->id, c});
        auto& of = rt.bindingsOf[d->id];
        // The table reaches only as far as the highest bound control of the device, so whoever
        // looks up an index must check the size first.
        if (of.size() <= static_cast<size_t>(c)) of.resize(c + 1);
        // Bindings are visited in rising order, so looking at the last entry is enough to list a
        // binding once when its pattern gives the same control twice.
        if (of[c].empty() || of[c].back() != static_cast<int>(i)) of[c].push_back(static_cast<int>(i));
      }
    }
  }
}

// The value one binding gives now (a composite from its parts), with the control behind it.
ActionPick ActionEngine::BindingValue(ActionMap& m, int bi) {
  // Without a hub the pick names the binding with a zero value. Otherwise a plain binding gives
  // its most actuated control, and a composite a direction made from the parts that follow it.
  auto& rt = *m.rt_;
  ActionPick p;
  p.binding = bi;
  ActionInputSystem* hub = rt.hub;
  if (!hub) return p;
  auto strongest = [&](int b, ActionValue& v, std::string& control) {
    // Starting below zero lets the first control that can be read win even at rest, so its value
    // and path are filled in. A tie keeps the earlier control; with none read the result is 0.
    float best = -1;
    for (auto [dev, c] : rt.bound[b].controls) {
      actions::Device* d = hub->FindDevice(dev);
      // The device may have gone since the bindings were resolved.
      if (!d) continue;
      ActionValue x = d->Read(c);
      float mag = x.Magnitude();
      if (mag > best) {
        best = mag;
        v = x;
        control = d->PathOf(c);
      }
    }
    return std::max(0.f, best);
  };
  const ActionBinding& b = m.bindings_[bi];
  if (!b.opensComposite) {
    p.magnitude = strongest(bi, p.value, p.control);
    return p;
  }
  // A two-axis composite reads its parts as pressed or not, and points the unit way they say.
  float up = 0, down = 0, left = 0, right = 0, best = 0;
  // Parts stand directly behind their composite, as `ReadBinding` makes sure, so the first binding
  // that is no part ends the group.
  for (size_t j = bi + 1; j < m.bindings_.size() && m.bindings_[j].isCompositePart; ++j) {
    if (!rt.bound[j].active) continue;
    ActionValue v;
    std::string control;
    float mag = strongest(static_cast<int>(j), v, control);
    // Parts have only this one threshold: an analog control used as "up" counts in full at 0.5 and
    // not at all at 0.49.
    float pressed = mag >= kPressPoint ? 1.f : 0.f;
    const std::string& role = m.bindings_[j].name;
    float& slot = role == "up" ? up : role == "down" ? down : role == "left" ? left : right;
    // Several bindings may share a role, such as two keys for "up"; the role stays pressed while
    // one of them is.
    slot = std::max(slot, pressed);
    if (pressed > 0 && mag > best) {
      best = mag;
      p.control = control;
    }
  }
  // Opposite parts cancel out. Up and right give (1, 1), scaled to about (0.71, 0.71), so a
  // diagonal is no longer than a straight direction.
  Vec2 dir = Vec2{right - left, up - down}.Normalized();
  p.value = {dir.x, dir.y};
  p.magnitude = p.value.Magnitude();
  return p;
}

// The most actuated of an action's bindings.
ActionPick ActionEngine::Best(ActionMap& m, int actionIndex) {
  ActionPick best;
  auto& rt = *m.rt_;
  for (size_t i = 0; i < m.bindings_.size(); ++i) {
    // Parts are left out because their composite answers for them; taken alone, each would compete
    // as a binding of its own.
    if (rt.actionOf[i] != actionIndex || m.bindings_[i].isCompositePart) continue;
    if (!m.bindings_[i].opensComposite && !rt.bound[i].active) continue;
    ActionPick p = BindingValue(m, static_cast<int>(i));
    // The first usable binding is taken even at rest, so `binding` stays -1 only when there is
    // none. After that only a greater magnitude wins, and a tie keeps the one listed first.
    if (best.binding < 0 || p.magnitude > best.magnitude) best = p;
  }
  return best;
}

// Raises one notification; false when the action did not survive its subscribers.
bool ActionEngine::Emit(Action& a, ActionPhase phase, const ActionPick& p) {
  // Goes false if a subscriber destroys the action; from then on nothing of `a` may be touched.
  Ref<Action> alive(a);
  double now = a.map_->rt_->hub ? a.map_->rt_->hub->Now() : 0;
  // Phase and value are set before the event is raised, so a subscriber that asks the action
  // itself sees the same as the signal says.
  a.phase_ = phase;
  a.value_ = p.value;
  ActionSignal s;
  s.action = &a;
  s.phase = phase;
  s.value = p.value;
  // A control at rest may not be the one that was let go, so the signal names the control that
  // last drove the action.
  if (phase == ActionPhase::Canceled && (p.magnitude <= 0 || p.control.empty()))
    s.control = a.rt_->lastControl;
  else
    s.control = a.rt_->lastControl = p.control;
  s.time = now;
  s.startTime = a.rt_->startTime;
  Event<const ActionSignal&>& ev = phase == ActionPhase::Started     ? a.onStarted
                                   : phase == ActionPhase::Performed ? a.onPerformed
                                                                     : a.onCanceled;
  ev.Raise(s);
  if (!alive) return false;
  // Canceled lasts only while its subscribers run. If one of them set the action going again, the
  // phase is no longer Canceled, and the new press keeps its phase and its hold.
  if (phase == ActionPhase::Canceled && a.phase_ == ActionPhase::Canceled) {
    a.phase_ = ActionPhase::Waiting;
    a.rt_->hold.reset();
    a.rt_->holdDue = -1;
  }
  return true;
}

// Moves a button or value action through its phases for what its bindings give now.
void ActionEngine::Drive(ActionMap& m, Action& a, const ActionPick& p) {
  // Started and Canceled can come from here or from `Tick`; a hold that runs its full time is
  // performed by `Tick` alone, since a control kept still sends no changes.
  auto& rt = *a.rt_;
  double now = m.rt_->hub ? m.rt_->hub->Now() : 0;
  bool button = a.kind_ == ActionKind::Button;
  switch (a.phase_) {
    case ActionPhase::Waiting:
    case ActionPhase::Canceled: {
      // No usable binding, so there is nothing to start from.
      if (p.binding < 0) return;
      const auto& hold = m.rt_->holds[p.binding];
      if (hold) {
        if (p.magnitude < hold->pressPoint) return;
        // A copy: the hold that began the press goes on deciding, even if another of the action's
        // bindings becomes the strongest.
        rt.hold = hold;
        rt.startTime = now;
        // Started at 10.0 with a duration of 0.4, the hold is due at 10.4.
        rt.holdDue = now + hold->duration;
        Emit(a, ActionPhase::Started, p);
        return;
      }
      // A button starts from 0.5, a value action from the slightest movement.
      if (button ? p.magnitude < kPressPoint : p.magnitude <= 0) return;
      // A hold left from before would make the Performed phase go by its press point instead of
      // the ordinary release rule.
      rt.hold.reset();
      rt.startTime = now;
      // A subscriber to Started may have destroyed the action, disabled its map or moved it to
      // another phase; Performed follows only if none of that happened.
      if (Emit(a, ActionPhase::Started, p) && a.phase_ == ActionPhase::Started && a.Enabled())
        Emit(a, ActionPhase::Performed, p);
      return;
    }
    case ActionPhase::Started:
      // Only a hold waits here; letting go before its time cancels it.
      if (!rt.hold || p.magnitude < rt.hold->pressPoint)
        Emit(a, ActionPhase::Canceled, p);
      else
        a.value_ = p.value;
      // While the hold runs the value is kept up to date without a notification.
      return;
    // A button pressed at 0.5 stays pressed at 0.4 and is let go at 0.37. A value action ends at
    // exactly 0 and is performed again for each different value until then; a button is performed
    // once a press.
    case ActionPhase::Performed: {
      bool atRest =
          rt.hold ? p.magnitude < rt.hold->pressPoint : (button ? p.magnitude < kReleasePoint : p.magnitude <= 0);
      if (atRest)
        Emit(a, ActionPhase::Canceled, p);
      else if (a.kind_ == ActionKind::Value && !(p.value == a.value_))
        Emit(a, ActionPhase::Performed, p);
      return;
    }
  }
}

// Two passes: pass-through actions are reported at once, binding by binding, while the others are
// only marked and then driven once each, however many of their bindings changed.
void ActionEngine::ControlsChanged(ActionMap& m, const actions::Device& d, const std::vector<int>& affected) {
  EnsureResolved(m);
  auto& rt = *m.rt_;
  // The bindings bound to a changed control, in binding order. Most changes concern none of a
  // map's bindings (a finger's delta, in a map of keys): nothing more is done for those. While
  // the bindings stay as they were resolved, only these can be touched; should a subscriber make
  // them be resolved again, the rest of the walk looks at every binding.
  auto of = rt.bindingsOf.find(d.id);
  if (of == rt.bindingsOf.end()) return;
  // One binding can be listed under several of the changed controls, so the list is sorted and
  // made unique before the walk.
  std::vector<int> candidates;
  for (int c : affected)
    if (static_cast<size_t>(c) < of->second.size())
      candidates.insert(candidates.end(), of->second[c].begin(), of->second[c].end());
  if (candidates.empty()) return;
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  Ref<ActionMap> mapAlive(m);
  // A subscriber may remove an on-screen device; it is not read again after that.
  ActionInputSystem* hub = m.rt_->hub;
  // Copied because `d` itself may be gone when the id is needed again.
  const int deviceId = d.id;
  // Gives the first of the binding's controls that is among the changed ones.
  auto touches = [&](size_t bi, int& control) {
    for (auto [dev, c] : rt.bound[bi].controls)
      if (dev == d.id && std::find(affected.begin(), affected.end(), c) != affected.end()) {
        control = c;
        return true;
      }
    return false;
  };
  const uint64_t resolution = rt.resolutions;
  size_t next = 0;
  std::vector<bool> hit(m.actions_.size(), false);
  for (size_t i = 0; i < m.bindings_.size() && mapAlive && m.enabled_; ++i) {
    // Jumps from candidate to candidate: with 3 and 7, `i` goes 0 to 3, then 4 to 7, and at 8 the
    // list is used up. Once the bindings were resolved anew the list is out of date, and `touches`
    // is asked for each binding instead.
    if (rt.resolutions == resolution) {
      while (next < candidates.size() && static_cast<size_t>(candidates[next]) < i) ++next;
      if (next == candidates.size()) break;
      i = static_cast<size_t>(candidates[next]);
    }
    int control = -1;
    if (!rt.bound[i].active || !touches(i, control)) continue;
    int ai = rt.actionOf[i];
    Action& a = *m.actions_[ai];
    if (a.kind_ != ActionKind::PassThrough) {
      hit[ai] = true;
      continue;
    }
    // Pass-through: every change is reported, with the value of the control (or composite) that changed.
    ActionPick p;
    // A change in one part reports the whole direction, not the part's own value.
    if (rt.compositeOf[i] >= 0) {
      p = BindingValue(m, rt.compositeOf[i]);
    } else {
      p.binding = static_cast<int>(i);
      p.value = d.Read(control);
      p.magnitude = p.value.Magnitude();
      p.control = d.PathOf(control);
    }
    Emit(a, ActionPhase::Performed, p);
    // Compares the address without reading through `d`, which may no longer exist.
    if (!hub || hub->FindDevice(deviceId) != &d) return;
  }
  for (size_t ai = 0; ai < hit.size() && mapAlive && m.enabled_; ++ai)
    if (hit[ai]) {
      // Without this, `Best` could read controls the new mask or device list leaves out.
      EnsureResolved(m);  // a subscriber may have changed the mask or the devices
      // All of the action's bindings are weighed, not just the changed ones: with two keys bound
      // and both held, letting one go leaves the other to keep the action pressed.
      Drive(m, *m.actions_[ai], Best(m, static_cast<int>(ai)));
    }
}

// Does the work that no control change sets off: the check of controls already held when the map
// was enabled, and holds whose time has come.
void ActionEngine::Tick(ActionMap& m) {
  Ref<ActionMap> mapAlive(m);
  EnsureResolved(m);
  double now = m.rt_->hub ? m.rt_->hub->Now() : 0;
  for (size_t ai = 0; ai < m.actions_.size() && mapAlive && m.enabled_; ++ai) {
    Action& a = *m.actions_[ai];
    auto& rt = *a.rt_;
    if (rt.initialCheckDue) {
      // Cleared before anything is raised, so a check asked for by a subscriber that enables the
      // map anew is not lost.
      rt.initialCheckDue = false;
      ActionPick p = Best(m, static_cast<int>(ai));
      if (a.kind_ == ActionKind::PassThrough) {
        // A pass-through action at rest has nothing to report at the start.
        if (p.magnitude > 0) Emit(a, ActionPhase::Performed, p);
      } else {
        Drive(m, a, p);
      }
      // If a subscriber destroyed the map, `a` and `rt` went with it, so neither may be read
      // below.
      if (!mapAlive || !m.enabled_) return;
    }
    if (a.phase_ == ActionPhase::Started && rt.hold && rt.holdDue >= 0 && now >= rt.holdDue) {
      // Cleared first, so that the hold comes due only once even if a subscriber leads back here.
      rt.holdDue = -1;
      ActionPick p = Best(m, static_cast<int>(ai));
      // The control is read again at the due time: still at the press point or above performs the
      // action, anything less cancels it.
      Emit(a, p.magnitude >= rt.hold->pressPoint ? ActionPhase::Performed : ActionPhase::Canceled, p);
    }
  }
}

void ActionEngine::Disable(ActionMap& m) {
  if (!m.enabled_) return;
  // Set before anything is raised: subscribers to Canceled find the map disabled, and one that
  // disables it again returns at once instead of canceling twice.
  m.enabled_ = false;
  if (m.rt_->hub) m.rt_->hub->Detach(m);
  Ref<ActionMap> mapAlive(m);
  for (size_t ai = 0; ai < m.actions_.size() && mapAlive; ++ai) {
    Action& a = *m.actions_[ai];
    a.rt_->initialCheckDue = false;
    // The empty pick gives a zero value, and `Emit` then names the last control that drove the
    // action. `hub` is still set here, so the signal carries the proper time.
    if (a.phase_ != ActionPhase::Waiting) Emit(a, ActionPhase::Canceled, ActionPick{});
  }
  if (mapAlive) m.rt_->hub = nullptr;
}

void ActionEngine::Detached(ActionMap& map) {
  // Only the pointer is dropped, so that neither the map's destructor nor its set's calls a system
  // that is gone. The map stays enabled and its actions keep their phases.
  map.rt_->hub = nullptr;
}

void ActionMap::Disable() {
  ActionEngine::Disable(*this);
}

// ---- ActionSet ---------------------------------------------------------------------------------

ActionSet::~ActionSet() {
  // Maps go quietly: nobody is left to be told that their actions stopped.
  for (auto& m : maps_)
    if (m->rt_->hub) m->rt_->hub->Detach(*m);
}

std::vector<ActionMap*> ActionSet::Maps() const {
  std::vector<ActionMap*> out;
  for (auto& m : maps_) out.push_back(m.get());
  return out;
}

ActionMap* ActionSet::FindMap(std::string_view nameOrId, bool throwIfNotFound) const {
  for (auto& m : maps_)
    if (SameName(m->Name(), nameOrId) || (!m->Id().empty() && m->Id() == nameOrId)) return m.get();
  if (throwIfNotFound) throw ActionSetError("no map " + Quote(nameOrId) + " in action set " + Quote(name_));
  return nullptr;
}

Action* ActionSet::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
  // "Player/Jump" looks for "Jump" in the map "Player" only. Without a slash the maps are searched
  // in order and the first match wins. The inner searches don't throw, so the message below names
  // the whole text asked for.
  size_t slash = nameOrId.find('/');
  Action* found = nullptr;
  if (slash != std::string_view::npos) {
    if (ActionMap* m = FindMap(nameOrId.substr(0, slash))) found = m->FindAction(nameOrId.substr(slash + 1));
  } else {
    for (auto& m : maps_)
      if ((found = m->FindAction(nameOrId))) break;
  }
  if (!found && throwIfNotFound)
    throw ActionSetError("no action " + Quote(nameOrId) + " in action set " + Quote(name_));
  return found;
}

bool ActionSet::Contains(const Action* action) const {
  // The rest compares addresses only and never reads through `action`.
  if (!action) return false;
  for (auto& m : maps_)
    for (auto& a : m->actions_)
      if (a.get() == action) return true;
  return false;
}

std::vector<Action*> ActionSet::AllActions() const {
  std::vector<Action*> out;
  for (auto& m : maps_)
    for (auto& a : m->actions_) out.push_back(a.get());
  return out;
}

// Copies, in map order; changing them changes nothing in the set.
std::vector<ActionBinding> ActionSet::Bindings() const {
  std::vector<ActionBinding> out;
  for (auto& m : maps_) out.insert(out.end(), m->bindings_.begin(), m->bindings_.end());
  return out;
}

// The index counts within the action's own `Bindings()`, not within the map: if a map lists
// bindings for Move, Jump and Jump, the last has index 1. With no match the result is -1 and
// `action` is null.
int ActionSet::FindBinding(const ActionBinding& mask, Action*& action) const {
  action = nullptr;
  for (auto& m : maps_)
    for (auto& b : m->bindings_) {
      if (!mask.MatchesAsMask(b)) continue;
      action = m->FindAction(b.action);
      // `action` can't be null here, as reading refuses a binding whose action the map lacks. The
      // search is by address, which works because `b` is the map's own entry and not a copy.
      auto list = action->Bindings();
      return static_cast<int>(std::find(list.begin(), list.end(), &b) - list.begin());
    }
  return -1;
}

void ActionSet::Enable() {
  for (auto& m : maps_) m->Enable();
}

void ActionSet::Disable() {
  for (auto& m : maps_) m->Disable();
}

// True as soon as one map is enabled, not only when the whole set is.
bool ActionSet::Enabled() const {
  return std::any_of(maps_.begin(), maps_.end(), [](auto& m) { return m->Enabled(); });
}

int ActionSet::FindControlSchemeIndex(std::string_view name) const {
  ++schemeLookups_;
  // `ReadScheme` refuses a second scheme of the same name, so at most one can match.
  for (size_t i = 0; i < schemes_.size(); ++i)
    if (SameName(schemes_[i].name, name)) return static_cast<int>(i);
  return -1;
}

void ActionSet::SetBindingMask(std::optional<ActionBinding> mask) {
  bindingMask_ = std::move(mask);
  // Nothing is matched here: the new revision changes the key, and each map works its bindings out
  // again at its next `Tick` or control change. The same goes for `SetDevices`.
  ++revision_;
}

void ActionSet::SetDevices(std::optional<std::vector<InputDeviceInfo>> devices) {
  // No value lifts the limit; an empty list shuts out every device.
  devices_ = std::move(devices);
  ++revision_;
}

// ---- Reading ------------------------------------------------------------------------------------

// The steps of `FromJson`, one a level of the set; each names where a fault lies. Identifiers
// must be unique across the whole set, so the reading keeps the ones seen.
struct ActionSet::Reading {
  std::set<std::string> ids;

  // Identifiers are optional, so an empty one is not claimed. Maps, actions and bindings share the
  // one set: a binding can't reuse a map's identifier.
  void ClaimId(const std::string& id, const std::string& at) {
    if (id.empty()) return;
    if (!ids.insert(id).second) throw ActionSetError(at + ": identifier " + Quote(id) + " is used twice");
  }

  static json Parse(std::string_view text) {
    json root;
    try {
      root = json::parse(text);
    } catch (const json::parse_error& e) {
      // The parser's message ends with the text it last read, which may run long.
      std::string what = e.what();
      if (what.size() > 200) what = what.substr(0, 197) + "...";
      throw ActionSetError("action set is not valid JSON: " + what);
    } catch (const json::exception&) {
      // `parse_error` derives from `json::exception`, so it has to be caught first; what arrives
      // here is a number such as 1e999.
      throw ActionSetError("action set is not valid JSON: a number beyond the range JSON numbers hold");
    }
    if (!root.is_object()) throw ActionSetError("action set: expected a JSON object, found " + Shown(root));
    return root;
  }

  // Actions and bindings only mean something inside a map; say so rather than "unknown key".
  static void RejectLooseLists(const json& root, const std::string& where) {
    for (const char* loose : {"actions", "bindings"})
      if (root.contains(loose)) {
        std::string what = std::string(loose) == "actions" ? "action" : "binding";
        std::string first;
        // Names the first entry by the first of its name, path or action that is a text, so the
        // message points at something to search the file for.
        if (root[loose].is_array() && !root[loose].empty() && root[loose][0].is_object()) {
          const json& e = root[loose][0];
          for (const char* k : {"name", "path", "action"})
            if (e.contains(k) && e[k].is_string()) {
              first = " " + Quote(e[k].get<std::string>());
              break;
            }
        }
        throw ActionSetError(where + ": " + what + first + " is not inside any map (list it in a map's \"" + loose +
                             "\")");
      }
  }

  std::unique_ptr<ActionMap> ReadMap(ActionSet& set, const json& mj, const std::string& where, size_t mi) {
    // Faults are placed by position, counted from 1, until the name has been read, and by name
    // from then on.
    std::string mwhere = where + ", map " + std::to_string(mi + 1);
    Reader mr(mj, mwhere, {"name", "id", "actions", "bindings"});
    auto map = std::unique_ptr<ActionMap>(new ActionMap());
    // Set before anything is read into the map: `FindAction` and `ReadBinding` rely on them. If a
    // step throws, the `unique_ptr` frees the half-read map, which the set never saw.
    map->set_ = &set;
    map->rt_ = std::make_unique<ActionMap::Runtime>();
    map->name_ = mr.Text("name", true);
    mwhere = where + ", map " + Quote(map->name_);
    // This map isn't in the set yet, so only earlier ones can be found. `FindMap` looks at ids as
    // well: a name equal to an earlier map's id is refused too.
    if (set.FindMap(map->name_)) throw ActionSetError(mwhere + ": a map of this name comes earlier");
    map->id_ = mr.Text("id");
    ClaimId(map->id_, mwhere);
    // Actions come first whatever their order in the file, since each binding looks up its action.
    if (const json* actions = mr.List("actions"))
      for (size_t ai = 0; ai < actions->size(); ++ai) ReadAction(*map, (*actions)[ai], mwhere, ai);
    if (const json* bindings = mr.List("bindings")) {
      // Starts anew for each map: a part can't join a composite of the map before.
      int composite = -1;
      for (size_t bi = 0; bi < bindings->size(); ++bi)
        ReadBinding(*map, (*bindings)[bi], mwhere + ", binding " + std::to_string(bi + 1), composite);
      CheckComposites(*map, mwhere);
    }
    return map;
  }

  void ReadAction(ActionMap& map, const json& aj, const std::string& mwhere, size_t ai) {
    std::string awhere = mwhere + ", action " + std::to_string(ai + 1);
    Reader ar(aj, awhere, {"name", "id", "kind", "control", "checkInitialState"});
    auto a = std::unique_ptr<Action>(new Action());
    a->map_ = &map;
    a->rt_ = std::make_unique<Action::Runtime>();
    // Equals the action's place in `actions_`, because each entry of the list either adds one
    // action or throws.
    a->rt_->index = static_cast<int>(ai);
    a->name_ = ar.Text("name", true);
    awhere = mwhere + ", action " + Quote(a->name_);
    if (map.FindAction(a->name_)) throw ActionSetError(awhere + ": an action of this name comes earlier");
    a->id_ = ar.Text("id");
    ClaimId(a->id_, awhere);
    std::string kind = ar.Text("kind", true);
    std::optional<ActionKind> k = EnumFromName<ActionKind>(kind);
    if (!k) throw ActionSetError(awhere + ": unknown kind " + Quote(kind) + " (" + EnumNameList<ActionKind>() + ")");
    a->kind_ = *k;
    a->expectedControl_ = ar.Text("control");
    if (a->expectedControl_.empty()) a->expectedControl_ = "Any";
    auto& known = ExpectedControls();
    if (std::find(known.begin(), known.end(), a->expectedControl_) == known.end())
      throw ActionSetError(awhere + ": unknown control type " + Quote(a->expectedControl_));
    a->checksInitialState_ = ar.Flag("checkInitialState");
    map.actions_.push_back(std::move(a));
  }

  // One binding: a plain path, a composite (which opens a group), or a part of the composite
  // just opened. `composite` is the index of the open composite, or -1.
  void ReadBinding(ActionMap& map, const json& bj, std::string bwhere, int& composite) {
    auto& rt = *map.rt_;
    Reader br(bj, bwhere, {"id", "name", "action", "path", "composite", "part", "interactions", "processors", "groups"});
    ActionBinding b;
    b.id = br.Text("id");
    b.action = br.Text("action", true);
    b.interactions = br.Text("interactions");
    b.processors = br.Text("processors");
    b.groups = br.Text("groups");
    std::string compositeKind = br.Text("composite"), part = br.Text("part"), path = br.Text("path");
    if (!path.empty()) bwhere += " (" + path + ")";
    // A binding may give its action by name or by id; either way the action's own name is stored
    // below, which `Action::Bindings` compares exactly.
    Action* action = map.FindAction(b.action);
    if (!action)
      throw ActionSetError(bwhere + ": binds to unknown action " + Quote(b.action) + " (map " + Quote(map.name_) +
                           " has no such action)");
    b.action = action->Name();
    ClaimId(b.id, bwhere);
    if (!b.processors.empty()) throw ActionSetError(bwhere + ": processors are not supported");
    std::optional<Hold> hold = ParseInteractions(b.interactions, bwhere);
    if (!compositeKind.empty()) {
      if (!path.empty() || !part.empty())
        throw ActionSetError(bwhere + ": a composite has parts, not a path or a part role of its own");
      if (!CompositeKinds().count(compositeKind))
        throw ActionSetError(bwhere + ": unknown composite kind " + Quote(compositeKind) + " (Dpad or 2DVector)");
      b.opensComposite = true;
      // A composite has no path of its own, so the kind takes that field, where a mask's path is
      // compared with it.
      b.path = compositeKind;
      b.name = br.Text("name");
      // The index this binding gets when it is added at the end.
      composite = static_cast<int>(map.bindings_.size());
    } else if (!part.empty()) {
      // A part needs an open composite, and one of its own action: a part for "Look" right after a
      // composite for "Move" is refused.
      if (composite < 0 || map.bindings_[composite].action != b.action)
        throw ActionSetError(bwhere + ": part " + Quote(part) + " does not follow a composite of action " +
                             Quote(b.action));
      if (!PartRoles().count(part))
        throw ActionSetError(bwhere + ": unknown part " + Quote(part) + " (up, down, left or right)");
      if (!b.interactions.empty()) throw ActionSetError(bwhere + ": interactions belong on the composite");
      b.isCompositePart = true;
      // The role goes into `name`, where `BindingValue` reads it.
      b.name = part;
      b.path = path;
      hold = rt.holds[composite];
    } else {
      // A plain binding closes the group; a part after it would not stand directly behind its
      // composite, which is where `BindingValue` looks for it.
      composite = -1;
      b.path = path;
      b.name = br.Text("name");
    }
    actions::PathPattern pattern;
    if (!b.opensComposite) {
      if (b.path.empty()) throw ActionSetError(bwhere + ": missing \"path\"");
      try {
        // Checked while reading, so that a bad path is an error that names the binding, not a
        // binding that never reacts.
        actions::CheckPathResolvable(b.path);
      } catch (const ActionSetError& e) {
        throw ActionSetError(bwhere + ": " + e.what());
      }
      pattern = actions::ParsePath(b.path);
    }
    // These four lists run parallel to `bindings_`: each binding adds one entry to each, and a
    // composite adds an empty pattern. Leaving one out would shift the later bindings onto the
    // wrong patterns, holds or actions.
    rt.patterns.push_back(std::move(pattern));
    rt.holds.push_back(hold);
    rt.actionOf.push_back(action->rt_->index);
    rt.compositeOf.push_back(b.isCompositePart ? composite : -1);
    map.bindings_.push_back(std::move(b));
  }

  static void CheckComposites(const ActionMap& map, const std::string& mwhere) {
    // Parts directly follow their composite, so looking at the next binding is enough.
    for (size_t i = 0; i < map.bindings_.size(); ++i)
      if (map.bindings_[i].opensComposite &&
          (i + 1 >= map.bindings_.size() || !map.bindings_[i + 1].isCompositePart))
        throw ActionSetError(mwhere + ", binding " + std::to_string(i + 1) + ": composite has no parts");
  }

  static ControlScheme ReadScheme(const ActionSet& set, const json& sj, const std::string& where, size_t si) {
    std::string swhere = where + ", control scheme " + std::to_string(si + 1);
    Reader sr(sj, swhere, {"name", "group", "devices"});
    ControlScheme s;
    s.name = sr.Text("name", true);
    swhere = where + ", control scheme " + Quote(s.name);
    for (auto& other : set.schemes_)
      if (SameName(other.name, s.name)) throw ActionSetError(swhere + ": a scheme of this name comes earlier");
    s.group = sr.Text("group");
    // A scheme that gives no group uses its own name as the group.
    if (s.group.empty()) s.group = s.name;
    if (const json* devices = sr.List("devices"))
      for (size_t di = 0; di < devices->size(); ++di)
        s.devices.push_back(ReadDevice((*devices)[di], swhere + ", device " + std::to_string(di + 1)));
    return s;
  }

  static DeviceRequirement ReadDevice(const json& dj, const std::string& dwhere) {
    Reader dr(dj, dwhere, {"path", "optional", "alternative"});
    DeviceRequirement d;
    d.path = dr.Text("path", true);
    d.optional = dr.Flag("optional");
    d.alternative = dr.Flag("alternative");
    actions::PathPattern p;
    try {
      p = actions::ParsePath(d.path);
    } catch (const ActionSetError& e) {
      throw ActionSetError(dwhere + ": " + e.what());
    }
    // A requirement is for a device as a whole: a path that goes on to a control has segments and
    // is refused, as is one without a layout.
    if (p.layout.empty() || !p.segments.empty())
      throw ActionSetError(dwhere + ": " + Quote(d.path) + " must name a device layout, like \"<Keyboard>\"");
    return d;
  }
};

std::unique_ptr<ActionSet> ActionSet::FromJson(std::string_view text) {
  json root = Reading::Parse(text);
  // Read leniently, only so that messages can name the set; the strict check of the name comes
  // with `top`.
  std::string setName = root.contains("name") && root["name"].is_string() ? root["name"].get<std::string>() : "";
  std::string where = "action set " + Quote(setName);
  // Has to come before `top`, which would refuse these lists as unknown keys with a less helpful
  // message.
  Reading::RejectLooseLists(root, where);
  Reader top(root, where, {"name", "maps", "schemes"});
  auto set = std::unique_ptr<ActionSet>(new ActionSet());
  set->name_ = top.Text("name", true);
  // One for the whole set, so identifiers are compared across its maps.
  Reading reading;
  const json* maps = top.List("maps");
  if (!maps || maps->empty()) throw ActionSetError(where + ": has no maps");
  // Each map is added as soon as it is read, so the next one's name is checked against it. A fault
  // throws out of here and the unfinished set is freed: the caller gets a complete set or none.
  for (size_t mi = 0; mi < maps->size(); ++mi) set->maps_.push_back(reading.ReadMap(*set, (*maps)[mi], where, mi));
  if (const json* schemes = top.List("schemes"))
    for (size_t si = 0; si < schemes->size(); ++si)
      set->schemes_.push_back(Reading::ReadScheme(*set, (*schemes)[si], where, si));
  return set;
}

}  // namespace br
