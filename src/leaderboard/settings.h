// The leaderboard's configuration: the service's address, the API key and an optional CA file,
// checked before anything is sent.
#pragma once

#include <string>

namespace br {

struct LeaderboardSettings {
  enum class Mode {
    NotSetUp,  ///< no address configured: nothing is sent, the board shows this device's records
    Off,       ///< configured wrongly: as above, after one log line naming the setting
    Online,
  };
  Mode mode = Mode::NotSetUp;
  /// The origin (and optional path prefix) without a trailing slash: "https://scores.example:8443".
  std::string baseUrl;
  std::string apiKey;
  std::string caFile;
  /// Why the board is off: one line that names the setting and never its value.
  std::string problem;

  /// Reads "leaderboard.baseUrl", "leaderboard.apiKey" (also BRICK_RESCUE_LEADERBOARD_API_KEY)
  /// and "leaderboard.caFile".
  static LeaderboardSettings FromConfig();
  /// The same rules over given values.
  static LeaderboardSettings Check(const std::string& baseUrl, const std::string& apiKey, const std::string& caFile);
};

}  // namespace br
