// The embedded back end: one SQLite file in write-ahead-log mode.
#pragma once

#include <memory>
#include <string>

#include "score_store.h"

namespace leaderboard {

/// Opens (creating when missing) the SQLite database at `path`. Throws StoreOpenError.
std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path);

}  // namespace leaderboard
