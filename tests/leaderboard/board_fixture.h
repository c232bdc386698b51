// The single-player scene with its leaderboard client pointed at a given origin, and what the
// board shows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/services.h"
#include "game/game_manager.h"
#include "leaderboard/leaderboard_api.h"
#include "leaderboard/local_records.h"
#include "menus/menu_script.h"
#include "platform/http.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "support/scene_fixture.h"
#include "support/game_setup.h"

namespace br::test {

inline constexpr const char* kTestKey = "Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z";

/// The files anywhere below `dir` whose bytes hold `text` (a key that must never be written down).
inline std::vector<std::string> FilesHolding(const std::filesystem::path& dir, const std::string& text) {
  std::vector<std::string> out;
  for (auto& f : std::filesystem::recursive_directory_iterator(dir)) {
    if (!f.is_regular_file()) continue;
    std::ifstream in(f.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().find(text) != std::string::npos) out.push_back(f.path().string());
  }
  return out;
}

class BoardTest : public ::testing::Test {
 protected:
  /// Loads "GameScene" with the client set to `origin` (empty: not set up) and runs one frame.
  void Start(const std::string& origin, const std::string& key = kTestKey) {
    SetConfigValue("leaderboard.baseUrl", origin);
    SetConfigValue("leaderboard.apiKey", key);
    SetConfigValue("leaderboard.caFile", "");
    Time::SetScale(1);
    if (scene) Settle();
    scene.reset();  // one engine at a time
    scene = std::make_unique<TestScene>();
    scene->Load("GameScene");
    scene->Frames(1);
  }
  /// Start, then wait for the start-up refresh to end (either way).
  void StartAndSettle(const std::string& origin) {
    Start(origin);
    Settle();
  }
  void TearDown() override {
    if (scene) Settle();
    scene.reset();
    for (const char* k : {"leaderboard.baseUrl", "leaderboard.apiKey", "leaderboard.caFile"}) SetConfigValue(k, "");
    Time::SetScale(1);
  }

  /// Runs frames (as the game would, about 1 ms apart) until `done` holds; false after `seconds` of
  /// waiting (a bound on a broken run, not a timing check).
  bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      scene->Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  /// Until no request is under way and every continuation has run.
  void Settle() {
    ASSERT_TRUE(RunUntil([] { return LeaderboardApi::Running() == 0 && HttpClient::Shared().InFlight() == 0; }));
    scene->Frames(2);
  }

  LeaderboardApi& api() { return *LeaderboardApi::Instance; }
  MenuScript& menu() { return *MenuScript::Instance; }

  /// The rows on the board, top first: (name, score).
  std::vector<std::pair<std::string, std::string>> Rows() {
    std::vector<std::pair<std::string, std::string>> out;
    SceneObject* parent = api().scoreParent.Get();
    for (int i = 0; parent && i < parent->ChildCount(); ++i) {
      SceneObject* row = parent->Child(i);
      if (!row->ActiveSelf() || row->IsDestroying()) continue;
      out.emplace_back(row->FindChild("HSName")->Get<Label>()->text, row->FindChild("HSScore")->Get<Label>()->text);
    }
    return out;
  }
  /// The board's status line; empty while it is hidden.
  std::string Status() {
    Label* l = api().statusLabel.Get();
    return l && l->Object().ActiveSelf() ? l->text : std::string();
  }

  /// Ends a game with a new best score and saves `name` as the player does.
  void SaveName(int score, const std::string& name) {
    GameSetup::Score(*GameManager::Instance, score);
    menu().highScoreName->text = name;
    menu().highScoreName->interactable = true;
    menu().SaveHS();
  }

  /// The state of the kept record with this name, or -1 when there is none.
  int StateOf(const std::string& name) {
    for (auto& e : LocalRecords::Shared().Entries())
      if (e.record.ScoreName == name) return static_cast<int>(e.state);
    return -1;
  }

  std::unique_ptr<TestScene> scene;
};

using RowList = std::vector<std::pair<std::string, std::string>>;
inline int St(LocalRecords::State s) {
  return static_cast<int>(s);
}

}  // namespace br::test
