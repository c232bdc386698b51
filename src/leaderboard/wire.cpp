/*
 * Turns leaderboard records into the JSON text that is posted and reads fetched text back under
 * the record rule. Writing goes from the record through the date formatter to a compact object.
 * Reading parses the whole body first, then takes each element by itself, so a bad body throws
 * while a bad element is only counted and left out. Dates pass through 100 ns ticks in both
 * directions, and names are checked as UTF-8 one code point at a time. The functions share no
 * state and need no order of calls.
 */
#include "leaderboard/wire.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#if BR_HAVE_ZLIB
#include <zlib.h>
#endif

namespace br {

using namespace std::chrono;
using nlohmann::json;

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;  // the fraction is written in 100 ns steps
constexpr size_t kMaxFractionDigits = 9;

// Reads exactly `n` decimal digits starting at `at`. The length is tested before any character is
// read, so a caller may ask beyond the end of a short text and simply gets false; `out` may then
// hold a partial value.
bool Digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The member for a field: the exact name first, otherwise the first whose name differs only in case.
const json* Member(const json& obj, std::string_view name) {
  if (auto it = obj.find(name); it != obj.end()) return &*it;
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (EqualsIgnoringCase(it.key(), name)) return &*it;
  return nullptr;
}

int ReadInt32(const json& v, size_t index, const char* field) {
  auto fail = [&] {
    return LeaderboardError("record " + std::to_string(index) + ": \"" + field + "\" is not a 32-bit integer");
  };
  // The parser stores a non-negative integer as unsigned, so this branch takes the ordinary
  // scores. The comparison is made in 64 bits before the cast: 3000000000 fails here instead of
  // wrapping to a negative int.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) throw fail();
    return static_cast<int>(v.get<uint64_t>());
  }
  // A number written with a fraction or exponent, such as 5.0, is stored as floating point and
  // refused, as are texts and null.
  if (!v.is_number_integer()) throw fail();
  int64_t n = v.get<int64_t>();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) throw fail();
  return static_cast<int>(n);
}

}  // namespace

std::string FormatScoreDate(const LocalDateTime& d) {
  // Ticks of local time since 1970, floored so that dates before it still split correctly.
  int64_t ticks =
      duration_cast<duration<int64_t, std::ratio<1, kTicksPerSecond>>>(d.instant.time_since_epoch()).count();
  // Shifts the instant to the wall clock first, so that the date and time split out below are the
  // local ones.
  ticks += int64_t{d.utcOffsetMinutes} * 60 * kTicksPerSecond;
  int64_t secs = ticks / kTicksPerSecond;
  int64_t frac = ticks % kTicksPerSecond;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder. One tick
  // before the epoch gives 0 seconds and -1, corrected to second -1 and fraction 9999999, which is
  // 23:59:59.9999999 of the day before.
  if (frac < 0) {
    frac += kTicksPerSecond;
    --secs;
  }
  sys_seconds local{seconds{secs}};
  sys_days day = floor<days>(local);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{local - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  std::string out = buf;
  // A fraction of 2500000 ticks prints as ".2500000" and is trimmed to ".25". Being non-zero, it
  // has a digit that stops the trimming before the point.
  if (frac != 0) {
    char f[16];
    std::snprintf(f, sizeof f, ".%07lld", static_cast<long long>(frac));
    std::string fs = f;
    while (fs.back() == '0') fs.pop_back();
    out += fs;
  }
  int off = d.utcOffsetMinutes;
  // The sign is taken off before the split, since dividing a negative offset would put a minus in
  // both parts: -90 becomes "-01:30".
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 60, off % 60);
  return out + buf;
}

std::optional<LocalDateTime> ParseScoreDate(std::string_view s) {
  int y, mo, da, h, mi, se;
  // The length test stands before the first separator is indexed; every fixed position read after
  // it lies below 19.
  if (!Digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, da) || s[10] != 'T' || !Digits(s, 11, 2, h) || s[13] != ':' || !Digits(s, 14, 2, mi) ||
      s[16] != ':' || !Digits(s, 17, 2, se))
    return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(da)}};
  // The clock counts nanoseconds in 64 bits: it holds about 1678 to 2262, and a date outside
  // that would overflow it.
  if (!ymd.ok() || y < kFirstYear || y > kLastYear || h > 23 || mi > 59 || se > 59) return std::nullopt;
  size_t at = 19;
  int64_t frac = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    size_t first = at;
    // The first digit is worth 1000000 ticks, so ".25" gives 2000000 + 500000. After the seventh
    // digit the scale reaches 0, and an eighth or ninth is accepted but adds nothing: the value is
    // cut, not rounded.
    int64_t scale = kTicksPerSecond / 10;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
      if (at - first == kMaxFractionDigits) return std::nullopt;
      frac += (s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  sys_seconds wall = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se};
  // A date and time without its offset names no moment.
  std::optional<int> offset;
  if (at < s.size() && s[at] == 'Z') {
    offset = 0;
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    // The bound covers the read of the colon, and `Digits` checks the rest, so a cut-off offset
    // such as "+01:" is refused.
    if (at + 3 >= s.size() || s[at + 3] != ':' || !Digits(s, at + 1, 2, oh) || !Digits(s, at + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset = (s[at] == '-' ? -1 : 1) * (oh * 60 + om);
    at += 6;
  }
  // Refuses leftover text after the offset as well as a missing offset.
  if (at != s.size() || !offset) return std::nullopt;
  LocalDateTime d;
  d.utcOffsetMinutes = *offset;
  // The offset is what local time is ahead of UTC, so it is subtracted: 13:05 at +01:00 is the
  // instant 12:05 UTC.
  d.instant = time_point_cast<system_clock::duration>(wall - minutes{*offset}) +
              duration_cast<system_clock::duration>(duration<int64_t, std::ratio<1, kTicksPerSecond>>{frac});
  return d;
}

// The answer is a phrase that the caller puts after the field's name. Malformed text or a control
// character is reported before excess length, because the count is judged only after the whole
// name was walked.
std::string CheckScoreName(std::string_view name) {
  size_t count = 0;
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    // The lead byte's high bits give the sequence length. A continuation byte in lead position
    // matches none of the patterns and gives 0.
    const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > name.size()) return "is not UTF-8";
    // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07
    // for four.
    uint32_t cp = length == 1 ? b : b & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(name[i + k]);
      if ((c & 0xC0) != 0x80) return "is not UTF-8";
      cp = (cp << 6) | (c & 0x3F);
    }
    // The least code point that needs each length, indexed by length. It refuses overlong forms:
    // C0 80 decodes to 0, below the 0x80 that two bytes must reach. Surrogates are refused with
    // them.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "is not UTF-8";
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return "holds a control character";
    i += length;
    ++count;
  }
  if (count > kMaxNameLength) return "is longer than " + std::to_string(kMaxNameLength) + " characters";
  return {};
}

std::string WriteRecordJson(const LeaderboardScore& r) {
  // The ordered variant keeps the members as inserted; the plain `json` type would sort them by
  // name.
  nlohmann::ordered_json j;
  j["Id"] = r.Id;
  j["ScoreDate"] = FormatScoreDate(r.ScoreDate);
  j["Score"] = r.Score;
  j["ScoreName"] = r.ScoreName;
  // With the replacing handler, `dump` does not throw on a name that is not valid UTF-8.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {
// One fetched element read by the record rule; throws `LeaderboardError` saying what breaks it.
LeaderboardScore ReadRecord(const json& e, size_t i) {
  if (!e.is_object()) throw LeaderboardError("record " + std::to_string(i) + " is not an object");
  LeaderboardScore r;
  if (const json* v = Member(e, "Id")) r.Id = ReadInt32(*v, i, "Id");
  if (const json* v = Member(e, "Score")) r.Score = ReadInt32(*v, i, "Score");
  // A null name counts as missing and leaves the default, whereas a null "Id", "Score" or
  // "ScoreDate" breaks the record.
  if (const json* v = Member(e, "ScoreName"); v && !v->is_null()) {
    if (!v->is_string()) throw LeaderboardError("record " + std::to_string(i) + ": \"ScoreName\" is not a text");
    r.ScoreName = v->get<std::string>();
    if (std::string why = CheckScoreName(r.ScoreName); !why.empty())
      throw LeaderboardError("record " + std::to_string(i) + ": \"ScoreName\" " + why);
  }
  if (const json* v = Member(e, "ScoreDate")) {
    std::optional<LocalDateTime> d;
    if (v->is_string()) d = ParseScoreDate(v->get_ref<const std::string&>());
    if (!d) throw LeaderboardError("record " + std::to_string(i) + ": \"ScoreDate\" is not a date");
    r.ScoreDate = *d;
  }
  // What the service adds once a record's recording replayed to it; anything but true is false.
  if (const json* v = Member(e, "Verified")) r.Verified = v->is_boolean() && v->get<bool>();
  return r;
}
}  // namespace

std::optional<std::vector<LeaderboardScore>> ReadRecordsJson(std::string_view body, std::string* skipped) {
  json doc = json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) throw LeaderboardError("the answer is not JSON");
  if (doc.is_null()) return std::nullopt;
  if (!doc.is_array()) throw LeaderboardError("the answer is not a list of records");
  std::vector<LeaderboardScore> out;
  out.reserve(doc.size());
  size_t left = 0;
  std::string first;
  for (size_t i = 0; i < doc.size(); ++i) {
    // One record that does not read leaves the rest of the board standing.
    try {
      out.push_back(ReadRecord(doc[i], i));
    } catch (const LeaderboardError& e) {
      // Only the first reason is kept; later failures just raise the count. The index in the
      // reason counts from 0 in the fetched array, including elements left out.
      if (left++ == 0) first = e.what();
    }
  }
  if (skipped) *skipped = left == 0 ? "" : std::to_string(left) + (left == 1 ? " record" : " records") + " (" + first + ")";
  return out;
}

std::optional<int> ReadPostedId(std::string_view body) {
  // Text that does not parse yields a discarded value, which is not an object, so it leaves by the
  // same return.
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const json* id = Member(j, "Id");
  if (!id || !id->is_number_integer()) return std::nullopt;
  const int64_t v = id->get<int64_t>();
  // An unsigned value too large for int64_t turns negative in the conversion above, so the lower
  // bound refuses it too.
  if (v <= 0 || v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<std::string> CompressRecording(const std::string& recording) {
#if BR_HAVE_ZLIB
  z_stream z{};
  // 15 window bits and 16 for the gzip wrapper; level 6 packs a recording to some 40 %.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // Sized for the worst case, including the gzip wrapper, so that one `deflate` call can finish
  // the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(recording.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(recording.data()));
  z.avail_in = static_cast<uInt>(recording.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Any other result means the stream is incomplete, and its bytes are dropped.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
#else
  (void)recording;
  return std::nullopt;
#endif
}

}  // namespace br
