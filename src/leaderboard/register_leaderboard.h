// Registers the leaderboard client with the component registry.
#pragma once

namespace br {
class Registry;
void RegisterLeaderboard(Registry& registry);
}  // namespace br
