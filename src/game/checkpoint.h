// The checkpoint of a single-player game left unfinished (quit, or its window closed, mid-game):
// the level it was on, with the score, lives and lasting effects it had as that level began. The
// opening menu offers to continue from it; the game that continued removes it when it ends. It is
// a file of the data directory beside the preferences, replaced whole (a temporary file, flushed,
// renamed), so a kill while it is written loses at most the newest checkpoint; one that does not
// read as a checkpoint is set aside with one log line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace br {

struct Checkpoint {
  /// What a ball in play carries from one level to the next.
  struct Ball {
    bool spiked = false;
    bool sticky = false;
    bool ghost = false;
    bool operator==(const Ball&) const = default;
  };
  /// The level set it was played with ("" for the shipped levels): only that set goes on from it.
  std::string set;
  /// Index into the set's level list (counted from 0).
  int level = 0;
  int score = 0;
  int lives = 1;
  /// The balls in play, at least one.
  std::vector<Ball> balls{Ball{}};
  /// Streams of shots the paddle's guns were firing (0: the guns were off).
  int gunStreams = 0;
  bool operator==(const Checkpoint&) const = default;
};

/// The file's name in the data directory.
inline constexpr const char* kCheckpointFile = "checkpoint.json";
/// Its size at most: a file the game wrote is a few hundred bytes.
inline constexpr size_t kCheckpointMaxBytes = 64 * 1024;

/// The checkpoint as the file holds it.
std::string CheckpointText(const Checkpoint& c);
/// Reads a checkpoint's text; throws std::runtime_error naming the field that is wrong.
Checkpoint ParseCheckpoint(const std::string& text);

/// The stored checkpoint, or none. A file that does not read as one is set aside under a new name
/// with one log line, and there is none.
std::optional<Checkpoint> ReadCheckpoint();
/// The stored checkpoint when it is one of the level set in play (the one a game now would go on
/// from), or none.
std::optional<Checkpoint> ReadCheckpointOfThisSet();
/// The name the level set in play goes by in a checkpoint ("" for the shipped levels).
std::string SetInPlayName();
/// The set in play keeps records (a level tried from the editor keeps none, nor a checkpoint).
bool SetInPlayKeepsRecords();
/// Replaces the stored checkpoint; a failure is logged (once until a write works again).
void WriteCheckpoint(const Checkpoint& c);
/// Removes the stored checkpoint (none left is no failure).
void RemoveCheckpoint();

/// The next single-player game continues from the stored checkpoint (the opening menu's
/// "Continue"); taken, and so cleared, by the game manager that starts next.
void ContinueNextGame();
bool TakeContinueRequest();

}  // namespace br
