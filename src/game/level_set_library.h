// The level sets a player has: the one the game ships (its scene's own 24 levels) and those kept
// in the data folder's levelsets/, one file each; which one plays (the choice is remembered);
// importing a set received from someone; keeping a set made in the editor. Every set is checked
// whole before it is kept or played, and a refusal is one line that names the file and the field.
#pragma once

#include <string>
#include <vector>

#include "platform/level_sets.h"

namespace br::LevelSetLibrary {

/// One set the player can choose.
struct Entry {
  /// Its file stem in levelsets/; empty for the shipped set.
  std::string stem;
  /// What it is called.
  std::string name;
  /// The set read; empty for the shipped set and for a file that did not read.
  LevelSet set;
  /// Why the file did not read (one line); empty when it did.
  std::string error;
};

/// The shipped set first, then each file of levelsets/ by file name, each read and checked.
std::vector<Entry> List();

/// The file of the kept set of this stem, "levelsets/STEM.json".
std::string FileOf(const std::string& stem);
/// "1 level", "3 levels": the levels the set plays.
std::string LevelCount(const LevelSet& set);
/// Reads and checks the kept set of this stem; throws LevelSetError (the file missing or not
/// readable is one too).
LevelSet ReadKept(const std::string& stem);

/// Makes the stored choice ("LevelSet") what plays, unless something was chosen this run already.
/// A stored choice that names no set, or a set that no longer reads, is one log line and plays
/// the shipped set.
void PlayStoredChoice();
/// Plays the kept set of this stem, or the shipped set for an empty stem, and remembers the
/// choice. False, with the refusal in `error` and nothing changed, when the set does not read.
bool Choose(const std::string& stem, std::string& error);
/// The name of the set in play ("Brick Rescue" for the shipped one).
std::string PlayingName();
/// The set in play is the shipped one: its scores go to the online board.
bool PlayingShipped();

/// Copies the set in the file at `path` into levelsets/ after reading and checking all of it. It
/// is kept under its name's stem; a set of that name already kept is replaced only by a higher
/// version, and the shipped set's name is taken. True with what was done in `line`; false with
/// the one-line refusal in `line`, and nothing in the data folder changed.
bool Import(const std::string& path, std::string& line);

/// Keeps a set made in the editor in levelsets/. A kept set of the same name is replaced only
/// when it is the one the editor opened (`replaces`, a stem; empty for a new set). True with where
/// it went in `line`; false with why not.
bool Keep(const LevelSet& set, const std::string& replaces, std::string& line);

}  // namespace br::LevelSetLibrary
