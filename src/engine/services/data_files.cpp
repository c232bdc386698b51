/*
 * Reads, replaces and sets aside files in the run's data directory. The DataFiles functions turn a
 * name into a path with PathOf, where an empty path means that no files are kept. A replacement is
 * built in a ".tmp" file and renamed into place, and Read deletes a leftover one. That name is
 * fixed for each path, so reads and writes of one file must not overlap.
 */
#include "engine/services/data_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace br {

namespace fs = std::filesystem;

namespace {
// A write may take only part of the data: after 4 of 10 bytes the loop goes on from offset 4. An
// interrupting signal just means trying again.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Dir() {
  if (Engine* e = Engine::TryCurrent())
    if (auto* s = e->System<DataDirSystem>()) return s->Dir();
  return {};
}
}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  std::string tmp = path + ".tmp";
  std::string failure;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = "cannot create " + tmp;
  } else {
    // Flushed before the rename; otherwise a power cut could leave the real name on a file whose
    // text never reached the disk.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok)
      failure = "cannot write " + tmp;
    else if (std::rename(tmp.c_str(), path.c_str()) != 0)
      failure = "cannot replace " + path;
  }
  if (!failure.empty()) {
    // Saved before unlink, which may change errno.
    int err = errno;
    ::unlink(tmp.c_str());
    if (error) *error = failure + " (" + std::strerror(err) + ")";
    return false;
  }
  // The rename itself must reach the disk too, or a power cut could bring the old file back.
  int dfd = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::string MoveAside(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::error_code ec;
  std::string aside = path + ".unreadable-" + stamp;
  // A second file set aside within the same second gets "-2", the next "-3", so an earlier copy is
  // not overwritten.
  for (int n = 2; fs::exists(aside, ec); ++n) aside = path + ".unreadable-" + stamp + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  return ec ? std::string() : aside;
}

namespace DataFiles {

std::string PathOf(std::string_view name) {
  std::string dir = Dir();
  return dir.empty() ? std::string() : (fs::path(dir) / std::string(name)).string();
}

std::optional<std::string> Read(std::string_view name) {
  std::string path = PathOf(name);
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  fs::remove(path + ".tmp", ec);  // a write cut short; the real file is still whole
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Write(std::string_view name, const std::string& text, std::string* error) {
  std::string path = PathOf(name);
  // Keeping no files is not an error, so the text is dropped and the call succeeds.
  if (path.empty()) return true;
  return ReplaceFileAtomically(path, text, error);
}

std::string KeepAside(std::string_view name) {
  std::string path = PathOf(name);
  return path.empty() ? std::string() : MoveAside(path);
}

}  // namespace DataFiles

}  // namespace br
