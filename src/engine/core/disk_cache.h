// Files the game can make again but would rather not: the synthesised sound bank and sprite
// rasters, kept under the user's cache directory and keyed by what they were made from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace br {

/// `$XDG_CACHE_HOME/brick-rescue` (else `~/.cache/brick-rescue`), made when missing; empty when
/// there is no such place or it cannot be made (nothing is cached then, and the log says so once).
/// Found once, at the first call: the environment is not read again. Safe from any thread.
std::string CacheDir();
/// Makes `dir` the cache folder from now on instead of the one the environment names (empty: the
/// environment's again). For tests, which must not change the environment while a worker may be
/// reading it; call it while no worker uses the cache.
void SetCacheDir(const std::string& dir);
/// A 64-bit hash of bytes (FNV-1a), for cache keys.
uint64_t HashBytes(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ull);
/// What identifies this build of the program (its file's size and time), so that a rebuilt
/// program, whose synthesis or rasterising may have changed, does not read older results.
uint64_t BuildStamp();
/// Reads a whole cache file; false when it is missing or unreadable.
bool ReadCacheFile(const std::string& name, std::string& bytes);
/// Reads a cache file in two parts, with no copy of the whole in between: its first `headBytes`
/// into `head`, then the rest straight into the buffer that `place` gives for the rest's size
/// (null refuses the file, once `place` has looked at the head). False when the file is missing,
/// shorter than its head, refused or unreadable.
bool ReadCacheFileInto(const std::string& name, void* head, size_t headBytes,
                       const std::function<void*(uint64_t restBytes)>& place);
/// Writes a cache file whole (a temporary file renamed into place, so a reader never sees half
/// of one). A failure is one log line, the first time, and otherwise ignored: the cache is only a
/// shortcut.
void WriteCacheFile(const std::string& name, std::string_view bytes);

}  // namespace br
