// The data directory behind platform/files.h, and the atomic file replacement the preferences use
// as well.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace br {

/// Replaces `path` with `text`: a temporary file beside it, flushed, renamed over it, and the
/// directory flushed. False with `error` set when any step failed (the old file is then kept).
bool ReplaceFileAtomically(const std::string& path, const std::string& text, std::string* error);

/// Moves `path` aside to "<path>.unreadable-<UTC time>"; returns the new path, or empty on failure.
std::string MoveAside(const std::string& path);

/// How a store file was read by ReadStoreFile.
struct StoreFileRead {
  enum class Outcome {
    Absent,     ///< no file: the store starts empty
    Taken,      ///< read, and its text taken
    KeptAside,  ///< not readable as a store: moved to `aside`, the store starts empty
    LeftAlone,  ///< not readable, and it could not be moved either: never write the store this run
  };
  Outcome outcome = Outcome::Absent;
  std::string aside;
};

/// Reads a file in which the player's own store is kept (the preferences, this device's records):
/// a regular file of at most `maxBytes` (a link is followed to one) whose text `take` accepts; it
/// refuses by throwing, and a message beginning with the path is shown from the line number on.
/// Any other file (missing aside) is moved aside with one log line, "`owner`: PATH could not be
/// read (why); kept as ASIDE, starting with `empty`", or, when it cannot be moved, "… nor moved
/// aside; `unsaved`". So nothing the player had is overwritten unseen. `take` may have filled
/// its store partly when it throws: the caller empties it for any outcome but Taken.
StoreFileRead ReadStoreFile(const std::string& path, size_t maxBytes, const std::function<void(const std::string&)>& take,
                            const std::string& owner, const std::string& empty, const std::string& unsaved);

/// One answer of the data directory's list and read calls (platform/files.h) that a recording
/// keeps, so that its replay is answered the same without the player's files.
struct DataAnswer {
  enum class Kind : uint8_t { List, Read, Outside };
  Kind kind = Kind::Read;
  std::string name;  ///< the folder listed, the file read
  bool ok = false;
  std::string text;  ///< the names listed (one a line), the file's text, or why it could not be read
};
/// While set, every answer is told to `sink` (a recording run). Main loop only.
void SetDataAnswerSink(std::function<void(const DataAnswer&)> sink);
/// While set, the calls are answered from these, in order, instead of the disk (a replay); a call
/// that is not the next one answered is refused with a line saying so.
void SetDataAnswerSource(std::vector<DataAnswer> answers);
/// Back to the disk: no sink, no source.
void ClearDataAnswers();

/// Removes `path` (a missing one is no failure) and flushes the directory, so the removal outlives
/// a power cut. False with `error` set when it could not.
bool RemoveFileDurably(const std::string& path, std::string* error);

/// Knows the run's data directory. A run without one (a replay) touches no file of the player's:
/// its data files live in memory for the run, starting from what it was given (a recording's copy).
class DataDirSystem : public EngineSystem {
 public:
  explicit DataDirSystem(std::string dir) : dir_(std::move(dir)) {}
  const std::string& Dir() const { return dir_; }

  /// The files of a run without a directory, by name.
  std::map<std::string, std::string, std::less<>>& MemoryFiles() { return memory_; }

 private:
  std::string dir_;
  std::map<std::string, std::string, std::less<>> memory_;
};

}  // namespace br
