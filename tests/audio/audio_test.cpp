// The audio engine in a running engine: posting, stopping, switches, states, parameters, emitter
// lifetimes and the output, measured on the mix the headless output renders.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/audio/audio_system.h"
#include "engine/audio/bank.h"
#include "engine/core/disk_cache.h"
#include "engine/audio/sound_tour.h"
#include "platform/schema.h"
#include "platform/time.h"
#include "support/audio_probe.h"

namespace br::test {
namespace {

// One game frame. At the output's 48 kHz it is 48000 / 60 = 800 sample frames, the number the WAV
// test counts with.
constexpr double kFrame = 1.0 / 60;

// A component with a configured event, the way the ball template carries its collision sound.
struct SoundHolder : Behaviour {
  AudioEvent collision_sound;
  Ref<SceneObject> prefab;
};

void RegisterSoundHolder() {
  static bool registered = false;
  if (!registered)
    ComponentRegistry()
        .Add<SoundHolder>("SoundHolderForTests")
        .Field("collision_sound", &SoundHolder::collision_sound)
        .Field("prefab", &SoundHolder::prefab).Takes({"anything", {}});
  registered = true;
}

TEST(Audio, ConfiguredEventsComeFromSceneDataAndCopyWithTemplates) {
  RegisterSoundHolder();
  TestScene scene(TestScene::OwnScenes());
  scene.WriteSceneFile("templates/Ball", R"({"name": "Ball", "components": [
      {"type": "SoundHolderForTests", "collision_sound": "Ball_Collision"}]})");
  scene.WriteSceneFile("S", R"({"objects": [
      {"name": "Typo", "components": [{"type": "SoundHolderForTests", "collision_sound": "Ball_Colision"}]},
      {"name": "Spawner", "components": [{"type": "SoundHolderForTests", "collision_sound": null, "prefab": {"template": "Ball"}}]}]})");
  scene.Load("S");
  // The misspelt name is reported when the scene loads, and only once however often it is posted.
  EXPECT_EQ(scene.LogCount("unknown event \"Ball_Colision\""), 1);
  SceneObject* typo = scene.Find("Typo");
  // The load has already reported this name, so posting it must add no second line: the count
  // stays at 1.
  typo->Get<SoundHolder>()->collision_sound.Post(typo);
  EXPECT_EQ(scene.LogCount("unknown event \"Ball_Colision\""), 1);
  SoundHolder* spawner = scene.Find("Spawner")->Get<SoundHolder>();
  // A null in the scene data is accepted and reads as no event, unlike the number 3 at the end of
  // this test.
  EXPECT_FALSE(spawner->collision_sound.IsSet());

  ASSERT_TRUE(spawner->prefab);
  SceneObject& ball = Spawn(*spawner->prefab, Vec2{0, 0}, 0);
  SoundHolder* h = ball.Get<SoundHolder>();
  // An ASSERT, as the posts below mean nothing if the name was lost when the template was copied.
  ASSERT_EQ(h->collision_sound.name, "Ball_Collision");
  Audio::SetSwitch("Material", "Brick", &ball);
  h->collision_sound.Post(&ball);
  EXPECT_EQ(PostCount(scene, "Ball_Collision", &ball), 1);
  EXPECT_GT(Capture(scene, 0.05).Rms(), 0.005);

  // Scene data must give a name, not some other value.
  scene.WriteSceneFile("Bad", R"({"objects": [{"name": "B", "components": [
      {"type": "SoundHolderForTests", "collision_sound": 3}]}]})");
  try {
    // ADD_FAILURE records a failure without throwing, so the catch below sees nothing but what
    // Load throws. Another exception type would leave the test and fail it too.
    scene.Load("Bad");
    ADD_FAILURE() << "a number was taken for an event name";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("collision_sound"), std::string::npos) << e.what();
  }
}

TEST(Audio, EveryPlayingEventIsHeardWithin50ms) {
  for (const char* e : {"Play_Themes", "Music_Start", "Play_Credit", "Game_Over", "Play_Lose_Ball", "Play_Explosion",
                        "Collect_Item", "Play_Gain_Bonus", "Move_Paddle", "Fire_Gun", "Ball_Hit", "Play_Crusher",
                        "Play_Cat_Squeals", "Try_Again", "Play_Squeak", "Play_Tick", "Play_Tock", "Ball_Collision"}) {
    // A new scene for each event, so the tail of the sound before cannot make a silent event pass.
    TestScene scene;
    SceneObject& emitter = scene.Create("Emitter");
    Capture(scene, 0.1);  // the silence before
    Audio::Post(e, &emitter);
    Mix m = Capture(scene, 0.05);
    EXPECT_GT(m.Rms(), 0.005) << e << " is not heard within 50 ms";
  }
}

TEST(Audio, StopEventsSilenceWhatTheyStop) {
  struct Case {
    const char* play;
    const char* stop;
    // False for the two stops that act on their own emitter: those go to object A, which plays the
    // sound. With true the stop goes to B, which has posted nothing, and must still reach A's
    // sound.
    bool stopFromElsewhere;  // the stop is posted on another object (scope "all")
  };
  for (const Case& c : std::vector<Case>{{"Play_Themes", "Stop_Themes", true},
                                         {"Play_Themes", "Music_Stop", true},
                                         {"Music_Start", "Music_Stop", true},
                                         {"Play_Credit", "Stop_Credit", true},
                                         {"Play_Credit", "Music_Stop", true},
                                         {"Play_Crusher", "Stop_Crusher", true},
                                         {"Move_Paddle", "Stop_Paddle", false},
                                         {"Collect_Item", "Stop_Collect", false},
                                         {"Play_Themes", "Stop_All", true},
                                         {"Move_Paddle", "Stop_All", true}}) {
    TestScene scene;
    SceneObject& a = scene.Create("A");
    SceneObject& b = scene.Create("B");
    Audio::Post(c.play, &a);
    // Checked first, since a sound that never started would also be silent after the stop.
    ASSERT_GT(Capture(scene, 0.2).Rms(), 0.005) << c.play;
    Audio::Post(c.stop, c.stopFromElsewhere ? &b : &a);
    Capture(scene, 0.7);  // the longest fade-out
    // Exactly zero, not merely quiet: a voice still fading or looping at a low level would fail
    // here.
    EXPECT_EQ(Capture(scene, 0.3).Peak(), 0.0) << c.stop << " did not silence " << c.play;
  }
}

TEST(Audio, EmitterStopsLeaveOtherEmittersPlaying) {
  TestScene scene;
  SceneObject& left = scene.Create("Paddle Left");
  SceneObject& right = scene.Create("Paddle Right");
  Audio::Post("Move_Paddle", &left);
  Audio::Post("Move_Paddle", &right);
  Audio::Post("Stop_Paddle", &left);
  // Lets the left motor's fade-out pass, so that what is measured next can come from the right one
  // alone.
  Capture(scene, 0.3);
  EXPECT_GT(Capture(scene, 0.2).Rms(), 0.005) << "the right paddle's motor stopped with the left one";
  Audio::Post("Stop_Paddle", &right);
  Capture(scene, 0.3);
  EXPECT_EQ(Capture(scene, 0.2).Peak(), 0.0);
}

TEST(Audio, RepeatedMusicPostsDoNotStackCopies) {
  TestScene scene;
  SceneObject& gm = scene.Create("GameManager");
  Audio::Post("Play_Themes", &gm);
  scene.Frames(2);
  Audio::Post("Play_Themes", &gm);
  // The third post has no emitter at all. One voice is still expected, so the limit on copies
  // holds across emitters and not just for a repeat on the same object.
  Audio::Post("Play_Themes", nullptr);
  scene.Frames(2);
  EXPECT_EQ(AudioOf(scene).PlayingVoices(), 1);
}

// A bounce measured on its own: the first 120 ms after a collision posted with this material.
double BounceCrossings(const char* material, const char* ballState = "Regular") {
  // State and switch are set before the post because they choose the sound that the post starts.
  // The zero-crossing rate stands in for pitch: a plain tone of f Hz crosses zero 2f times a
  // second, so a brighter bounce gives a higher number. The callers compare ratios between
  // materials, never absolute rates.
  TestScene scene;
  SceneObject& ball = scene.Create("Ball");
  Audio::SetState("Ball_State", ballState);
  Audio::SetSwitch("Material", material, &ball);
  Audio::Post("Ball_Collision", &ball);
  return Capture(scene, 0.12).ZeroCrossingRate();
}

TEST(Audio, MaterialSwitchChoosesTheBounce) {
  // The wall's knock sits near 450 Hz, the brick's tink near 1.3 kHz and above.
  double wall = BounceCrossings("Wall");
  double brick = BounceCrossings("Brick");
  double paddle = BounceCrossings("Paddle");
  // In terms of pitch, with a wall near 450 Hz the factor 1.8 asks the brick for more than 810 Hz,
  // which 1.3 kHz clears with room. The factor 0.85 asks the paddle for less than about 383 Hz.
  EXPECT_GT(brick, wall * 1.8) << "wall " << wall << " brick " << brick;
  EXPECT_LT(paddle, wall * 0.85) << "wall " << wall << " paddle " << paddle;

  // The switch belongs to the emitter: another ball keeps its own material.
  TestScene scene;
  SceneObject& a = scene.Create("Ball A");
  SceneObject& b = scene.Create("Ball B");
  Audio::SetSwitch("Material", "Brick", &a);
  Audio::SetSwitch("Material", "Cogs", &b);
  EXPECT_EQ(AudioOf(scene).Switch("Material", &a), "Brick");
  EXPECT_EQ(AudioOf(scene).Switch("Material", &b), "Cogs");
}

TEST(Audio, SuperBallStateIsAudible) {
  TestScene regularScene, superScene;
  auto bounce = [](TestScene& s, const char* state) {
    SceneObject& ball = s.Create("Ball");
    Audio::SetState("Ball_State", state);
    Audio::SetSwitch("Material", "Wall", &ball);
    Audio::Post("Ball_Collision", &ball);
    return Capture(s, 0.3);
  };
  Mix regular = bounce(regularScene, "Regular");
  Mix super = bounce(superScene, "Super");
  EXPECT_GT(super.ZeroCrossingRate(), regular.ZeroCrossingRate() * 1.5);
  // The slice leaves out the first 150 ms, where the strike itself would dominate both mixes, and
  // compares what still rings after it.
  EXPECT_GT(super.Slice(0.15, 0.3).Rms(), regular.Slice(0.15, 0.3).Rms() * 2) << "the sparkle should ring on";
}

TEST(Audio, GameStateChoosesTheOpeningMusic) {
  auto opening = [](bool mellow) {
    // The scene is made inside the lambda, so the Mellow state of the first call cannot carry over
    // into the second, which expects the empty string of a state never set.
    TestScene scene;
    SceneObject& menu = scene.Create("Menu");
    if (mellow) Audio::SetState("Game_State", "Mellow");
    Audio::Post("Music_Start", &menu);
    EXPECT_EQ(AudioOf(scene).State("Game_State"), mellow ? "Mellow" : "");
    return Capture(scene, 2.0);
  };
  // The mellow loop is slow keys over pads; without the state the opening plays the brighter theme.
  Mix mellow = opening(true), bright = opening(false);
  // Guards the comparison below: a silent mix has no zero crossings and would pass as the mellower
  // one.
  EXPECT_GT(mellow.Rms(), 0.01);
  EXPECT_LT(mellow.ZeroCrossingRate(), bright.ZeroCrossingRate() * 0.8);
}

TEST(Audio, HigherTimerSpeedRaisesTheClock) {
  auto tick = [](float speed, const char* event) {
    TestScene scene;
    SceneObject& level = scene.Create("Level");
    Audio::SetParameter("Timer_Speed", speed);
    Audio::Post(event, &level);
    return Capture(scene, 0.1).ZeroCrossingRate();
  };
  for (const char* e : {"Play_Tick", "Play_Tock"}) {
    // The two factors below multiply: from speed 0.5 to 3.0 the rate must rise by more than 1.08 *
    // 1.15, about 1.24 times. The middle value 1.5 shows that the change is gradual and not one
    // jump at an end.
    double slow = tick(0.5f, e), normal = tick(1.5f, e), fast = tick(3.0f, e);
    EXPECT_GT(normal, slow * 1.08) << e;
    EXPECT_GT(fast, normal * 1.15) << e;
  }
  // The tock is the lower of the pair.
  EXPECT_LT(tick(1.5f, "Play_Tock"), tick(1.5f, "Play_Tick") * 0.85);
}

TEST(Audio, MotorSpeedBendsTheRunningMotor) {
  TestScene scene;
  SceneObject& paddle = scene.Create("Paddle");
  Audio::SetParameter("Motor_Speed", 10);
  Audio::Post("Move_Paddle", &paddle);
  Mix idle = Capture(scene, 0.5);
  // The motor is not posted again: the new value has to reach the voice that is already playing.
  // The short capture after it is thrown away, so the change itself stays out of the measurement.
  Audio::SetParameter("Motor_Speed", 90);
  Capture(scene, 0.05);
  Mix racing = Capture(scene, 0.5);
  EXPECT_GT(racing.ZeroCrossingRate(), idle.ZeroCrossingRate() * 1.4);
  EXPECT_GT(racing.Rms(), idle.Rms() * 1.3);
  EXPECT_FLOAT_EQ(AudioOf(scene).Parameter("Motor_Speed"), 90);
}

TEST(Audio, UnknownNamesAreLoggedOnceAndTheMixGoesOn) {
  TestScene scene;
  SceneObject& gm = scene.Create("GameManager");
  Audio::Post("Play_Themes", &gm);
  scene.Frames(5);
  Audio::Post("Play_Fanfare", &gm);
  // The same unknown name from another emitter still gives one log line, so the reporting goes by
  // name and not by object.
  Audio::Post("Play_Fanfare", nullptr);
  Audio::SetSwitch("Surface", "Ice", &gm);
  Audio::SetSwitch("Surface", "Ice", &gm);
  // The group is known and the value is not, which is why the message expected below joins both as
  // "Ball_State/Golden". For the switch the group itself is unknown, and the message names the
  // group alone.
  Audio::SetState("Ball_State", "Golden");
  Audio::SetParameter("Wind", 3);
  Mix after = Capture(scene, 0.2);
  EXPECT_GT(after.Rms(), 0.005) << "the theme stopped";
  EXPECT_EQ(scene.LogCount("unknown event \"Play_Fanfare\""), 1);
  EXPECT_EQ(scene.LogCount("unknown switch group \"Surface\""), 1);
  EXPECT_EQ(scene.LogCount("unknown state value \"Ball_State/Golden\""), 1);
  EXPECT_EQ(scene.LogCount("unknown parameter \"Wind\""), 1);
  // An unknown event makes no sound but is still recorded, both times. The last record is the post
  // without an emitter, since switches, states and parameters are not posts, and its known flag is
  // false.
  EXPECT_EQ(PostCount(scene, "Play_Fanfare"), 2);
  EXPECT_FALSE(AudioOf(scene).Posted().back().known);
}

TEST(Audio, PostsAreRecordedWithEmitterAndGameTime) {
  TestScene scene;
  SceneObject& brick = scene.Create("Brick");
  scene.Frames(30);
  // Read before the posts with no frame in between, so the recorded time can be compared for
  // equality.
  double t = Time::Now();
  Audio::Post("Play_Explosion", &brick);
  Audio::Post("Music_Stop", nullptr);
  const auto& posted = AudioOf(scene).Posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].name, "Play_Explosion");
  EXPECT_EQ(posted[0].emitter.Get(), &brick);
  EXPECT_EQ(posted[0].emitterName, "Brick");
  EXPECT_DOUBLE_EQ(posted[0].gameTime, t);
  // Id 0 marks a post without an emitter.
  EXPECT_EQ(posted[1].emitterId, 0u);
  EXPECT_EQ(PostCount(scene, "Play_Explosion", &brick), 1);
}

TEST(Audio, DestroyedEmitterStopsItsLoopsButNotItsOneShots) {
  TestScene scene;
  SceneObject& bonus = scene.Create("Bonus");
  Audio::Post("Collect_Item", &bonus);
  scene.Frames(6);
  scene.engine().Destroy(&bonus);
  scene.Frames(1);
  // This frame and capture give the loop time to end; the next capture must then be exactly
  // silent.
  Capture(scene, 0.1);
  EXPECT_EQ(Capture(scene, 0.2).Peak(), 0.0) << "a lost bonus keeps twinkling";

  // A brick posts its explosion and is removed in the same frame: the blast is still heard.
  SceneObject& brick = scene.Create("Brick");
  Audio::Post("Play_Explosion", &brick);
  // No frame runs between the post and the removal, so the sound must start although its emitter
  // is gone by the time the mix is rendered.
  scene.engine().Destroy(&brick);
  scene.Frames(1);
  EXPECT_GT(Capture(scene, 0.2).Rms(), 0.01);
}

TEST(Audio, NothingClipsWithEverythingAtOnce) {
  TestScene scene;
  std::vector<SceneObject*> objs;
  for (int i = 0; i < 6; ++i) objs.push_back(&scene.Create("Obj" + std::to_string(i)));
  Audio::SetState("Ball_State", "Super");
  Audio::Post("Play_Themes", objs[0]);
  Audio::Post("Play_Crusher", objs[0]);
  // A round makes 6 * 8 = 48 posts, 144 over the three, on top of the theme and the crusher. Since
  // the rounds are 0.1 s apart, sounds of earlier rounds can still be playing when later ones join
  // them.
  for (int round = 0; round < 3; ++round) {
    for (SceneObject* o : objs)
      for (const char* e : {"Play_Explosion", "Game_Over", "Play_Lose_Ball", "Fire_Gun", "Ball_Collision",
                            "Play_Cat_Squeals", "Move_Paddle", "Play_Gain_Bonus"})
        Audio::Post(e, o);
    Mix m = Capture(scene, 0.1);
    EXPECT_LT(m.Peak(), 0.995) << "round " << round;
    // Rules out passing the peak check by turning the mix down to almost nothing.
    EXPECT_GT(m.Rms(), 0.05);
  }
  EXPECT_GT(AudioOf(scene).LimitedFrames(), 0u) << "this much at once should need the limiter";
}

// A window's start does not wait for the bank's samples: its names are known at once (scene data
// is checked against them while the samples are still being made), the mix is silent until they
// are in, and then what was posted plays, except a one-shot effect that waited too long to go
// with what made it; the music starts however late.
TEST(Audio, ABankWhoseSamplesComeLaterKnowsItsNamesAtOnceAndPlaysWhatWaitedForThem) {
  struct Case {
    const char* what;
    int framesBeforeSamples;
    bool effectHeard;
  };
  for (const Case& c : {Case{"samples in time", 3, true}, Case{"samples too late for the effect", 30, false}}) {
    SCOPED_TRACE(c.what);
    RegisterSoundHolder();
    TestScene::Options o = TestScene::OwnScenes();
    // Leaves the place free for the audio system added below, which has to be set up with its own
    // bank and with samples that come later.
    o.installSystems = false;
    TestScene scene(o);
    // A bank file of this test's own, so no bank another test made in this process is shared.
    std::filesystem::copy_file(ProjectRoot() + "/assets/audio/soundbank.json", scene.TempDir() + "/bank.json");
    // Must come before the audio system is made, or its samples could be ready before the test
    // looks.
    audio::HoldSampleFills(true);
    // The hold is shared by the process, so it has to be lifted even when an ASSERT leaves the
    // test early; otherwise later tests would wait for samples that never come. On the normal path
    // the hold is lifted further down and this second call changes nothing.
    struct Release {
      ~Release() { audio::HoldSampleFills(false); }
    } release;
    AudioSystem::Options ao;
    ao.bankPath = scene.TempDir() + "/bank.json";
    ao.samples = AudioSystem::Options::Samples::WhenReady;
    auto& audio = scene.engine().AddSystem(std::make_unique<AudioSystem>(std::move(ao)));
    ASSERT_FALSE(audio.Bank().SamplesReady());

    scene.WriteSceneFile("S", R"({"objects": [
        {"name": "Ball", "components": [{"type": "SoundHolderForTests", "collision_sound": "Play_Explosion"}]},
        {"name": "Typo", "components": [{"type": "SoundHolderForTests", "collision_sound": "Play_Explosoin"}]}]})");
    scene.Load("S");
    EXPECT_EQ(scene.LogCount("unknown event \"Play_Explosoin\""), 1);
    // One such line in total: the correctly spelt Play_Explosion was recognised although its
    // samples do not exist yet.
    EXPECT_EQ(scene.LogCount("unknown event"), 1);

    SceneObject* ball = scene.Find("Ball");
    ball->Get<SoundHolder>()->collision_sound.Post(ball);
    Audio::Post("Play_Themes", ball);
    audio.StartCapture();
    // 3 frames are 50 ms and 30 frames are 500 ms, so the longest an effect may wait lies
    // somewhere between the two. The theme was posted at the same moment and survives both.
    scene.Frames(c.framesBeforeSamples, kFrame);
    Mix waiting{audio.TakeCapture()};
    EXPECT_EQ(waiting.Peak(), 0.0) << "nothing can sound before the samples are in";
    EXPECT_EQ(audio.PlayingVoices(), 0);
    EXPECT_FALSE(audio.Bank().SamplesReady());

    // The hold goes first, because Wait lasts until the samples are in and they cannot come while
    // held. One frame is then run so that the waiting posts can start.
    audio::HoldSampleFills(false);
    audio.Bank().fill->Wait();
    ASSERT_TRUE(audio.Bank().SamplesReady());
    scene.Frames(1, kFrame);
    EXPECT_EQ(audio.PlayingVoices(), c.effectHeard ? 2 : 1) << "the theme, and the explosion when in time";
    // Taking the capture did not end it: this second take holds what was rendered since the first.
    EXPECT_GT(Mix{audio.TakeCapture()}.Rms(), 0.005);
    EXPECT_EQ(scene.LogCount("Audio:"), 1) << "the misspelt name only: a late effect dropped is no error";
    // What is posted from now on plays at once.
    Audio::Post("Play_Explosion", ball);
    scene.Frames(1, kFrame);
    // The new explosion adds one voice to the count above: theme and two explosions make 3, or
    // theme and this one make 2 where the first was dropped.
    EXPECT_EQ(audio.PlayingVoices(), c.effectHeard ? 3 : 2);
    scene.engine().Shutdown();
  }
}

// A window's start holds back the synthesis of a bank the cache does not hold until its first
// picture is up; one read back from the cache is not held, so a warm start's samples are there
// as soon as before.
TEST(Audio, AStartHoldsBackOnlyTheSynthesisOfABankTheCacheDoesNotHold) {
  if (CacheDir().empty()) GTEST_SKIP() << "no cache directory";
  TestScene scene;
  // A bank of this test's own text, made by no run before (its comment names this test's folder),
  // written twice: two files, one text.
  const std::string text = R"({"sounds": {"beep": {"comment": ")" + scene.TempDir() +
                           R"(", "duration": 0.05, "layers": [{"wave": "sine", "freq": 440}]}}, "events": {}})";
  for (const char* file : {"/first.json", "/second.json"}) std::ofstream(scene.TempDir() + file) << text;
  struct Release {
    ~Release() { audio::HoldSynthesis(false); }
  } release;
  audio::HoldSynthesis(true);
  auto first = audio::LoadSoundBank(scene.TempDir() + "/first.json", audio::Samples::Later);
  ASSERT_NE(first->fill, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(first->SamplesReady()) << "synthesised while held";
  audio::HoldSynthesis(false);
  first->fill->Wait();
  ASSERT_TRUE(first->SamplesReady());
  // The same text again: read back from the cache while synthesis is held.
  audio::HoldSynthesis(true);
  auto second = audio::LoadSoundBank(scene.TempDir() + "/second.json", audio::Samples::Later);
  second->fill->Wait();
  ASSERT_TRUE(second->SamplesReady());
  ASSERT_EQ(second->sounds.size(), 1u);
  EXPECT_EQ(second->sounds[0].samples, first->sounds[0].samples);
}

TEST(Audio, WavFileHoldsExactlyTheRenderedRun) {
  TestScene::Options o;
  o.installSystems = false;
  TestScene scene(o);
  std::string wav = scene.TempDir() + "/run.wav";
  auto& audio = scene.engine().AddSystem(
      std::make_unique<AudioSystem>(AudioSystem::Options{ProjectRoot() + "/assets/audio/soundbank.json", false, wav}));
  SceneObject& gm = scene.Create("GameManager");
  Audio::Post("Play_Themes", &gm);
  audio.StartCapture();
  scene.Frames(90, kFrame);
  std::vector<float> captured = audio.TakeCapture();
  // The file is read after the shutdown, when the output has finished writing it. The captured
  // samples were taken before, while the audio system still existed.
  scene.engine().Shutdown();

  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A 44-byte header, then 90 frames of 800 sample frames with 4 bytes each (two channels of 16
  // bits): 288,044 bytes.
  ASSERT_EQ(bytes.size(), 44u + 90 * 800 * 4) << "1.5 s at 48 kHz, 16-bit stereo";
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  uint32_t dataSize;
  // In a header of this form the size of the sample data stands in its last four bytes, at offset
  // 40.
  std::memcpy(&dataSize, bytes.data() + 40, 4);
  EXPECT_EQ(dataSize, 90u * 800 * 4);
  ASSERT_EQ(captured.size(), 90u * 800 * 2);
  // Compares 145 of the 144,000 values. The step is odd, so the checks alternate between the left
  // and right channels, which are interleaved.
  for (size_t i = 0; i < captured.size(); i += 997) {
    int16_t s;
    std::memcpy(&s, bytes.data() + 44 + 2 * i, 2);
    // The file rounds to 16 bits, so a difference of up to one step, 1 / 32767, is accepted.
    EXPECT_NEAR(s / 32767.0, captured[i], 1.0 / 32767) << "sample " << i;
  }
}

// The sound tour's steps are scene data: the project's tour reads, and every bad step ends in one
// line that names the file and the field.
TEST(SoundTour, StepsComeFromSceneDataAndBadStepsAreNamed) {
  {
    TestScene scene;
    scene.Load("SoundTour");
    auto* tour = scene.Find("SoundTour")->Get<SoundTour>();
    ASSERT_NE(tour, nullptr);
    // Also makes the indexing below valid.
    ASSERT_GT(tour->steps.size(), 40u);
    EXPECT_EQ(tour->steps[0].kind, TourStep::Kind::Switch);
    EXPECT_EQ(tour->steps[0].name, "Material");
    EXPECT_EQ(tour->steps[0].value, "Wall");
    EXPECT_EQ(tour->steps[1].name, "Ball_Collision");
    EXPECT_FLOAT_EQ(tour->steps[1].after, 0.6f);
  }
  struct Bad {
    const char* step;
    const char* says;
  } bad[] = {
      {R"("Ball_Collision")", "a tour step is an object"},
      {R"({"post": "A", "state": "B", "value": "C"})", "names one of post, switch, state or parameter"},
      {R"({"after": 1})", "names one of post"},
      {R"({"post": ""})", "names an event"},
      {R"({"switch": "Material"})", "needs a \"value\""},
      {R"({"post": "A", "value": "B"})", "takes no \"value\""},
      {R"({"parameter": "Motor_Speed", "value": "fast"})", "expected a number"},
      {R"({"post": "A", "after": -1})", "seconds from 0 to 60"},
      {R"({"post": "A", "after": 61})", "seconds from 0 to 60"},
      {R"({"post": "A", "wait": 1})", "unknown key \"wait\""},
  };
  for (const Bad& b : bad) {
    TestScene scene(TestScene::OwnScenes());
    // A valid step comes first, so the bad one is the second in the list and the message must call
    // it "item 1", counting from 0. A reader that always blamed the first step would fail.
    scene.WriteSceneFile("Tour", std::string(R"({"objects": [{"name": "T", "components": [{"type": "SoundTour", "steps": [)") +
                                     R"({"post": "Play_Tick"}, )" + b.step + "]}]}]}");
    try {
      scene.Load("Tour");
      ADD_FAILURE() << "accepted " << b.step;
    } catch (const DataError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find(b.says), std::string::npos) << b.step << ": " << msg;
      EXPECT_NE(msg.find("Tour.json"), std::string::npos) << msg;
      EXPECT_NE(msg.find("\"steps\""), std::string::npos) << msg;
      EXPECT_NE(msg.find("item 1"), std::string::npos) << msg;
      EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    }
  }
}

}  // namespace
}  // namespace br::test
