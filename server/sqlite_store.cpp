#include "sqlite_store.h"

#include <sqlite3.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace leaderboard {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS leaderboard_scores (
  id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 2147483647),
  score_date TEXT NOT NULL,
  score_instant INTEGER NOT NULL,
  score INTEGER NOT NULL,
  score_name TEXT NOT NULL,
  stored_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE UNIQUE INDEX IF NOT EXISTS leaderboard_scores_identity
  ON leaderboard_scores (score_date, score_name, score);
CREATE INDEX IF NOT EXISTS leaderboard_scores_rank
  ON leaderboard_scores (score DESC, score_instant, id);
)sql";

constexpr const char* kInsert =
    "INSERT INTO leaderboard_scores (score_date, score_instant, score, score_name) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (score_date, score_name, score) DO NOTHING RETURNING id";
constexpr const char* kSelectSame =
    "SELECT id, score_date, score_instant, score, score_name FROM leaderboard_scores "
    "WHERE score_date = ?1 AND score_name = ?2 AND score = ?3";
constexpr const char* kSelectBest =
    "SELECT id, score_date, score_instant, score, score_name FROM leaderboard_scores "
    "ORDER BY score DESC, score_instant, id LIMIT ?1";
constexpr const char* kSelectById =
    "SELECT id, score_date, score_instant, score, score_name FROM leaderboard_scores WHERE id = ?1";

// How long a statement waits for another process that holds the write lock before giving up.
constexpr int kBusyTimeoutMs = 2000;

// One connection with its prepared statements; used by one thread at a time.
class Connection {
 public:
  explicit Connection(const std::string& path) {
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreUnavailable(message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    Exec("PRAGMA synchronous = FULL");  // a record answered with 201 survives a power cut too
  }
  ~Connection() {
    for (sqlite3_stmt* statement : {insert_, selectSame_, selectBest_, selectById_, dataVersion_}) {
      sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw StoreUnavailable(message);
    }
  }

  // The text a pragma answers with.
  std::string Pragma(const char* sql) {
    sqlite3_stmt* statement = Prepare(sql);
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      value = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(statement);
    return value;
  }

  AddResult Add(const ScoreRecord& record) {
    if (!insert_) insert_ = Prepare(kInsert);
    Statement insert(*this, insert_);
    BindText(insert_, 1, record.scoreDate);
    sqlite3_bind_int64(insert_, 2, record.scoreInstant);
    sqlite3_bind_int(insert_, 3, record.score);
    BindText(insert_, 4, record.scoreName);
    int rc = sqlite3_step(insert_);
    if (rc == SQLITE_ROW) {
      ScoreRecord stored = record;
      stored.id = sqlite3_column_int(insert_, 0);
      rc = sqlite3_step(insert_);
      if (rc != SQLITE_DONE) Fail();
      return {stored, true};
    }
    if (rc != SQLITE_DONE) Fail();
    insert.Reset();

    if (!selectSame_) selectSame_ = Prepare(kSelectSame);
    Statement select(*this, selectSame_);
    BindText(selectSame_, 1, record.scoreDate);
    BindText(selectSame_, 2, record.scoreName);
    sqlite3_bind_int(selectSame_, 3, record.score);
    rc = sqlite3_step(selectSame_);
    if (rc != SQLITE_ROW) Fail();
    return {ReadRow(selectSame_), false};
  }

  std::vector<ScoreRecord> Best(int limit) {
    if (!selectBest_) selectBest_ = Prepare(kSelectBest);
    Statement select(*this, selectBest_);
    sqlite3_bind_int(selectBest_, 1, limit);
    std::vector<ScoreRecord> records;
    int rc;
    while ((rc = sqlite3_step(selectBest_)) == SQLITE_ROW) records.push_back(ReadRow(selectBest_));
    if (rc != SQLITE_DONE) Fail();
    return records;
  }

  // Changes whenever another connection (of this process or another) committed since the last call.
  int64_t DataVersion() {
    if (!dataVersion_) dataVersion_ = Prepare("PRAGMA data_version");
    Statement select(*this, dataVersion_);
    if (sqlite3_step(dataVersion_) != SQLITE_ROW) Fail();
    return sqlite3_column_int64(dataVersion_, 0);
  }

  std::optional<ScoreRecord> Find(int32_t id) {
    if (!selectById_) selectById_ = Prepare(kSelectById);
    Statement select(*this, selectById_);
    sqlite3_bind_int(selectById_, 1, id);
    const int rc = sqlite3_step(selectById_);
    if (rc == SQLITE_ROW) return ReadRow(selectById_);
    if (rc != SQLITE_DONE) Fail();
    return std::nullopt;
  }

 private:
  // Resets a cached statement when the call using it ends, whichever way it ends.
  class Statement {
   public:
    Statement(Connection&, sqlite3_stmt* statement) : statement_(statement) {}
    ~Statement() { Reset(); }
    void Reset() {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }

   private:
    sqlite3_stmt* statement_;
  };

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) Fail();
    return statement;
  }

  static void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  static ScoreRecord ReadRow(sqlite3_stmt* statement) {
    ScoreRecord record;
    record.id = sqlite3_column_int(statement, 0);
    const auto* date = sqlite3_column_text(statement, 1);
    record.scoreDate.assign(date ? reinterpret_cast<const char*>(date) : "",
                            static_cast<size_t>(sqlite3_column_bytes(statement, 1)));
    record.scoreInstant = sqlite3_column_int64(statement, 2);
    record.score = sqlite3_column_int(statement, 3);
    const auto* name = sqlite3_column_text(statement, 4);
    record.scoreName.assign(name ? reinterpret_cast<const char*>(name) : "",
                            static_cast<size_t>(sqlite3_column_bytes(statement, 4)));
    return record;
  }

  [[noreturn]] void Fail() { throw StoreUnavailable(sqlite3_errmsg(db_)); }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* selectSame_ = nullptr;
  sqlite3_stmt* selectBest_ = nullptr;
  sqlite3_stmt* selectById_ = nullptr;
  sqlite3_stmt* dataVersion_ = nullptr;
};

class SqliteStore final : public ScoreStore {
 public:
  explicit SqliteStore(const std::string& path) : path_(path) {
    try {
      writer_ = std::make_unique<Connection>(path);
      // WAL lets the readers go on while a record is written.
      if (writer_->Pragma("PRAGMA journal_mode = WAL") != "wal") {
        throw StoreUnavailable("the database cannot use a write-ahead log");
      }
      writer_->Exec(kSchema);
      // The write-ahead log is folded back into the file by a thread of its own, not by whichever
      // post's commit finds it long: that commit would wait for the whole fold and its disk syncs.
      writer_->Exec("PRAGMA wal_autocheckpoint = 0");
      checkpointer_ = std::make_unique<Connection>(path);
    } catch (const StoreUnavailable& e) {
      throw StoreOpenError("cannot open database sqlite:" + path + ": " + e.what());
    }
    folder_ = std::thread([this] { FoldLog(); });
    writing_ = std::thread([this] { WriteQueued(); });
  }

  ~SqliteStore() override {
    {
      std::lock_guard lock(queueMutex_);
      closing_ = true;
    }
    queued_.notify_all();
    writing_.join();  // after what was queued is written
    {
      std::lock_guard lock(foldMutex_);
      stopping_ = true;
    }
    foldWake_.notify_all();
    folder_.join();
  }

  // SQLite takes one writer at a time, and with synchronous=FULL every commit waits for the disk.
  // Records posted at the same moment are written together: the writing thread takes everything
  // queued while the last commit went on into one transaction, and every poster hears after that
  // commit, so that no 201 goes out before its record is on disk.
  bool AddAsync(const ScoreRecord& record, AddDone done) override {
    {
      std::lock_guard lock(queueMutex_);
      queue_.push_back(Pending{record, std::move(done), {}, nullptr});
    }
    queued_.notify_one();
    return true;
  }

  AddResult Add(const ScoreRecord& record) override {
    std::mutex mutex;
    std::condition_variable stored;
    bool finished = false;
    AddResult result{};
    std::exception_ptr failure;
    AddAsync(record, [&](const AddResult* added, std::exception_ptr error) {
      std::lock_guard lock(mutex);
      if (added) result = *added;
      failure = error;
      finished = true;
      stored.notify_one();
    });
    std::unique_lock lock(mutex);
    stored.wait(lock, [&] { return finished; });
    if (failure) std::rethrow_exception(failure);
    return result;
  }

  std::vector<ScoreRecord> Best(int limit) override {
    Lease lease(*this);
    return lease->Best(limit);
  }

  std::optional<ScoreRecord> Find(int32_t id) override {
    Lease lease(*this);
    return lease->Find(id);
  }

  bool Healthy() override {
    try {
      Lease lease(*this);
      lease->Best(1);
      return true;
    } catch (const StoreUnavailable&) {
      return false;
    }
  }

  // The file is on this machine: there is nothing to lose touch with. Another process writing to it
  // shows in the data version, looked at once per wait.
  Change WaitForChange(std::chrono::milliseconds timeout) override {
    {
      std::unique_lock lock(watchMutex_);
      watchWake_.wait_for(lock, timeout, [&] { return interrupted_; });
      if (interrupted_) return Change::None;
    }
    try {
      if (!watcher_) watcher_ = std::make_unique<Connection>(path_);
      const int64_t version = watcher_->DataVersion();
      const bool changed = seenVersion_ && version != *seenVersion_;
      seenVersion_ = version;
      return changed ? Change::Some : Change::None;
    } catch (const StoreUnavailable&) {
      watcher_.reset();
      return Change::None;
    }
  }

  void Interrupt() override {
    std::lock_guard lock(watchMutex_);
    interrupted_ = true;
    watchWake_.notify_all();
  }

  bool InTouch() override { return true; }

 private:
  struct Pending {
    ScoreRecord record;
    AddDone done;
    AddResult result;
    std::exception_ptr error;
  };

  void WriteQueued() {
    for (;;) {
      std::vector<Pending> batch;
      {
        std::unique_lock lock(queueMutex_);
        queued_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;  // closing, and everything queued is written
        batch.swap(queue_);
      }
      WriteBatch(batch);
      for (Pending& pending : batch) pending.done(pending.error ? nullptr : &pending.result, pending.error);
    }
  }

  // Twice a second, what the log holds goes into the file as far as no reader still needs it
  // (a passive fold never waits for the writer or the readers).
  void FoldLog() {
    std::unique_lock lock(foldMutex_);
    while (!foldWake_.wait_for(lock, kFoldEvery, [&] { return stopping_; })) {
      try {
        checkpointer_->Exec("PRAGMA wal_checkpoint(PASSIVE)");
      } catch (const StoreUnavailable&) {
        // busy or locked now: the next fold takes it
      }
    }
  }

  void WriteBatch(std::vector<Pending>& batch) {
    try {
      writer_->Exec("BEGIN IMMEDIATE");
      try {
        for (Pending& pending : batch) pending.result = writer_->Add(pending.record);
        writer_->Exec("COMMIT");
      } catch (...) {
        try {
          writer_->Exec("ROLLBACK");
        } catch (const StoreUnavailable&) {
          // COMMIT failed in a way that already ended the transaction
        }
        throw;
      }
    } catch (...) {
      for (Pending& pending : batch) pending.error = std::current_exception();
    }
  }

  // A reader connection borrowed from the pool for one call.
  class Lease {
   public:
    explicit Lease(SqliteStore& store) : store_(store) {
      {
        std::lock_guard lock(store_.readersMutex_);
        if (!store_.readers_.empty()) {
          connection_ = std::move(store_.readers_.back());
          store_.readers_.pop_back();
        }
      }
      if (!connection_) connection_ = std::make_unique<Connection>(store_.path_);
    }
    ~Lease() {
      std::lock_guard lock(store_.readersMutex_);
      store_.readers_.push_back(std::move(connection_));
    }
    Connection* operator->() { return connection_.get(); }

   private:
    SqliteStore& store_;
    std::unique_ptr<Connection> connection_;
  };

  std::string path_;
  std::unique_ptr<Connection> writer_;
  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::vector<Pending> queue_;
  bool closing_ = false;
  std::thread writing_;
  std::mutex readersMutex_;
  std::vector<std::unique_ptr<Connection>> readers_;
  static constexpr std::chrono::milliseconds kFoldEvery{500};
  std::unique_ptr<Connection> checkpointer_;
  std::mutex foldMutex_;
  std::condition_variable foldWake_;
  bool stopping_ = false;
  std::thread folder_;
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  bool interrupted_ = false;
  std::unique_ptr<Connection> watcher_;
  std::optional<int64_t> seenVersion_;
};

}  // namespace

std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace leaderboard
