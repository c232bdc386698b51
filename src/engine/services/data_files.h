// The data directory behind platform/files.h, and the atomic file replacement the preferences use
// as well.
#pragma once

#include <string>

#include "engine/core/engine.h"

namespace br {

/// Replaces `path` with `text`: a temporary file beside it, flushed, renamed over it, and the
/// directory flushed. False with `error` set when any step failed (the old file is then kept).
bool ReplaceFileAtomically(const std::string& path, const std::string& text, std::string* error);

/// Moves `path` aside to "<path>.unreadable-<UTC time>"; returns the new path, or empty on failure.
std::string MoveAside(const std::string& path);

/// Knows the run's data directory (empty: this run keeps no files).
class DataDirSystem : public EngineSystem {
 public:
  explicit DataDirSystem(std::string dir) : dir_(std::move(dir)) {}
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace br
