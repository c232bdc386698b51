// The leaderboard's wire format: a record as the JSON object the client posts, the fetched array
// read leniently, and the date text both use.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/leaderboard_score.h"

namespace br {

/// A fetch or a post that did not give what the board needs; the message says what, never a
/// header value.
class LeaderboardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A fetch the service was too busy to answer (429, 503): the board keeps its last list.
class ServiceBusy : public LeaderboardError {
 public:
  using LeaderboardError::LeaderboardError;
};

/// The record rule, the same as the leaderboard service takes (server/score_record.h, tested
/// against each other): a date of the years 1700 to 2200 with its offset from UTC, a name of at
/// most 32 characters (code points) of UTF-8 without control characters, a 32-bit score.
inline constexpr int kFirstYear = 1700, kLastYear = 2200;
inline constexpr size_t kMaxNameLength = 32;

/// The longest fetched body the board reads (the service answers at most 100000 records, each at
/// most 230 bytes long).
inline constexpr size_t kMaxBoardBytes = 24u << 20;

/// ISO 8601 local date and time with the local offset: "2026-12-24T13:05:09.25+01:00". The
/// fraction of the second (100 ns steps, trailing zeros dropped) is written only when not zero.
std::string FormatScoreDate(const LocalDateTime& d);
/// Reads the form above: a fraction of one to nine digits (kept to 100 ns), the offset "Z" or
/// "+hh:mm"/"-hh:mm", the year from 1700 to 2200. No value for any other text.
std::optional<LocalDateTime> ParseScoreDate(std::string_view text);
/// Why a name breaks the record rule, or "" when it keeps it.
std::string CheckScoreName(std::string_view name);

/// The posted object: exactly "Id", "ScoreDate", "Score", "ScoreName" in that order, compact, the
/// name as UTF-8 with only the escapes JSON requires (a byte that is not UTF-8 becomes U+FFFD).
std::string WriteRecordJson(const LeaderboardScore& record);

/// Reads a fetched body: a JSON array of records whose members are matched by name, an exact
/// match first, otherwise ignoring letter case; other members are ignored and a missing one keeps
/// the field's default. The literal null gives no list. A body that is not JSON or not an array
/// throws `LeaderboardError`; an element that breaks the record rule (not an object, a number
/// that is not a 32-bit integer, a date or name that does not read) is left out, and `skipped`
/// (when given) says how many and why the first was.
std::optional<std::vector<LeaderboardScore>> ReadRecordsJson(std::string_view body, std::string* skipped = nullptr);

/// The "Id" of the record a post's 201 answered with, or nothing when the body holds none.
std::optional<int> ReadPostedId(std::string_view body);

/// The recording of a record goes to "/api/LeaderboardScores/{Id}" followed by this.
inline constexpr const char* kRecordingPath = "/recording";
/// A recording compressed as the service takes it (gzip), or nothing where this build has no
/// compressor (the browser's: the recording is then sent as it is).
std::optional<std::string> CompressRecording(const std::string& recording);

}  // namespace br
