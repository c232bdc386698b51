// The sound bank: the game's whole audio vocabulary is there, and a broken bank is refused with a
// message that says where it is broken.
#include "engine/audio/bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/audio/synth.h"
#include "engine/core/disk_cache.h"
#include "platform/schema.h"
#include "support/cache_dir.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

// Tests that start here judge the real asset file of the project; the refusal test and the cache
// test build their own small JSON banks instead.
std::shared_ptr<const audio::SoundBank> ProjectBank() {
  return audio::LoadSoundBank(ProjectRoot() + "/assets/audio/soundbank.json");
}

// EXPECT rather than ASSERT inside the loop lets one run list every missing event instead of
// stopping at the first.
TEST(SoundBank, HasEveryNameTheGameUses) {
  auto bank = ProjectBank();
  for (const char* e : {"Play_Themes",  "Stop_Themes",  "Music_Stop",      "Music_Start",    "Stop_All",
                        "Play_Credit",  "Stop_Credit",  "Game_Over",       "Play_Lose_Ball", "Play_Explosion",
                        "Collect_Item", "Stop_Collect", "Play_Gain_Bonus", "Move_Paddle",    "Stop_Paddle",
                        "Fire_Gun",     "Ball_Hit",     "Play_Crusher",    "Stop_Crusher",   "Play_Cat_Squeals",
                        "Try_Again",    "Play_Squeak",  "Play_Tick",       "Play_Tock",      "Ball_Collision"})
    EXPECT_TRUE(bank->events.count(e)) << "event " << e;

  // isSwitch decides both which finder is asked and which vector its index belongs to. An index
  // from FindSwitch means nothing in bank->states, so the two choices must stay in step.
  struct GroupCase {
    bool isSwitch;
    const char* group;
    std::vector<const char*> values;
  };
  for (const GroupCase& g : std::vector<GroupCase>{{true, "Material", {"Propeller", "Wall", "Paddle", "Cogs", "Brick"}},
                                                   {false, "Ball_State", {"Regular", "Super"}},
                                                   {false, "Game_State", {"Mellow"}}}) {
    int i = g.isSwitch ? bank->FindSwitch(g.group) : bank->FindState(g.group);
    // A negative index means the group was not found. The check must be fatal, because the next
    // line uses the index as a subscript.
    ASSERT_GE(i, 0) << g.group;
    const audio::Group& grp = g.isSwitch ? bank->switches[i] : bank->states[i];
    for (const char* v : g.values) EXPECT_GE(grp.Find(v), 0) << g.group << " = " << v;
  }
  EXPECT_GE(bank->FindParameter("Timer_Speed"), 0);
  EXPECT_GE(bank->FindParameter("Motor_Speed"), 0);
}

// Counts distinct sounds, not cases: two materials sharing one sound would lower the count. Sound
// indices 1, 3, 3, 4, 5 leave four distinct entries and fail, even though five cases are present.
TEST(SoundBank, EveryMaterialHasItsOwnBounce) {
  auto bank = ProjectBank();
  const auto& actions = bank->events.at("Ball_Collision");
  // Fatal, since actions[0] is read straight after. Only the first action of the event is
  // examined.
  ASSERT_FALSE(actions.empty());
  const audio::Target& t = actions[0].target;
  ASSERT_EQ(t.kind, audio::Target::Kind::Switch);
  std::vector<int> sounds;
  for (auto [value, sound] : t.cases) sounds.push_back(sound);
  // std::unique drops only adjacent duplicates, so the indices have to be sorted first for the
  // count to be right.
  std::sort(sounds.begin(), sounds.end());
  EXPECT_EQ(std::unique(sounds.begin(), sounds.end()) - sounds.begin(), 5);
}

TEST(SoundBank, RefusesBrokenBanksNamingTheFault) {
  const std::string sound = R"("beep": {"duration": 0.1, "layers": [{"wave": "sine", "freq": 440}]})";
  struct Case {
    std::string json;
    std::vector<std::string> mustSay;
  };
  const std::vector<Case> cases = {
      {R"({"sounds": {)" + sound + R"(}, "events": {"Play_Beep": [{"play": "boop"}]}})",
       {"event \"Play_Beep\"", "undefined sound \"boop\""}},
      {R"({"sounds": {)" + sound + R"(}, "events": {"Stop_Beep": [{"stop": ["beep", "bzzt"]}]}})",
       {"event \"Stop_Beep\"", "undefined sound \"bzzt\""}},
      {R"({"switches": {"Material": ["Wall"]}, "sounds": {)" + sound +
           R"(}, "events": {"Hit": [{"play": {"switch": "Material", "cases": {"Wall": "beep", "Glass": "beep"}}}]}})",
       {"event \"Hit\"", "\"Glass\" is not a value of \"Material\""}},
      {R"({"switches": {"Material": ["Wall"]}, "sounds": {)" + sound +
           R"(}, "events": {"Hit": [{"play": {"switch": "Material", "cases": {"Wall": "thud"}}}]}})",
       {"undefined sound \"thud\""}},
      {R"({"sounds": {"beep": {"duration": 0.1, "pitch": {"parameter": "Speed", "curve": [[0, 1]]},
          "layers": [{"wave": "sine", "freq": 440}]}}, "events": {}})",
       {"sound \"beep\"", "undefined parameter \"Speed\""}},
      {R"({"sounds": {"beep": {"duration": 0.1, "layers": [{"wave": "sine", "frq": 440}]}}, "events": {}})",
       {"sound \"beep\"", "unknown key \"frq\""}},
      {R"({"sounds": {"tune": {"loop": true, "sequence": {"tracks": [{"instrument": [{"wave": "sine"}],
          "notes": "C4 H4"}]}}}, "events": {}})",
       {"sound \"tune\"", "\"H4\" is not a note"}},
      {R"({"events": {"Play_Beep": [{"play": "beep"}]})", {"not valid JSON"}},
      // Members of the wrong kind, which json's own reader would throw at without a name.
      {R"({"sounds": {"beep": {"duration": 0.1, "layers": [{"wave": "sine", "freq": 440,
          "filter": {"type": 1.0}}]}}, "events": {}})",
       {"sound \"beep\"", "\"type\" must be a text"}},
      {R"({"sounds": {"beep": {"duration": 0.1, "loop": "yes", "layers": [{"wave": "sine", "freq": 440}]}},
          "events": {}})",
       {"sound \"beep\"", "\"loop\" must be true or false"}},
      {R"({"sounds": {"beep": {"duration": 0.1, "layers": [{"wave": 3, "freq": 440}]}}, "events": {}})",
       {"\"wave\" must be a text"}},
      {R"({"states": {"Ball_State": ["Regular", 2]}, "events": {}})", {"states \"Ball_State\"", "list of texts"}},
      {R"({"sounds": [1, 2], "events": {}})", {"\"sounds\"", "object of named entries"}},
      {R"({"sounds": {)" + sound + R"(}, "events": {"Stop_Beep": [{"stop": "beep", "scope": 1}]}})",
       {"event \"Stop_Beep\"", "\"scope\" must be a text"}},
  };
  for (const Case& c : cases) {
    try {
      audio::ParseSoundBank(c.json, "test-bank.json");
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const DataError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find("test-bank.json"), std::string::npos) << msg;
      for (auto& s : c.mustSay) EXPECT_NE(msg.find(s), std::string::npos) << "message: " << msg << "\nmissing: " << s;
    }
  }
}

TEST(SoundBank, SynthesisesSoundsAndSeamlessMusicLoops) {
  auto bank = ProjectBank();
  for (const audio::Sound& s : bank->sounds) {
    // Must stay fatal: front() and back() below are undefined on an empty vector.
    ASSERT_FALSE(s.samples.empty()) << s.name;
    float peak = 0;
    for (float x : s.samples) peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 0.05f) << s.name << " is nearly silent";
    if (s.loop) {
      // The step across the loop point is no bigger than the steps inside the sound.
      float maxStep = 0;
      for (size_t i = 1; i < s.samples.size(); ++i)
        maxStep = std::max(maxStep, std::abs(s.samples[i] - s.samples[i - 1]));
      // The largest step between neighbouring samples sets the limit, with 1% slack for rounding.
      // If that step is 0.04, the jump from the last sample back to the first may be at most
      // 0.0404.
      EXPECT_LE(std::abs(s.samples.front() - s.samples.back()), maxStep * 1.01f)
          << s.name << " clicks at its loop point";
    }
  }
}

// A tune's track rendered a few steps at a time, in order, is the track rendered at once: notes
// that start at a piece's first or last step, held across pieces or wrapped past a loop's end.
TEST(Synth, ATrackRenderedInPiecesIsTheTrackRenderedAtOnce) {
  audio::Sequence seq;
  seq.bpm = 150;
  seq.stepsPerBeat = 2;
  audio::Layer voice;
  voice.absolute = false;
  voice.freq = {{0.f, 1.f}};
  voice.env.release = 0.3f;
  audio::Layer click;
  click.wave = audio::Wave::Noise;
  click.length = 0.05f;
  seq.tracks.push_back({{voice}, 0.8f, {"C4", "-", "-", "E4", ".", "G4", "-", "-", "-", "A4", "x", "-", "B3", ".", "-", "C5"}});
  seq.tracks.push_back({{click, voice}, 0.5f, {"x", ".", "x", "-", "D4", ".", ".", "F#3", "-", "-", "-", "-"}});
  for (bool loop : {false, true})
    for (size_t t = 0; t < seq.tracks.size(); ++t) {
      const std::vector<float> once = audio::RenderSequence(seq, loop, static_cast<int>(t));
      for (size_t piece : {1u, 3u, 8u, 40u}) {
        std::vector<float> pieces(audio::SequenceLength(seq, loop), 0.f);
        for (size_t from = 0; from < seq.tracks[t].steps.size(); from += piece)
          audio::RenderSequenceSteps(seq, loop, t, from, from + piece, pieces);
        EXPECT_TRUE(pieces == once) << "track " << t << (loop ? " looped" : "") << " in pieces of " << piece;
      }
    }
}

// The browser makes the samples a piece at a time between frames: the game's own bank made so is
// the same, sample for sample, as made whole; and a sound that renders to nothing fails it alike.
TEST(SoundBank, MadeInPiecesItIsTheSameBankBitForBit) {
  std::ifstream in(ProjectRoot() + "/assets/audio/soundbank.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto whole = audio::ParseSoundBank(text, "soundbank.json", audio::Making::Whole);
  auto pieces = audio::ParseSoundBank(text, "soundbank.json", audio::Making::InPieces);
  ASSERT_EQ(whole->sounds.size(), pieces->sounds.size());
  size_t tunes = 0;
  for (size_t i = 0; i < whole->sounds.size(); ++i) {
    const audio::Sound& a = whole->sounds[i];
    const audio::Sound& b = pieces->sounds[i];
    ASSERT_FALSE(a.samples.empty()) << a.name;
    EXPECT_EQ(a.samples.size(), b.samples.size()) << a.name;
    EXPECT_TRUE(a.samples == b.samples) << a.name << ": another sound in pieces";
    tunes += a.bus == audio::Bus::Music;
  }
  EXPECT_GT(tunes, 0u) << "the bank's tunes are the pieces that matter most";

  // A tune of rests only: nothing is left of it once its silent end is trimmed.
  const std::string silent = R"({"sounds": {"Quiet": {"sequence": {"bpm": 120, "stepsPerBeat": 1, "tracks":
      [{"name": "t", "instrument": [{"wave": "sine", "ratio": 1}], "notes": ". . . ."}]}}}, "events": {"E": [{"play": "Quiet"}]}})";
  for (audio::Making making : {audio::Making::Whole, audio::Making::InPieces}) {
    try {
      audio::ParseSoundBank(silent, "quiet.json", making);
      ADD_FAILURE() << "a bank with a silent sound was made";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find("quiet.json: sound \"Quiet\": renders to nothing"), std::string::npos)
          << e.what();
    }
  }
}

// A bank synthesised once is read back from the cache directory on the next start, a changed
// bank is synthesised again, and a cache file that does not hold the bank is never trusted.
TEST(SoundBank, SynthesisedSamplesAreCachedByTheBanksContent) {
  namespace fs = std::filesystem;
  TestScene::Options bare;  // a scratch folder, and no sound bank of the scene's own filling the cache
  bare.installSystems = false;
  TestScene scene(bare);
  const fs::path cacheDir = fs::path(scene.TempDir()) / "cache";
  CacheDirForTest cache(cacheDir);
  const fs::path bankFile = fs::path(scene.TempDir()) / "bank.json";
  auto bankText = [](float freq) {
    return std::string(R"({"sounds": {"Beep": {"duration": 0.05, "layers": [{"wave": "sine", "freq": )") +
           std::to_string(freq) + R"(, "env": {"attack": 0.005, "decay": 0.01, "sustain": 0.5, "release": 0.02}}]}}, "events": {"Play_Beep": [{"play": "Beep"}]}})";
  };
  // Each write is a new file time, so the in-process share of banks reads the file again.
  auto write = [&](const std::string& text) {
    static int n = 0;
    std::ofstream(bankFile) << text;
    fs::last_write_time(bankFile, fs::file_time_type::clock::now() + std::chrono::seconds(++n));
  };
  auto samples = [](const std::shared_ptr<const audio::SoundBank>& b) { return b->sounds.at(0).samples; };
  auto cacheFiles = [&] {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(cacheDir))
      if (e.path().filename().string().rfind("soundbank-", 0) == 0) out.push_back(e.path());
    return out;
  };

  write(bankText(440));
  const auto synthesised = samples(audio::ParseSoundBank(bankText(440), "bank.json"));
  EXPECT_EQ(samples(audio::LoadSoundBank(bankFile.string())), synthesised);
  auto files = cacheFiles();
  ASSERT_EQ(files.size(), 1u);

  // The cached copy is what is read: a sample altered in it shows in the next load.
  std::string bytes;
  {
    std::ifstream in(files[0], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string altered = bytes;
  float half = synthesised.back() * 0.5f + 0.25f;
  std::memcpy(altered.data() + altered.size() - sizeof(float), &half, sizeof half);
  std::ofstream(files[0], std::ios::binary | std::ios::trunc) << altered;
  write(bankText(440));
  EXPECT_EQ(samples(audio::LoadSoundBank(bankFile.string())).back(), half);

  // A changed bank is synthesised again, and cached beside the old one.
  write(bankText(660));
  EXPECT_EQ(samples(audio::LoadSoundBank(bankFile.string())), samples(audio::ParseSoundBank(bankText(660), "b")));
  EXPECT_EQ(cacheFiles().size(), 2u);

  // A cut-short or foreign cache file is ignored, and the bank synthesised.
  for (const std::string& bad : {bytes.substr(0, bytes.size() / 2), std::string("not a cache"), std::string()}) {
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << bad;
    write(bankText(440));
    EXPECT_EQ(samples(audio::LoadSoundBank(bankFile.string())), synthesised);
  }
}

}  // namespace
}  // namespace br::test
