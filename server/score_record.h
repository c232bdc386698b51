// A leaderboard record as the service stores and serves it, and the reading of posted bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leaderboard {

/// One stored score.
struct ScoreRecord {
  int32_t id = 0;            ///< assigned by the store; 0 until stored
  std::string scoreDate;     ///< as posted: ISO 8601 date and time with its offset from UTC
  int64_t scoreInstant = 0;  ///< the same moment in 100 ns ticks since 1970-01-01T00:00:00Z, for ordering
  int32_t score = 0;
  std::string scoreName;  ///< valid UTF-8, at most 32 characters, no control characters
  bool verified = false;  ///< its recording was replayed and ended in this very record
};

/// The record rule, the same as the game's client reads (src/leaderboard/wire.h, tested against
/// each other): a name of at most 32 characters (code points), valid UTF-8 without control
/// characters; a date of the years 1700 to 2200 with its offset from UTC; a 32-bit score.
inline constexpr size_t kMaxNameLength = 32;
inline constexpr int kFirstYear = 1700;
inline constexpr int kLastYear = 2200;

/// Reads an ISO 8601 date and time with an offset ("2026-12-24T18:30:05.25+01:00", "...Z").
/// Returns the moment in 100 ns ticks since the epoch, or nothing when the text is not one.
std::optional<int64_t> ParseScoreDate(std::string_view text);

/// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

/// Checks a name; returns the reason it is refused, or an empty string when it is fine.
std::string CheckScoreName(std::string_view name);

/// Checks a stored record against the record rule (a row stored before the rule, or by hand):
/// the reason the game could not read it, or an empty string.
std::string CheckStoredRecord(const ScoreRecord& record);

/// A posted body read into a record, or the reason it was refused.
struct ParsedRecord {
  std::optional<ScoreRecord> record;
  std::string error;
};

/// Reads a posted JSON object with "ScoreDate", "Score" and "ScoreName" (and an optional numeric
/// "Id", which is ignored: the store assigns it). Members with other names are ignored. A record
/// is taken only when it keeps the record rule above.
ParsedRecord ParseRecordBody(std::string_view body);

/// {"Id":..,"ScoreDate":"..","Score":..,"ScoreName":"..","Verified":..}, members in that order,
/// compact.
std::string RecordJson(const ScoreRecord& record);
/// A JSON array of RecordJson objects.
std::string RecordsJson(const std::vector<ScoreRecord>& records);
/// {"error":"message"}
std::string ErrorJson(std::string_view message);

}  // namespace leaderboard
