/*
 * Output is written to a hidden temporary file beside its target, which a rename puts in place at
 * commit, so the old content stays until the new is complete. An object goes through open, writes
 * and commit; the first error sticks, blocks later writes and makes the commit discard the
 * temporary file. Separately, a mutex-guarded list gathers failure lines from across the program.
 */
#include "engine/core/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace br {

namespace fs = std::filesystem;

namespace {
std::mutex g_failMutex;
std::vector<std::string> g_failures;
}  // namespace

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Fail(const char* doing, int err) {
  if (error_.empty()) error_ = std::string("cannot ") + doing + " \"" + path_ + "\": " + std::strerror(err);
}

bool OutputFile::Open(const std::string& path) {
  Abandon();
  path_ = path;
  error_.clear();
  if (path.empty()) {
    error_ = "no output file named";
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // Never rename over a device, a folder or a pipe: only plain files are replaced.
    error_ = "cannot write \"" + path + "\": " + (S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");
    return false;
  }
  // The temporary file shares the target's folder because a rename cannot cross file systems. For
  // "out/a.txt" in process 42 the first try is "out/.a.txt.tmp-42-0", then "-1" if that name is
  // taken.
  fs::path target(path);
  std::string name = target.filename().string();
  fs::path dir = target.parent_path();
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    std::string tmp = (dir / ("." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt))).string();
    fd_ = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) tmp_ = tmp;
    else if (errno != EEXIST) break;
  }
  if (fd_ < 0) {
    Fail("create", errno);
    return false;
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  return WriteBytes(data, size, std::nullopt);
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  return WriteBytes(data, size, offset);
}

bool OutputFile::WriteBytes(const void* data, size_t size, std::optional<uint64_t> offset) {
  if (fd_ < 0 || Failed()) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite leaves the file position alone, so a WriteAt does not move where the next Write
    // continues.
    ssize_t n = offset ? ::pwrite(fd_, p, size, static_cast<off_t>(*offset)) : ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing is a full disk.
      Fail("write", n < 0 ? errno : ENOSPC);
      return false;
    }
    // A call may take only part: 60 of 100 bytes leaves 40, written 60 further on.
    p += n;
    size -= static_cast<size_t>(n);
    if (offset) *offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool OutputFile::Commit() {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "cannot write \"" + path_ + "\": the file was not opened";
    return false;
  }
  // Synced before the rename, so the new name does not point at data still unwritten. EINVAL means
  // the file cannot be synced, which is tolerated.
  if (!Failed() && ::fsync(fd_) != 0 && errno != EINVAL) Fail("write", errno);
  if (::close(fd_) != 0 && !Failed()) Fail("write", errno);
  fd_ = -1;
  if (!Failed() && std::rename(tmp_.c_str(), path_.c_str()) != 0) Fail("replace", errno);
  if (Failed()) {
    ::unlink(tmp_.c_str());
    tmp_.clear();
    return false;
  }
  tmp_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Empty after a commit, so the destructor then removes nothing.
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
}

bool WriteFileWhole(const std::string& path, std::string_view data, std::string& error) {
  OutputFile out;
  bool ok = out.Open(path) && out.Write(data.data(), data.size()) && out.Commit();
  if (!ok) error = out.Error();
  return ok;
}

void ReportOutputFailure(const std::string& line) {
  // Log calls this holding its own mutex; logging from here would deadlock.
  std::lock_guard lock(g_failMutex);
  g_failures.push_back(line);
}

std::vector<std::string> OutputFailures() {
  std::lock_guard lock(g_failMutex);
  return g_failures;
}

void ClearOutputFailures() {
  std::lock_guard lock(g_failMutex);
  g_failures.clear();
}

}  // namespace br
