// Where the leaderboard keeps its records: one small interface, a SQLite and a PostgreSQL back end.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "score_record.h"

namespace leaderboard {

/// The database cannot be reached or refused the work right now; the request may succeed later.
class StoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The database named on the command line cannot be opened (or its schema cannot be made).
class StoreOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The outcome of ScoreStore::Add.
struct AddResult {
  ScoreRecord record;  ///< the stored record, its id assigned
  bool created;        ///< false when the same date, name and score was stored already
};

/// Records, safe to call from many threads at once. Every call that cannot reach the database throws
/// StoreUnavailable. A call returns once its work is durable.
class ScoreStore {
 public:
  virtual ~ScoreStore() = default;

  /// Stores the record unless one with the same date text, name and score is stored already; either
  /// way returns the stored one.
  virtual AddResult Add(const ScoreRecord& record) = 0;

  /// How `AddAsync` ends: the stored record, or (with `added` null) what `Add` would have thrown.
  using AddDone = std::function<void(const AddResult* added, std::exception_ptr error)>;
  /// Stores the record as `Add` does without waiting for it: `done` is called once, on a thread of
  /// the store's, once the record is durable (or could not be stored). False when the store has no
  /// such way (nothing is done then; call `Add` where waiting is fine).
  virtual bool AddAsync(const ScoreRecord& record, AddDone done) {
    (void)record;
    (void)done;
    return false;
  }

  /// The best `limit` records: highest score first, then the earlier moment, then the lower id;
  /// with `verifiedOnly`, of the verified records alone.
  virtual std::vector<ScoreRecord> Best(int limit, bool verifiedOnly = false) = 0;

  // ---- Recordings: the proof of a record, queued for the verifiers ----

  /// What `QueueRecording` did.
  enum class Queued {
    Added,      ///< queued for a verifier
    Already,    ///< the record has a recording already (queued, or judged): this one is not kept
    NoRecord,   ///< no record with that id
    AddressFull,  ///< the address has `perAddress` recordings waiting already
    KeyFull,      ///< the key has `perKey` waiting already
  };
  struct RecordingUpload {
    int32_t scoreId = 0;
    std::string bytes;     ///< as received
    std::string encoding;  ///< "gzip" or "identity"
    int keyIndex = 0;      ///< which key of the keys file sent it
    std::string address;   ///< from which address
    int perAddress = 0;    ///< recordings one address may have waiting at once
    int perKey = 0;        ///< and one key
  };
  /// Queues a recording unless its record has one already or a bound is reached. `state` (when
  /// given) is set to the record's recording state as it stands after the call.
  virtual Queued QueueRecording(const RecordingUpload& upload, std::string* state) = 0;

  /// A recording taken from the queue by a verifier, with its record.
  struct RecordingJob {
    ScoreRecord record;
    std::string bytes;
    std::string encoding;
    int tries = 0;  ///< verifiers that took it before (and never said how it went)
  };
  /// Takes the oldest queued recording, or one whose verifier did not answer within `lease` (it
  /// died): it is marked as being verified until then. Nothing when the queue is empty.
  virtual std::optional<RecordingJob> ClaimRecording(std::chrono::seconds lease) = 0;
  /// How a verification ended: "verified", "rejected" or "unverifiable" (with the reason), or
  /// "queued" to give it back (the verifier could not run it). A verified record shows so on the
  /// board from then on.
  virtual void FinishRecording(int32_t scoreId, const std::string& state, const std::string& reason) = 0;
  /// The recording state of a record ("queued", "verifying", "verified", "rejected",
  /// "unverifiable") and its reason; nothing when no recording came for it.
  struct RecordingStatus {
    std::string state;
    std::string reason;
  };
  virtual std::optional<RecordingStatus> RecordingStatusOf(int32_t scoreId) = 0;

  /// The record with this id, if any.
  virtual std::optional<ScoreRecord> Find(int32_t id) = 0;

  /// Whether the database answers now (for /healthz).
  virtual bool Healthy() = 0;

  /// What `WaitForChange` saw.
  enum class Change {
    None,  ///< nothing stored elsewhere that this store knows of
    Some,  ///< records may have been stored by another instance or process
    Lost,  ///< the database went out of reach: what was read from it may be out of date
    Back,  ///< in reach again after `Lost`: read everything again
  };
  /// Waits at most `timeout` for records stored through other connections to the same database
  /// (several instances on one PostgreSQL, another process on the SQLite file). One thread calls
  /// it; `Interrupt` makes it return early.
  virtual Change WaitForChange(std::chrono::milliseconds timeout) = 0;
  /// Ends a `WaitForChange` under way, and makes later ones return at once. Any thread.
  virtual void Interrupt() = 0;
  /// False once the database is known to be out of reach, until `WaitForChange` saw it back.
  /// Cheap (no query), any thread.
  virtual bool InTouch() = 0;
};

/// Opens the store a --database value names: "sqlite:PATH" or "postgresql://…" ("postgres://…").
/// Creates the schema when it is missing. Throws StoreOpenError naming the database (password hidden),
/// or std::invalid_argument when the value names no back end.
std::unique_ptr<ScoreStore> OpenScoreStore(const std::string& database);

/// The database value with any password replaced by "***", for messages and logs.
std::string RedactDatabase(const std::string& database);

}  // namespace leaderboard
