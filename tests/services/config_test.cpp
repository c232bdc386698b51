// The configuration files: a member no part of the game reads, or a value of the wrong kind, is one
// line naming the file and the member, and is left out (the value below it stands); the values
// around it are taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/services.h"
#include "platform/config.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;

TEST(Config, AnUnknownMemberOrAWrongKindIsOneLineNamingTheMemberAndTheRestIsTaken) {
  struct Case {
    const char* text;   // the user's config.json, beside a good "replays.keep": 7
    const char* line;   // what the one line must hold after the file's name
    const char* key;    // the member, which keeps its default
    const char* value;  // that default
  };
  const Case cases[] = {
      {R"("ads": {"showCard": "yes"})", R"("ads.showCard" holds a text where true or false belongs)", "ads.showCard", "false"},
      {R"("ads": {"showCard": "true"})", R"("ads.showCard" holds a text where true or false belongs)", "ads.showCard", "false"},
      {R"("replays.keepMegabytes": "10")", R"("replays.keepMegabytes" holds a text where a whole number belongs)",
       "replays.keepMegabytes", ""},
      {R"("replays": {"keepMegabytes": 2.5})", R"("replays.keepMegabytes" holds a number with a fraction where)",
       "replays.keepMegabytes", ""},
      {R"("leaderboard": {"baseUrl": ["https://a.example"]})", R"("leaderboard.baseUrl" holds a list where a text)",
       "leaderboard.baseUrl", ""},
      {R"("leaderboard": {"apiKey": 12345})", R"("leaderboard.apiKey" holds a whole number where a text belongs)",
       "leaderboard.apiKey", ""},
      {R"("ads": {"gameid": "1234567"})", R"(unknown member "ads.gameid" of the configuration)", "ads.gameId", "4738215"},
      {R"("leaderbord.baseUrl": "https://a.example")", R"(unknown member "leaderbord.baseUrl")", "leaderboard.baseUrl", ""},
      {R"("showCard": true)", R"(unknown member "showCard")", "ads.showCard", "false"},
  };
  TestScene scene;  // a log to read
  const fs::path file = fs::path(scene.TempDir()) / "config.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(file) << "{\"replays.keep\": 7, " << c.text << "}";
    scene.ClearLog();
    LoadConfig(ProjectRoot() + "/assets/config/default.json", file.string(), "");
    EXPECT_EQ(scene.LogCount(file.string() + ": "), 1);
    EXPECT_TRUE(scene.LogContains(file.string() + ": " + c.line));
    EXPECT_EQ(ConfigValue(c.key, ""), c.value);
    EXPECT_EQ(ConfigValue("replays.keep", ""), "7");
  }
  // Every member the game reads, of its kind, is taken without a word.
  std::ofstream(file) << R"({"ads": {"gameId": "1234567", "showCard": true}, "game.level": 3,
      "leaderboard": {"baseUrl": "https://a.example", "apiKey": "k", "caFile": "/c.pem"},
      "replays": {"keep": 4, "keepMegabytes": 20}})";
  scene.ClearLog();
  LoadConfig(ProjectRoot() + "/assets/config/default.json", file.string(), "");
  EXPECT_EQ(scene.LogCount(file.string()), 0);
  EXPECT_EQ(ConfigValue("ads.showCard"), "true");
  EXPECT_EQ(ConfigValue("replays.keepMegabytes"), "20");
  LoadConfig(ProjectRoot() + "/assets/config/default.json", "", "");
}

}  // namespace
}  // namespace br::test
