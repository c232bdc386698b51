/*
 * Describes the leaderboard component to the registry under string names: its reference fields,
 * the labels a score row prefab is expected to carry, and the open and close methods, so that they
 * can be reached by name.
 */
#include "leaderboard/register.h"

#include "leaderboard/leaderboard_api.h"
#include "platform/schema.h"
#include "platform/ui.h"

namespace br {

void RegisterLeaderboard(Registry& r) {
  r.Add<LeaderboardApi>("LeaderboardApi")
      .Field("LeaderboardScorePrefab", &LeaderboardApi::LeaderboardScorePrefab)
      .Takes({"a board row", {}, {"HSName:Label", "HSScore:Label"}})
      .Field("scoreParent", &LeaderboardApi::scoreParent)
      .Field("statusLabel", &LeaderboardApi::statusLabel)
      .Field("boardPanel", &LeaderboardApi::boardPanel)
      .Field("entryPanel", &LeaderboardApi::entryPanel)
      .Field("emptyLine", &LeaderboardApi::emptyLine)
      .Method("OpenBoard", &LeaderboardApi::OpenBoard)
      .Method("CloseBoard", &LeaderboardApi::CloseBoard);
}

}  // namespace br
