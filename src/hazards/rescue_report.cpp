#include "hazards/rescue_report.h"

#include "platform/report.h"

namespace br {

void CountCatRescued() { Report::Add("cats_rescued", 1); }
void CountCatLost() { Report::Add("cats_lost", 1); }
void ShowCatFigures() {
  Report::Add("cats_rescued", 0);
  Report::Add("cats_lost", 0);
}

}  // namespace br
