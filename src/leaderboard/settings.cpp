/*
 * Turns three configuration values into checked settings with a mode. Check is a row of gates: an
 * empty address leaves the defaults, a bad address, key or caFile gives Off with a problem text
 * and no address, and passing them all gives Online. The key and the file path are stored only in
 * that last case.
 */
#include "leaderboard/settings.h"

#include <cctype>
#include <fstream>

#include "platform/config.h"
#include "platform/http.h"

namespace br {

namespace {

bool IsKey(const std::string& key) {
  if (key.size() != 32) return false;
  for (char c : key)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// An https:// origin, or http:// to this machine, with an optional path and no user, query,
// fragment, space or control character. Returns it without a trailing slash, or empty.
std::string CheckedBase(std::string url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return {};
  std::string lower;
  // The lower-case copy serves only to compare the scheme; the address is returned as written.
  for (char c : url) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t hostStart;
  if (lower.starts_with("https://"))
    hostStart = 8;
  else if (lower.starts_with("http://") && IsLoopbackUrl(url))
    hostStart = 7;
  else
    return {};
  if (url.find_first_of("?#@", hostStart) != std::string::npos) return {};
  size_t hostEnd = url.find('/', hostStart);
  std::string host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  // A port with no name before it does not count as a host.
  if (host.empty() || host[0] == ':') return {};
  while (url.size() > hostStart && url.back() == '/') url.pop_back();
  // An ending such as "/board//" has become "/board" by now; the client appends a path that starts
  // with its own slash.
  return url;
}

}  // namespace

LeaderboardSettings LeaderboardSettings::Check(const std::string& baseUrl, const std::string& apiKey,
                                               const std::string& caFile) {
  LeaderboardSettings s;
  if (baseUrl.empty()) return s;
  s.mode = Mode::Off;
  s.baseUrl = CheckedBase(baseUrl);
  if (s.baseUrl.empty()) {
    s.problem =
        "Leaderboard: leaderboard.baseUrl is not an https:// address (plain http:// only to this machine); "
        "the online board is off";
    return s;
  }
  if (!IsKey(apiKey)) {
    s.baseUrl.clear();
    s.problem = "Leaderboard: leaderboard.apiKey is not 32 letters or digits; the online board is off";
    return s;
  }
  if (!caFile.empty() && !std::ifstream(caFile)) {
    s.baseUrl.clear();
    s.problem = "Leaderboard: leaderboard.caFile cannot be read; the online board is off";
    return s;
  }
  s.mode = Mode::Online;
  s.apiKey = apiKey;
  s.caFile = caFile;
  return s;
}

LeaderboardSettings LeaderboardSettings::FromConfig() {
  return Check(ConfigValue("leaderboard.baseUrl"), ConfigValue("leaderboard.apiKey"),
               ConfigValue("leaderboard.caFile"));
}

}  // namespace br
