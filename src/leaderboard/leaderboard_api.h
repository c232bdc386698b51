// The leaderboard client of the single-player scene: fetches the service's scores into the board,
// posts the record of a saved high-score name, and keeps every record on this device as well (the
// board shown without a service, and the outbox of posts that got no answer).
#pragma once

#include <optional>
#include <vector>

#include "game/leaderboard_score.h"
#include "leaderboard/settings.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace br {

class HttpClient;
class Label;

class LeaderboardApi : public Behaviour {
 public:
  using LeaderboardScore = br::LeaderboardScore;

  /// The live client of the current scene.
  static Ref<LeaderboardApi> Instance;
  /// The HTTP client every instance and request shares, made on first use for the whole process.
  static HttpClient& httpClient();

  /// One board row: a template with children "HSName" and "HSScore", each with a label.
  Ref<SceneObject> LeaderboardScorePrefab;
  /// Where the rows go, in order.
  Ref<SceneObject> scoreParent;
  /// Says "offline" while the last refresh failed, and when no service is set up (optional).
  Ref<Label> statusLabel;
  /// The board panel, shown after a name is saved and by `OpenBoard` (optional).
  Ref<SceneObject> boardPanel;
  /// The high-score entry, hidden when the board is shown after a save (optional).
  Ref<SceneObject> entryPanel;
  /// A line in the list area ("No scores yet") shown while the board has no rows and no fetch
  /// is under way for it (optional).
  Ref<SceneObject> emptyLine;

  void OnCreate() override;
  void OnBegin() override;
  void OnFrame() override;
  void OnDestroy() override;
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

  /// Clears the board, fetches every record and fills the board, best first (equal scores in the
  /// service's order). Without a service, or when the fetch fails, the board lists this device's
  /// records instead. Throws what the fetch threw. True when the board was filled by this refresh
  /// (false when a newer refresh took over or the client is gone).
  Task<bool> GetLeaderboard();
  /// Keeps the record on this device and posts it; when the service answers 201, refreshes the
  /// board. True when the service took it.
  Task<bool> SaveToLeaderboard(LeaderboardScore record);
  /// One fetch, the body read as a list of records (no list for a null body). Throws
  /// `LeaderboardError` when there is no answer or the body does not read.
  Task<std::optional<std::vector<LeaderboardScore>>> GetScores();

  /// Shows the board (from the pause panel, which it hides until `CloseBoard`) and refreshes it.
  void OpenBoard();
  /// Hides the board, back to the panel it was opened from.
  void CloseBoard();

  /// The settings this client runs with.
  const LeaderboardSettings& Settings() const { return settings_; }
  /// The start-up refresh is over and `SaveToLeaderboard` listens to the menu.
  bool Subscribed() const { return subscribed_; }
  /// The last refresh failed.
  bool Offline() const { return offline_; }
  /// The board shows the last list the service sent, the service being too busy to send another.
  bool Stale() const { return stale_; }
  /// Refreshes and posts of any client still under way (on the main loop or waiting for an answer).
  static int Running();

  /// The first handler of the menu's `onHSSaved`: keeps the record on this device at once (so a
  /// record saved before the start-up refresh is over is not lost) and shows the board.
  Task<bool> KeepRecord(LeaderboardScore record);

 private:
  enum class PostOutcome { Posted, NoAnswer, Busy, Refused };

  void ClearBoard();
  /// Shows the empty line when the board has no rows and is not waiting for a fetch.
  void ShowEmptyLine();
  /// The board as a panel of its own (opened from the pause panel: it takes the keys and Back
  /// closes it), or part of the game-over card it is shown beside after a save, whose buttons
  /// still answer while Back closes the board first (its `FocusScope`, when it has one, joins the
  /// place below or not, and its child "Backdrop" is shown or hidden with it).
  void StandAlone(bool alone);
  void Fill(const std::vector<LeaderboardScore>& records);
  void ShowLocal();
  void SetStatus(const std::string& text);
  Task<bool> StartUp();
  Task<bool> RefreshLogged();
  Task<PostOutcome> Post(LeaderboardScore record);
  Task<bool> FlushOutbox();
  /// Sends the recordings that wait beside posted records.
  Task<bool> SendProofs();
  /// Keeps the run's recording up to this frame as the proof of `record`.
  static void KeepProof(const LeaderboardScore& record);

  LeaderboardSettings settings_;
  bool subscribed_ = false;
  bool offline_ = false;
  bool stale_ = false;
  /// A retry (of the outbox, or of a refresh the service was too busy for) is under way.
  bool retrying_ = false;
  /// The refresh that owns the board is waiting for the service's list.
  bool loading_ = false;
  bool reopenPause_ = false;
  int refreshes_ = 0;
};

}  // namespace br
