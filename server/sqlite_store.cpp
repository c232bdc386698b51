/*
 * Keeps the scores and their recordings in one SQLite database file. New records go through a
 * queue to a single writing thread, which commits whatever has gathered as one transaction and
 * then runs each poster's callback. Calls that read, or that queue, claim and finish recordings,
 * borrow a connection from a pool while they run and so share none with that writer. Two further
 * connections serve the thread that folds the write-ahead log and the wait for changes. SQLite
 * failures surface as StoreUnavailable, or as StoreOpenError while the store is being opened.
 */
#include "sqlite_store.h"

#include <sqlite3.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <thread>
#include <vector>

namespace leaderboard {
namespace {

// Each statement is IF NOT EXISTS, so the whole text can run on every open. The unique index on
// date, name and score is what turns a repeated post into a conflict for kInsert. The CHECK keeps
// ids within a positive int32, the type they are read into. The scores table is created without
// the verified column, so a new file goes through kAddVerified as well.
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
CREATE TABLE IF NOT EXISTS leaderboard_recordings (
  score_id INTEGER PRIMARY KEY REFERENCES leaderboard_scores (id),
  state TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  recording BLOB NOT NULL,
  encoding TEXT NOT NULL,
  key_index INTEGER NOT NULL,
  address TEXT NOT NULL,
  received_at INTEGER NOT NULL,
  lease_until INTEGER NOT NULL DEFAULT 0,
  tries INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS leaderboard_recordings_queue ON leaderboard_recordings (state, received_at);
)sql";
// A database made before records were verified gains the column in place (every row unverified).
constexpr const char* kAddVerified = "ALTER TABLE leaderboard_scores ADD COLUMN verified INTEGER NOT NULL DEFAULT 0";

constexpr const char* kColumns = "id, score_date, score_instant, score, score_name, verified";
// Both states count against the share of an address or key: a recording being replayed keeps its
// place until FinishRecording gives it another state.
constexpr const char* kWaiting = "state IN ('queued', 'verifying')";

// RETURNING yields a row only when one was inserted. A duplicate yields none, and that is how Add
// tells the two apart.
constexpr const char* kInsert =
    "INSERT INTO leaderboard_scores (score_date, score_instant, score, score_name) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (score_date, score_name, score) DO NOTHING RETURNING id";
// ReadRow reads the columns of this and the following selects by position, so their order and
// ReadRow must change together.
constexpr const char* kSelectSame =
    "SELECT id, score_date, score_instant, score, score_name, verified FROM leaderboard_scores "
    "WHERE score_date = ?1 AND score_name = ?2 AND score = ?3";
// Scores 50, 70 and 70 come out as both 70s, the one with the smaller score_instant first, then
// the 50. The id settles equal instants, which keeps the order the same from one read to the next.
constexpr const char* kSelectBest =
    "SELECT id, score_date, score_instant, score, score_name, verified FROM leaderboard_scores "
    "ORDER BY score DESC, score_instant, id LIMIT ?1";
// The condition repeats that of the partial index leaderboard_scores_verified_rank, which is what
// lets SQLite use that index here.
constexpr const char* kSelectBestVerified =
    "SELECT id, score_date, score_instant, score, score_name, verified FROM leaderboard_scores "
    "WHERE verified ORDER BY score DESC, score_instant, id LIMIT ?1";
constexpr const char* kSelectById =
    "SELECT id, score_date, score_instant, score, score_name, verified FROM leaderboard_scores WHERE id = ?1";

// How long a statement waits for another process that holds the write lock before giving up.
constexpr int kBusyTimeoutMs = 2000;

// One connection with its prepared statements; used by one thread at a time.
class Connection {
 public:
  explicit Connection(const std::string& path) {
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use one
    // Connection at the same time.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still leaves a handle that holds the message, so the text is copied
      // before the close. Without a handle only the result code can be described.
      std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreUnavailable(message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    Exec("PRAGMA synchronous = FULL");  // a record answered with 201 survives a power cut too
  }
  ~Connection() {
    // Statements are finalized before the close, because sqlite3_close refuses while any remain.
    // Those never prepared are null, which sqlite3_finalize ignores.
    for (sqlite3_stmt* statement : {insert_, selectSame_, selectBest_, selectBestVerified_, selectById_, dataVersion_}) {
      sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // SQLite allocates the error text, so it is copied into the exception's message before being
      // freed.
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

  // Tries the insert first and looks up the existing row only on a conflict. WriteBatch calls it
  // inside a write transaction, so no other process can remove that row between the two
  // statements.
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
      // The row with the new id is not the end of the statement: a further step has to report DONE
      // before the insert counts as made.
      rc = sqlite3_step(insert_);
      if (rc != SQLITE_DONE) Fail();
      return {stored, true};
    }
    if (rc != SQLITE_DONE) Fail();
    // Ends the insert before the lookup starts. The guard resets it again on return, which does no
    // harm.
    insert.Reset();

    if (!selectSame_) selectSame_ = Prepare(kSelectSame);
    Statement select(*this, selectSame_);
    BindText(selectSame_, 1, record.scoreDate);
    BindText(selectSame_, 2, record.scoreName);
    sqlite3_bind_int(selectSame_, 3, record.score);
    rc = sqlite3_step(selectSame_);
    // The conflict has just shown that an equal record exists, so finding no row is treated as a
    // failure too.
    if (rc != SQLITE_ROW) Fail();
    return {ReadRow(selectSame_), false};
  }

  std::vector<ScoreRecord> Best(int limit, bool verifiedOnly) {
    // A reference to the member, so that the statement prepared on first use stays cached for
    // later calls.
    sqlite3_stmt*& statement = verifiedOnly ? selectBestVerified_ : selectBest_;
    if (!statement) statement = Prepare(verifiedOnly ? kSelectBestVerified : kSelectBest);
    Statement select(*this, statement);
    sqlite3_bind_int(statement, 1, limit);
    std::vector<ScoreRecord> records;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) records.push_back(ReadRow(statement));
    // An error partway through throws, so a caller never takes a shortened list for the whole
    // board.
    if (rc != SQLITE_DONE) Fail();
    return records;
  }

  // Whether the scores table lacks the verified column (a database from before).
  bool LacksVerified() {
    sqlite3_stmt* statement = Prepare("SELECT name FROM pragma_table_info('leaderboard_scores')");
    bool found = false;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* name = sqlite3_column_text(statement, 0);
      found = found || (name && std::string_view(reinterpret_cast<const char*>(name)) == "verified");
    }
    sqlite3_finalize(statement);
    return !found;
  }

  // ---- Recordings (not a hot path: each call prepares its statements) ----

  // One statement, its values bound in order (integers, or texts and blobs as strings).
  class Query {
   public:
    Query(Connection& connection, const char* sql) : connection_(connection), statement_(connection.Prepare(sql)) {}
    ~Query() { sqlite3_finalize(statement_); }
    Query& Int(int64_t value) {
      // Numbering starts at ?1 and each bind moves it on by one, so calls must follow the order of
      // the placeholders in the SQL.
      sqlite3_bind_int64(statement_, ++bound_, value);
      return *this;
    }
    Query& Text(const std::string& value) {
      BindText(statement_, ++bound_, value);
      return *this;
    }
    Query& Blob(const std::string& value) {
      sqlite3_bind_blob64(statement_, ++bound_, value.data(), value.size(), SQLITE_TRANSIENT);
      return *this;
    }
    // The next row (true) or the end (false).
    bool Step() {
      // For an INSERT or UPDATE this does the work, and false then simply means it is done.
      const int rc = sqlite3_step(statement_);
      if (rc == SQLITE_ROW) return true;
      if (rc != SQLITE_DONE) connection_.Fail();
      return false;
    }
    int64_t IntAt(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string TextAt(int column) const {
      // Reading as a blob with an explicit length keeps zero bytes inside a recording. SQLite
      // gives a null pointer for NULL or an empty blob, and with length 0 that becomes an empty
      // string.
      const void* data = sqlite3_column_blob(statement_, column);
      return std::string(data ? static_cast<const char*>(data) : "", static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
    }
    ScoreRecord Record() const { return ReadRow(statement_); }

   private:
    Connection& connection_;
    sqlite3_stmt* statement_;
    int bound_ = 0;
  };

  // Runs `work` in a write transaction (BEGIN IMMEDIATE: the write lock is taken first, so two
  // verifiers never take the same recording).
  template <class Work>
  auto Transaction(Work work) -> decltype(work()) {
    // Stands outside the try: when the lock cannot be had within the busy timeout there is no
    // transaction to roll back.
    Exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        Exec("COMMIT");
      } else {
        // The result is held until COMMIT succeeds, so a caller never sees, for example,
        // Queued::Added for a row that was not committed. The queries made inside `work` are
        // already finalized by then.
        auto value = work();
        Exec("COMMIT");
        return value;
      }
    } catch (...) {
      // A failing ROLLBACK is swallowed so that the caller gets the error that caused it, not this
      // later one.
      try {
        Exec("ROLLBACK");
      } catch (const StoreUnavailable&) {
      }
      throw;
    }
  }

  // Changes whenever another connection (of this process or another) committed since the last call.
  int64_t DataVersion() {
    if (!dataVersion_) dataVersion_ = Prepare("PRAGMA data_version");
    Statement select(*this, dataVersion_);
    if (sqlite3_step(dataVersion_) != SQLITE_ROW) Fail();
    // The value is read before the guard's destructor resets the statement, after which the column
    // would no longer be available.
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
    // The reset also ends the read the statement had open. A pooled connection left in the middle
    // of a read would hold on to an old view of the database and keep the log from being folded
    // past it.
    ~Statement() { Reset(); }
    void Reset() {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }

   private:
    sqlite3_stmt* statement_;
  };

  friend class Query;
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) Fail();
    return statement;
  }

  static void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string need not outlive
    // the call.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  // Expects id, date, instant, score, name and verified as columns 0 to 5. Everything is copied
  // out, so the record stays valid after the statement is reset.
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
    record.verified = sqlite3_column_int(statement, 5) != 0;
    return record;
  }

  // The message belongs to the latest call on this connection, so this must come right after the
  // call that failed, before any other use of the connection.
  [[noreturn]] void Fail() { throw StoreUnavailable(sqlite3_errmsg(db_)); }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* selectSame_ = nullptr;
  sqlite3_stmt* selectBest_ = nullptr;
  sqlite3_stmt* selectBestVerified_ = nullptr;
  sqlite3_stmt* selectById_ = nullptr;
  sqlite3_stmt* dataVersion_ = nullptr;
};

// Wall-clock time, because received_at and lease_until are stored and compared by other processes
// and after restarts, where a steady clock would mean nothing.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Each connection has one user at a time: writer_ belongs to the writing thread once the
// constructor is done, checkpointer_ to the folding thread, watcher_ to WaitForChange, and those
// in readers_ to whichever Lease holds them.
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
      // Has to come before the index below, whose condition names the verified column.
      if (writer_->LacksVerified()) writer_->Exec(kAddVerified);
      writer_->Exec("CREATE INDEX IF NOT EXISTS leaderboard_scores_verified_rank "
                    "ON leaderboard_scores (score DESC, score_instant, id) WHERE verified");
      // The write-ahead log is folded back into the file by a thread of its own, not by whichever
      // post's commit finds it long: that commit would wait for the whole fold and its disk syncs.
      writer_->Exec("PRAGMA wal_autocheckpoint = 0");
      checkpointer_ = std::make_unique<Connection>(path);
    } catch (const StoreUnavailable& e) {
      throw StoreOpenError("cannot open database sqlite:" + path + ": " + e.what());
    }
    // The threads start last, when their connections are open and the schema is in place. A failed
    // open therefore leaves no running thread behind.
    folder_ = std::thread([this] { FoldLog(); });
    writing_ = std::thread([this] { WriteQueued(); });
  }

  ~SqliteStore() override {
    {
      std::lock_guard lock(queueMutex_);
      // Set under the mutex, so that the writing thread cannot check the flag, miss the change and
      // then sleep through the notification.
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
      // `done` is called later on the writing thread, not from within this call. The empty result
      // and null error are filled in by WriteBatch.
      queue_.push_back(Pending{record, std::move(done), {}, nullptr});
    }
    queued_.notify_one();
    // The record is taken whatever happens to it later, so PostScore in service.cpp does not reach
    // its worker path with this store; failures arrive through `done`.
    return true;
  }

  // Makes the queued write look synchronous by sleeping until its callback has run. It must not be
  // called on the writing thread, such as from a `done` callback, since that thread would then
  // wait for itself.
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
      // Notifying with the lock still held matters: the waiter cannot return and destroy these
      // local variables until the callback lets go of the mutex.
      stored.notify_one();
    });
    std::unique_lock lock(mutex);
    stored.wait(lock, [&] { return finished; });
    if (failure) std::rethrow_exception(failure);
    return result;
  }

  std::vector<ScoreRecord> Best(int limit, bool verifiedOnly) override {
    Lease lease(*this);
    return lease->Best(limit, verifiedOnly);
  }

  Queued QueueRecording(const RecordingUpload& upload, std::string* state) override {
    Lease lease(*this);
    Connection& c = *lease.operator->();
    // The checks and the insert share one write transaction, so two uploads arriving together
    // cannot both take the last free place or both become the recording of one record.
    return c.Transaction([&] {
      {
        Connection::Query find(c, "SELECT 1 FROM leaderboard_scores WHERE id = ?1");
        if (!find.Int(upload.scoreId).Step()) return Queued::NoRecord;
      }
      {
        Connection::Query had(c, "SELECT state FROM leaderboard_recordings WHERE score_id = ?1");
        // A row in any state counts, a finished one included, so a record has at most one
        // recording. Its state goes back to the caller, which PostRecording uses to choose between
        // 202 and 200.
        if (had.Int(upload.scoreId).Step()) {
          if (state) *state = had.TextAt(0);
          return Queued::Already;
        }
      }
      // Zero or less means no limit. With a limit of 3, an address with two waiting may add a
      // third, and the next upload gets AddressFull.
      if (upload.perAddress > 0) {
        Connection::Query count(c, (std::string("SELECT count(*) FROM leaderboard_recordings WHERE ") + kWaiting +
                                    " AND address = ?1").c_str());
        count.Text(upload.address).Step();
        if (count.IntAt(0) >= upload.perAddress) return Queued::AddressFull;
      }
      if (upload.perKey > 0) {
        Connection::Query count(c, (std::string("SELECT count(*) FROM leaderboard_recordings WHERE ") + kWaiting +
                                    " AND key_index = ?1").c_str());
        count.Int(upload.keyIndex).Step();
        if (count.IntAt(0) >= upload.perKey) return Queued::KeyFull;
      }
      Connection::Query insert(c,
                               "INSERT INTO leaderboard_recordings (score_id, state, recording, encoding, key_index, "
                               "address, received_at) VALUES (?1, 'queued', ?2, ?3, ?4, ?5, ?6)");
      insert.Int(upload.scoreId).Blob(upload.bytes).Text(upload.encoding).Int(upload.keyIndex).Text(upload.address);
      insert.Int(NowMs()).Step();
      if (state) *state = "queued";
      return Queued::Added;
    });
  }

  // Hands out the oldest recording that is free and marks it as taken for the length of `lease`.
  // If the verifier dies, nothing needs cleaning up: the row becomes claimable again once the
  // lease has run out.
  std::optional<RecordingJob> ClaimRecording(std::chrono::seconds lease) override {
    Lease borrowed(*this);
    Connection& c = *borrowed.operator->();
    const int64_t now = NowMs();
    return c.Transaction([&]() -> std::optional<RecordingJob> {
      Connection::Query next(c,
                             "SELECT r.score_id, r.recording, r.encoding, r.tries, s.id, s.score_date, s.score_instant, "
                             "s.score, s.score_name, s.verified FROM leaderboard_recordings r JOIN leaderboard_scores s "
                             "ON s.id = r.score_id WHERE r.state = 'queued' OR (r.state = 'verifying' AND "
                             "r.lease_until < ?1) ORDER BY r.received_at, r.score_id LIMIT 1");
      if (!next.Int(now).Step()) return std::nullopt;
      RecordingJob job;
      job.bytes = next.TextAt(1);
      job.encoding = next.TextAt(2);
      // The number of earlier claims: the first claim reports 0 and the update below makes the
      // column 1.
      job.tries = static_cast<int>(next.IntAt(3));
      job.record.id = static_cast<int32_t>(next.IntAt(4));
      job.record.scoreDate = next.TextAt(5);
      job.record.scoreInstant = next.IntAt(6);
      job.record.score = static_cast<int32_t>(next.IntAt(7));
      job.record.scoreName = next.TextAt(8);
      job.record.verified = next.IntAt(9) != 0;
      Connection::Query take(c,
                             "UPDATE leaderboard_recordings SET state = 'verifying', lease_until = ?1, "
                             "tries = tries + 1 WHERE score_id = ?2");
      // With a lease of 60 seconds taken at 1000000 ms, lease_until is 1060000, and another claim
      // can take the row from 1060001 on.
      take.Int(now + std::chrono::milliseconds(lease).count()).Int(job.record.id).Step();
      return job;
    });
  }

  void FinishRecording(int32_t scoreId, const std::string& state, const std::string& reason) override {
    Lease lease(*this);
    Connection& c = *lease.operator->();
    // One transaction for both updates, so a recording is never seen as verified while its score
    // is still unmarked.
    c.Transaction([&] {
      Connection::Query set(c, "UPDATE leaderboard_recordings SET state = ?1, reason = ?2, lease_until = 0 "
                               "WHERE score_id = ?3");
      set.Text(state).Text(reason).Int(scoreId).Step();
      // Only this exact state marks the score; any other leaves the score's flag as it was.
      if (state == "verified") {
        Connection::Query mark(c, "UPDATE leaderboard_scores SET verified = 1 WHERE id = ?1");
        mark.Int(scoreId).Step();
      }
    });
  }

  std::optional<RecordingStatus> RecordingStatusOf(int32_t scoreId) override {
    Lease lease(*this);
    Connection::Query find(*lease.operator->(),
                           "SELECT state, reason FROM leaderboard_recordings WHERE score_id = ?1");
    if (!find.Int(scoreId).Step()) return std::nullopt;
    return RecordingStatus{find.TextAt(0), find.TextAt(1)};
  }

  std::optional<ScoreRecord> Find(int32_t id) override {
    Lease lease(*this);
    return lease->Find(id);
  }

  bool Healthy() override {
    try {
      Lease lease(*this);
      // Runs a real query, since an open connection alone does not show that the file can be read.
      // An empty table is healthy too.
      lease->Best(1, false);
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
      // Sleeps for the whole timeout unless interrupted; a commit does not wake it, so a change is
      // noticed at the end of a wait.
      watchWake_.wait_for(lock, timeout, [&] { return interrupted_; });
      // Nothing clears the flag, so after Interrupt every later call returns None at once.
      if (interrupted_) return Change::None;
    }
    try {
      if (!watcher_) watcher_ = std::make_unique<Connection>(path_);
      const int64_t version = watcher_->DataVersion();
      // The first reading only sets the baseline. Readings of 5, 6 and 6 give None, Some and None.
      // Records written through writer_ count as well, because the watcher is a different
      // connection.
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
        // The wait ends with an empty queue only when closing, so records queued before the
        // destructor ran are still written and answered.
        if (queue_.empty()) return;  // closing, and everything queued is written
        // Taking the whole queue in a swap keeps the lock short; records posted during the commit
        // gather for the next batch.
        batch.swap(queue_);
      }
      WriteBatch(batch);
      // Runs without the queue lock, so posters are not held up and a callback may queue another
      // record. A callback must not throw: nothing here catches it, and an exception leaving a
      // thread ends the process.
      for (Pending& pending : batch) pending.done(pending.error ? nullptr : &pending.result, pending.error);
    }
  }

  // Twice a second, what the log holds goes into the file as far as no reader still needs it
  // (a passive fold never waits for the writer or the readers).
  void FoldLog() {
    std::unique_lock lock(foldMutex_);
    // A timeout returns false and leads to a fold; stopping returns true and ends the loop. The
    // mutex is held during a fold, so the destructor waits for one under way before it can set
    // stopping_.
    while (!foldWake_.wait_for(lock, kFoldEvery, [&] { return stopping_; })) {
      try {
        checkpointer_->Exec("PRAGMA wal_checkpoint(PASSIVE)");
      } catch (const StoreUnavailable&) {
        // busy or locked now: the next fold takes it
      }
    }
  }

  // The batch stands or falls as a whole: if the second of three records fails, all three get the
  // error, even the first, whose result was already filled in. A duplicate is no failure. Two
  // equal records in one batch get the same id, the first with created true and the second with
  // false.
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
      // Results set before the failure describe rows that were rolled back; with the error set,
      // WriteQueued passes null instead of them.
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
      // Opened outside the pool's lock, so a slow open does not hold up other borrowers. The pool
      // grows to the largest number of leases held at once and keeps those connections until the
      // store is destroyed.
      if (!connection_) connection_ = std::make_unique<Connection>(store_.path_);
    }
    // Callers declare the lease before their queries, so the queries are finalized first and the
    // connection goes back with none of them open.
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
  // Guards queue_ and closing_.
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
  // Used outside watchMutex_, as is seenVersion_, so only one thread at a time may call
  // WaitForChange. Interrupt may come from another thread.
  std::unique_ptr<Connection> watcher_;
  std::optional<int64_t> seenVersion_;
};

}  // namespace

// Creates the file if there is none. Throws StoreOpenError when it cannot be opened, cannot use a
// write-ahead log or cannot be given the schema.
std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace leaderboard
