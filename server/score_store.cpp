/*
 * Opens the back end that the database setting names, and makes a copy of that setting with
 * passwords masked. Only the scheme prefix picks the store. An unknown scheme or an empty SQLite
 * path throws std::invalid_argument.
 */
#include "score_store.h"

#include "postgres_store.h"
#include "sqlite_store.h"

namespace leaderboard {

std::unique_ptr<ScoreStore> OpenScoreStore(const std::string& database) {
  if (database.rfind("sqlite:", 0) == 0) {
    const std::string path = database.substr(7);
    if (path.empty()) throw std::invalid_argument("sqlite: needs a file path");
    return OpenSqliteStore(path);
  }
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) {
    // The URI goes on whole, scheme included, while SQLite gets only the path.
    return OpenPostgresStore(database);
  }
  throw std::invalid_argument("the database must be sqlite:PATH or postgresql://...");
}

std::string RedactDatabase(const std::string& database) {
  const size_t scheme = database.find("://");
  // Without "://" there is no user part to mask, so a sqlite:PATH value comes back unchanged.
  if (scheme == std::string::npos) return database;
  const size_t authorityStart = scheme + 3;
  const size_t authorityEnd = database.find_first_of("/?", authorityStart);
  const std::string authority = database.substr(authorityStart, authorityEnd - authorityStart);
  std::string redacted = database.substr(0, authorityStart);
  // The last '@' ends the user part and the first colon in it starts the password, so
  // "u:a@b:c@host" becomes "u:***@host".
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    redacted += colon == std::string::npos ? userInfo : userInfo.substr(0, colon) + ":***";
    redacted += authority.substr(at);
  } else {
    redacted += authority;
  }
  if (authorityEnd == std::string::npos) return redacted;
  // Query parameters may carry a password too.
  std::string rest = database.substr(authorityEnd);
  size_t key = rest.find("password=");
  while (key != std::string::npos) {
    if (key == 0 || rest[key - 1] == '?' || rest[key - 1] == '&') {
      const size_t end = rest.find('&', key);
      rest.replace(key + 9, (end == std::string::npos ? rest.size() : end) - (key + 9), "***");
    }
    // Resumes just after "password=", at the mask or the unmasked value, so the loop always moves
    // forward.
    key = rest.find("password=", key + 9);
  }
  return redacted + rest;
}

}  // namespace leaderboard
