/*
 * Turns posted JSON into checked leaderboard records and writes records and errors back as compact
 * JSON. The parsing helpers share one pattern: a cursor `pos`, passed by reference, moves forward
 * only when a piece matches, so they chain with `||` and stop at the first mismatch.
 * ParseRecordBody checks the bytes, then the JSON, then each member, and reports the first failure
 * as text instead of throwing. ParseScoreDate accepts years from 0001 to 9999; the narrower year
 * limits are applied by its two callers here. Nothing is kept between calls.
 */
#include "score_record.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace leaderboard {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year and needs no special
  // case below. January and February therefore belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted to round down: -1 gives era -1
  // and year 399 within it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0, 31,
  // 61 and so on. For 1970-01-01 this gives day 306 of year 1969, and the sum below comes to
  // 719468 - 719468 = 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `m` must be 1 to 12, since it indexes the table; ParseScoreDate tests the month before it
  // calls this.
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` decimal digits at `pos`.
bool ReadDigits(std::string_view text, size_t& pos, size_t count, int& value) {
  // On failure `pos` stays put, but `value` may already hold a partial number.
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Decodes one UTF-8 sequence at `pos`; returns false on a malformed one.
bool NextCodePoint(std::string_view text, size_t& pos, uint32_t& cp) {
  // Bytes go through unsigned char because plain char may be signed, which would spoil the range
  // tests. The caller must ensure `pos` is inside the text.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  size_t length;
  uint32_t min;
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest code point that needs this length. The bytes C0 80 decode to 0, below
    // 0x80, so the final test refuses them as overlong.
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (pos + length > text.size()) return false;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += length;
  return true;
}

}  // namespace

std::optional<int64_t> ParseScoreDate(std::string_view text) {
  size_t pos = 0;
  int year, month, day, hour, minute, second;
  if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, month) ||
      !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, day) || !Expect(text, pos, 'T') ||
      !ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, minute) ||
      !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, second)) {
    return std::nullopt;
  }
  // The month is tested before DaysInMonth uses it. A leap second written as 60 is refused.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  // Up to nine fraction digits; the ticks keep the first seven.
  int64_t fractionTicks = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t digits = 0;
    // The first fraction digit is worth 1000000 ticks: ".25" gives 2 * 1000000 + 5 * 100000 =
    // 2500000. After seven digits the scale reaches 0, so the eighth and ninth are checked but add
    // nothing.
    int64_t scale = 1000000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (++digits > 9) return std::nullopt;
      if (scale > 0) {
        fractionTicks += (text[pos] - '0') * scale;
        scale /= 10;
      }
      ++pos;
    }
    if (digits == 0) return std::nullopt;
  }
  int offsetMinutes = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int offsetHours, offsetMins;
    if (!ReadDigits(text, pos, 2, offsetHours) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, offsetMins) ||
        offsetHours > 23 || offsetMins > 59) {
      return std::nullopt;
    }
    offsetMinutes = sign * (offsetHours * 60 + offsetMins);
  } else {
    return std::nullopt;  // a date and time without an offset names no moment
  }
  if (pos != text.size()) return std::nullopt;
  // The offset is subtracted to reach UTC: 18:30:05+01:00 becomes 17:30:05.
  const int64_t seconds =
      DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
  // A four-digit year keeps this product near 2.5e18 at most, within int64_t.
  return seconds * 10000000 + fractionTicks;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  uint32_t cp;
  while (pos < text.size()) {
    if (!NextCodePoint(text, pos, cp)) return false;
  }
  return true;
}

std::string CheckScoreName(std::string_view name) {
  size_t pos = 0, count = 0;
  uint32_t cp;
  while (pos < name.size()) {
    if (!NextCodePoint(name, pos, cp)) return "ScoreName is not valid UTF-8";
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return "ScoreName contains a control character";
    // Counts code points, not bytes, so a name of 32 four-byte characters passes.
    ++count;
  }
  if (count > kMaxNameLength) return "ScoreName is longer than 32 characters";
  return {};
}

std::string CheckStoredRecord(const ScoreRecord& record) {
  if (!ParseScoreDate(record.scoreDate)) return "ScoreDate is not an ISO 8601 date and time with an offset";
  // stoi cannot throw here, because ParseScoreDate has already proved four leading digits. The
  // year is the one written, not the UTC one: 2200-12-31T23:30:00-01:00 passes although its moment
  // lies in 2201.
  if (const int year = std::stoi(record.scoreDate.substr(0, 4)); year < kFirstYear || year > kLastYear) {
    return "ScoreDate is outside the years " + std::to_string(kFirstYear) + " to " + std::to_string(kLastYear);
  }
  if (!IsValidUtf8(record.scoreName)) return "ScoreName is not valid UTF-8";
  return CheckScoreName(record.scoreName);
}

ParsedRecord ParseRecordBody(std::string_view body) {
  ParsedRecord result;
  if (!IsValidUtf8(body)) {
    result.error = "body is not valid UTF-8";
    return result;
  }
  // With exceptions off, a syntax error yields a discarded value, which must be tested before any
  // other use.
  const auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    result.error = "body is not JSON";
    return result;
  }
  if (!json.is_object()) {
    result.error = "body is not a JSON object";
    return result;
  }
  // Only the type is checked; the value is dropped and `record.id` stays 0.
  if (const auto id = json.find("Id"); id != json.end() && !id->is_number_integer()) {
    result.error = "Id is not an integer";
    return result;
  }

  ScoreRecord record;
  const auto date = json.find("ScoreDate");
  if (date == json.end()) {
    result.error = "ScoreDate is missing";
    return result;
  }
  if (!date->is_string()) {
    result.error = "ScoreDate is not a string";
    return result;
  }
  record.scoreDate = date->get<std::string>();
  const auto instant = ParseScoreDate(record.scoreDate);
  if (!instant) {
    result.error = "ScoreDate is not an ISO 8601 date and time with an offset";
    return result;
  }
  record.scoreInstant = *instant;
  if (const int year = std::stoi(record.scoreDate.substr(0, 4)); year < kFirstYear || year > kLastYear) {
    result.error = "ScoreDate is outside the years " + std::to_string(kFirstYear) + " to " + std::to_string(kLastYear);
    return result;
  }

  const auto score = json.find("Score");
  if (score == json.end()) {
    result.error = "Score is missing";
    return result;
  }
  bool inRange = false;
  // The unsigned case comes first because is_number_integer is also true for unsigned values. Read
  // as int64_t, 18446744073709551615 would turn into -1 and pass the range test. A number such as
  // 5.0 matches neither branch and is refused.
  if (score->is_number_unsigned()) {
    inRange = score->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  } else if (score->is_number_integer()) {
    const auto value = score->get<int64_t>();
    inRange = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
  }
  if (!inRange) {
    result.error = "Score is not a 32-bit integer";
    return result;
  }
  record.score = static_cast<int32_t>(score->get<int64_t>());

  const auto name = json.find("ScoreName");
  if (name == json.end()) {
    result.error = "ScoreName is missing";
    return result;
  }
  if (!name->is_string()) {
    result.error = "ScoreName is not a string";
    return result;
  }
  record.scoreName = name->get<std::string>();
  if (auto error = CheckScoreName(record.scoreName); !error.empty()) {
    result.error = std::move(error);
    return result;
  }
  // The record is set only here, after every check, so a result holds either a record or an error.
  result.record = std::move(record);
  return result;
}

namespace {
// Built by hand to keep the member order, since nlohmann::json sorts object keys by default. Its
// dump() still quotes and escapes the strings, and throws on invalid UTF-8, so the text must have
// been checked before.
void AppendRecord(std::string& out, const ScoreRecord& record) {
  out += "{\"Id\":";
  out += std::to_string(record.id);
  out += ",\"ScoreDate\":";
  out += nlohmann::json(record.scoreDate).dump();
  out += ",\"Score\":";
  out += std::to_string(record.score);
  out += ",\"ScoreName\":";
  out += nlohmann::json(record.scoreName).dump();
  out += record.verified ? ",\"Verified\":true}" : ",\"Verified\":false}";
}
}  // namespace

std::string RecordJson(const ScoreRecord& record) {
  std::string out;
  AppendRecord(out, record);
  return out;
}

std::string RecordsJson(const std::vector<ScoreRecord>& records) {
  std::string out = "[";
  for (size_t i = 0; i < records.size(); ++i) {
    // The comma goes before every element but the first, so an empty list gives "[]".
    if (i > 0) out += ',';
    AppendRecord(out, records[i]);
  }
  out += ']';
  return out;
}

std::string ErrorJson(std::string_view message) {
  return "{\"error\":" + nlohmann::json(std::string(message)).dump() + "}";
}

}  // namespace leaderboard
