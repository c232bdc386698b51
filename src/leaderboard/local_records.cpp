#include "leaderboard/local_records.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "leaderboard/wire.h"
#include "platform/files.h"
#include "platform/log.h"

namespace br {

using nlohmann::json;

namespace {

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

bool StateFromName(const std::string& n, LocalRecords::State& out) {
  for (auto s : {LocalRecords::State::Local, LocalRecords::State::Pending, LocalRecords::State::Posted,
                 LocalRecords::State::Refused})
    if (n == StateName(s)) {
      out = s;
      return true;
    }
  return false;
}

}  // namespace

bool SameRecord(const LeaderboardScore& a, const LeaderboardScore& b) {
  return a.Score == b.Score && a.ScoreName == b.ScoreName &&
         FormatScoreDate(a.ScoreDate) == FormatScoreDate(b.ScoreDate);
}

LocalRecords& LocalRecords::Shared() {
  static LocalRecords table;
  std::string path = DataFiles::PathOf(kFileName);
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
      read.push_back(std::move(entry));
    }
    entries_ = std::move(read);  // all or nothing: a refused file leaves the table empty
  };
  if (!DataFiles::ReadStore(kFileName, kMaxFileBytes, take, "Leaderboard", "no records",
                            "this run keeps its records in memory"))
    path_.clear();
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.record.Score > b.record.Score; });
  if (entries_.size() > kKept) entries_.resize(kKept);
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
    list.push_back(o);
  }
  nlohmann::ordered_json doc;
  doc["records"] = list;
  std::string error;
  if (!DataFiles::Write(kFileName, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n", &error)) {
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
  if (Entry* e = Find(r)) return e;
  // After every record of the same score or better: equal scores keep the order they were saved.
  auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.record.Score < r.Score; });
  if (at == entries_.end() && entries_.size() >= kKept) return nullptr;
  Entry entry;
  entry.record = r;
  entry.state = state;
  size_t index = static_cast<size_t>(at - entries_.begin());
  entries_.insert(at, std::move(entry));
  if (entries_.size() > kKept) entries_.resize(kKept);
  Save();
  return &entries_[index];
}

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
  std::stable_sort(out.begin(), out.end(), [](const LeaderboardScore& a, const LeaderboardScore& b) {
    return a.ScoreDate.instant < b.ScoreDate.instant;
  });
  return out;
}

std::vector<LeaderboardScore> LocalRecords::Best() const {
  std::vector<LeaderboardScore> out;
  for (const Entry& e : entries_) out.push_back(e.record);
  return out;
}

}  // namespace br
