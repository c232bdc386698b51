// The run report's tally of cats: rescued by play, lost to a hazard.
#pragma once

namespace br {
/// Adds one rescued cat to the run report.
void CountCatRescued();
/// Adds one lost cat to the run report.
void CountCatLost();
/// Makes both figures appear in the report even when nothing happened yet.
void ShowCatFigures();
}  // namespace br
