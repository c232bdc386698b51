// A recorded run: what it takes to play a run again frame for frame. The header holds the choices
// the run started from (seed, frame step, scene, start level, the stored preferences, the view,
// what the scene data and sprites were); then every frame follows with its step and the input
// samples that left the input system during it.
//
// The file is binary and little-endian:
//   "BRICKREC"  u16 format version  u32 header length  header (JSON text)  u32 CRC-32 of the header
//   then one record per frame:
//   u8 flags  [varint frame gap]  [f64 step]  [varint entry count, entries]  u8 check
// An entry is a tag byte and its fields; a pointer that moves on at the height it had is written
// as its identifier and x alone.
//   and, when the run closed the file, a closing mark: u8 0x80  u8 check
// A frame's flags say what follows: a frame gap (frames skipped since the previous one: kept in the
// format, but a run writes every frame, so the writer never writes one and a reader stops at one),
// the step when it differs from the previous frame's, and entries when there are any. The check byte is
// the low byte of a CRC-32 running over every frame byte written before it, so a damaged byte is
// caught at its frame or within the next few. Each frame is written (and handed to the system) as
// it ends, so a run cut short loses at most the frame it was in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/input/input_sample.h"
#include "engine/services/data_files.h"

namespace br {

/// The format this build writes; it reads this one and the one before (format 1 holds no
/// answers of the data folder, and reads the same).
inline constexpr uint16_t kRecordingFormat = 2;

/// A run report figure as the built-in player set it (it runs only while recording, so a replay
/// takes these from the file).
struct FigureNote {
  std::string key;
  std::variant<int64_t, double, std::string> value;
};

/// The view changed (the window was resized, or went full screen): the output it is drawn into and
/// the window, in the units of `ScreenView`. Comes right after the sample that changed it.
struct ViewNote {
  Vec2 output;
  Vec2 window;
};

/// What one frame of a recording holds, in the order it happened; a `DataAnswer` is what a list
/// or read of the player's sets answered (engine/services/data_files.h).
using RecordedEntry = std::variant<InputSample, FigureNote, ViewNote, DataAnswer>;

struct RecordedFrame {
  uint64_t frame = 0;  ///< the engine's frame count once the frame has run (the first frame is 1)
  double step = 0;     ///< the unscaled step the frame was run with, exactly
  std::vector<RecordedEntry> entries;
};

/// The height of every pointer that is down, as the frames so far left it (both the writer and the
/// reader follow it: a pointer moving on at its height is written as its x alone).
using PointerHeights = std::map<long long, float>;

/// The run a recording was made of.
struct RecordingHeader {
  std::string version;  ///< the game's version that recorded it
  uint64_t seed = 0;    ///< the shared random source's seed
  double frameStep = 1.0 / 60;
  bool frameStepGiven = false;  ///< --fixed-dt was given
  std::string scene;
  int level = -1;          ///< --level, or -1
  std::string startLevel;  ///< the configured start level ("game.level") as the game read it
  std::string levelSet;    ///< --levelset, or empty (its text is among the frames' data answers)
  bool headless = true;
  bool autoplay = false;
  bool adCards = false;  ///< shown advertisements were cards taking presses
  Vec2 output{1080, 1920};
  Vec2 window{1080, 1920};
  /// The preference store as the run found it (keys to integers or texts).
  std::map<std::string, std::variant<int, std::string>> prefs;
  /// The single-player checkpoint file as the run found it (its text; none when there was none).
  std::optional<std::string> checkpoint;
  /// Report figures the built-in player had set before the first frame, in order.
  std::vector<FigureNote> figures;
  /// Hash of every file of the scene data and the play's assets, by path ("scenes/levels/Fire01.json").
  std::map<std::string, std::string> content;
};

/// Writes a recording as the run goes. Every call after a failure fails too; `Error()` names the
/// file and what went wrong.
class RecordingWriter {
 public:
  RecordingWriter() = default;
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  /// Creates (or replaces) the file and writes the header. False when the file cannot be made, or
  /// its header cannot be written whole (the file is then removed).
  bool Open(const std::string& path, const RecordingHeader& header);
  /// Appends one frame and hands it to the system at once (a crash of the game keeps it). Frames
  /// come one after another, from 1: a frame that is not the one after the last fails the writer.
  bool WriteFrame(const RecordedFrame& frame);
  /// Writes the closing mark and closes the file.
  void Close();

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  /// Bytes written so far.
  uint64_t Size() const { return size_; }

 private:
  bool Put(const std::string& bytes);
  int fd_ = -1;
  std::string path_, error_, buffer_;
  uint64_t size_ = 0;
  uint32_t crc_ = 0;
  PointerHeights heights_;
  uint64_t lastFrame_ = 0;
  double lastStep_ = 0;
  bool haveStep_ = false;
};

/// A recording read back.
struct Recording {
  RecordingHeader header;
  std::vector<RecordedFrame> frames;
  /// Set when the frames stop short: the byte at which the first frame that could not be read
  /// starts, and why: "cut short" (inside a frame), "damaged", or "unclosed" (whole frames, but
  /// the run never closed the file).
  bool stoppedShort = false;
  uint64_t stopByte = 0;
  std::string stopReason;
  /// When the frame that stopped them is whole but holds a value no run writes: which, in words
  /// ("its frame gap skips 3 frames, …"); empty otherwise.
  std::string stopDetail;
  /// The file ends with its closing mark: the run that wrote it ended normally.
  bool closed = false;
};

/// Reads a recording. Returns false with `error` (one line) when the file cannot be read or is
/// no recording (wrong start, a damaged or unreadable header, a format this build does not read).
/// Frames are read up to the last whole one; what stops them is told in `stoppedShort`.
bool ReadRecording(const std::string& path, Recording& out, std::string& error);

/// Encodes one frame as the writer does, continuing `crc` (for benchmarks and tests). It encodes a
/// frame that does not follow `previousFrame` too, which the writer refuses and a reader stops at.
void EncodeFrame(const RecordedFrame& frame, uint64_t previousFrame, const double* previousStep, uint32_t& crc,
                 PointerHeights& heights, std::string& out);

}  // namespace br
