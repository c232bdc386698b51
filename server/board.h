// The board a GET answers: the best records kept in memory, its JSON made again when a record is
// stored, so that a fetch costs no database read. Records stored through other connections to the
// same database (other instances) are read in as the store reports them, within a second.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "score_store.h"

namespace leaderboard {

class Board {
 public:
  /// `verifiedOnly`: the board lists verified records alone.
  Board(ScoreStore& store, int limit, bool verifiedOnly = false);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  /// Reads the best records from the store (throws StoreUnavailable) and starts following the
  /// changes made elsewhere.
  void Start();
  /// Stops following them.
  void Stop();

  /// A record this instance stored: on the board before this returns, if it ranks.
  void Added(const ScoreRecord& record);
  /// A record verified here: marked (or, on a board of verified records, added) before this returns.
  void Verified(const ScoreRecord& record);
  /// The JSON array a GET answers, best first; null while the database is out of reach (the board
  /// may then be out of date). Cheap: no lock while nothing changed.
  std::shared_ptr<const std::string> Json();

 private:
  struct Entry {
    ScoreRecord record;
    std::string json;  // RecordJson(record)
  };
  static bool Before(const ScoreRecord& a, const ScoreRecord& b);
  std::vector<ScoreRecord> ReadBest();
  /// Puts records on the board (those it has already, by id, are skipped), or replaces it whole.
  void Merge(const std::vector<ScoreRecord>& records, bool replace);
  /// Makes the JSON of the board as it stands, unless a newer one is out already.
  void Publish();
  void Watch();

  ScoreStore& store_;
  const size_t limit_;
  const bool verifiedOnly_;

  std::mutex mutex_;  // entries_, version_, json_
  std::vector<Entry> entries_;
  uint64_t version_ = 0;
  std::shared_ptr<const std::string> json_;
  std::mutex publishMutex_;
  uint64_t published_ = 0;
  std::atomic<uint64_t> generation_{0};  // bumped with every new json_

  size_t skippedLogged_ = 0;  // rows left out at the last read, as the log said
  std::thread watcher_;
  std::atomic<bool> stopping_{false};
};

}  // namespace leaderboard
