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

/// ISO 8601 local date and time with the local offset: "2026-12-24T13:05:09.25+01:00". The
/// fraction of the second (100 ns steps, trailing zeros dropped) is written only when not zero.
std::string FormatScoreDate(const LocalDateTime& d);
/// Reads the form above; the fraction may have any number of digits (kept to 100 ns), the offset
/// may be "Z" or left out (then the device's offset at that moment is taken); the year runs from
/// 1700 to 2200 (what the clock can hold). No value for any other text.
std::optional<LocalDateTime> ParseScoreDate(std::string_view text);

/// The posted object: exactly "Id", "ScoreDate", "Score", "ScoreName" in that order, compact, the
/// name as UTF-8 with only the escapes JSON requires (a byte that is not UTF-8 becomes U+FFFD).
std::string WriteRecordJson(const LeaderboardScore& record);

/// Reads a fetched body: a JSON array of records whose members are matched by name, an exact
/// match first, otherwise ignoring letter case; other members are ignored and a missing one keeps
/// the field's default. The literal null gives no list. Anything else (not JSON, not an array of
/// objects, a number that is not a 32-bit integer, a date that does not read) throws
/// `LeaderboardError`.
std::optional<std::vector<LeaderboardScore>> ReadRecordsJson(std::string_view body);

}  // namespace br
