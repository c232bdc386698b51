/*
 * Holds the device's records in one process-wide table, sorted by score, and mirrors it to a JSON
 * file. Shared() fills the table from that file when the data directory is new to it. The changing
 * methods look an entry up by date, name and score, alter it in memory and rewrite the whole file.
 * Each entry moves along two separate tracks, one for the post and one for its recording, which
 * lies in a file of its own while it waits. Outbox() and ProofsToSend() pick from these tracks
 * what is still to be sent.
 */
#include "leaderboard/local_records.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>

#include "leaderboard/wire.h"
#include "platform/files.h"
#include "platform/log.h"

namespace br {

using nlohmann::json;

namespace {

// These words are the stored form: Load() refuses a whole file over a word it does not know, so
// renaming one makes existing files unreadable.
const char* StateName(LocalRecords::State s) {
  switch (s) {
    case LocalRecords::State::Local:
      return "local";
    case LocalRecords::State::Pending:
      return "pending";
    case LocalRecords::State::Posted:
      return "posted";
    case LocalRecords::State::Refused:
      return "refused";
  }
  return "pending";
}

// Matches against StateName(), so both directions share one spelling. A new state must join this
// list too, or files that hold it are refused. `out` stays untouched when nothing matches.
bool StateFromName(const std::string& n, LocalRecords::State& out) {
  for (auto s : {LocalRecords::State::Local, LocalRecords::State::Pending, LocalRecords::State::Posted,
                 LocalRecords::State::Refused})
    if (n == StateName(s)) {
      out = s;
      return true;
    }
  return false;
}

const char* ProofStateName(LocalRecords::ProofState s) {
  switch (s) {
    case LocalRecords::ProofState::None:
      return "none";
    case LocalRecords::ProofState::Pending:
      return "pending";
    case LocalRecords::ProofState::Sent:
      return "sent";
    case LocalRecords::ProofState::Refused:
      return "refused";
  }
  return "none";
}

bool ProofStateFromName(const std::string& n, LocalRecords::ProofState& out) {
  for (auto s : {LocalRecords::ProofState::None, LocalRecords::ProofState::Pending, LocalRecords::ProofState::Sent,
                 LocalRecords::ProofState::Refused})
    if (n == ProofStateName(s)) {
      out = s;
      return true;
    }
  return false;
}

// The records file is the player's to edit: a recording's name is only ever one the game made
// ("leaderboard-recordings/DIGITS-DIGITS.brrec.gz"), so no edit makes the game read or remove
// another file.
bool IsProofName(const std::string& name) {
  const std::string folder = std::string(LocalRecords::kProofFolder) + "/";
  const std::string suffix = ".brrec.gz";
  // The folder with its slash is 23 characters and the suffix 9, so a name needs at least 33. That
  // leaves a stem of one character or more, which the subtraction and `front()` below rely on.
  if (name.size() <= folder.size() + suffix.size() || name.size() > 128 || !name.starts_with(folder) ||
      !name.ends_with(suffix))
    return false;
  const std::string stem = name.substr(folder.size(), name.size() - folder.size() - suffix.size());
  // With digits and hyphens only, the stem can hold neither a slash nor a dot, so the name cannot
  // lead out of the folder.
  return stem.find_first_not_of("0123456789-") == std::string::npos && stem.front() != '-';
}

std::string ProofNameOf(const LeaderboardScore& r) {
  // Score 1500 at 2000000 microseconds after the epoch gives
  // "leaderboard-recordings/2000000-1500.brrec.gz". Signs are dropped because IsProofName()
  // refuses a stem that starts with a hyphen; the score is widened first so that negating the
  // lowest int cannot overflow.
  const auto ticks = std::chrono::duration_cast<std::chrono::microseconds>(r.ScoreDate.instant.time_since_epoch()).count();
  return std::string(LocalRecords::kProofFolder) + "/" + std::to_string(ticks < 0 ? -ticks : ticks) + "-" +
         std::to_string(r.Score < 0 ? -static_cast<int64_t>(r.Score) : r.Score) + ".brrec.gz";
}

}  // namespace

// Dates are compared in the text form Save() writes. `Id` is left out on purpose: a caller's copy
// from before the post still finds its entry after SetId().
bool SameRecord(const LeaderboardScore& a, const LeaderboardScore& b) {
  return a.Score == b.Score && a.ScoreName == b.ScoreName &&
         FormatScoreDate(a.ScoreDate) == FormatScoreDate(b.ScoreDate);
}

LocalRecords& LocalRecords::Shared() {
  static LocalRecords table;
  std::string path = DataFiles::PathOf(kFileName);
  // Compares with `source_`, not `path_`: Load() may empty `path_`, and the file would then be
  // read again on every call. A reload replaces the entries, so Entry pointers taken earlier no
  // longer hold.
  if (!table.loaded_ || path != table.source_) {
    table.loaded_ = true;
    table.source_ = path;
    table.path_ = path;
    table.entries_.clear();
    table.failing_ = false;
    table.Load();
  }
  return table;
}

void LocalRecords::Load() {
  // A file the game wrote holds at most kKept records, some 35 KB; a bigger one is read as far as
  // this and its best kKept kept.
  constexpr size_t kMaxFileBytes = 1u << 20;
  auto take = [&](const std::string& text) {
    json j;
    // The parser's exception becomes a LeaderboardError, the same type as every other refusal in
    // this function.
    try {
      j = json::parse(text);
    } catch (const json::exception& e) {
      throw LeaderboardError(std::string("not valid JSON (") + e.what() + ")");
    }
    if (!j.is_object() || !j.contains("records") || !j["records"].is_array())
      throw LeaderboardError("\"records\" is not a list");
    const json& list = j["records"];
    std::vector<Entry> read;
    for (size_t i = 0; i < list.size(); ++i) {
      std::string where = "records[" + std::to_string(i) + "]";
      const json& e = list[i];
      if (!e.is_object()) throw LeaderboardError(where + " is not an object");
      Entry entry;
      auto need = [&](const char* field) -> const json& {
        if (!e.contains(field)) throw LeaderboardError(where + "." + field + " is missing");
        return e[field];
      };
      const json& score = need("Score");
      // The range is checked on the 64-bit value before narrowing, so 2147483648 is refused
      // instead of wrapping to a negative score.
      if (!score.is_number_integer() || score.get<int64_t>() < std::numeric_limits<int>::min() ||
          score.get<int64_t>() > std::numeric_limits<int>::max())
        throw LeaderboardError(where + ".Score is not a 32-bit integer");
      entry.record.Score = score.get<int>();
      const json& name = need("ScoreName");
      if (!name.is_string()) throw LeaderboardError(where + ".ScoreName is not a text");
      entry.record.ScoreName = name.get<std::string>();
      const json& date = need("ScoreDate");
      std::optional<LocalDateTime> d;
      if (date.is_string()) d = ParseScoreDate(date.get<std::string>());
      if (!d) throw LeaderboardError(where + ".ScoreDate is not a date");
      entry.record.ScoreDate = *d;
      const json& state = need("state");
      if (!state.is_string() || !StateFromName(state.get<std::string>(), entry.state))
        throw LeaderboardError(where + ".state is not one of local, pending, posted, refused");
      // Written since records carry the service's id and the recording sent as their proof; a file
      // from before has neither.
      if (e.contains("Id")) {
        const json& id = e["Id"];
        if (!id.is_number_integer() || id.get<int64_t>() < 0 || id.get<int64_t>() > std::numeric_limits<int>::max())
          throw LeaderboardError(where + ".Id is not a record id");
        entry.record.Id = id.get<int>();
      }
      if (e.contains("recordingState")) {
        const json& proof = e["recordingState"];
        if (!proof.is_string() || !ProofStateFromName(proof.get<std::string>(), entry.proofState))
          throw LeaderboardError(where + ".recordingState is not one of none, pending, sent, refused");
      }
      // Only a waiting recording needs a file name. In the other states `proof` stays empty, and
      // DropProofs() then has nothing to remove.
      if (entry.proofState == ProofState::Pending) {
        const json& file = need("recording");
        if (!file.is_string() || !IsProofName(file.get<std::string>()))
          throw LeaderboardError(where + ".recording is not a recording the game keeps");
        entry.proof = file.get<std::string>();
      }
      read.push_back(std::move(entry));
    }
    entries_ = std::move(read);  // all or nothing: a refused file leaves the table empty
  };
  // An empty `path_` turns Save() into a no-op, so the file left in place is not written over.
  if (!DataFiles::ReadStore(kFileName, kMaxFileBytes, take, "Leaderboard", "no records",
                            "this run keeps its records in memory"))
    path_.clear();
  // An edited file may list records in any order, while Add() and the trimming below need them
  // best first.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.record.Score > b.record.Score; });
  if (entries_.size() > kKept) {
    // The files go before the entries, as the entries hold the only copy of their names. With 302
    // records read, the last two go. Nothing is saved here, so the file lists them until the next
    // Save().
    DropProofs(std::vector<Entry>(entries_.begin() + kKept, entries_.end()));
    entries_.resize(kKept);
  }
}

void LocalRecords::DropProofs(const std::vector<Entry>& gone) {
  for (const Entry& e : gone)
    if (!e.proof.empty()) DataFiles::Remove(e.proof);
}

void LocalRecords::Save() {
  if (path_.empty()) return;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Entry& e : entries_) {
    nlohmann::ordered_json o;
    o["ScoreDate"] = FormatScoreDate(e.record.ScoreDate);
    o["Score"] = e.record.Score;
    o["ScoreName"] = e.record.ScoreName;
    o["state"] = StateName(e.state);
    // Fields at their default are left out, matching what Load() treats as optional.
    if (e.record.Id > 0) o["Id"] = e.record.Id;
    if (e.proofState != ProofState::None) o["recordingState"] = ProofStateName(e.proofState);
    if (e.proofState == ProofState::Pending) o["recording"] = e.proof;
    list.push_back(o);
  }
  nlohmann::ordered_json doc;
  doc["records"] = list;
  std::string error;
  // With `replace`, a name holding invalid UTF-8 is written with substitute characters; the
  // default handler would throw.
  if (!DataFiles::Write(kFileName, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n", &error)) {
    // Logs only the first of a row of failures. The change stays in memory, and the next Save()
    // writes the full table again.
    if (!failing_) Log("Leaderboard: " + error);
    failing_ = true;
    return;
  }
  failing_ = false;
}

LocalRecords::Entry* LocalRecords::Find(const LeaderboardScore& r) {
  for (Entry& e : entries_)
    if (SameRecord(e.record, r)) return &e;
  return nullptr;
}

LocalRecords::Entry* LocalRecords::Add(const LeaderboardScore& r, State state) {
  // An existing entry comes back as it is: `state` is ignored, so adding again cannot turn a
  // posted record back to pending.
  if (Entry* e = Find(r)) return e;
  // After every record of the same score or better: equal scores keep the order they were saved.
  auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.record.Score < r.Score; });
  // In a full table whose lowest score is 100, another 100 is turned away, while 101 goes in and
  // pushes the last entry out.
  if (at == entries_.end() && entries_.size() >= kKept) return nullptr;
  Entry entry;
  entry.record = r;
  entry.state = state;
  // Inserting invalidates `at`, so the position is kept as an index. The new entry survives the
  // trim, because a full table only takes it ahead of an existing one.
  size_t index = static_cast<size_t>(at - entries_.begin());
  entries_.insert(at, std::move(entry));
  if (entries_.size() > kKept) {
    DropProofs(std::vector<Entry>(entries_.begin() + kKept, entries_.end()));
    entries_.resize(kKept);
  }
  Save();
  return &entries_[index];
}

// Only an entry without any recording history takes one, so a sent or refused recording is never
// replaced.
bool LocalRecords::KeepProof(const LeaderboardScore& r, const std::string& compressed) {
  Entry* e = Find(r);
  if (!e || e->proofState != ProofState::None) return false;
  const std::string name = ProofNameOf(r);
  std::string error;
  // The recording is written before the entry is marked, so the table never names a file whose
  // write failed.
  if (!DataFiles::Write(name, compressed, &error)) {
    Log("Leaderboard: " + error + "; the score goes without its recording");
    return false;
  }
  e->proof = name;
  e->proofState = ProofState::Pending;
  Save();
  return true;
}

std::optional<std::string> LocalRecords::ReadProof(const LeaderboardScore& r) const {
  for (const Entry& e : entries_)
    if (SameRecord(e.record, r) && e.proofState == ProofState::Pending)
      return DataFiles::Read(e.proof, kMaxProofBytes);
  return std::nullopt;
}

void LocalRecords::MarkProof(const LeaderboardScore& r, ProofState state) {
  Entry* e = Find(r);
  if (!e || e->proofState == state) return;
  // Leaving Pending ends the need for the file. Clearing the name also keeps DropProofs() from
  // removing it a second time.
  if (!e->proof.empty() && state != ProofState::Pending) {
    DataFiles::Remove(e->proof);
    e->proof.clear();
  }
  e->proofState = state;
  Save();
}

void LocalRecords::SetId(const LeaderboardScore& r, int id) {
  Entry* e = Find(r);
  if (!e || e->record.Id == id) return;
  e->record.Id = id;
  Save();
}

// Touches only the stored state; `inFlight` stays as it was, and Outbox() holds a pending entry
// back while that is set.
void LocalRecords::Mark(const LeaderboardScore& r, State state) {
  Entry* e = Find(r);
  if (!e || e->state == state) return;
  e->state = state;
  Save();
}

std::vector<LeaderboardScore> LocalRecords::Outbox() const {
  std::vector<LeaderboardScore> out;
  for (const Entry& e : entries_)
    if (e.state == State::Pending && !e.inFlight) out.push_back(e.record);
  // The table is in score order, so the copies are sorted again by date. Being copies, they stay
  // valid when the caller changes the table while working through them.
  std::stable_sort(out.begin(), out.end(), [](const LeaderboardScore& a, const LeaderboardScore& b) {
    return a.ScoreDate.instant < b.ScoreDate.instant;
  });
  return out;
}

std::vector<LeaderboardScore> LocalRecords::ProofsToSend() const {
  std::vector<LeaderboardScore> out;
  // A posted record whose `Id` is still 0 is held back until SetId() supplies one.
  for (const Entry& e : entries_)
    if (e.state == State::Posted && e.record.Id > 0 && e.proofState == ProofState::Pending && !e.proofInFlight)
      out.push_back(e.record);
  std::stable_sort(out.begin(), out.end(), [](const LeaderboardScore& a, const LeaderboardScore& b) {
    return a.ScoreDate.instant < b.ScoreDate.instant;
  });
  return out;
}

// Needs no sort, since Load() and Add() keep the entries best first.
std::vector<LeaderboardScore> LocalRecords::Best() const {
  std::vector<LeaderboardScore> out;
  for (const Entry& e : entries_) out.push_back(e.record);
  return out;
}

}  // namespace br
