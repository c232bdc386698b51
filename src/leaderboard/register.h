// Registration of the leaderboard client's component type with the engine.
#pragma once

namespace br {
class Registry;
/// The leaderboard client.
void RegisterLeaderboard(Registry& registry);
}  // namespace br
