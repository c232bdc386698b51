// The leaderboard's wire format and settings: the date text, the posted object byte for byte, the
// lenient reading of a fetched list, and which settings turn the online board off.
#include "leaderboard/wire.h"

#include <gtest/gtest.h>

#include <chrono>

#include "leaderboard/settings.h"

namespace br {
namespace {

using namespace std::chrono;

// The offset leaves the instant alone: 12:05:09 UTC with 60 minutes is the same moment, written as
// 13:05:09+01:00.
LocalDateTime At(sys_days day, nanoseconds sinceMidnightUtc, int offsetMinutes) {
  LocalDateTime d;
  d.instant = time_point_cast<system_clock::duration>(day + sinceMidnightUtc);
  d.utcOffsetMinutes = offsetMinutes;
  return d;
}

TEST(LeaderboardWire, DatesAreLocalWithTheOffsetAndATrimmedFraction) {
  sys_days xmas = 2026y / December / 24;
  struct Case {
    LocalDateTime date;
    const char* text;
  };
  // The fraction loses its trailing zeros (250 ms gives .25) and is cut after seven digits, so
  // 123456789 ns gives .1234567 and 100 ns is the smallest step shown. An offset of 345 minutes is
  // +05:45; one of -210 takes 02:00 on 1 January back to 22:30 of the year before.
  for (const Case& c : {
           Case{At(xmas, 12h + 5min + 9s, 60), "2026-12-24T13:05:09+01:00"},
           Case{At(xmas, 12h + 5min + 9s + 250ms, 60), "2026-12-24T13:05:09.25+01:00"},
           Case{At(xmas, 12h + 123456789ns, 0), "2026-12-24T12:00:00.1234567+00:00"},
           Case{At(xmas, 12h + 100ns, 345), "2026-12-24T17:45:00.0000001+05:45"},
           Case{At(2026y / January / 1, 2h, -210), "2025-12-31T22:30:00-03:30"},
       }) {
    EXPECT_EQ(FormatScoreDate(c.date), c.text);
    std::optional<LocalDateTime> back = ParseScoreDate(c.text);
    ASSERT_TRUE(back) << c.text;
    // Compared as text, since the instant may have lost digits beyond the seventh; this also
    // proves that the offset survives the reading.
    EXPECT_EQ(FormatScoreDate(*back), c.text);
  }
  EXPECT_EQ(FormatScoreDate(*ParseScoreDate("2026-12-24T12:00:00Z")), "2026-12-24T12:00:00+00:00");
  // Besides malformed texts, this list holds well-formed dates in the years 1, 1013 and 9999. A
  // 64-bit count of nanoseconds around 1970 reaches only from about 1677 to 2262.
  for (const char* bad : {"", "2026-12-24", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z", "2026-12-24T24:00:00Z",
                          "2026-12-24T12:00:00.Z", "2026-12-24T12:00:00+1:00", "2026-12-24 12:00:00Z", "x",
                          "0001-01-01T00:00:00Z", "1013-12-24T13:05:09+01:00", "9999-12-31T23:59:59Z",
                          "2026-12-24T12:00:00", "2026-12-24T12:00:00+0100", "2026-12-24T12:00:00.1234567890Z"})
    EXPECT_FALSE(ParseScoreDate(bad)) << bad;
}

TEST(LeaderboardWire, ThePostedObjectIsCompactWithItsFourMembersInOrder) {
  LeaderboardScore r;
  r.ScoreDate = At(2026y / December / 24, 12h + 5min + 9s + 250ms, 60);
  r.Score = 1234;
  // Quote, backslash, newline and the control character must come out escaped, while the two UTF-8
  // bytes and the slash pass through unchanged.
  r.ScoreName = "Ju\"no\\ \xC3\xA9\n\x01/";
  EXPECT_EQ(WriteRecordJson(r),
            "{\"Id\":0,\"ScoreDate\":\"2026-12-24T13:05:09.25+01:00\",\"Score\":1234,"
            "\"ScoreName\":\"Ju\\\"no\\\\ \xC3\xA9\\n\\u0001/\"}");
  r.ScoreName = "";
  r.Score = -7;
  EXPECT_EQ(WriteRecordJson(r),
            "{\"Id\":0,\"ScoreDate\":\"2026-12-24T13:05:09.25+01:00\",\"Score\":-7,\"ScoreName\":\"\"}");
  r.ScoreName = "a\xFF";  // never sent as anything but UTF-8
  // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(WriteRecordJson(r).substr(WriteRecordJson(r).find("ScoreName")), "ScoreName\":\"a\xEF\xBF\xBD\"}");
}

TEST(LeaderboardWire, FetchedListsAreReadLeniently) {
  // Covers an unknown member, names in other cases, two spellings of one name in a record, a null
  // name and an empty object. None of these costs the record its place in the list.
  auto list = ReadRecordsJson(
      R"([{"Id":7,"ScoreDate":"2026-12-24T13:05:09+01:00","Score":900,"ScoreName":"Ada","Extra":[1,2]},
          {"id":8,"scoredate":"2026-12-24T12:00:00Z","SCORE":-5,"scoreName":"bo"},
          {"score":1,"Score":2},
          {"ScoreName":null},
          {}])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 5u);
  EXPECT_EQ((*list)[0].Id, 7);
  EXPECT_EQ((*list)[0].Score, 900);
  EXPECT_EQ((*list)[0].ScoreName, "Ada");
  EXPECT_EQ(FormatScoreDate((*list)[0].ScoreDate), "2026-12-24T13:05:09+01:00");
  EXPECT_EQ((*list)[1].Id, 8);
  EXPECT_EQ((*list)[1].Score, -5);
  EXPECT_EQ((*list)[1].ScoreName, "bo");
  EXPECT_EQ((*list)[2].Score, 2);  // the exact name wins over a case match
  EXPECT_EQ((*list)[3].ScoreName, "");
  EXPECT_EQ((*list)[4].Score, 0);
  // A record without a date keeps the clock's epoch.
  EXPECT_EQ((*list)[4].ScoreDate.instant, system_clock::time_point{});

  // The service's board as it sends it: the mark of a verified record is read, anything but true
  // is no mark, and the four fields read as before.
  auto served = ReadRecordsJson(
      R"([{"Id":3,"ScoreDate":"2026-12-24T13:05:09+01:00","Score":92350,"ScoreName":"Milo","Verified":true},
          {"Id":4,"ScoreDate":"2026-12-24T13:05:09+01:00","Score":50,"ScoreName":"Ada","Verified":false},
          {"Id":5,"Score":40,"verified":"yes"}])");
  ASSERT_TRUE(served);
  // The third row stays although its mark is a string; a Score given as a string, further down,
  // costs the whole record.
  ASSERT_EQ(served->size(), 3u);
  EXPECT_TRUE((*served)[0].Verified);
  EXPECT_EQ((*served)[0].Score, 92350);
  EXPECT_EQ((*served)[0].ScoreName, "Milo");
  EXPECT_FALSE((*served)[1].Verified);
  EXPECT_FALSE((*served)[2].Verified);
  EXPECT_FALSE((*list)[0].Verified);

  // A JSON null gives no list at all, whereas an empty array gives a list with nothing in it.
  EXPECT_FALSE(ReadRecordsJson("null"));
  EXPECT_TRUE(ReadRecordsJson(" [] ")->empty());
  // Both ends of the 32-bit range are accepted. The lowest is written as a subtraction because
  // 2147483648 by itself does not fit an int.
  EXPECT_EQ((*ReadRecordsJson(R"([{"Score":2147483647},{"Score":-2147483648}])"))[1].Score, -2147483647 - 1);
  // Text that is not complete JSON, or whose top level is an object, fails as a whole by throwing,
  // unlike the single bad records below.
  for (const char* bad : {"", "junk", "{\"error\":\"database down\"}", R"([{"Score":1})"})
    EXPECT_THROW(ReadRecordsJson(bad), LeaderboardError) << bad;
  // A record that breaks the record rule is left out, and said so; the others stay.
  for (const char* row :
       {"1", "[]", R"({"Score":2147483648})", R"({"Score":-2147483649})", R"({"Id":99999999999})", R"({"Score":1.5})",
        R"({"Score":"12"})", R"({"ScoreName":3})", R"({"ScoreDate":"yesterday"})",
        R"({"ScoreDate":"9999-12-31T23:59:59Z"})", R"({"ScoreName":"123456789012345678901234567890123"})",
        R"({"ScoreName":"tab\u0009here"})"}) {
    // The rows above include scores one step past either end of the int range, a name of 33
    // characters and a name whose escape decodes to a tab.
    std::string skipped;
    // The bad row goes first and a good one follows, so the test also shows that reading carries
    // on after a skip.
    auto rows = ReadRecordsJson(std::string("[") + row + R"(,{"Score":7,"ScoreName":"kept"}])", &skipped);
    ASSERT_TRUE(rows) << row;
    ASSERT_EQ(rows->size(), 1u) << row;
    EXPECT_EQ((*rows)[0].ScoreName, "kept");
    // rfind with position 0 tests for a prefix: the message must open with the number of skipped
    // records and the zero-based index of the first.
    EXPECT_EQ(skipped.rfind("1 record (record 0", 0), 0u) << row << ": " << skipped;
  }
}

TEST(LeaderboardSettingsCheck, OnlyAnHttpsOriginOrLoopbackHttpWithAProperKeyGoesOnline) {
  // 32 letters and digits. The bad keys below are made from it: 31 characters, 33 characters, and
  // 32 with a dash at the end.
  const std::string key = "Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z";
  using M = LeaderboardSettings::Mode;
  struct Case {
    std::string url, key;
    M mode;
    const char* setting;  // named in the problem line
    std::string base;
  };
  for (const Case& c : {
           Case{"", key, M::NotSetUp, nullptr, ""},
           Case{"", "", M::NotSetUp, nullptr, ""},
           Case{"https://scores.example.org", key, M::Online, nullptr, "https://scores.example.org"},
           Case{"HTTPS://scores.example.org:8443/", key, M::Online, nullptr, "HTTPS://scores.example.org:8443"},
           Case{"https://scores.example.org/brick/", key, M::Online, nullptr, "https://scores.example.org/brick"},
           Case{"http://127.0.0.1:8080", key, M::Online, nullptr, "http://127.0.0.1:8080"},
           Case{"http://localhost:8080", key, M::Online, nullptr, "http://localhost:8080"},
           Case{"http://[::1]:8080", key, M::Online, nullptr, "http://[::1]:8080"},
           Case{"http://scores.example.org", key, M::Off, "leaderboard.baseUrl", ""},
           Case{"http://127.0.0.1.example.org", key, M::Off, "leaderboard.baseUrl", ""},
           Case{"http://localhost@evil.example", key, M::Off, "leaderboard.baseUrl", ""},
           Case{"https://user:pw@scores.example.org", key, M::Off, "leaderboard.baseUrl", ""},
           Case{"https://scores.example.org/?q=1", key, M::Off, "leaderboard.baseUrl", ""},
           Case{"https://", key, M::Off, "leaderboard.baseUrl", ""},
           Case{"ftp://scores.example.org", key, M::Off, "leaderboard.baseUrl", ""},
           Case{"https://scores.example.org", "", M::Off, "leaderboard.apiKey", ""},
           Case{"https://scores.example.org", key.substr(1), M::Off, "leaderboard.apiKey", ""},
           Case{"https://scores.example.org", key + "0", M::Off, "leaderboard.apiKey", ""},
           Case{"https://scores.example.org", key.substr(1) + "-", M::Off, "leaderboard.apiKey", ""},
       }) {
    SCOPED_TRACE(c.url + " / " + c.key);
    LeaderboardSettings s = LeaderboardSettings::Check(c.url, c.key, "");
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.baseUrl, c.base);
    // A null setting marks the cases that are not errors, online and not set up alike; those must
    // leave the problem line empty.
    if (c.setting) {
      EXPECT_NE(s.problem.find(c.setting), std::string::npos) << s.problem;
      if (!c.key.empty()) {
        EXPECT_EQ(s.problem.find(c.key), std::string::npos) << "the line shows the key";
      }
    } else {
      EXPECT_EQ(s.problem, "");
    }
  }
  // URL and key are the ones accepted above, so only the missing certificate file can turn the
  // board off here.
  LeaderboardSettings ca = LeaderboardSettings::Check("https://scores.example.org", key, "/no/such/ca.pem");
  EXPECT_EQ(ca.mode, M::Off);
  EXPECT_NE(ca.problem.find("leaderboard.caFile"), std::string::npos);
}

}  // namespace
}  // namespace br
