// The fuzz target over recordings: a recording is a file players pass around, so whatever its
// bytes, reading it and checking it for a replay ends in a recording or in one line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"
#include "app/run_recording.h"
#include "app/runner.h"
#include "engine/core/services.h"
#include "fuzz/targets.h"
#include "replay/recording.h"

namespace br::fuzz {

namespace fs = std::filesystem;

namespace {

// The place a recording is read from, and an empty folder standing for the game's data: a replay
// checked against it finds every recorded file missing, which costs nothing to find out.
struct Scratch {
  fs::path dir, file, again, nothing;
  Scratch() {
    SetLogToStderr(false);
    SetLogFile("");
    dir = ScratchDir("recording");
    file = dir / "run.brrec";
    again = dir / "again.brrec";
    nothing = dir / "nothing";
    fs::create_directories(nothing);
  }
};

Scratch& Place() {
  static Scratch s;
  return s;
}

// A line the player reads: one line, naming the file, of a readable length.
void CheckLine(const std::string& line, const fs::path& file, const char* what) {
  if (line.find(file.string()) == std::string::npos) Finding(std::string(what) + " names no file: " + line);
  if (line.find('\n') != std::string::npos) Finding(std::string(what) + " runs over more than one line: " + line);
  if (line.size() > 2000) Finding(std::string(what) + " of " + std::to_string(line.size()) + " characters");
}

// CRC-32 as the header's check is made.
uint32_t Crc32(std::string_view bytes) {
  uint32_t c = ~0u;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

std::string FramesBytes(const std::vector<RecordedFrame>& frames) {
  std::string out;
  uint32_t crc = 0;
  uint64_t previous = 0;
  double step = 0;
  PointerHeights heights;
  for (size_t i = 0; i < frames.size(); ++i) {
    EncodeFrame(frames[i], previous, i ? &step : nullptr, crc, heights, out);
    previous = frames[i].frame;
    step = frames[i].step;
  }
  return out;
}

// What a recording that reads must hold: frames that follow each other, steps a run can take,
// and a stop that says where and why.
void CheckRead(const Recording& rec, size_t size) {
  const RecordingHeader& h = rec.header;
  if (!(h.frameStep > 0 && h.frameStep <= 1)) Finding("a header step out of range");
  uint64_t last = 0;
  for (const RecordedFrame& f : rec.frames) {
    if (f.frame <= last) Finding("frame " + std::to_string(f.frame) + " after " + std::to_string(last));
    if (!(f.step > 0 && f.step <= 1)) Finding("a frame step out of range");
    last = f.frame;
  }
  if (rec.closed == rec.stoppedShort) Finding("a recording both closed and stopped short, or neither");
  if (rec.stoppedShort) {
    if (rec.stopByte > size) Finding("a stop past the end of the file");
    if (rec.stopReason != "cut short" && rec.stopReason != "damaged" && rec.stopReason != "unclosed")
      Finding("a stop for no known reason: " + rec.stopReason);
  }
}

// Written again, what was read reads back as the same frames.
void CheckRewrite(const Recording& rec) {
  Scratch& s = Place();
  {
    RecordingWriter w;
    if (!w.Open(s.again.string(), rec.header)) Finding("cannot write a recording: " + w.Error());
    for (const RecordedFrame& f : rec.frames) w.WriteFrame(f);
    w.Close();
    if (w.Failed()) Finding("cannot write a recording: " + w.Error());
  }
  Recording back;
  std::string error;
  if (!ReadRecording(s.again.string(), back, error)) Finding("a recording written again does not read: " + error);
  if (!back.closed || FramesBytes(back.frames) != FramesBytes(rec.frames))
    Finding("a recording written again reads back otherwise");
  const RecordingHeader &a = rec.header, &b = back.header;
  if (a.version != b.version || a.seed != b.seed || std::memcmp(&a.frameStep, &b.frameStep, sizeof(double)) != 0 ||
      a.scene != b.scene || a.level != b.level || a.startLevel != b.startLevel || a.prefs != b.prefs ||
      a.content != b.content || a.output.x != b.output.x || a.output.y != b.output.y)
    Finding("a header written again reads back otherwise");
}

// What --replay does with the file before any frame runs, played anyway and not.
void CheckPrepare(const fs::path& file, bool reads) {
  Scratch& s = Place();
  for (bool anyway : {true, false}) {
    RunSettings settings;
    settings.cli.replay = file.string();
    settings.cli.replayAnyway = anyway;
    settings.cli.headless = true;
    settings.cli.scenesDir = s.nothing.string();
    settings.dataRoot = s.nothing.string();
    settings.dataDir = s.nothing.string();
    RunRecording run;
    std::string error;
    std::vector<std::string> warnings;
    bool ok = run.Prepare(settings, error, warnings);
    if (ok && !reads) Finding("--replay takes a recording that does not read");
    if (!ok && reads && anyway) Finding("--replay --replay-anyway refuses a recording that reads: " + error);
    if (!ok) CheckLine(error, file, "a refusal");
    for (const std::string& w : warnings) CheckLine(w, file, "a warning");
    if (ok && (settings.outputW < 1 || settings.outputH < 1 || settings.windowW < 1 || settings.windowH < 1))
      Finding("--replay takes a picture size below one pixel");
  }
}

void ReadOne(std::string_view bytes) {
  Scratch& s = Place();
  WriteFile(s.file, bytes);
  Recording rec;
  std::string error;
  bool reads = ReadRecording(s.file.string(), rec, error);
  if (!reads) {
    CheckLine(error, s.file, "a refusal");
  } else {
    CheckRead(rec, bytes.size());
    CheckRewrite(rec);
  }
  CheckPrepare(s.file, reads);
}

}  // namespace

int RecordingFile(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadOne(bytes);
  // The same bytes with the header's check made right, so that changed headers get read too.
  constexpr size_t kStart = 8 + 2 + 4;
  if (size >= kStart && std::memcmp(bytes.data(), "BRICKREC", 8) == 0) {
    uint32_t length;
    std::memcpy(&length, bytes.data() + 10, 4);
    if (length <= size - kStart && size - kStart - length >= 4) {
      uint32_t crc = 0;
      std::memcpy(&crc, bytes.data() + kStart + length, 4);
      uint32_t right = Crc32(std::string_view(bytes).substr(kStart, length));
      if (crc != right) {
        std::memcpy(bytes.data() + kStart + length, &right, 4);
        ReadOne(bytes);
      }
    }
  }
  return 0;
}

}  // namespace br::fuzz
