// Points the game's cache at a folder of the test's own while it lives, and back at the
// environment's after: not through the environment, which a worker may be reading meanwhile.
#pragma once

#include <filesystem>

#include "engine/core/disk_cache.h"

namespace br::test {

class CacheDirForTest {
 public:
  explicit CacheDirForTest(const std::filesystem::path& dir) { SetCacheDir(dir.string()); }
  ~CacheDirForTest() { SetCacheDir(""); }
  CacheDirForTest(const CacheDirForTest&) = delete;
  CacheDirForTest& operator=(const CacheDirForTest&) = delete;
};

}  // namespace br::test
