// The run report's tally of cats: rescued by play, lost to a hazard, each counted against the
// attempt at the level that `from` (the hazard's object, or anything in the level) belongs to.
#pragma once

namespace br {
class SceneObject;
/// Adds one rescued cat to the run report, marks the attempt's cat saved and sounds the fanfare.
void CountCatRescued(const SceneObject& from);
/// Adds one lost cat to the run report; a cat already saved in the same attempt also counts as
/// "cats_rescued_and_lost", a fault a soak run must catch.
void CountCatLost(const SceneObject& from);
/// Makes the figures appear in the report even when nothing happened yet.
void ShowCatFigures();
}  // namespace br
