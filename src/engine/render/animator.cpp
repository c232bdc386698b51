// Animators: states of keyed clips chosen by bool parameters, advanced by the drawing system.
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/log.h"
#include "platform/render.h"

namespace br {

// A value pinned to a moment of a clip. Times count from the start of the clip, on the same scale
// as the dt that Advance adds up.
template <class T>
struct Key {
  float time;
  T value;
};

// The parsed form of one state's clip. Advance skips an empty track, so a clip changes only the
// properties it has keys for. The loaders leave each list sorted by time, which Sample and
// SampleStep rely on.
class AnimatorTracks {
 public:
  float duration = 1;
  bool loop = true;
  std::vector<Key<Vec2>> scale;
  std::vector<Key<float>> rotation;
  std::vector<Key<Color>> color;
  std::vector<Key<Sprite>> sprite;
  std::vector<Key<std::string>> events;
};

namespace {
// Reads one track, throwing DataError for the first malformed entry. An empty list is accepted and
// acts like a missing track.
template <class T>
std::vector<Key<T>> LoadKeys(const DataNode& n, const char* what) {
  if (!n.IsArray()) throw DataError(std::string(what) + ": expected a list of {time, value}");
  std::vector<Key<T>> out;
  for (size_t i = 0; i < n.Size(); ++i) {
    DataNode k = n[i];
    if (!k.IsObject() || !k.Has("time") || !k.Has("value"))
      throw DataError(std::string(what) + " key " + std::to_string(i) + ": expected {time, value}, found " + k.Dump());
    Key<T> key{static_cast<float>(k["time"].AsNumber()), {}};
    FieldTraits<T>::Load(k["value"], key.value);
    out.push_back(key);
  }
  // The sort is stable, so keys sharing a time keep their order in the data. That allows a jump:
  // with keys 0:A, 1:B, 1:C, 2:D, Sample gives B at time 1 and blends from C to D straight after
  // it.
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.time < b.time; });
  return out;
}

float Mix(float a, float b, float t) {
  return a + (b - a) * t;
}
Vec2 Mix(Vec2 a, Vec2 b, float t) {
  return a + (b - a) * t;
}
Color Mix(Color a, Color b, float t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}

// Linear blend between the two keys around t, held flat before the first key and after the last.
// Needs a sorted list with at least one key. With 10 at time 0 and 20 at time 2, t = 0.5 gives u =
// 0.25 and so 12.5.
template <class T>
T Sample(const std::vector<Key<T>>& keys, float t) {
  if (t <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].time) {
      float span = keys[i].time - keys[i - 1].time;
      float u = span > 0 ? (t - keys[i - 1].time) / span : 1;
      return Mix(keys[i - 1].value, keys[i].value, u);
    }
  return keys.back().value;
}

// Sprites cannot be mixed, so the latest key at or before t holds until the next one. Before the
// first key's time the first sprite is used. The list must not be empty.
Sprite SampleStep(const std::vector<Key<Sprite>>& keys, float t) {
  Sprite s = keys.front().value;
  for (auto& k : keys)
    if (k.time <= t) s = k.value;
  return s;
}

std::map<std::string, bool> LoadBoolMap(const DataNode& n, const char* what) {
  if (!n.IsObject()) throw DataError(std::string(what) + ": expected {\"Name\": true/false, ...}");
  std::map<std::string, bool> out;
  for (const std::string& k : n.Keys()) out[k] = n[k].AsBool();
  return out;
}
}  // namespace

void FieldTraits<AnimatorParameters>::Load(const DataNode& n, AnimatorParameters& v) {
  v.values = LoadBoolMap(n, "parameters");
}

void FieldTraits<AnimatorState>::Load(const DataNode& n, AnimatorState& v) {
  if (!n.IsObject()) throw DataError("a state is {name, when, clip}, not " + n.Dump());
  auto clip = std::make_shared<AnimatorTracks>();
  // The clip waits until this loop is done, so that its error messages can quote the state's name
  // wherever the name stands in the data.
  for (const std::string& k : n.Keys()) {
    if (k == "name")
      v.name = n[k].AsString();
    else if (k == "when")
      v.when = LoadBoolMap(n[k], "when");
    else if (k != "clip")
      throw DataError("unknown state field \"" + k + "\"");
  }
  if (n.Has("clip")) {
    DataNode c = n["clip"];
    if (!c.IsObject()) throw DataError("state \"" + v.name + "\": clip must be an object");
    for (const std::string& k : c.Keys()) {
      DataNode x = c[k];
      if (k == "duration")
        clip->duration = static_cast<float>(x.AsNumber());
      else if (k == "loop")
        clip->loop = x.AsBool();
      else if (k == "scale")
        clip->scale = LoadKeys<Vec2>(x, "scale");
      else if (k == "rotation")
        clip->rotation = LoadKeys<float>(x, "rotation");
      else if (k == "color")
        clip->color = LoadKeys<Color>(x, "color");
      else if (k == "sprite")
        clip->sprite = LoadKeys<Sprite>(x, "sprite");
      else if (k == "events") {
        if (!x.IsArray()) throw DataError("events: expected a list of {time, method}");
        for (size_t i = 0; i < x.Size(); ++i) {
          DataNode e = x[i];
          if (!e.IsObject() || !e.Has("time") || !e.Has("method"))
            throw DataError("event " + std::to_string(i) + ": expected {time, method}");
          clip->events.push_back({static_cast<float>(e["time"].AsNumber()), e["method"].AsString()});
        }
        std::stable_sort(clip->events.begin(), clip->events.end(), [](auto& a, auto& b) { return a.time < b.time; });
      } else
        throw DataError("state \"" + v.name + "\": unknown clip field \"" + k + "\"");
    }
    // Written as a negation so that NaN is refused too. Advance divides by the duration and passes
    // it to fmod, so it has to be positive.
    if (!(clip->duration > 0)) throw DataError("state \"" + v.name + "\": clip duration must be above 0");
  }
  // A state without a clip still gets an empty one with the default duration. Advance can then
  // enter it and keep time without changing anything on the object.
  v.clip = clip;
}

void Animator::SetBool(const std::string& name, bool value) {
  parameters.values[name] = value;
}

// A parameter that was never set reads as false, so a state whose condition wants false matches
// it.
bool Animator::GetBool(const std::string& name) const {
  auto it = parameters.values.find(name);
  return it != parameters.values.end() && it->second;
}

// Gives an empty name while the index points at no state. The static string lets that case return
// a reference too.
const std::string& Animator::CurrentState() const {
  static const std::string none;
  return current_ >= 0 && current_ < static_cast<int>(states.size()) ? states[current_].name : none;
}

// Picks the state, moves its time on, writes the sampled values to the object and then calls the
// events that were passed. The first state in list order whose conditions all hold wins. One with
// no conditions always matches, so any state listed after it is never chosen.
void Animator::Advance(float dt) {
  int chosen = -1;
  for (size_t i = 0; i < states.size() && chosen < 0; ++i) {
    bool ok = true;
    for (auto& [k, want] : states[i].when)
      if (GetBool(k) != want) ok = false;
    if (ok) chosen = static_cast<int>(i);
  }
  // With no match the last pose stays and time stands still. If the same state matches again
  // later, it goes on from where it stopped.
  if (chosen < 0) return;
  float from;
  // A newly entered state starts at exactly 0 without adding dt, so its first update shows the
  // beginning of the clip.
  if (chosen != current_) {
    current_ = chosen;
    time_ = 0;
    from = -1;  // events at time 0 of the new clip fire now
  } else {
    from = time_;
    time_ += dt * speed;
  }
  const AnimatorTracks* clip = states[current_].clip.get();
  if (!clip) return;
  // A looping clip folds time back into its length: duration 2 and time 5 sample at 1. Otherwise
  // the clip holds its end.
  float t = clip->loop ? std::fmod(time_, clip->duration) : std::min(time_, clip->duration);
  Transform& tr = transform();
  if (!clip->scale.empty()) tr.SetLocalScale(Sample(clip->scale, t));
  if (!clip->rotation.empty()) tr.SetLocalRotation(Sample(clip->rotation, t));
  if (!clip->color.empty() || !clip->sprite.empty())
    if (auto* sv = Get<SpriteView>()) {
      if (!clip->color.empty()) sv->color = Sample(clip->color, t);
      if (!clip->sprite.empty()) sv->sprite = SampleStep(clip->sprite, t);
    }

  // Events between the last update and this one; a looping clip may wrap several times.
  std::vector<std::string> due;
  // An event fires when its time lies after the previous update and no later than this one, so
  // neighbouring updates neither repeat nor miss it.
  if (!clip->events.empty()) {
    if (!clip->loop) {
      // Clamping both ends stops events once the clip is over. With duration 1, a move from 0.9 to
      // 1.2 becomes 0.9 to 1 and fires an event at 1; the next update has both ends at 1 and fires
      // nothing.
      float hi = std::min(time_, clip->duration), lo = std::min(from, clip->duration);
      if (hi > lo || from < 0)
        for (auto& e : clip->events)
          if ((e.time > lo || (from < 0 && e.time >= 0)) && e.time <= hi) due.push_back(e.value);
    } else {
      // Checks each cycle touched by the step. With duration 2 and a move from 1.5 to 4.5, cycles
      // 0 to 2 are tried, and an event at 0.25 fires for 2.25 and 4.25 but not for 0.25. The limit
      // of 64 is tested between cycles, so the last one may go past it.
      double d = clip->duration;
      double c0 = from < 0 ? 0 : std::floor(from / d);
      double c1 = std::floor(time_ / d);
      for (double c = c0; c <= c1 && due.size() < 64; ++c)
        for (auto& e : clip->events) {
          double at = c * d + e.time;
          if ((at > from || (from < 0 && at >= 0)) && at <= time_) due.push_back(e.value);
        }
    }
  }
  // Calls start only after the names are collected, and the clip is not read again, so a called
  // method cannot disturb the search above.
  for (const std::string& method : due) {
    bool called = false;
    for (auto& comp : Object().Components()) {
      if (!comp->GetSchema().FindMethod(method)) continue;
      try {
        comp->CallMethod(method);
      } catch (const std::exception& ex) {
        // A failure is logged and still counts as called, so the remaining events go on.
        Log("Animator on \"" + Object().Path() + "\": " + method + " failed: " + ex.what());
      }
      called = true;
      // Only the first component that has the method receives the event.
      break;
    }
    if (!called) Log("Animator on \"" + Object().Path() + "\": no behaviour has a method \"" + method + "\"");
  }
}

}  // namespace br
