// Level sets: one file holding levels in the level format of scenes/levels/ with a small header
// (name, author, version, the order of play), read and checked by the scene loader exactly as a
// level file is, so a set that reads is a set that plays. The game ships one set (its scene's own
// level list); the player's sets live in the data directory's "levelsets/" folder.
//
//   {"levelSet": {"name": "Rooftops", "author": "Ann", "version": 2, "order": ["Ledge", "Chimneys"]},
//    "levels": [{"name": "Ledge", "tag": "Levels", "components": [{"type": "Level"}], "grid": {...}},
//               {"name": "Chimneys", ...}]}
//
// Thread safety: main loop only (reading a set builds its levels in the running engine).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/schema.h"

namespace br {

/// A fault of a level set, one line naming the file and the field ("levelSet.order item 2", or a
/// level's object and field as the scene loader names them). Where it lies, for a tool that shows
/// it in place: `level` (-1 for the header or the file as a whole) and `field`.
class LevelSetError : public LocatedDataError {
 public:
  LevelSetError(const std::string& message, int level, std::string field, std::string objectPath = {})
      : LocatedDataError(message, std::move(objectPath)), level_(level), field_(std::move(field)) {}
  /// Index in the file's "levels" of the level at fault; -1 for the header or the file itself.
  int Level() const { return level_; }
  /// The header's field at fault ("levelSet.name"), or empty for a fault inside a level.
  const std::string& Field() const { return field_; }

 private:
  int level_;
  std::string field_;
};

/// A level set read and checked. Copies share what they read.
class LevelSet {
 public:
  LevelSet();
  /// No set: nothing was read.
  bool Empty() const { return data_ == nullptr; }
  /// What the player knows it by (also what its file and its records are named after).
  const std::string& Name() const;
  const std::string& Author() const;
  /// 1 or more; a received set replaces the one of the same name only with a higher version.
  int Version() const;
  /// The names of its levels in the order they are played.
  const std::vector<std::string>& Order() const;
  /// The file's bytes as read: what a copy of it writes, and a recording keeps.
  const std::string& Text() const;
  /// Where it was read from, as messages name it.
  const std::string& File() const;

  struct Data;
  explicit LevelSet(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  const Data* Contents() const { return data_.get(); }

 private:
  std::shared_ptr<const Data> data_;
};

/// What the running game plays. It outlives scene loads, as the time scale does, and goes with the
/// engine.
struct SetInPlay {
  /// Empty: the shipped levels, the game scene's own list.
  LevelSet set;
  /// The set's best score, highest level and start level are kept (a level tried from the editor
  /// keeps none).
  bool keepsRecords = true;
  /// Where leaving the game goes; empty: the opening menu.
  std::string homeScene;
  /// Someone chose what plays this run (the command line, the player); until then the stored
  /// choice stands.
  bool chosen = false;
};
namespace LevelSets {

/// The largest set file read: 4 MiB, the bound of every scene data file.
inline constexpr size_t kMaxFileBytes = DataLimits::kFileBytes;
/// Levels in one set.
inline constexpr size_t kMaxLevels = 200;
/// Characters of a set's or a level's name, and of an author's.
inline constexpr size_t kMaxNameLength = 40;

/// Reads `text` as a level set (`file` names it in messages) and checks all of it: the header, the
/// order against the levels, and each level built by the scene loader as a level file is (every
/// template it names, every field, the parts a hazard needs, a brick a ball can break). Nothing
/// of it stays in the scene. Throws LevelSetError.
LevelSet Parse(const std::string& text, const std::string& file);

/// Builds the levels of `set` as templates of the running scene, in play order, reusing the
/// templates the scene has already loaded. Throws LevelSetError when a level no longer reads
/// (only data changed under a running game can do that).
std::vector<SceneObject*> BuildLevels(const LevelSet& set);

const SetInPlay& InPlay();
void Play(SetInPlay play);

/// The text of a file of the game's own scene data, for a tool that builds levels out of the game's
/// parts: a level (`folder` "levels", `name` "Crusher01") or a palette ("palettes", "Bricks").
/// Throws LevelSetError naming the file when there is none or it cannot be read.
std::string SceneDataText(std::string_view folder, std::string_view name);

/// Why `name` cannot name a set or a level: empty when it can. A name is 1 to 40 characters of
/// letters, digits, spaces, '-', '_' and '\'', begins and ends with a letter or digit, and so can
/// neither climb out of a folder nor name a hidden file.
std::string NameProblem(std::string_view name);

/// The file stem a set of this name is kept under (and its records are keyed by): the name with
/// spaces as '_' and '\'' left out. For a name NameProblem accepts, a plain file name.
std::string StemOf(std::string_view name);

}  // namespace LevelSets

}  // namespace br
