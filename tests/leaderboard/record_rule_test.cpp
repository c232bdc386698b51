// The record rule on both sides: every record the leaderboard service takes is one the game's
// client reads, and every one it refuses the client leaves out too; and the longest board the
// service may send fits what the client reads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "leaderboard/wire.h"
#include "options.h"
#include "score_record.h"

namespace br {
namespace {

std::string Quoted(const std::string& text) {
  return nlohmann::json(text).dump();
}

TEST(RecordRule, TheServiceTakesExactlyTheRecordsTheClientReads) {
  const std::vector<std::string> dates = {
      "1700-01-01T00:00:00Z",       "1699-12-31T23:59:59Z",         "2200-12-31T23:59:59.999999999+23:59",
      "2201-01-01T00:00:00Z",       "0001-01-01T00:00:00Z",         "9999-12-31T23:59:59Z",
      "2026-12-24T18:30:05-23:59",  "2026-12-24T18:30:05+24:00",    "2026-12-24T18:30:05+0100",
      "2026-12-24T18:30:05",        "2026-12-24T18:30:05.1234567890Z", "2026-12-24T18:30:05.Z",
      "2024-02-29T12:00:00+14:00",  "2026-02-29T12:00:00Z",         "2026-12-24T24:00:00Z",
      "1700-01-01T00:00:00+23:59",  "2200-12-31T23:59:59-23:59",    "2026-12-24t18:30:05z"};
  std::string longest, emoji;
  for (int i = 0; i < 32; ++i) longest += 'n', emoji += "\xF0\x9F\x90\x88";
  const std::vector<std::string> names = {"", "Ann", longest, longest + "n", emoji, emoji + "\xF0\x9F\x90\x88",
                                          "tab\there", "del\x7F", "c1\xC2\x85", "Zo\xC3\xAB \xE7\x8C\xAB",
                                          "\"quoted\" \\ /"};
  const std::vector<std::string> scores = {"0", "-2147483648", "2147483647", "2147483648", "-2147483649", "1.5",
                                           "\"7\""};
  int taken = 0, compared = 0;
  for (const std::string& date : dates) {
    for (const std::string& name : names) {
      for (const std::string& score : scores) {
        const std::string body =
            "{\"Id\":0,\"ScoreDate\":" + Quoted(date) + ",\"Score\":" + score + ",\"ScoreName\":" + Quoted(name) + "}";
        const leaderboard::ParsedRecord service = leaderboard::ParseRecordBody(body);
        std::string skipped;
        const auto client = ReadRecordsJson("[" + body + "]", &skipped);
        ASSERT_TRUE(client);
        ++compared;
        EXPECT_EQ(service.record.has_value(), client->size() == 1)
            << body << "\n  the service says: " << (service.record ? "taken" : service.error)
            << "\n  the client says: " << (client->empty() ? skipped : "read");
        if (!service.record || client->size() != 1) continue;
        ++taken;
        // What the service answers with reads back as the same record.
        leaderboard::ScoreRecord stored = *service.record;
        stored.id = 2147483647;
        const auto answered = ReadRecordsJson("[" + leaderboard::RecordJson(stored) + "]");
        ASSERT_TRUE(answered && answered->size() == 1) << leaderboard::RecordJson(stored);
        const LeaderboardScore& read = (*answered)[0];
        EXPECT_EQ(read.Id, stored.id);
        EXPECT_EQ(read.Score, stored.score);
        EXPECT_EQ(read.ScoreName, stored.scoreName);
        const auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
                               read.ScoreDate.instant.time_since_epoch())
                               .count();
        EXPECT_EQ(ticks, stored.scoreInstant) << date;
      }
    }
  }
  EXPECT_GT(taken, 0);
  EXPECT_GT(compared - taken, 0);
}

// --max-records is bounded so that the board, with every record as long as the rule lets it be,
// is still one the client reads whole.
TEST(RecordRule, TheLongestBoardTheServiceMaySendIsReadWhole) {
  leaderboard::ScoreRecord widest;
  widest.id = 2147483647;
  widest.score = -2147483647 - 1;
  widest.scoreDate = "2200-12-31T23:59:59.999999999-23:59";
  for (size_t i = 0; i < leaderboard::kMaxNameLength; ++i) widest.scoreName += "\xF0\x9F\x90\x88";
  ASSERT_EQ(leaderboard::CheckStoredRecord(widest), "");
  const std::vector<leaderboard::ScoreRecord> board(leaderboard::kMaxRecordsLimit, widest);
  const std::string body = leaderboard::RecordsJson(board);
  EXPECT_LE(body.size(), kMaxBoardBytes) << "the client reads at most " << kMaxBoardBytes << " bytes";
  std::string skipped;
  const auto read = ReadRecordsJson(body, &skipped);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), static_cast<size_t>(leaderboard::kMaxRecordsLimit)) << skipped;
}

}  // namespace
}  // namespace br
