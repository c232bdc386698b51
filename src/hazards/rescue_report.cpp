#include "hazards/rescue_report.h"

#include <string>

#include "game/level.h"
#include "names/sounds.h"
#include "platform/audio.h"
#include "platform/report.h"

namespace br {

namespace {
// Every outcome in order, as "Name+" (saved) or "Name-" (lost), so a soak run can tell which hazard
// levels were both won and lost.
std::string& Outcomes() {
  static std::string outcomes;
  return outcomes;
}
void Note(const SceneObject& from, const char* mark) {
  Level* level = from.FindInAncestors<Level>();
  std::string& o = Outcomes();
  if (!o.empty()) o += ' ';
  o += (level ? level->Object().Name() : std::string("?")) + mark;
  Report::Set("cat_outcomes", o);
}
}  // namespace

void CountCatRescued(const SceneObject& from) {
  Report::Add("cats_rescued", 1);
  if (Level* level = from.FindInAncestors<Level>()) {
    level->catSaved = true;
    // The fanfare sounds from the level, which outlives the brick or cat that set the cat free.
    Audio::Post(Sounds::kPlayCatSaved, &level->Object());
  }
  Note(from, "+");
}

void CountCatLost(const SceneObject& from) {
  Report::Add("cats_lost", 1);
  if (Level* level = from.FindInAncestors<Level>(); level && level->catSaved) Report::Add("cats_rescued_and_lost", 1);
  Note(from, "-");
}

void ShowCatFigures() {
  Report::Add("cats_rescued", 0);
  Report::Add("cats_lost", 0);
  Report::Add("cats_rescued_and_lost", 0);
}

}  // namespace br
