// The names the game compares and posts (src/names/) against what defines them: the sound bank,
// the scene data, the layer table. A name misspelt in a header, or a data file renamed under the
// game, fails here instead of showing as one log line or a lookup that quietly finds nothing. And
// no game file passes such a name as a bare literal, so every one goes through the headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>

#include "names/animator_params.h"
#include "names/layer_names.h"
#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Names = std::span<const char* const>;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

json ReadJson(const fs::path& file) {
  json j = json::parse(Slurp(file), nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << file << " does not parse";
  return j;
}

std::set<std::string> Keys(const json& object) {
  std::set<std::string> out;
  if (object.is_object())
    for (auto it = object.begin(); it != object.end(); ++it) out.insert(it.key());
  return out;
}

std::set<std::string> Strings(const json& list) {
  std::set<std::string> out;
  if (list.is_array())
    for (const json& v : list)
      if (v.is_string()) out.insert(v.get<std::string>());
  return out;
}

/// What the scene files name: every object's (and grid legend entry's) name and tag, and every
/// animator's parameters.
struct SceneWords {
  std::set<std::string> names, tags, animatorParams;

  void Walk(const json& v) {
    if (v.is_object()) {
      if (v.contains("name") && v["name"].is_string()) names.insert(v["name"].get<std::string>());
      if (v.contains("tag") && v["tag"].is_string()) tags.insert(v["tag"].get<std::string>());
      if (v.value("type", "") == "Animator" && v.contains("parameters"))
        for (const std::string& p : Keys(v["parameters"])) animatorParams.insert(p);
      for (const json& child : v) Walk(child);
    } else if (v.is_array()) {
      for (const json& item : v) Walk(item);
    }
  }
};

SceneWords ReadScenes() {
  SceneWords words;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(ProjectRoot()) / "scenes"))
    if (entry.is_regular_file() && entry.path().extension() == ".json") words.Walk(ReadJson(entry.path()));
  return words;
}

void ExpectAllIn(const char* vocabulary, Names names, const std::set<std::string>& defined, const char* where,
                 const std::set<std::string>& unused = {}) {
  for (const char* n : names) {
    if (unused.count(n)) continue;
    EXPECT_TRUE(defined.count(n)) << vocabulary << " \"" << n << "\" is not in " << where;
  }
}

TEST(Names, EverySoundNameIsInTheBank) {
  json bank = ReadJson(fs::path(ProjectRoot()) / "assets/audio/soundbank.json");
  const json& switches = bank["switches"];
  const json& states = bank["states"];
  struct Case {
    const char* vocabulary;
    Names names;
    std::set<std::string> defined;
  };
  const Case cases[] = {
      {"event", Sounds::kAll, Keys(bank["events"])},
      {"switch", SoundSwitches::kAll, Keys(switches)},
      {"Material value", Material::kAll, Strings(switches[SoundSwitches::kMaterial])},
      {"state", SoundStates::kAll, Keys(states)},
      {"Ball_State value", BallState::kAll, Strings(states[SoundStates::kBallState])},
      {"Game_State value", GameState::kAll, Strings(states[SoundStates::kGameState])},
      {"parameter", SoundParameters::kAll, Keys(bank["parameters"])},
  };
  for (const Case& c : cases) ExpectAllIn(c.vocabulary, c.names, c.defined, "the sound bank");
}

TEST(Names, EveryTagChildNameAndAnimatorParameterIsInTheSceneData) {
  SceneWords scenes = ReadScenes();
  // Scenery kinds the bounce sounds know of that no shipped level has yet.
  ExpectAllIn("tag", Tags::kAll, scenes.tags, "the scene data", {Tags::kPropeller, Tags::kBucket});
  ExpectAllIn("child name", ChildNames::kAll, scenes.names, "the scene data");
  ExpectAllIn("animator parameter", AnimatorParams::kAll, scenes.animatorParams, "the scene data");
  for (const char* part : NameParts::kAll) {
    bool found = false;
    for (const std::string& n : scenes.names) found = found || n.find(part) != std::string::npos;
    EXPECT_TRUE(found) << "no object of the scene data has \"" << part << "\" in its name";
  }
  json layers = ReadJson(fs::path(ProjectRoot()) / "assets/config/layers.json");
  ExpectAllIn("layer", LayerNames::kAll, Strings(layers["layers"]), "the layer table");
}

TEST(Names, NoGameFilePassesANameAsABareLiteral) {
  // The calls that take one of these names, and the quoted text anywhere in their arguments.
  const std::regex call(
      R"((HasTag|FindWithTag|FindAllWithTag|FindChild|Audio::(Post|SetSwitch|SetState|SetParameter)|SetBool|GetBool|LayerNumber)\(([^;]*))");
  const fs::path src = fs::path(ProjectRoot()) / "src";
  int files = 0;
  for (const char* folder : {"app", "editor", "game", "hazards", "input", "leaderboard", "menus", "play", "two_player"}) {
    for (const auto& entry : fs::directory_iterator(src / folder)) {
      if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
      ++files;
      std::istringstream text(Slurp(entry.path()));
      std::string line;
      for (int number = 1; std::getline(text, line); ++number) {
        std::smatch m;
        if (std::regex_search(line, m, call) && m[3].str().find('"') != std::string::npos)
          ADD_FAILURE() << entry.path().lexically_relative(src).string() << ":" << number
                        << " names a tag, child, sound or parameter as a literal; use src/names/: " << line;
      }
    }
  }
  EXPECT_GT(files, 0) << "no game source found under " << src;
}

}  // namespace
}  // namespace br::test
