// The shared back end: a PostgreSQL database through libpq, for several service instances at once.
#pragma once

#include <memory>
#include <string>

#include "score_store.h"

namespace leaderboard {

/// Connects to the database a libpq connection URI names and creates the schema when it is missing.
/// Throws StoreOpenError.
std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& uri);

}  // namespace leaderboard
