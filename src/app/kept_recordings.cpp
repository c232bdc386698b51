/*
 * Keeps a folder of recordings within a count and a total size, and gives the current run a new
 * file in it. KeptRecording::Start creates the file under an unused name, locks it, and only then
 * trims the folder; Trim does the same clean-up again later. The lock is what running processes
 * share: TrimKeptRecordings removes a file only if it can lock it exclusively, and a live
 * KeptRecording holds a shared lock through its open descriptor. Closing that descriptor, on
 * destruction or at process exit, makes the file removable.
 */
#include "app/kept_recordings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/config.h"
#include "platform/log.h"

namespace br {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "run-";
constexpr const char* kSuffix = ".brrec";

// The size test asks for at least one character between prefix and suffix, so "run-.brrec" is not
// ours.
bool IsKeptName(const std::string& name) {
  return name.size() > std::strlen(kPrefix) + std::strlen(kSuffix) && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

// A whole number from the configuration within [low, high], or the default with one line.
int64_t ConfigCount(const char* key, int64_t low, int64_t high, int64_t fallback, const char* unit) {
  std::string v = ConfigValue(key);
  // An unset value is no mistake and takes the default without a log line.
  if (v.empty()) return fallback;
  int64_t n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec == std::errc() && p == v.data() + v.size() && n >= low && n <= high) return n;
  std::string shown;
  for (char c : v.substr(0, 40)) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  if (v.size() > 40) shown += "...";
  Log(ConfigSource(key) + ": " + key + " must be a whole number from " + std::to_string(low) + " to " +
      std::to_string(high) + ", not \"" + shown + "\"; " + std::to_string(fallback) + " " + unit + " kept");
  return fallback;
}

// "20261224T145512Z": sorts as the time does, whatever the local clock's changes.
std::string StartStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

}  // namespace

KeptRecordingLimits KeptRecordingLimitsFromConfig() {
  KeptRecordingLimits d;
  KeptRecordingLimits l;
  l.count = static_cast<int>(ConfigCount("replays.keep", 0, 1000, d.count, "recordings"));
  // The setting is in megabytes and the limit in bytes: the default of 50 << 20 is shifted down to
  // 50 for the call, and the result is shifted back up. The upper bound of 100000 keeps the shift
  // well within 64 bits.
  l.bytes = static_cast<uint64_t>(
                ConfigCount("replays.keepMegabytes", 1, 100000, static_cast<int64_t>(d.bytes >> 20), "megabytes"))
            << 20;
  return l;
}

void TrimKeptRecordings(const std::string& folder, const KeptRecordingLimits& limits, const std::string& keep) {
  struct Entry {
    std::string name;
    fs::path path;
    uint64_t size;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code fe;
    if (!IsKeptName(name) || !it->is_regular_file(fe)) continue;
    uint64_t size = it->file_size(fe);
    // A file whose size cannot be read still counts as one recording, with size 0.
    entries.push_back({name, it->path(), fe ? 0 : size});
  }
  // Names start with the start time: the first are the oldest.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  size_t count = entries.size();
  uint64_t total = 0;
  for (const Entry& e : entries) total += e.size;
  std::error_code ke;
  for (const Entry& e : entries) {
    // Both limits must hold before the loop stops. With 12 files, a count of 10 and little data,
    // the two oldest removable ones go.
    if (static_cast<int64_t>(count) <= limits.count && total <= limits.bytes) break;
    // The kept file stays in both totals, so older files make room for it. Equivalence compares
    // the files themselves, not the spelling of their paths.
    if (!keep.empty() && fs::equivalent(e.path, keep, ke)) continue;
    // A running game holds its own file locked: it is neither ours to remove nor finished.
    int fd = ::open(e.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // LOCK_NB makes a held lock fail at once instead of waiting for the other game to end.
    bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (idle && ::unlink(e.path.c_str()) == 0) {
      // Only a real removal lowers the totals; after a failed one the loop goes on to the next
      // newer file.
      --count;
      total -= e.size;
    }
    ::close(fd);
  }
}

std::optional<KeptRecording> KeptRecording::Start(const std::string& folder, const KeptRecordingLimits& limits,
                                                  std::string& error) {
  error.clear();
  if (limits.count <= 0) {
    // With no `keep` and a count of 0, every recording not in use is removed.
    TrimKeptRecordings(folder, limits, "");
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make the folder \"" + folder + "\": " + ec.message();
    return std::nullopt;
  }
  // A name taken already (two runs in one second, in one process or two) is never written over.
  // The new file is the newest by name: another run's clean-up reaches it last, and finds it
  // locked.
  std::string stem = (fs::path(folder) / (kPrefix + StartStamp() + "-" + std::to_string(::getpid()))).string();
  std::string path;
  int fd = -1;
  for (int n = 1; n < 100 && fd < 0; ++n) {
    path = stem + (n == 1 ? "" : "-" + std::to_string(n)) + kSuffix;
    // O_EXCL makes the check for an existing file and its creation one step, so two processes
    // cannot get the same name. Only EEXIST is worth another try, with "-2" up to "-99" added.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = "cannot write in \"" + folder + "\": " + std::strerror(errno);
    return std::nullopt;
  }
  ::flock(fd, LOCK_SH);
  TrimKeptRecordings(folder, limits, path);
  return KeptRecording(folder, path, limits, fd);
}

KeptRecording::KeptRecording(KeptRecording&& other) noexcept
    : folder_(std::move(other.folder_)), path_(std::move(other.path_)), limits_(other.limits_), lockFd_(other.lockFd_) {
  // The descriptor has one owner: without this, the destructor of the moved-from object would
  // close it and drop the lock.
  other.lockFd_ = -1;
}

KeptRecording& KeptRecording::operator=(KeptRecording&& other) noexcept {
  if (this != &other) {
    // The old file's lock is given up before this object takes over the other's.
    if (lockFd_ >= 0) ::close(lockFd_);
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    limits_ = other.limits_;
    lockFd_ = other.lockFd_;
    other.lockFd_ = -1;
  }
  return *this;
}

KeptRecording::~KeptRecording() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

void KeptRecording::Trim() {
  TrimKeptRecordings(folder_, limits_, path_);
}

}  // namespace br
