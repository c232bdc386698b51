#include "leaderboard/leaderboard_api.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>

#include "leaderboard/local_records.h"
#include "leaderboard/wire.h"
#include "game/level_set_library.h"
#include "game/records.h"
#include "menus/menu_script.h"
#include "names/level_sets.h"
#include "names/object_names.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/run_record.h"
#include "platform/ui.h"

namespace br {

Ref<LeaderboardApi> LeaderboardApi::Instance;

namespace {

constexpr const char* kPath = "/api/LeaderboardScores";
constexpr const char* kOfflineText = "offline";
constexpr const char* kVerifiedMark = "\u2713 ";
constexpr const char* kStaleText = "busy: the last list it sent";
constexpr const char* kNotSetUpText = "Online board not set up: this device's scores";
constexpr const char* kOffText = "Online board off (see the log): this device's scores";

// Each distinct configuration problem is logged once per run, not at every scene load.
void LogOnce(const std::string& line) {
  static std::set<std::string> said;
  // The second part of insert's result is true only for a line not yet in the set, so a repeat is
  // dropped.
  if (said.insert(line).second) Log(line);
}

// A recording was kept since the last look: it may go now that its record is posted.
bool g_proofsWaiting = false;

// Counts an operation from its start to its end, whatever becomes of its client meanwhile.
int g_running = 0;
// Held as a local of a coroutine, it lives in the coroutine's frame, so the count drops on
// co_return and on an exception alike. Copying is deleted because a copy would lower the count
// without having raised it.
struct Operation {
  Operation() { ++g_running; }
  ~Operation() { --g_running; }
  Operation(const Operation&) = delete;
};

// When the next post or refresh may go, for the whole process (the service's limits are the
// device's, whichever scene asks). Each failed try waits longer, from 2 s to 5 min, a fifth more or
// less at random so that devices that failed together do not come back together; a Retry-After
// from the service is waited for at least.
struct RetrySchedule {
  using Clock = std::chrono::steady_clock;
  static constexpr double kFirst = 2, kLast = 300;
  Clock::time_point notBefore{};
  double backoff = 0;
  bool waiting = false;    // a try failed: the next goes at `notBefore`
  bool askedWait = false;  // the service said to wait (busy), not just went unanswered
  std::minstd_rand jitter{static_cast<unsigned>(Clock::now().time_since_epoch().count())};

  bool Due() const { return waiting && Clock::now() >= notBefore; }
  bool Holding() const { return waiting && Clock::now() < notBefore; }
  void Failed(int retryAfterSeconds, bool busy) {
    backoff = backoff == 0 ? kFirst : std::min(backoff * 2, kLast);
    double wait = backoff * std::uniform_real_distribution<double>(0.8, 1.2)(jitter);
    wait = std::max(wait, static_cast<double>(retryAfterSeconds));
    notBefore = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
    waiting = true;
    askedWait = askedWait || busy || retryAfterSeconds > 0;
  }
  void Worked() { *this = RetrySchedule{}; }
  /// The service answered a fetch: a post that only went unanswered may go again at once.
  void Reached() {
    if (!askedWait) waiting = false;
  }
};
// One schedule per service (as its base address names it).
RetrySchedule& RetryFor(const std::string& baseUrl) {
  static std::map<std::string, RetrySchedule> schedules;
  return schedules[baseUrl];
}

// A status that says the record itself is wrong: sending it again would not change the answer.
bool RefusesTheRecord(int status) {
  return status == 400 || status == 413 || status == 415 || status == 422;
}
// A status that says the recording itself will not be taken (a bad or too long file, no such record
// there, one already judged): sending it again would not change the answer.
bool RefusesTheRecording(int status) {
  return RefusesTheRecord(status) || status == 404 || status == 409;
}
// A status that says the service cannot take more now.
bool SaysBusy(int status) {
  return status == 429 || status == 503;
}

// The last list each service sent (for the whole process): shown, marked, while it is too busy.
std::optional<std::vector<LeaderboardScore>>& LastGoodOf(const std::string& baseUrl) {
  static std::map<std::string, std::optional<std::vector<LeaderboardScore>>> lists;
  return lists[baseUrl];
}

// Null stands for a missing child as well as for a child without a label.
Label* RowLabel(SceneObject& row, const char* child) {
  SceneObject* c = row.FindChild(child);
  return c ? c->Get<Label>() : nullptr;
}

// Reference units kept free between a row's name and its score.
constexpr float kNameScoreGap = 24;

// A row's score is shown whole, however many digits: its rectangle widens leftwards to its text,
// and the name's rectangle ends a gap before it (a name label that cuts itself then keeps to it).
// Worked out on the rows as laid out, each edge kept where the row template puts it.
void KeepScoreWhole(Label& name, Label& score) {
  UiRect* nr = name.Get<UiRect>();
  UiRect* sr = score.Get<UiRect>();
  if (!nr || !sr) return;
  float wider = Ui::TextSize(score.text, score.size, score.bold).x - sr->size.x;
  if (wider > 0) {
    sr->size.x += wider;
    sr->position.x -= (1 - sr->pivot.x) * wider;  // the right edge stays
  }
  float over = nr->ReferenceRect().max.x - (sr->ReferenceRect().min.x - kNameScoreGap);
  if (over > 0) {
    over = std::min(over, nr->size.x);
    nr->size.x -= over;
    nr->position.x -= nr->pivot.x * over;  // the left edge stays
  }
}

}  // namespace

int LeaderboardApi::Running() {
  return g_running;
}

HttpClient& LeaderboardApi::httpClient() {
  // The running engine's client, which goes with that engine: not kept here.
  HttpClient& c = HttpClient::Shared();
  c.SetDefaultHeader("Accept", "application/json");
  c.SetMaxBodyBytes(kMaxBoardBytes);
  return c;
}

// ---- Lifecycle --------------------------------------------------------------------------------

void LeaderboardApi::OnCreate() {
  // The first client created keeps its place and a later one destroys itself. OnBegin and
  // OnDestroy compare with Instance too, so the extra one neither subscribes nor clears the
  // survivor's entry.
  if (Instance && Instance.Get() != this) {
    Destroy(&Object());
    return;
  }
  Instance = this;
}

void LeaderboardApi::OnBegin() {
  if (Instance.Get() != this) return;
  settings_ = LeaderboardSettings::FromConfig();
  if (!settings_.problem.empty()) LogOnce(settings_.problem);
  if (settings_.mode == LeaderboardSettings::Mode::Online) {
    HttpClient& c = httpClient();
    c.SetDefaultHeader("X-API-Key", settings_.apiKey);
    c.SetCaFile(settings_.caFile);
  }
  // Subscribed before StartUp is started, so that a name saved during the first fetch is already
  // stored. SaveToLeaderboard joins later and finds the entry made here.
  if (MenuScript* menu = MenuScript::Instance.Get())
    menu->onHSSaved.Subscribe(MenuScript::HighScoreSaved(this, &LeaderboardApi::KeepRecord));
  Task<bool> startUp = StartUp();  // runs on by itself
  (void)startUp;
}

// Tries again what waited for the service: a refresh it was too busy for, then the outbox.
void LeaderboardApi::OnFrame() {
  if (Instance.Get() != this || retrying_ || settings_.mode != LeaderboardSettings::Mode::Online) return;
  // A recording that came after its record was posted goes at once, unless the service asked to wait.
  if (g_proofsWaiting && subscribed_ && !RetryFor(settings_.baseUrl).Holding()) {
    g_proofsWaiting = false;
    if (!LocalRecords::Shared().ProofsToSend().empty()) {
      retrying_ = true;
      std::weak_ptr<char> alive = LifeToken();
      auto send = [](LeaderboardApi* self, std::weak_ptr<char> alive) -> Task<bool> {
        Operation running;
        bool ok = co_await self->SendProofs();
        if (!alive.expired()) self->retrying_ = false;
        co_return ok;
      };
      Task<bool> t = send(this, alive);
      (void)t;
      return;
    }
  }
  if (!RetryFor(settings_.baseUrl).Due()) return;
  bool outbox = !LocalRecords::Shared().Outbox().empty() || !LocalRecords::Shared().ProofsToSend().empty();
  if (!stale_ && !outbox) return;
  retrying_ = true;
  std::weak_ptr<char> alive = LifeToken();
  auto retry = [](LeaderboardApi* self, std::weak_ptr<char> alive, bool refresh) -> Task<bool> {
    Operation running;
    bool ok = refresh ? co_await self->RefreshLogged() : co_await self->FlushOutbox();
    if (!alive.expired()) self->retrying_ = false;
    co_return ok;
  };
  Task<bool> t = retry(this, alive, stale_ || !subscribed_);
  (void)t;
}

void LeaderboardApi::OnDestroy() {
  if (MenuScript* menu = MenuScript::Instance.Get()) {
    menu->onHSSaved.Unsubscribe(MenuScript::HighScoreSaved(this, &LeaderboardApi::KeepRecord));
    menu->onHSSaved.Unsubscribe(MenuScript::HighScoreSaved(this, &LeaderboardApi::SaveToLeaderboard));
  }
  if (Instance.Get() == this) Instance = nullptr;
}

void LeaderboardApi::Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
  if (!scoreParent) fail("scoreParent", "is not set");
  // What a row must hold is the field's role (register.cpp); here, that it is set.
  if (!LeaderboardScorePrefab) fail("LeaderboardScorePrefab", "is not set");
}

// Waits for the first refresh before SaveToLeaderboard may listen to the menu. When that refresh
// throws, the handler is not subscribed, and new records go out through FlushOutbox instead.
Task<bool> LeaderboardApi::StartUp() {
  Operation running;
  std::weak_ptr<char> alive = LifeToken();
  try {
    co_await GetLeaderboard();
  } catch (const std::exception& e) {
    // The game goes on; records saved meanwhile wait on this device for a refresh that works.
    if (!alive.expired()) Log(std::string("Leaderboard: the start-up refresh failed: ") + e.what());
    co_return false;
  }
  if (alive.expired()) co_return false;
  if (MenuScript* menu = MenuScript::Instance.Get()) {
    menu->onHSSaved.Subscribe(MenuScript::HighScoreSaved(this, &LeaderboardApi::SaveToLeaderboard));
    subscribed_ = true;
  }
  co_return true;
}

// ---- The board --------------------------------------------------------------------------------

void LeaderboardApi::ClearBoard() {
  if (!scoreParent) return;
  // Counts down, so the indices still to be visited stay right even if a row leaves the parent.
  for (int i = scoreParent->ChildCount() - 1; i >= 0; --i) {
    SceneObject* row = scoreParent->Child(i);
    // Out of the layout at once; gone at the end of the frame.
    row->SetActive(false);
    Destroy(row);
  }
  ShowEmptyLine();
}

// Only active rows count: ClearBoard switches the old rows off before their delayed destruction,
// so a board just cleared already passes as empty.
void LeaderboardApi::ShowEmptyLine() {
  if (!emptyLine) return;
  bool rows = false;
  for (int i = 0; scoreParent && !rows && i < scoreParent->ChildCount(); ++i) rows = scoreParent->Child(i)->ActiveSelf();
  emptyLine->SetActive(!rows && !loading_);
}

void LeaderboardApi::Fill(const std::vector<LeaderboardScore>& records) {
  if (!scoreParent || !LeaderboardScorePrefab) return;
  for (const LeaderboardScore& r : records) {
    SceneObject& row = Spawn(*LeaderboardScorePrefab, &scoreParent->transform);
    Label* name = RowLabel(row, ChildNames::kHSName);
    Label* score = RowLabel(row, ChildNames::kHSScore);
    if (!name || !score) throw LeaderboardError("the row template has no \"HSName\" and \"HSScore\" labels");
    name->SetText(r.ScoreName);
    // A verified score wears a check mark before it (the score is always shown whole, the name may be cut).
    score->SetText(r.Verified ? std::string(kVerifiedMark) + std::to_string(r.Score) : std::to_string(r.Score));
  }
  if (auto* layout = scoreParent->Get<ListLayout>()) layout->Arrange();
  for (int i = 0; i < scoreParent->ChildCount(); ++i) {
    SceneObject& row = *scoreParent->Child(i);
    if (Label* name = RowLabel(row, ChildNames::kHSName), *score = RowLabel(row, ChildNames::kHSScore); name && score)
      KeepScoreWhole(*name, *score);
  }
  ShowEmptyLine();
}

void LeaderboardApi::ShowLocal() {
  Fill(LocalRecords::Shared().Best());
}

void LeaderboardApi::SetStatus(const std::string& text) {
  Label* l = statusLabel.Get();
  if (!l) return;
  // Another set's game shows the shipped set's board, and says so.
  if (!LevelSetLibrary::PlayingShipped()) {
    l->SetText(std::string("For ") + LevelSetNames::kShipped + " only \u00b7 this set's best " +
               FormatScore(SetRecords::GetInt(PrefKeys::kHighScore)));
    l->Object().SetActive(true);
    return;
  }
  l->SetText(text);
  l->Object().SetActive(!text.empty());
}

void LeaderboardApi::StandAlone(bool alone) {
  if (FocusScope* scope = boardPanel ? boardPanel->Get<FocusScope>() : nullptr) scope->joinsPlaceBelow = !alone;
  // Standing in for the pause panel it also dims the field as that panel does; beside the
  // game-over card, that card's backdrop is already there.
  if (SceneObject* backdrop = boardPanel ? boardPanel->FindChild(ChildNames::kBackdrop) : nullptr) backdrop->SetActive(alone);
}

void LeaderboardApi::OpenBoard() {
  // Only a panel that is showing now is hidden and remembered, so CloseBoard does not bring up one
  // that was not open.
  if (MenuScript* menu = MenuScript::Instance.Get(); menu && menu->uiPanel && menu->uiPanel->ActiveSelf()) {
    menu->uiPanel->SetActive(false);
    reopenPause_ = true;
  }
  StandAlone(true);
  if (boardPanel) boardPanel->SetActive(true);
  // Nothing awaits this task, so RefreshLogged catches and logs what the refresh throws.
  Task<bool> refresh = RefreshLogged();
  (void)refresh;
}

void LeaderboardApi::CloseBoard() {
  StandAlone(false);
  if (boardPanel) boardPanel->SetActive(false);
  if (reopenPause_)
    if (MenuScript* menu = MenuScript::Instance.Get(); menu && menu->uiPanel) menu->uiPanel->SetActive(true);
  reopenPause_ = false;
}

// ---- Fetching ---------------------------------------------------------------------------------

Task<std::optional<std::vector<LeaderboardScore>>> LeaderboardApi::GetScores() {
  Operation running;
  const std::string base = settings_.baseUrl;  // this component may be gone when an answer comes
  HttpRequest rq;
  rq.method = "GET";
  rq.url = base + kPath;
  HttpSend sending = httpClient().Send(std::move(rq));  // not inside the co_await: see http.h
  HttpResponse r = co_await sending;
  if (!r.Answered()) throw LeaderboardError("no answer from the leaderboard service (" + r.error + ")");
  // Whatever the status: the body decides (an error object is not a list of records).
  std::string skipped;
  std::optional<std::vector<LeaderboardScore>> list;
  try {
    list = ReadRecordsJson(r.body, &skipped);
  } catch (const LeaderboardError& e) {
    if (SaysBusy(r.status)) {
      RetryFor(base).Failed(r.retryAfterSeconds, true);
      throw ServiceBusy("the leaderboard service is busy (status " + std::to_string(r.status) + ")");
    }
    throw LeaderboardError("the leaderboard service answered " + std::to_string(r.status) + " with " + e.what());
  }
  // The rest of the board shows; a record that does not read is named once a run.
  if (!skipped.empty()) LogOnce("Leaderboard: left out " + skipped + " that the game cannot read");
  RetryFor(base).Reached();
  co_return list;
}

Task<bool> LeaderboardApi::GetLeaderboard() {
  Operation running;
  std::weak_ptr<char> alive = LifeToken();
  int refresh = ++refreshes_;
  bool online = settings_.mode == LeaderboardSettings::Mode::Online;
  loading_ = online;
  ClearBoard();
  if (!online) {
    SetStatus(settings_.mode == LeaderboardSettings::Mode::NotSetUp ? kNotSetUpText : kOffText);
    ShowLocal();
    co_return true;
  }
  std::optional<std::vector<LeaderboardScore>> list;
  try {
    list = co_await GetScores();
  } catch (const ServiceBusy&) {
    // Too busy to send the list: the last one it sent stays up, marked, until a retry gets one.
    if (!alive.expired() && refresh == refreshes_) {
      loading_ = false;
      if (const auto& last = LastGoodOf(settings_.baseUrl)) {
        stale_ = true;
        offline_ = false;
        SetStatus(kStaleText);
        Fill(*last);
      } else {
        offline_ = true;
        SetStatus(kOfflineText);
        ShowLocal();
      }
    }
    throw;
  } catch (...) {
    // While the service cannot be reached the board shows what this device kept.
    if (!alive.expired() && refresh == refreshes_) {
      loading_ = false;
      offline_ = true;
      stale_ = false;
      SetStatus(kOfflineText);
      ShowLocal();
    }
    throw;
  }
  // A refresh started after this one owns the board now: filling it too would list every row twice.
  if (alive.expired() || refresh != refreshes_) co_return false;
  loading_ = false;
  offline_ = false;
  stale_ = false;
  SetStatus("");
  if (list) {
    std::stable_sort(list->begin(), list->end(),
                     [](const LeaderboardScore& a, const LeaderboardScore& b) { return a.Score > b.Score; });
    Fill(*list);
    LastGoodOf(settings_.baseUrl) = *list;
  } else {
    ShowEmptyLine();
  }
  co_await FlushOutbox();
  co_return true;
}

Task<bool> LeaderboardApi::RefreshLogged() {
  Operation running;
  try {
    co_return co_await GetLeaderboard();
  } catch (const std::exception& e) {
    Log(std::string("Leaderboard: the refresh failed: ") + e.what());
    co_return false;
  }
}

// ---- Posting ----------------------------------------------------------------------------------

Task<LeaderboardApi::PostOutcome> LeaderboardApi::Post(LeaderboardScore record) {
  Operation running;
  const std::string base = settings_.baseUrl;  // this component may be gone when an answer comes
  if (LocalRecords::Entry* e = LocalRecords::Shared().Find(record)) e->inFlight = true;
  HttpRequest rq;
  rq.method = "POST";
  rq.url = base + kPath;
  rq.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  rq.body = WriteRecordJson(record);
  rq.readBody = true;  // the stored record's Id: where its recording goes
  HttpSend sending = httpClient().Send(std::move(rq));  // not inside the co_await: see http.h
  HttpResponse r = co_await sending;
  // The table outlives the scene: the outcome is written even when this client is gone.
  LocalRecords& table = LocalRecords::Shared();
  if (LocalRecords::Entry* e = table.Find(record)) e->inFlight = false;
  if (r.status == 201) {
    if (std::optional<int> id = ReadPostedId(r.body)) table.SetId(record, *id);
    table.Mark(record, LocalRecords::State::Posted);
    RetryFor(base).Worked();
    co_return PostOutcome::Posted;
  }
  if (!r.Answered()) {
    RetryFor(base).Failed(0, false);
    Log("Leaderboard: a score could not be posted (" + r.error + "); it is kept and sent again later");
    co_return PostOutcome::NoAnswer;
  }
  if (RefusesTheRecord(r.status)) {
    table.Mark(record, LocalRecords::State::Refused);
    Log("Leaderboard: the service refused a score (status " + std::to_string(r.status) +
        "); it stays on this device only");
    co_return PostOutcome::Refused;
  }
  // Busy, rate-limited, a key or address it does not take now, a fault of its own: the record is
  // not at fault, so it waits and goes again.
  RetryFor(base).Failed(r.retryAfterSeconds, true);
  Log("Leaderboard: the service could not take a score (status " + std::to_string(r.status) +
      "); it is kept and sent again later");
  co_return PostOutcome::Busy;
}

Task<bool> LeaderboardApi::FlushOutbox() {
  Operation running;
  const std::string base = settings_.baseUrl;  // this component may be gone when an answer comes
  std::weak_ptr<char> alive = LifeToken();
  bool posted = false;
  for (const LeaderboardScore& r : LocalRecords::Shared().Outbox()) {
    if (RetryFor(base).Holding()) break;  // the last try asked to wait
    PostOutcome o = co_await Post(r);
    if (o == PostOutcome::Posted) posted = true;
    if (o == PostOutcome::NoAnswer || o == PostOutcome::Busy || alive.expired()) break;  // away or busy again
  }
  if (!alive.expired()) co_await SendProofs();
  if (posted && !alive.expired()) co_return co_await GetLeaderboard();
  co_return posted;
}

// The recordings of posted records, oldest first, each to its record's address; a busy or absent
// service leaves them waiting as it leaves records waiting.
Task<bool> LeaderboardApi::SendProofs() {
  Operation running;
  const std::string base = settings_.baseUrl;  // this component may be gone when an answer comes
  std::weak_ptr<char> alive = LifeToken();
  bool sent = false;
  for (const LeaderboardScore& r : LocalRecords::Shared().ProofsToSend()) {
    if (alive.expired() || RetryFor(base).Holding()) break;
    std::optional<std::string> bytes = LocalRecords::Shared().ReadProof(r);
    if (!bytes) {
      Log("Leaderboard: the recording kept for a score cannot be read; the score goes without it");
      LocalRecords::Shared().MarkProof(r, LocalRecords::ProofState::None);
      continue;
    }
    LocalRecords::Shared().Find(r)->proofInFlight = true;
    HttpRequest rq;
    rq.method = "POST";
    rq.url = base + kPath + "/" + std::to_string(r.Id) + kRecordingPath;
    rq.headers = {{"Content-Type", "application/octet-stream"}};
    // A kept recording starts as every recording does; a compressed one with the gzip mark.
    if (bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0x1f &&
        static_cast<unsigned char>((*bytes)[1]) == 0x8b)
      rq.headers.emplace_back("Content-Encoding", "gzip");
    rq.body = std::move(*bytes);
    rq.readBody = false;
    HttpSend sending = httpClient().Send(std::move(rq));  // not inside the co_await: see http.h
    HttpResponse a = co_await sending;
    LocalRecords& table = LocalRecords::Shared();
    if (LocalRecords::Entry* e = table.Find(r)) e->proofInFlight = false;
    if (a.status == 200 || a.status == 201 || a.status == 202) {
      table.MarkProof(r, LocalRecords::ProofState::Sent);
      RetryFor(base).Worked();
      sent = true;
      continue;
    }
    if (!a.Answered()) {
      RetryFor(base).Failed(0, false);
      Log("Leaderboard: a score's recording could not be sent (" + a.error + "); it is kept and sent again later");
      break;
    }
    if (RefusesTheRecording(a.status)) {
      table.MarkProof(r, LocalRecords::ProofState::Refused);
      Log("Leaderboard: the service refused a score's recording (status " + std::to_string(a.status) + ")");
      continue;
    }
    RetryFor(base).Failed(a.retryAfterSeconds, true);
    Log("Leaderboard: the service could not take a score's recording (status " + std::to_string(a.status) +
        "); it is kept and sent again later");
    break;
  }
  co_return sent;
}

// The recording of the run from its start to the end of the frame the name was saved in, kept
// beside the record until it is sent (the table outlives the scene, so this runs without it too).
void LeaderboardApi::KeepProof(const LeaderboardScore& record) {
  RunRecord::ThroughThisFrame([record](std::optional<std::string> recording) {
    if (!recording) return;
    std::optional<std::string> packed = CompressRecording(*recording);
    const std::string& bytes = packed ? *packed : *recording;
    if (bytes.size() > LocalRecords::kMaxProofBytes) {
      Log("Leaderboard: this run's recording is too long to send (" + std::to_string(bytes.size() >> 20) +
          " MB); the score goes without it");
      return;
    }
    if (!LocalRecords::Shared().KeepProof(record, bytes)) return;
    g_proofsWaiting = true;
  });
}

Task<bool> LeaderboardApi::KeepRecord(LeaderboardScore record) {
  bool online = settings_.mode == LeaderboardSettings::Mode::Online;
  // The board is the shipped set's: another set's best is kept with that set's records alone.
  if (!LevelSetLibrary::PlayingShipped()) {
    if (entryPanel) entryPanel->SetActive(false);
    StandAlone(false);
    if (boardPanel) boardPanel->SetActive(true);
    co_return true;
  }
  LocalRecords::Entry* kept =
      LocalRecords::Shared().Add(record, online ? LocalRecords::State::Pending : LocalRecords::State::Local);
  if (online && kept && kept->proofState == LocalRecords::ProofState::None) KeepProof(record);
  if (entryPanel) entryPanel->SetActive(false);
  StandAlone(false);
  if (boardPanel) boardPanel->SetActive(true);
  // A board that lists this device's records shows the new one at once.
  if (!online || offline_) {
    ClearBoard();
    ShowLocal();
  }
  co_return true;
}

Task<bool> LeaderboardApi::SaveToLeaderboard(LeaderboardScore record) {
  Operation running;
  const std::string base = settings_.baseUrl;  // this component may be gone when an answer comes
  std::weak_ptr<char> alive = LifeToken();
  bool online = settings_.mode == LeaderboardSettings::Mode::Online;
  if (!LevelSetLibrary::PlayingShipped()) co_return false;
  LocalRecords::Entry* entry =
      LocalRecords::Shared().Add(record, online ? LocalRecords::State::Pending : LocalRecords::State::Local);
  if (!online) {
    co_await GetLeaderboard();
    co_return false;
  }
  if (entry && (entry->inFlight || entry->state != LocalRecords::State::Pending)) co_return false;
  // While the service asked to wait, the record waits in the outbox for the retry.
  if (RetryFor(base).Holding()) co_return false;
  PostOutcome o = co_await Post(record);
  // Any answer but 201 ends here with nothing shown.
  if (o != PostOutcome::Posted) co_return false;
  if (!alive.expired()) co_await GetLeaderboard();
  co_return true;
}

}  // namespace br
