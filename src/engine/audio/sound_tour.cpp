/*
 * Reads tour steps from scene data and plays them in order as a routine. Load checks each step
 * strictly, so Run can act on it without further checks. Run starts when the behaviour begins,
 * waits out the lead-in, then logs and performs one step after another, pausing where a step asks
 * for it.
 */
#include "engine/audio/sound_tour.h"

#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"

namespace br {

// Builds the result in `out` and moves it to `step` at the very end, so a step that throws leaves
// the caller's value as it was.
void FieldTraits<TourStep>::Load(const DataNode& n, TourStep& step) {
  if (!n.IsObject()) throw DataError("a tour step is an object like {\"post\": \"Ball_Collision\"}, not " + n.Dump());
  static constexpr std::pair<const char*, TourStep::Kind> kKinds[] = {{"post", TourStep::Kind::Post},
                                                                      {"switch", TourStep::Kind::Switch},
                                                                      {"state", TourStep::Kind::State},
                                                                      {"parameter", TourStep::Kind::Parameter}};
  TourStep out;
  int kinds = 0;
  for (const std::string& key : n.Keys()) {
    bool known = key == "value" || key == "after";
    for (auto& [name, kind] : kKinds)
      if (key == name) {
        known = true;
        out.kind = kind;
        out.name = n[key].AsString();
        ++kinds;
      }
    if (!known)
      throw DataError("unknown key \"" + key + "\" in a tour step (expected post, switch, state or parameter, value, after)");
  }
  // Counting the kinds catches both none and several: {"post": "A", "state": "B"} counts two and
  // is refused, rather than the last key winning.
  if (kinds != 1) throw DataError("a tour step names one of post, switch, state or parameter: " + n.Dump());
  if (out.name.empty()) throw DataError("a tour step names an event, switch, state or parameter: " + n.Dump());
  bool wantsValue = out.kind != TourStep::Kind::Post;
  // One comparison covers both mistakes, a missing value and one given to a post.
  if (wantsValue != n.Has("value"))
    throw DataError(std::string(wantsValue ? "this tour step needs a \"value\": " : "a posted event takes no \"value\": ") +
                    n.Dump());
  try {
    if (out.kind == TourStep::Kind::Parameter) {
      out.number = static_cast<float>(n["value"].AsNumber());
    } else if (wantsValue) {
      out.value = n["value"].AsString();
    }
    if (n.Has("after")) {
      double after = n["after"].AsNumber();
      // Written as a negated range so that NaN, which fails every comparison, is refused too.
      if (!(after >= 0 && after <= 60)) throw DataError("\"after\" is seconds from 0 to 60, not " + n["after"].Dump());
      out.after = static_cast<float>(after);
    }
  } catch (const LocatedDataError&) {
    // Passed on unchanged, while a plain DataError gets the text of the step put in front.
    throw;
  } catch (const DataError& e) {
    throw DataError(std::string("tour step ") + n.Dump() + ": " + e.what());
  }
  step = std::move(out);
}


void SoundTour::OnBegin() {
  StartRoutine(Run());
}

Routine SoundTour::Run() {
  co_await Wait(leadIn);
  // By index and by value: the list may be changed while the tour waits.
  for (size_t i = 0; i < steps.size(); ++i) {
    const TourStep s = steps[i];
    char line[160];
    std::string shown = s.kind == TourStep::Kind::Parameter ? std::to_string(s.number) : s.value;
    // Longer lines are cut to fit the buffer; only the log is affected.
    std::snprintf(line, sizeof line, "SoundTour: %7.3f s %s %s", Time::Now(), s.name.c_str(), shown.c_str());
    Log(line);
    switch (s.kind) {
      case TourStep::Kind::Post:
        // Posts and switches use the tour's own object as emitter, so a switch step affects the
        // posts after it. States and parameters are set without one.
        Audio::Post(s.name, &Object());
        break;
      case TourStep::Kind::Switch:
        Audio::SetSwitch(s.name, s.value, &Object());
        break;
      case TourStep::Kind::State:
        Audio::SetState(s.name, s.value);
        break;
      case TourStep::Kind::Parameter:
        Audio::SetParameter(s.name, s.number);
        break;
    }
    // Without a pause the routine does not yield, so a switch and the post that depends on it
    // happen together.
    if (s.after > 0) co_await Wait(s.after);
  }
  Log("SoundTour: done");
  if (quitAtEnd) QuitGame();
}

}  // namespace br
