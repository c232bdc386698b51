/*
 * Turns the reports of a trial's runs into one Verdict: figures first, then the same figures
 * worded twice, as several lines for the card and as one line for the log. A run without a usable
 * report counts as failed and adds nothing to the figures. If no run reported, the wording gives
 * only the reason.
 */
#include "editor/verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace br::editor {

namespace {
// Rounds to whole seconds before splitting, so 59.6 gives "1:00" and never "0:60".
std::string Clock(double seconds) {
  int s = static_cast<int>(std::lround(seconds));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}
std::string OneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}
std::string Runs(int n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); }
}  // namespace

// Collects clear times and lives in locals during the loop, and derives the median and the average
// only after it, when the number of reporting runs is known.
Verdict Summarise(const std::vector<BuiltInPlayerRun>& runs, bool hazard, float minutes) {
  Verdict v;
  std::vector<double> times;
  double lives = 0;
  for (const BuiltInPlayerRun& r : runs) {
    nlohmann::json report;
    if (r.ok) {
      try {
        report = nlohmann::json::parse(r.report);
      } catch (const nlohmann::json::exception&) {
      }
    }
    // A report left null by a failed run or by text that does not parse ends up here, as does
    // valid JSON that is not an object, such as a list.
    if (!report.is_object()) {
      ++v.failed;
      if (v.failure.empty()) v.failure = r.ok ? "a report that does not read" : r.error;
      continue;
    }
    ++v.runs;
    // The key must be present as well, because the time is read below without a default.
    bool cleared = report.value("levels_cleared", 0) > 0 && report.contains("first_clear_seconds");
    if (cleared) {
      ++v.cleared;
      times.push_back(report["first_clear_seconds"].get<double>());
      lives += report.value("lives_lost_before_clear", 0);
    } else {
      lives += report.value("lives_lost", 0);
    }
    v.catsSaved += report.value("cats_rescued", 0);
    v.catsLost += report.value("cats_lost", 0);
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    // Sorted times 30, 40, 50, 100 give (40 + 50) / 2 = 45; an odd count takes the middle one.
    v.medianSeconds = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }
  // Failed runs are not in the divisor: 3 lives over 2 reporting runs make 1.5.
  if (v.runs > 0) v.livesLost = lives / v.runs;

  std::string minutesText = OneDecimal(minutes);
  // A whole number loses its decimal: "5.0" becomes "5", while "2.5" stays.
  if (minutesText.ends_with(".0")) minutesText.resize(minutesText.size() - 2);
  std::string text = "Cleared in " + std::to_string(v.cleared) + " of " + std::to_string(v.runs) + " runs of " +
                     minutesText + " minutes";
  std::string line = "cleared " + std::to_string(v.cleared) + "/" + std::to_string(v.runs);
  if (v.runs == 0) {
    // Nothing was played: no figures, only why.
    v.text = Runs(v.failed) + " gave no report: " + v.failure;
    v.line = Runs(v.failed) + " failed (" + v.failure + ")";
    return v;
  }
  // The median stays at -1 when no run cleared the level, and the clock text is then left out.
  if (v.medianSeconds >= 0) {
    text += "\nMedian time to clear: " + Clock(v.medianSeconds);
    line += ", median " + Clock(v.medianSeconds);
  }
  text += "\nLives lost: " + OneDecimal(v.livesLost) + " a run";
  line += ", lives lost " + OneDecimal(v.livesLost) + " a run";
  if (hazard) {
    int attempts = v.catsSaved + v.catsLost;
    text += "\nCat saved: " + std::to_string(v.catsSaved) + " of " + std::to_string(attempts) + " attempts";
    line += ", cat saved " + std::to_string(v.catsSaved) + "/" + std::to_string(attempts);
  }
  if (v.failed > 0) {
    text += "\n" + Runs(v.failed) + " gave no report: " + v.failure;
    line += ", " + Runs(v.failed) + " failed (" + v.failure + ")";
  }
  // Reached only when at least one run reported, so a trial that failed altogether is not called
  // never cleared.
  if (v.cleared == 0) {
    v.flag = "Never cleared: the built-in player did not clear this level once";
    line += ": NEVER CLEARED";
  }
  v.text = text;
  v.line = line;
  return v;
}

}  // namespace br::editor
