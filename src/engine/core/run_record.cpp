#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/core/services.h"
#include "platform/log.h"
#include "platform/run_record.h"
#include "platform/time.h"

namespace br {

namespace {
struct Asked {
  uint64_t frame;
  std::function<void(std::optional<std::string>)> done;
};
std::string g_path;  // the run's recording; empty: none
bool g_failed = false;
std::vector<Asked> g_asked;

// The first `bytes` bytes of the file, or nothing when it holds fewer or cannot be read.
std::optional<std::string> ReadPrefix(const std::string& path, uint64_t bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out(bytes, '\0');
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != out.size()) return std::nullopt;
  return out;
}

void Answer(std::function<void(std::optional<std::string>)> done, std::optional<std::string> bytes) {
  PostToMainLoop([done = std::move(done), bytes = std::move(bytes)]() mutable { done(std::move(bytes)); });
}
}  // namespace

void SetRunRecordingFile(const std::string& path) {
  g_path = path;
  g_failed = false;
  // Whoever still waits hears that there is nothing (a run that ended, a new one starting).
  for (Asked& a : g_asked) Answer(std::move(a.done), std::nullopt);
  g_asked.clear();
}

void RunRecordingWritten(uint64_t frame, uint64_t bytes, bool failed) {
  g_failed = g_failed || failed;
  if (g_asked.empty()) return;
  std::vector<Asked> ready;
  std::erase_if(g_asked, [&](Asked& a) {
    if (a.frame > frame) return false;
    ready.push_back(std::move(a));
    return true;
  });
  if (ready.empty()) return;
  std::optional<std::string> prefix = g_failed ? std::nullopt : ReadPrefix(g_path, bytes);
  if (!g_failed && !prefix) Log("recording: cannot read back \"" + g_path + "\" for the leaderboard");
  for (Asked& a : ready) Answer(std::move(a.done), prefix);
}

namespace RunRecord {

void ThroughThisFrame(std::function<void(std::optional<std::string>)> done) {
  if (g_path.empty() || g_failed) return Answer(std::move(done), std::nullopt);
  g_asked.push_back({Time::FrameCount(), std::move(done)});
}

}  // namespace RunRecord
}  // namespace br
