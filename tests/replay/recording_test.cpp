// The recording format on its own: every kind of entry comes back exactly as written, and a
// damaged byte stops the frames where it lies.
#include "replay/recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/engine.h"
#include "engine/input/input_system.h"
#include "engine/render/render_system.h"
#include "replay/session.h"

namespace br {
namespace {

namespace fs = std::filesystem;

class RecordingFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side from writing to the same file.
    path = (fs::temp_directory_path() / ("br-recording-" + std::to_string(::getpid()) + ".rec")).string();
    header.version = "9.9";
    // The top bit is set and the value needs more than a double's 53 bits, so a detour through a
    // signed number or a double would alter it.
    header.seed = 0xfedcba9876543210ull;
    header.frameStep = 1.0 / 60;
    header.scene = "GameScene";
    header.level = 4;
    header.startLevel = "4";
    header.prefs = {{"HS", 1200}, {"HSName", std::string("Kit")}};
    header.figures = {{"stuck_restarts", int64_t{0}}};
    header.content = {{"scenes/GameScene.json", "0123456789abcdef"}};
  }
  // gtest runs this even when an ASSERT has ended the test early, so the file does not stay
  // behind.
  void TearDown() override { fs::remove(path); }
  std::string path;
  RecordingHeader header;
};

// Values are compared with ==, so floats must match exactly and a NaN would not equal itself. Zero
// and minus zero do count as equal, which is why the round-trip test checks that sign separately.
bool SameEntry(const RecordedEntry& a, const RecordedEntry& b) {
  if (a.index() != b.index()) return false;
  if (auto* s = std::get_if<InputSample>(&a)) {
    const InputSample& t = std::get<InputSample>(b);
    // With both indices equal, the std::get calls in the visitor cannot throw.
    if (s->index() != t.index()) return false;
    // The final else handles what the named types leave over, here a WindowSample. A new kind of
    // sample needs its own branch, or it lands there and is compared by what and size.
    return std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          const T& y = std::get<T>(t);
          if constexpr (std::is_same_v<T, PointerSample>)
            return x.id == y.id && x.phase == y.phase && x.position == y.position;
          else if constexpr (std::is_same_v<T, MouseSample>)
            return x.what == y.what && x.position == y.position && x.button == y.button && x.down == y.down &&
                   x.wheel == y.wheel;
          else if constexpr (std::is_same_v<T, KeySample>)
            return x.name == y.name && x.down == y.down && x.repeat == y.repeat;
          else if constexpr (std::is_same_v<T, TextSample>)
            return x.utf8 == y.utf8;
          else if constexpr (std::is_same_v<T, PadSample>)
            return x.what == y.what && x.kind == y.kind && x.device == y.device && x.control == y.control &&
                   x.value == y.value && x.name == y.name;
          else
            return x.what == y.what && x.size == y.size;
        },
        *s);
  }
  if (auto* f = std::get_if<FigureNote>(&a))
    return f->key == std::get<FigureNote>(b).key && f->value == std::get<FigureNote>(b).value;
  // By now an entry is taken to be a ViewNote. A further entry type would make std::get throw here
  // until it has a branch of its own.
  auto& v = std::get<ViewNote>(a);
  auto& w = std::get<ViewNote>(b);
  return v.output == w.output && v.window == w.window;
}

TEST_F(RecordingFormat, EveryEntryAndStepComesBackExactly) {
  // The values are picked to show rounding and lost signs: uneven fractions, negative ids, a tiny
  // height, text beyond ASCII. The frames count up from 1 without a gap, as the writer demands.
  std::vector<RecordedFrame> frames(4);
  frames[0] = {
      1,
      1.0 / 60,
      {InputSample(PointerSample{7, TouchPhase::Began, {540.123f, 1919.9f}}),
       InputSample(PointerSample{-1, TouchPhase::Cancelled, {-3.5f, 1e-7f}}),
       InputSample(MouseSample{MouseSample::What::Wheel, {1, 2}, MouseSample::Button::Forward, true, {0.25f, -3}}),
       InputSample(KeySample{"leftArrow", true, true}), InputSample(TextSample{"Zoë"})}};
  // A finger moving on at its height, then leaving it; one whose height changes sign only.
  frames[1] = {2, 1.0 / 60, {InputSample(PointerSample{7, TouchPhase::Moved, {600.25f, 1919.9f}}),
                             InputSample(PointerSample{7, TouchPhase::Moved, {601, 1919.9f}}),
                             InputSample(PointerSample{7, TouchPhase::Moved, {602, 10}}),
                             InputSample(PointerSample{9, TouchPhase::Began, {5, 0.0f}}),
                             InputSample(PointerSample{9, TouchPhase::Moved, {6, -0.0f}})}};
  PadSample pad;
  pad.what = PadSample::What::Added;
  pad.kind = PadSample::Kind::Joystick;
  pad.device = -2;
  pad.control = "stick/y";
  pad.value = -0.999f;
  pad.name = "Stick";
  // A windowed run's steps vary, to the last bit.
  frames[2] = {3,
               std::nextafter(0.016, 1.0),
               {InputSample(pad), InputSample(WindowSample{WindowSample::What::Resized, {600, 900}}),
                ViewNote{{600, 900}, {300, 450}}}};
  // As doubles, 0.1 + 0.2 is not 0.3 but about 0.30000000000000004, so a figure written with too
  // few digits would come back different. The three notes cover an integer, a double and a string.
  frames[3] = {4,
               0.1,
               {FigureNote{"names_saved", int64_t{-3}}, FigureNote{"ratio", 0.1 + 0.2},
                FigureNote{"last_saved_name", std::string("Ada")}}};
  {
    // Nothing calls Close here. The writer is destroyed at the end of the block, and rec.closed
    // below expects the recording to be properly ended by that.
    RecordingWriter w;
    ASSERT_TRUE(w.Open(path, header)) << w.Error();
    for (auto& f : frames) ASSERT_TRUE(w.WriteFrame(f));
  }
  Recording rec;
  std::string error;
  ASSERT_TRUE(ReadRecording(path, rec, error)) << error;
  EXPECT_TRUE(rec.closed);
  EXPECT_FALSE(rec.stoppedShort) << rec.stopReason;
  EXPECT_EQ(rec.header.seed, header.seed);
  EXPECT_EQ(rec.header.frameStep, header.frameStep);
  EXPECT_EQ(rec.header.prefs, header.prefs);
  EXPECT_EQ(rec.header.content, header.content);
  // The count is asserted before the loop indexes both lists side by side.
  ASSERT_EQ(rec.frames.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(rec.frames[i].frame, frames[i].frame);
    // An exact comparison on purpose: one frame's step is the very next double after 0.016 and
    // must not fall back to it.
    EXPECT_EQ(rec.frames[i].step, frames[i].step);
    ASSERT_EQ(rec.frames[i].entries.size(), frames[i].entries.size()) << i;
    for (size_t k = 0; k < frames[i].entries.size(); ++k)
      EXPECT_TRUE(SameEntry(rec.frames[i].entries[k], frames[i].entries[k])) << "frame " << i << " entry " << k;
  }
  // Entry 4 is the move to a height of -0.0, and only signbit can tell that from 0.0.
  EXPECT_TRUE(std::signbit(std::get<PointerSample>(std::get<InputSample>(rec.frames[1].entries[4])).position.y));
}

TEST_F(RecordingFormat, ADamagedFrameStopsTheFramesThere) {
  std::vector<uint64_t> ends;  // file size after each frame
  {
    RecordingWriter w;
    ASSERT_TRUE(w.Open(path, header));
    for (uint64_t f = 1; f <= 200; ++f) {
      RecordedFrame fr{f, 1.0 / 60, {}};
      // Every third frame carries a sample, 120 among them, so the frame damaged below has a
      // position to damage.
      if (f % 3 == 0) fr.entries.push_back(InputSample(PointerSample{8, TouchPhase::Moved, {float(f), 2}}));
      ASSERT_TRUE(w.WriteFrame(fr));
      // ends[i] is the size after frame i + 1. Frame 120 therefore starts at ends[118], the end of
      // frame 119.
      ends.push_back(w.Size());
    }
  }
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // One flipped bit in the position of frame 120's sample.
  size_t at = ends[118] + 6;
  bytes[at] ^= 0x04;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  Recording rec;
  std::string error;
  // Damage among the frames does not fail the read: it returns true with the frames before the
  // stop, and stopReason tells why it ended.
  ASSERT_TRUE(ReadRecording(path, rec, error)) << error;
  ASSERT_TRUE(rec.stoppedShort);
  EXPECT_EQ(rec.stopReason, "damaged");
  ASSERT_FALSE(rec.frames.empty());
  // Caught at that frame, or within the next few at worst (the check is one byte).
  EXPECT_GE(rec.frames.back().frame, 119u);
  EXPECT_LE(rec.frames.back().frame, 122u);
  // The stop lies where the last accepted frame ends. If that is frame 119, the byte is ends[118].
  EXPECT_EQ(rec.stopByte, ends[rec.frames.back().frame - 1]);
}

// A recording is shared between players: one made up with a whole check must still not start
// anything the command line would refuse, nor put a NaN into play.
TEST_F(RecordingFormat, AMadeUpFileIsCheckedLikeTheCommandLine) {
  struct Bad {
    const char* expected;
    std::function<void(RecordingHeader&)> header;
  };
  const std::vector<Bad> headers = {
      {"\"scene\" is no scene name", [](RecordingHeader& h) { h.scene = "../../outside"; }},
      {"\"frame_step_bits\" is no step", [](RecordingHeader& h) { h.frameStep = -1; }},
      {"\"start_level\" is no level index", [](RecordingHeader& h) { h.startLevel = "4; rm"; }},
      {"is no size",
       [](RecordingHeader& h) {
         h.output = {0, 1920};
       }},
  };
  for (const Bad& b : headers) {
    // A fresh copy for each case, so that the message can only come from the one field changed.
    RecordingHeader h = header;
    b.header(h);
    {
      RecordingWriter w;
      // The writer accepts these headers as they are. The refusal has to come from the reader,
      // which is the side that meets other players' files.
      ASSERT_TRUE(w.Open(path, h));
    }
    Recording rec;
    std::string error;
    EXPECT_FALSE(ReadRecording(path, rec, error)) << b.expected;
    EXPECT_NE(error.find(b.expected), std::string::npos) << error;
  }
  // In order: a position that is not a number, a stick value of 7.5, bytes that cannot occur in
  // UTF-8, and a view with a negative width.
  const std::vector<RecordedEntry> entries = {
      InputSample(PointerSample{7, TouchPhase::Moved, {std::nanf(""), 3}}),
      InputSample(PadSample{PadSample::What::Control, PadSample::Kind::Gamepad, 1, "leftStick/x", 7.5f, ""}),
      InputSample(TextSample{"\xff\xfe"}),
      ViewNote{{-5, 100}, {100, 100}},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    {
      RecordingWriter w;
      ASSERT_TRUE(w.Open(path, header));
      // A good frame goes first, so that the result can show it kept while the frame after it,
      // with the bad entry, is dropped.
      ASSERT_TRUE(w.WriteFrame({1, 1.0 / 60, {}}));
      ASSERT_TRUE(w.WriteFrame({2, 1.0 / 60, {entries[i]}}));
    }
    Recording rec;
    std::string error;
    ASSERT_TRUE(ReadRecording(path, rec, error)) << error;
    EXPECT_EQ(rec.frames.size(), 1u) << "entry " << i;
    EXPECT_EQ(rec.stopReason, "damaged") << "entry " << i;
  }
  // A run writes every frame: a frame that skips some, whole and checked, stops the frames there
  // and says why (a made-up gap of a billion frames would play a tiny file for hours), and the
  // writer never writes one.
  std::string headerBytes;
  {
    RecordingWriter w;
    ASSERT_TRUE(w.Open(path, header));
    // No frame is written yet, so the size is that of the header alone. The string is sized now
    // and filled once the writer is gone.
    headerBytes.resize(w.Size());
    ASSERT_TRUE(w.WriteFrame({1, 1.0 / 60, {}}));
    // Frame 3 straight after frame 1 is refused, and the message names both numbers and the file.
    // Files with a gap are therefore put together with EncodeFrame below.
    EXPECT_FALSE(w.WriteFrame({3, 1.0 / 60, {}}));
    EXPECT_NE(w.Error().find("frame 3 does not follow frame 1"), std::string::npos) << w.Error();
    EXPECT_NE(w.Error().find(path), std::string::npos) << w.Error();
  }
  {
    std::ifstream in(path, std::ios::binary);
    in.read(headerBytes.data(), static_cast<std::streamsize>(headerBytes.size()));
  }
  // A gap of one, a gap of about a billion, and the largest that still gives a frame number: 2 +
  // skipped is then the highest uint64_t, and 3 + skipped wraps round to 0.
  for (uint64_t skipped : {uint64_t{1}, uint64_t{1} << 30, ~uint64_t{0} - 2}) {
    std::string frames;
    // The checksum and the pointer heights carry over from one EncodeFrame call to the next, so
    // the frames have to be encoded in file order with the same two variables.
    uint32_t crc = 0;
    PointerHeights heights;
    const double step = 1.0 / 60;
    // The first frame follows frame 0 and has no earlier step, hence the null pointer.
    EncodeFrame({1, step, {}}, 0, nullptr, crc, heights, frames);
    const size_t gapAt = headerBytes.size() + frames.size();
    EncodeFrame({2 + skipped, step, {}}, 1, &step, crc, heights, frames);
    // This frame follows its predecessor without a gap. It must not appear either, which shows
    // that reading does not pick up again after the stop.
    EncodeFrame({3 + skipped, step, {}}, 2 + skipped, &step, crc, heights, frames);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << headerBytes << frames;
    Recording rec;
    std::string error;
    ASSERT_TRUE(ReadRecording(path, rec, error)) << error;
    ASSERT_EQ(rec.frames.size(), 1u) << skipped;
    EXPECT_EQ(rec.frames.back().frame, 1u);
    EXPECT_EQ(rec.stopReason, "damaged");
    // The stop is at the start of the frame with the gap, not after it, even though that frame's
    // checksum is right.
    EXPECT_EQ(rec.stopByte, gapAt);
    EXPECT_EQ(rec.stopDetail, "its frame gap skips " + std::to_string(skipped) + " frames, where a run records every frame");
  }
}

}  // namespace
}  // namespace br

namespace br {
namespace {

// A window that changed size mid-frame: the recording notes the new view right after the sample
// that brought it, and a replay puts the view back at that very point, so the samples after it
// are read against the view they were made in.
TEST_F(RecordingFormat, AViewChangeIsPlayedBackAfterTheSampleThatMadeIt) {
  // The engine goes into the caller's pointer and owns both systems. The returned raw pointers are
  // good only as long as that engine lives.
  auto engineWith = [](std::unique_ptr<Engine>& engine) {
    Engine::Options o;
    o.dataRoot = BR_SOURCE_DIR;
    engine = std::make_unique<Engine>(o);
    InputSystem& input = engine->AddSystem(std::make_unique<InputSystem>());
    input.SetDevicesRead(false);
    RenderSystem::Options ro;
    ro.width = 540;
    ro.height = 960;
    RenderSystem& render = engine->AddSystem(std::make_unique<RenderSystem>(ro));
    render.FollowInput(input);
    return std::pair<InputSystem*, RenderSystem*>{&input, &render};
  };
  // The header states the same 540 by 960 that engineWith gives the renderer, so the recording
  // starts from the view in use.
  header.output = header.window = {540, 960};
  {
    std::unique_ptr<Engine> engine;
    auto [input, render] = engineWith(engine);
    // What a window does on its own when it is resized: the picture takes the new size.
    input->Subscribe([r = render](const InputSample& s) {
      if (auto* w = std::get_if<WindowSample>(&s))
        r->SetOutputSize(static_cast<int>(w->size.x), static_cast<int>(w->size.y));
    });
    Recorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Start(path, header, *input, error)) << error;
    input->InjectPointer(7, TouchPhase::Began, {100, 100});
    // The resize sits between the two pointer samples, and all three are polled in one frame, so
    // only their order within the frame can tell which view each belongs to.
    input->Feed(WindowSample{WindowSample::What::Resized, {600, 900}});
    input->InjectPointer(7, TouchPhase::Ended, {100, 100});
    input->PollInput();
    recorder.EndFrame(1, 1.0 / 60);
    recorder.Close();
  }
  Recording rec;
  std::string error;
  ASSERT_TRUE(ReadRecording(path, rec, error)) << error;
  ASSERT_EQ(rec.frames.size(), 1u);
  // Three samples were fed in. The fourth entry is the view note, at index 2 between the resize
  // and the release.
  ASSERT_EQ(rec.frames[0].entries.size(), 4u);
  ASSERT_TRUE(std::holds_alternative<ViewNote>(rec.frames[0].entries[2]));

  std::unique_ptr<Engine> engine;
  // The test adds no resize listener to this second engine, so restoring the new size is left to
  // the player.
  auto [input, render] = engineWith(engine);
  Player player(std::move(rec));
  player.Attach(*engine, *input, render);
  std::vector<Vec2> seenAt;  // the view's output size as each pointer sample came
  // The view is read inside the callback, at the moment each sample arrives. Read after PollInput,
  // it would show just the final size for both.
  input->Subscribe([&, in = input](const InputSample& s) {
    if (std::holds_alternative<PointerSample>(s)) seenAt.push_back(in->View().outputSize);
  });
  // BeginFrame comes before PollInput, so that the frame's recorded entries are there to be
  // polled. It returns the recorded step, which must match to the last bit.
  EXPECT_EQ(player.BeginFrame(1), 1.0 / 60);
  input->PollInput();
  ASSERT_EQ(seenAt.size(), 2u);
  EXPECT_EQ(seenAt[0], Vec2(540, 960));
  EXPECT_EQ(seenAt[1], Vec2(600, 900));
}

}  // namespace
}  // namespace br
