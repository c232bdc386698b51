// The leaderboard record: what the in-game menu builds when a high-score name is saved and what
// the leaderboard client posts and reads back. The client nests it under its own name
// (`LeaderboardApi::LeaderboardScore` is this type). It sits with the game's records, below both
// the menus and the leaderboard library, so that neither has to include the other for it.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace br {

/// A moment as the device's clock showed it: the instant and the local offset from UTC then.
struct LocalDateTime {
  /// The instant (sub-second precision).
  std::chrono::system_clock::time_point instant{};
  /// Minutes east of UTC of the local time zone at that instant.
  int utcOffsetMinutes = 0;

  /// The device's current local date and time.
  static LocalDateTime Now() {
    LocalDateTime d;
    d.instant = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(d.instant);
    std::tm local{};
    localtime_r(&t, &local);
    d.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return d;
  }
};

/// One row of the online leaderboard.
struct LeaderboardScore {
  /// The service's identifier of the record; 0 in records built by the game.
  int Id = 0;
  /// When the score was saved.
  LocalDateTime ScoreDate;
  /// The score.
  int Score = 0;
  /// The player's name as typed (may be empty).
  std::string ScoreName;
  /// Read from the service's board only (never posted): the service replayed the recording of the
  /// game that made this score, and it ended in this very record.
  bool Verified = false;
};

}  // namespace br
