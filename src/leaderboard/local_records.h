// This device's own leaderboard: every record saved here, the best few hundred kept in a file of
// the data directory, each marked with how far it got. It is the board shown when no service is
// set up or the service cannot be reached, and the outbox of records still to be posted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/leaderboard_score.h"

namespace br {

class LocalRecords {
 public:
  enum class State {
    Local,    ///< saved while no service was set up; never posted
    Pending,  ///< to be posted (the last try got no answer, or none was made yet)
    Posted,   ///< the service took it (201)
    Refused,  ///< the service refused it; not sent again
  };
  /// How far the recording of the game that made a record got: the proof the service replays.
  enum class ProofState {
    None,     ///< no recording (the run was not recorded, or the record was saved before they were sent)
    Pending,  ///< kept in `proof`, to be sent once the record is posted (and its `Id` known)
    Sent,     ///< the service took it
    Refused,  ///< the service refused it; not sent again
  };
  struct Entry {
    LeaderboardScore record;  ///< its `Id` is the service's once posted (0 before)
    State state = State::Pending;
    /// A post of it is under way (not stored).
    bool inFlight = false;
    /// The file of the data directory that holds its recording, compressed, while it waits.
    std::string proof;
    ProofState proofState = ProofState::None;
    /// The recording is being sent (not stored).
    bool proofInFlight = false;
  };
  /// Where waiting recordings are kept, in the data directory.
  static constexpr const char* kProofFolder = "leaderboard-recordings";
  /// The longest recording sent, compressed (the service takes no longer one).
  static constexpr size_t kMaxProofBytes = 16u << 20;

  /// Records kept; the lowest scores go first past this.
  static constexpr size_t kKept = 300;
  /// The file in the data directory.
  static constexpr const char* kFileName = "leaderboard-records.json";

  /// The table of the current data directory, read from its file on first use (and again when the
  /// data directory changes); of a file holding more than kKept records, the best kKept are kept.
  /// A file that is not a regular file of at most 1 MiB, or does not read, is kept aside with one
  /// log line naming it and the field, and the table starts empty; one that cannot be moved aside
  /// is left as it was and this run's records stay in memory.
  static LocalRecords& Shared();

  /// Adds a record unless the same one (date, name and score) is there; writes the file. Returns
  /// the entry, or null when the table's floor keeps it out.
  Entry* Add(const LeaderboardScore& record, State state);
  /// The entry of the same date, name and score, or null.
  Entry* Find(const LeaderboardScore& record);
  /// Marks an entry and writes the file.
  void Mark(const LeaderboardScore& record, State state);
  /// Records waiting to be posted and not in flight, oldest first.
  std::vector<LeaderboardScore> Outbox() const;
  /// Posted records (their `Id` known) whose recording waits to be sent and is not in flight,
  /// oldest first.
  std::vector<LeaderboardScore> ProofsToSend() const;
  /// Keeps the recording of a record (already in the table) in a file of its own, to be sent.
  /// False when it could not be written (the record then goes without it).
  bool KeepProof(const LeaderboardScore& record, const std::string& compressed);
  /// The kept recording of a record, or nothing.
  std::optional<std::string> ReadProof(const LeaderboardScore& record) const;
  /// The service took or refused the recording: its file goes, its state is written.
  void MarkProof(const LeaderboardScore& record, ProofState state);
  /// Sets the service's id of a posted record.
  void SetId(const LeaderboardScore& record, int id);
  /// Every record, best first; equal scores in the order they were saved.
  std::vector<LeaderboardScore> Best() const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  void Load();
  void Save();
  /// Removes the kept recordings of entries the table no longer holds.
  void DropProofs(const std::vector<Entry>& gone);
  std::string source_;  // the file this table was read from
  std::string path_;    // the file it is written to (empty: kept in memory only)
  bool loaded_ = false;
  std::vector<Entry> entries_;  // best first, stable
  bool failing_ = false;
};

/// Same date (to 100 ns), name and score.
bool SameRecord(const LeaderboardScore& a, const LeaderboardScore& b);

}  // namespace br
