// The leaderboard service's reading of posted bodies, for the fuzz target of the same name.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/targets.h"
#include "score_record.h"

namespace br::fuzz {

namespace {
// Aborting is what makes the fuzzer keep the input. As this never returns, the code after the
// catch block below runs only with a parsed result.
[[noreturn]] void ServiceFinding(const std::string& what) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
  std::abort();
}
}  // namespace

int LeaderboardPost(const uint8_t* data, size_t size) {
  // The whole input is also tried as a date; that result is dropped, since only a crash or an
  // escaping exception matters there.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)leaderboard::ParseScoreDate(text);
  leaderboard::ParsedRecord parsed;
  try {
    parsed = leaderboard::ParseRecordBody(text);
  } catch (const std::exception& e) {
    ServiceFinding(std::string("reading a body threw: ") + e.what());
  }
  // Refusing a body is a normal outcome, provided the reason has 1 to 200 characters and no line
  // break.
  if (!parsed.record) {
    if (parsed.error.empty() || parsed.error.size() > 200 || parsed.error.find('\n') != std::string::npos) {
      ServiceFinding("a refusal without a one-line reason: " + parsed.error);
    }
    return 0;
  }
  const leaderboard::ScoreRecord& record = *parsed.record;
  // CheckScoreName returns what is wrong with a name, so an empty answer means it passes.
  if (!leaderboard::CheckScoreName(record.scoreName).empty()) ServiceFinding("a bad name was taken");
  // The stored moment must equal the one its own date text gives when parsed again.
  const auto instant = leaderboard::ParseScoreDate(record.scoreDate);
  if (!instant || *instant != record.scoreInstant) ServiceFinding("the moment differs from the date's");
  // What the service answers must read back as the same record.
  const std::string answered = leaderboard::RecordJson(record);
  if (!leaderboard::IsValidUtf8(answered)) ServiceFinding("an answer that is not UTF-8: " + answered);
  const leaderboard::ParsedRecord again = leaderboard::ParseRecordBody(answered);
  if (!again.record || again.record->scoreDate != record.scoreDate || again.record->score != record.score ||
      again.record->scoreName != record.scoreName) {
    ServiceFinding("an answer reads back otherwise: " + answered);
  }
  return 0;
}

}  // namespace br::fuzz
