// The in-game menu of the single-player scene: pause and continue (also out of the try-again
// stop), restart, the options (start level, music, instructions), credits, the introduction, and
// the name entry for a high score, which announces a leaderboard record through `onHSSaved`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/leaderboard_score.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace br {

class Label;
class Slider;
class Dropdown;
class Toggle;
class TextInput;

class MenuScript : public Behaviour {
 public:
  /// A subscriber of `onHSSaved`: an (object, member function) pair that takes the saved record
  /// and returns the task that carries it on (whether it was posted); the menu does not wait for it.
  class HighScoreSaved {
   public:
    template <class C>
    HighScoreSaved(C* obj, Task<bool> (C::*fn)(LeaderboardScore)) : obj_(obj), key_(Key(fn)) {
      if constexpr (std::is_base_of_v<Tracked, C>) {
        life_ = obj->LifeToken();
        tracked_ = true;
      }
      call_ = [obj, fn](LeaderboardScore s) { return (obj->*fn)(std::move(s)); };
    }
    /// Same object and same member function.
    bool SameAs(const HighScoreSaved& o) const { return obj_ == o.obj_ && key_ == o.key_; }
    /// The subscriber's object has been destroyed.
    bool Gone() const { return tracked_ && life_.expired(); }
    Task<bool> operator()(LeaderboardScore s) const { return call_(std::move(s)); }

   private:
    template <class F>
    static std::string Key(F fn) {
      return std::string(reinterpret_cast<const char*>(&fn), sizeof(fn));
    }
    const void* obj_;
    std::string key_;
    std::weak_ptr<char> life_;
    bool tracked_ = false;
    std::function<Task<bool>(LeaderboardScore)> call_;
  };

  /// The callback list of `HighScoreSaved` subscribers, raised in subscription order; a
  /// subscriber whose object is gone is skipped and dropped.
  class HighScoreSavedEvent {
   public:
    void Subscribe(HighScoreSaved handler) { subs_.push_back(std::move(handler)); }
    /// Removing a handler that was never added does nothing.
    void Unsubscribe(const HighScoreSaved& handler);
    bool HasSubscribers() const;
    /// Calls every live subscriber with the record; the tasks run on without being awaited.
    void Raise(const LeaderboardScore& record);

   private:
    std::vector<HighScoreSaved> subs_;
  };

  /// The live menu of the current scene.
  static Ref<MenuScript> Instance;
  /// Raised once per saved high-score name.
  HighScoreSavedEvent onHSSaved;

  /// The pause menu.
  Ref<SceneObject> uiPanel;
  /// The options panel; its first toggle means "show the instructions".
  Ref<SceneObject> optionsPanel;
  /// The try-again panel the game manager shows, paused, after a hazard loss.
  Ref<SceneObject> startAgain;
  /// The introduction panel.
  Ref<SceneObject> intro;
  /// The credits panel.
  Ref<SceneObject> credits;
  /// The name typed for a new high score.
  Ref<TextInput> highScoreName;
  /// Shows the chosen start level, counted from 1.
  Ref<Label> lvl;
  /// The start level, counted from 0.
  Ref<Slider> startLevel;
  /// 0 = music on, 1 = music off.
  Ref<Dropdown> music;
  /// On = blasts, bombs, lost lives and the crusher shake the picture ("ScreenShake" 0); optional.
  Ref<Toggle> screenShake;
  /// How the mouse steers, the "MouseMode" choice: 0 follow the pointer, 1 drag; optional.
  Ref<Dropdown> mouse;
  /// The introduction's toggle: on = do not show the introduction and hints again.
  Ref<Toggle> instructions;
  /// The card that asks before quitting; none: Quit asks nothing.
  Ref<SceneObject> quitConfirm;
  /// The name entry's line that tells the name was saved (its text is set on saving).
  Ref<Label> hsNote;

  void OnCreate() override;
  void OnBegin() override;
  void OnDestroy() override;

  /// Runs time again and loads the single-player scene afresh.
  void NewGame();
  /// The same as `NewGame`.
  void Restart();
  /// Pauses and shows the pause menu; nothing once the game is over (its card is up).
  void OpenMenu();
  /// Runs time again and hides the pause menu and the try-again panel.
  void Continue();
  /// Quits the application.
  void QuitGame();
  /// Asks whether to quit: shows `quitConfirm` (quits at once without one).
  void ConfirmQuit();
  /// Closes the question without quitting.
  void CancelQuit();
  /// Keeps the game to continue from the opening menu, runs time again and loads that menu.
  void BackToMenu();
  /// Shows the options with the stored start level, music and instructions choices.
  void OpenOptions();
  /// Stores the start level, music and instructions choices, then hides the options.
  void SaveOptions();
  /// Shows the slider's level (counted from 1) in `lvl`.
  void OnSliderChange();
  /// Stops or starts the theme as the music drop-down now says.
  void OnMusicOptionChanged();
  /// Shows the credits with their own music.
  void OpenCreditPanel();
  /// Hides the credits and returns to the theme.
  void CloseCreditPanel();
  /// Stores the introduction's toggle and hides the introduction.
  void CloseIntroPanel();
  /// Stores the high score with the typed name, announces the record, and closes the entry.
  void SaveHS();

 private:
  /// The game ended: a pause asked for in the same frame gives way to the game-over card.
  void GameEnded();
};

/// Shows a hint panel at the start of the scene, pausing the game until it is dismissed.
class HintManager : public Behaviour {
 public:
  /// The hints; a toggle among its children means "do not show the hints again".
  Ref<SceneObject> hintPanel;

  /// Shows the hints (paused) when the stored instructions choice asks for them.
  void OnBegin() override;
  /// Brings the hints up once the introduction is closed.
  void OnFrame() override;
  /// Stores the panel's toggle, hides the hints and runs time again.
  void HideHints();

 private:
  /// The hints are asked for but wait for the introduction, the first game's other card.
  bool waiting_ = false;
};

}  // namespace br
