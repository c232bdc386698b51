/*
 * Keeps results that can be made again as files in one folder of the user's. The folder is looked
 * up under a mutex at the first request and then remembered; an empty name stands for having none,
 * which turns a read into a miss and a write into nothing. Reads learn the file's length first and
 * fill the caller's buffer in one go, while writes fill a temporary file and rename it over the
 * entry. Trouble with the folder or with a write is logged once per process.
 */
#include "engine/core/disk_cache.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "platform/log.h"

namespace br {

namespace fs = std::filesystem;

namespace {

// A cache that cannot be used costs only time: the run says so once, in one line, and goes on
// making everything afresh.
void SayCacheUnusable(const std::string& what) {
  static std::atomic<bool> said{false};
  // `exchange` returns the old value, so of several threads failing at once just one sees false
  // and logs.
  if (said.exchange(true)) return;
  Log("cache: " + what + "; sounds and sprites are made afresh");
}

}  // namespace

namespace {
std::mutex g_cacheMutex;
std::string g_chosenDir;  // SetCacheDir's; empty: the environment's
// Set even when the search fails, so an unusable folder is not tried again until `SetCacheDir`
// clears this.
bool g_cacheFound = false;
std::string g_cacheDir;
}  // namespace

void SetCacheDir(const std::string& dir) {
  std::lock_guard lock(g_cacheMutex);
  g_chosenDir = dir;
  g_cacheFound = false;
}

std::string CacheDir() {
  std::string problem;
  {
    std::lock_guard lock(g_cacheMutex);
    if (g_cacheFound) return g_cacheDir;
    g_cacheFound = true;
    fs::path p;
    if (!g_chosenDir.empty()) {
      p = g_chosenDir;
    } else {
      const char* xdg = std::getenv("XDG_CACHE_HOME");
      const char* home = std::getenv("HOME");
      if (xdg && *xdg)
        p = fs::path(xdg) / "brick-rescue";
      else if (home && *home)
        p = fs::path(home) / ".cache" / "brick-rescue";
    }
    std::error_code ec;
    if (!p.empty()) fs::create_directories(p, ec);
    // The folder is judged by what stands there now, not by what `create_directories` returned:
    // that is false, without an error, for a folder that already exists.
    std::error_code isDir;
    g_cacheDir = !p.empty() && fs::is_directory(p, isDir) ? p.string() : std::string();
    if (!g_cacheDir.empty() || p.empty()) return g_cacheDir;
    problem = "cannot make " + p.string() + " (" + (ec ? ec.message() : std::string("not a folder")) + ")";
  }
  SayCacheUnusable(problem);  // outside the lock: the log has one of its own
  return std::string();
}

uint64_t HashBytes(std::string_view bytes, uint64_t h) {
  for (unsigned char c : bytes) {
    // The xor comes before the multiplication, which is what makes this FNV-1a. Passing an earlier
    // result as `h` continues it: "ab" hashes the same as "b" started from the hash of "a".
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t BuildStamp() {
  static const uint64_t stamp = [] {
    uint64_t h = HashBytes("brick-rescue");
#if defined(__linux__)
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      auto size = fs::file_size(exe, ec);
      auto time = fs::last_write_time(exe, ec).time_since_epoch().count();
      // The colon keeps the two numbers apart: without it, 12 and 3 would give the same text as 1
      // and 23.
      std::string id = std::to_string(size) + ":" + std::to_string(time);
      h = HashBytes(id, h);
    }
#endif
    return h;
  }();
  return stamp;
}

bool ReadCacheFileInto(const std::string& name, void* head, size_t headBytes,
                       const std::function<void*(uint64_t restBytes)>& place) {
  if (CacheDir().empty()) return false;
  const fs::path path = fs::path(CacheDir()) / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // Also keeps the unsigned subtraction below from wrapping round.
  if (ec || size < headBytes) return false;
  if (headBytes > 0 && !in.read(static_cast<char*>(head), static_cast<std::streamsize>(headBytes))) return false;
  const uint64_t rest = size - headBytes;
  void* to = place(rest);
  if (!to) return false;
  in.read(static_cast<char*>(to), static_cast<std::streamsize>(rest));
  // A file that ended before the length measured above counts as a miss, though the buffer is
  // already partly filled.
  return in.gcount() == static_cast<std::streamsize>(rest);
}

bool ReadCacheFile(const std::string& name, std::string& bytes) {
  // One read into a buffer of the file's size: the bank's samples are megabytes.
  return ReadCacheFileInto(name, nullptr, 0, [&](uint64_t size) -> void* {
    // An empty file is refused, so it reads as a miss.
    if (size == 0) return nullptr;
    bytes.resize(size);
    return bytes.data();
  });
}

void WriteCacheFile(const std::string& name, std::string_view bytes) {
  if (CacheDir().empty()) return;
  static std::atomic<unsigned> serial{0};
  // The temporary file is made beside this one, so the rename stays within one file system.
  fs::path final = fs::path(CacheDir()) / name;
  // Several runs may write the same entry at once: each writes its own temporary file.
  std::ostringstream tmpName;
  tmpName << name << ".tmp-"
#if defined(__linux__)
          << getpid() << "-"
#endif
          << std::hash<std::thread::id>{}(std::this_thread::get_id()) << "-" << serial++;
  fs::path tmp = fs::path(CacheDir()) / tmpName.str();
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      SayCacheUnusable("cannot write in " + CacheDir() + " (" + std::strerror(errno) + ")");
      return;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes out buffered bytes so that a full disk shows in the stream's state before the rename,
    // not after it.
    out.flush();
    if (!out) {
      SayCacheUnusable("cannot write " + tmp.string() + " (" + std::strerror(errno) + ")");
      std::error_code ec;
      fs::remove(tmp, ec);
      return;
    }
  }
  std::error_code ec;
  fs::rename(tmp, final, ec);
  if (ec) {
    SayCacheUnusable("cannot write " + final.string() + " (" + ec.message() + ")");
    fs::remove(tmp, ec);
  }
}

}  // namespace br
