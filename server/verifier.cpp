/*
 * Turns an uploaded recording into a stored verdict on its score. Each pool thread claims a job
 * from the store under a lease, unpacks it into a temporary folder, runs the listed games on it in
 * turn, judges the first result that is not a refusal, and writes the outcome back. The threads
 * share the store, a stop flag that also reaches the running replay, and a wake counter guarded by
 * the mutex. Faults of the recording end in "rejected", while failures to run a replay end in
 * "queued".
 */
#include "verifier.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "log.h"

namespace leaderboard {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[] = "BRICKREC";
// The game's exit status for a recording made by another version or with other play data.
constexpr int kOtherGameExit = 3;
// Verifiers that took a recording and never said how it went (the process died on it): past this
// it is rejected rather than handed to the next one.
constexpr int kMostTries = 3;

// One line to keep or log from a child's or a client's text: printable, and not long.
std::string OneLine(std::string_view text, size_t most = 240) {
  // The cap counts bytes and leaves out the dots, so the result can be three bytes longer than
  // `most`. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (out.size() >= most) {
      out += "...";
      break;
    }
    out += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
  }
  return out;
}

// The last line of a text that holds anything.
std::string_view LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const size_t start = text.rfind('\n');
  return start == std::string_view::npos ? text : text.substr(start + 1);
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  // The search resumes after the inserted text, so a `with` that contains `what` is not replaced
  // again. An empty `what` would match everywhere, hence the test that leaves the text as it is.
  for (size_t at = 0; !what.empty() && (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace

std::optional<std::string> UnpackRecording(const std::string& bytes, const std::string& encoding, std::string& error,
                                           bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  std::string out;
  if (encoding == "identity") {
    // Exactly 64 MiB still passes; the shift by 20 turns the byte cap 67108864 into the 64 of the
    // message.
    if (bytes.size() > kMaxRecordingBytes) {
      if (tooLarge) *tooLarge = true;
      error = "the recording is larger than " + std::to_string(kMaxRecordingBytes >> 20) + " MiB";
      return std::nullopt;
    }
    out = bytes;
  } else if (encoding == "gzip") {
    z_stream z{};
    // 15 is zlib's largest window, and adding 16 makes it accept a gzip header only, not a zlib
    // one.
    if (inflateInit2(&z, 15 + 16) != Z_OK) {
      error = "cannot unpack the recording";
      return std::nullopt;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    int rc = Z_OK;
    char chunk[65536];
    // Unpacked a piece at a time, so that a small bomb stops at the cap, not at the memory's end.
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      // `avail_out` is what inflate left unused: with 65000 of the 65536 bytes left, 536 are
      // appended.
      out.append(chunk, sizeof chunk - z.avail_out);
      // Tested after every chunk, so `out` passes the cap by one chunk at most. The early return
      // has to release the inflate state itself.
      if (out.size() > kMaxRecordingBytes) {
        inflateEnd(&z);
        if (tooLarge) *tooLarge = true;
        error = "the recording is larger than " + std::to_string(kMaxRecordingBytes >> 20) + " MiB unpacked";
        return std::nullopt;
      }
      if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    // A cut-off upload never reaches Z_STREAM_END, and bytes after the end of the stream, a second
    // gzip member included, leave `avail_in` above zero. Both are refused.
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) {
      error = "the body is not one whole gzip stream";
      return std::nullopt;
    }
  } else {
    error = "unknown Content-Encoding";
    return std::nullopt;
  }
  // `sizeof` counts the closing NUL, so one is taken off to compare just the eight letters.
  if (out.size() < sizeof kMagic - 1 || out.compare(0, sizeof kMagic - 1, kMagic) != 0) {
    error = "the body is not a recording of this game";
    return std::nullopt;
  }
  return out;
}

Verdict Judge(const ScoreRecord& record, const SandboxResult& replay, const SandboxLimits& limits) {
  // Comes before all the other tests, so that a replay ended by the service's own stop goes back
  // to the queue and is not held against the recording.
  if (replay.cancelled) return {"queued", "the service stopped during the replay"};
  if (replay.timedOut)
    return {"rejected", "the replay ran past its deadline of " +
                            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.wall).count()) +
                            " s"};
  if (replay.flooded)
    return {"rejected", "the replay wrote more than " + std::to_string(limits.outputBytes / 1024) + " KB"};
  // SIGKILL alone does not tell who sent it, so it counts as the CPU limit only when the measured
  // time reached that limit. Otherwise it falls through to the crash below.
  if (replay.signal == SIGXCPU || (replay.signal == SIGKILL && replay.cpuSeconds >= limits.cpuSeconds))
    return {"rejected", "the replay used more than " + std::to_string(limits.cpuSeconds) + " CPU seconds"};
  if (replay.signal != 0) {
    // Gives the name without its prefix, such as "SEGV", or null for a number it does not know;
    // the reason then has the number alone.
    const char* name = sigabbrev_np(replay.signal);
    return {"rejected", "the replay crashed (signal " + std::to_string(replay.signal) +
                            (name ? std::string(" SIG") + name : std::string()) + ")"};
  }
  if (replay.exitCode != 0)
    return {"rejected", "the replay failed (exit status " + std::to_string(replay.exitCode) +
                            "): " + OneLine(LastLine(replay.err))};
  // With exceptions switched off, text that is not JSON gives a discarded value, which fails the
  // object test below just as an array or a number does.
  const nlohmann::json report = nlohmann::json::parse(LastLine(replay.out), nullptr, false);
  if (!report.is_object()) return {"rejected", "the replay gave no report"};
  // A key that is absent and one holding a float or a string both come back empty, so the caller
  // needs one test for either.
  const auto integer = [&](const char* key) -> std::optional<int64_t> {
    const auto it = report.find(key);
    if (it == report.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
  };
  const auto frames = integer("frames");
  const auto savedFrame = integer("saved_frame");
  const auto savedScore = integer("saved_score");
  const auto savedName = report.find("saved_name");
  if (!frames || !savedFrame || !savedScore || savedName == report.end() || !savedName->is_string())
    return {"rejected", "the replay saves no name for a score"};
  // The name entry must be saved on the very last frame: saved at 9000 with the replay ending at
  // 9500 is rejected, even if score and name match.
  if (*savedFrame != *frames)
    return {"rejected", "the replay goes on past its last name entry (frame " + std::to_string(*savedFrame) +
                            "; it ends at frame " + std::to_string(*frames) + ")"};
  const std::string name = savedName->get<std::string>();
  if (*savedScore != record.score || name != record.scoreName)
    return {"rejected", "the replay ends in the name entry of another score: " + std::to_string(*savedScore) +
                            " saved as " + nlohmann::json(OneLine(name, 64)).dump()};
  return {"verified", ""};
}

std::string GameBesideService() {
  // On Linux this link points at the running executable. If it cannot be read, the bare name is
  // returned without a folder.
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("brick-rescue") : (self.parent_path() / "brick-rescue").string();
}

Verifiers::Verifiers(ScoreStore& store, VerifierOptions options, std::function<void(const ScoreRecord&)> verified)
    : store_(store), options_(std::move(options)), verified_(std::move(verified)) {
  if (options_.lease.count() == 0) {
    // Longer than a replay can take here: the wall-clock deadline of each game in turn.
    const auto wall = std::chrono::duration_cast<std::chrono::seconds>(options_.limits.wall).count();
    // With a wall limit of 60 s and two games this gives 60 * 2 + 30 = 150 s. An empty list counts
    // as one game.
    options_.lease = std::chrono::seconds(wall * static_cast<long>(std::max<size_t>(options_.games.size(), 1)) + 30);
  }
}

Verifiers::~Verifiers() {
  Stop();
}

void Verifiers::Start() {
  stopping_ = false;
  for (int i = 0; i < options_.count; ++i) threads_.emplace_back([this, i] { Run(i); });
}

void Verifiers::Stop() {
  {
    // The flag is atomic, yet it is set under the mutex: a thread that has just tested it and is
    // about to sleep would otherwise miss the notify and wait out its timeout.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  // Emptying the list lets the destructor call this again after an explicit stop, with nothing
  // left to join.
  threads_.clear();
}

void Verifiers::Wake() {
  {
    std::lock_guard lock(mutex_);
    // A count, not a flag: each thread compares it with the value it last saw, so a wake that
    // comes while it is replaying still cuts its next idle wait short.
    ++wakes_;
  }
  wake_.notify_one();
}

Verdict Verifiers::Verify(const ScoreStore::RecordingJob& job, double* cpuSeconds, long* maxRssKb, uint64_t* frames) {
  std::string error;
  std::optional<std::string> recording = UnpackRecording(job.bytes, job.encoding, error);
  if (!recording) return {"rejected", error};
  // A folder of its own for each replay: the recording, and the game's data directory (its log).
  std::string pattern = (fs::temp_directory_path() / "brick-rescue-verify-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name only after this
  // call.
  if (!mkdtemp(pattern.data())) return {"queued", "cannot make a temporary folder"};
  const std::string dir = pattern;
  const std::string file = dir + "/recording.brrec";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(recording->data(), static_cast<std::streamsize>(recording->size()));
    if (!out) {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
      return {"queued", "cannot write the recording into " + dir};
    }
  }
  // Frees the unpacked copy, up to 64 MiB, before the child starts; the replay reads the file.
  recording.reset();
  fs::create_directory(dir + "/data");
  // This state stands if every game refuses the recording, or if none is listed.
  Verdict verdict{"unverifiable", ""};
  std::string refusal;
  for (const std::string& game : options_.games) {
    SandboxResult replay = RunSandboxed(
        {game, "--replay", file, "--headless", "--report", "--data-dir", dir + "/data"}, dir, options_.limits, &stopping_);
    // CPU time adds up over the games tried and memory keeps the highest peak, so the caller must
    // set both to a start value first.
    if (cpuSeconds) *cpuSeconds += replay.cpuSeconds;
    if (maxRssKb) *maxRssKb = std::max(*maxRssKb, replay.maxRssKb);
    if (!replay.started) {
      verdict = {"queued", replay.error};
      break;
    }
    // The refusal status counts only for a run that ended within its limits; otherwise the result
    // goes to Judge, which rejects it.
    if (replay.exitCode == kOtherGameExit && !replay.timedOut && !replay.flooded) {
      // The quoted temporary path differs on every run and means nothing to a reader of the stored
      // reason, so it is swapped out.
      refusal = OneLine(Replace(std::string(LastLine(replay.err)), "\"" + file + "\"", "the recording"));
      continue;
    }
    verdict = Judge(job.record, replay, options_.limits);
    if (frames) {
      const nlohmann::json report = nlohmann::json::parse(LastLine(replay.out), nullptr, false);
      if (report.is_object() && report.contains("frames") && report["frames"].is_number_unsigned())
        *frames = report["frames"].get<uint64_t>();
    }
    break;
  }
  if (verdict.state == "unverifiable")
    verdict.reason = "made with other game data than this service holds" + (refusal.empty() ? "" : ": " + refusal);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return verdict;
}

void Verifiers::Run(int index) {
  const std::string who = "verify[" + std::to_string(index) + "]";
  uint64_t seen = 0;
  while (!stopping_) {
    std::optional<ScoreStore::RecordingJob> job;
    try {
      job = store_.ClaimRecording(options_.lease);
      // The flag is shared by all the threads, and `exchange` lets only the one that changes it
      // log, so an outage gives one line and not one per thread and second.
      if (storeFailing_.exchange(false)) LogLine(who + ": the database answers again");
    } catch (const StoreUnavailable& e) {
      if (!storeFailing_.exchange(true)) LogLine(who + ": cannot read the queue: " + e.what());
    }
    if (!job) {
      // Idle: woken by an upload here, else looking again every second (uploads to other instances).
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_ || wakes_ != seen; });
      seen = wakes_;
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    double cpu = 0;
    long rss = 0;
    uint64_t frames = 0;
    // A job claimed with three tries behind it is rejected without another replay.
    Verdict verdict = job->tries >= kMostTries
                          ? Verdict{"rejected", "its verifiers stopped on it " + std::to_string(job->tries) + " times"}
                          : Verify(*job, &cpu, &rss, &frames);
    try {
      store_.FinishRecording(job->record.id, verdict.state, verdict.reason);
    } catch (const StoreUnavailable& e) {
      // Left as taken: another verifier takes it again once its lease is over.
      LogLine(who + ": record " + std::to_string(job->record.id) + ": cannot store the outcome (" + e.what() + ")");
      // Skips the callback too, so a record is announced as verified only once the store has taken
      // the outcome.
      continue;
    }
    if (verdict.state == "verified" && verified_) {
      ScoreRecord record = job->record;
      record.verified = true;
      verified_(record);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char figures[160];
    std::snprintf(figures, sizeof figures, " (%llu frames, %.2f s, %.2f CPU s, %ld MB)",
                  static_cast<unsigned long long>(frames), wall, cpu, rss / 1024);
    LogLine(who + ": record " + std::to_string(job->record.id) + " " + verdict.state +
            (verdict.reason.empty() ? "" : ": " + verdict.reason) + figures);
    if (verdict.state == "queued") {
      // The replay could not be run at all (no temporary folder, no child): not the recording's
      // fault, and likely not over in a moment.
      std::unique_lock lock(mutex_);
      // Wakes are ignored here, as a new upload would not cure the cause; only a stop ends the
      // pause early. A replay cancelled by that stop does not wait at all.
      wake_.wait_for(lock, std::chrono::seconds(5), [&] { return stopping_.load(); });
    }
  }
}

}  // namespace leaderboard
