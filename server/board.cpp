#include "board.h"

#include <algorithm>
#include <unordered_map>

#include "log.h"

namespace leaderboard {

namespace {
// How long the watcher waits for news before it asks again (the most a record stored by another
// instance takes to show here when the store cannot say at once).
constexpr std::chrono::milliseconds kWatchPeriod{1000};
}  // namespace

Board::Board(ScoreStore& store, int limit, bool verifiedOnly)
    : store_(store), limit_(static_cast<size_t>(std::max(limit, 0))), verifiedOnly_(verifiedOnly) {
  json_ = std::make_shared<const std::string>("[]");
}

Board::~Board() {
  Stop();
}

bool Board::Before(const ScoreRecord& a, const ScoreRecord& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.scoreInstant != b.scoreInstant) return a.scoreInstant < b.scoreInstant;
  return a.id < b.id;
}

// The best records the game can read. A row stored before the record rule (or written by hand) that
// the game could not read would take the whole board down with it there: it is left out, and the
// next ones read in its place; the log says so once, and again when their number changes.
std::vector<ScoreRecord> Board::ReadBest() {
  size_t asked = limit_;
  for (;;) {
    std::vector<ScoreRecord> rows = store_.Best(static_cast<int>(std::min<size_t>(asked, INT32_MAX)), verifiedOnly_);
    std::vector<ScoreRecord> readable;
    readable.reserve(rows.size());
    size_t skipped = 0;
    std::string first;
    for (ScoreRecord& row : rows) {
      if (std::string why = CheckStoredRecord(row); !why.empty()) {
        if (skipped++ == 0) first = "Id " + std::to_string(row.id) + ": " + why;
        continue;
      }
      readable.push_back(std::move(row));
    }
    if (readable.size() < limit_ && rows.size() == asked && skipped > 0) {
      asked += std::max(skipped, asked / 2);
      continue;
    }
    if (skipped != skippedLogged_) {
      skippedLogged_ = skipped;
      if (skipped > 0) {
        LogLine("board: left out " + std::to_string(skipped) + (skipped == 1 ? " stored record" : " stored records") +
                " the game cannot read (" + first + ")");
      }
    }
    return readable;
  }
}

void Board::Start() {
  // Following the changes starts before the first read, so that nothing stored between is missed.
  store_.WaitForChange(std::chrono::milliseconds(0));
  Merge(ReadBest(), true);
  stopping_ = false;
  watcher_ = std::thread([this] { Watch(); });
}

void Board::Stop() {
  if (!watcher_.joinable()) return;
  stopping_ = true;
  store_.Interrupt();
  watcher_.join();
}

void Board::Added(const ScoreRecord& record) {
  Merge({record}, false);
}

void Board::Verified(const ScoreRecord& record) {
  ScoreRecord verified = record;
  verified.verified = true;
  Merge({verified}, false);
}

void Board::Merge(const std::vector<ScoreRecord>& records, bool replace) {
  {
    std::lock_guard lock(mutex_);
    if (replace) entries_.clear();
    // First the records the board has already, by id (one may have been verified since, here or by
    // another instance); then the others go in at their places.
    std::unordered_map<int32_t, size_t> known;  // for a merge of many; one record is looked for
    if (records.size() > 1)
      for (size_t i = 0; i < entries_.size(); ++i) known.emplace(entries_[i].record.id, i);
    const auto find = [&](int32_t id) -> Entry* {
      if (records.size() > 1) {
        const auto it = known.find(id);
        return it == known.end() ? nullptr : &entries_[it->second];
      }
      const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.record.id == id; });
      return it == entries_.end() ? nullptr : &*it;
    };
    std::vector<const ScoreRecord*> fresh;
    for (const ScoreRecord& record : records) {
      if (verifiedOnly_ && !record.verified) continue;
      Entry* found = find(record.id);
      if (!found) {
        fresh.push_back(&record);
        continue;
      }
      Entry& present = *found;
      if (record.verified && !present.record.verified) {
        present.record.verified = true;
        present.json = RecordJson(present.record);
      }
    }
    for (const ScoreRecord* each : fresh) {
      const ScoreRecord& record = *each;
      if (entries_.size() >= limit_ && (limit_ == 0 || !Before(record, entries_.back().record))) continue;
      const auto at = std::upper_bound(entries_.begin(), entries_.end(), record,
                                       [](const ScoreRecord& r, const Entry& e) { return Before(r, e.record); });
      entries_.insert(at, Entry{record, RecordJson(record)});
      if (entries_.size() > limit_) entries_.pop_back();
    }
    ++version_;
  }
  Publish();
}

// Stores at the same moment each want the board made again; one of them makes it for all whose
// records are in by then.
void Board::Publish() {
  std::lock_guard publishing(publishMutex_);
  std::string text;
  uint64_t version;
  {
    std::lock_guard lock(mutex_);
    if (published_ >= version_) return;
    version = version_;
    size_t size = 2;
    for (const Entry& entry : entries_) size += entry.json.size() + 1;
    text.reserve(size);
    text += '[';
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (i > 0) text += ',';
      text += entries_[i].json;
    }
    text += ']';
  }
  auto json = std::make_shared<const std::string>(std::move(text));
  std::lock_guard lock(mutex_);
  json_ = std::move(json);
  published_ = version;
  ++generation_;
}

std::shared_ptr<const std::string> Board::Json() {
  if (!store_.InTouch()) return nullptr;
  // Each I/O thread keeps the last board it served, and takes the lock only when a newer one is out.
  struct Cached {
    const Board* board = nullptr;
    uint64_t generation = 0;
    std::shared_ptr<const std::string> json;
  };
  thread_local Cached cached;
  const uint64_t generation = generation_.load(std::memory_order_acquire);
  if (cached.board != this || cached.generation != generation || !cached.json) {
    std::lock_guard lock(mutex_);
    cached.board = this;
    cached.generation = generation_.load(std::memory_order_relaxed);
    cached.json = json_;
  }
  return cached.json;
}

void Board::Watch() {
  bool failing = false;
  while (!stopping_) {
    const ScoreStore::Change change = store_.WaitForChange(kWatchPeriod);
    if (stopping_) break;
    if (change == ScoreStore::Change::Lost) {
      LogLine("board: lost touch with the database; fetches answer 503 until it is back");
      continue;
    }
    if (change == ScoreStore::Change::None) continue;
    if (change == ScoreStore::Change::Back) LogLine("board: in touch with the database again; reading it whole");
    try {
      // Records are never taken away, so what another instance stored is merged in; after a time
      // out of touch the database may be another one (restored, made anew): read it whole.
      Merge(ReadBest(), change == ScoreStore::Change::Back);
      if (failing) LogLine("board: read from the database again");
      failing = false;
    } catch (const StoreUnavailable& e) {
      if (!failing) LogLine(std::string("board: cannot read the records stored elsewhere: ") + e.what());
      failing = true;
    }
  }
}

}  // namespace leaderboard
