#include "game/level_set_library.h"

#include "names/level_sets.h"
#include "names/pref_keys.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace br::LevelSetLibrary {

std::string FileOf(const std::string& stem) {
  return std::string(LevelSetNames::kFolder) + "/" + stem + LevelSetNames::kSuffix;
}

namespace {

std::string ShippedStem() { return LevelSets::StemOf(LevelSetNames::kShipped); }

// A stem the data folder can hold, as LevelSets::StemOf makes them (a stored choice is edited by
// hand as easily as a set).
bool PlainStem(const std::string& stem) {
  if (stem.empty() || stem.size() > LevelSets::kMaxNameLength) return false;
  for (char c : stem)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

// The messages name a kept set by where it lies in the data folder, so that the player can find it.
LevelSet ReadAt(const std::string& name) {
  std::string text, error;
  if (!DataFiles::ReadKept(name, LevelSets::kMaxFileBytes, text, error)) throw LevelSetError(error, -1, "");
  return LevelSets::Parse(text, name);
}

}  // namespace

LevelSet ReadKept(const std::string& stem) {
  if (!PlainStem(stem)) throw LevelSetError("\"" + stem.substr(0, 60) + "\" names no set of levelsets/", -1, "");
  return ReadAt(FileOf(stem));
}

std::vector<Entry> List() {
  std::vector<Entry> out;
  out.push_back({"", LevelSetNames::kShipped, LevelSet(), ""});
  for (const std::string& file : DataFiles::List(LevelSetNames::kFolder, LevelSetNames::kSuffix)) {
    Entry e;
    e.stem = file.substr(0, file.size() - std::string_view(LevelSetNames::kSuffix).size());
    e.name = e.stem;
    try {
      e.set = ReadKept(e.stem);
      e.name = e.set.Name();
      // A file renamed by hand would keep its records under another name than it shows.
      if (LevelSets::StemOf(e.set.Name()) != e.stem)
        throw LevelSetError(FileOf(e.stem) + ": field \"levelSet.name\": \"" + e.set.Name() + "\" is kept as " +
                                FileOf(LevelSets::StemOf(e.set.Name())) + ", not under another name",
                            -1, "levelSet.name");
    } catch (const LevelSetError& err) {
      e.set = LevelSet();
      e.error = err.what();
    }
    out.push_back(std::move(e));
  }
  return out;
}

void PlayStoredChoice() {
  if (LevelSets::InPlay().chosen) return;
  SetInPlay play;
  play.chosen = true;
  std::string stem = Prefs::GetString(PrefKeys::kLevelSet);
  if (!stem.empty()) {
    try {
      play.set = ReadKept(stem);
    } catch (const LevelSetError& e) {
      Log(std::string("Level sets: the chosen set does not read (") + e.what() + "); playing " +
          LevelSetNames::kShipped);
    }
  }
  LevelSets::Play(std::move(play));
}

bool Choose(const std::string& stem, std::string& error) {
  SetInPlay play;
  play.chosen = true;
  if (!stem.empty()) {
    try {
      play.set = ReadKept(stem);
    } catch (const LevelSetError& e) {
      error = e.what();
      return false;
    }
  }
  LevelSets::Play(std::move(play));
  Prefs::SetString(PrefKeys::kLevelSet, stem);
  return true;
}

std::string PlayingName() {
  const SetInPlay& play = LevelSets::InPlay();
  return play.set.Empty() ? std::string(LevelSetNames::kShipped) : play.set.Name();
}

bool PlayingShipped() { return LevelSets::InPlay().set.Empty(); }

namespace {

// Whether `set` may go where a kept set of its name is; empty when it may.
std::string TakenBy(const LevelSet& set, const std::string& file, const std::string& replaces, bool byVersion) {
  std::string stem = LevelSets::StemOf(set.Name());
  if (stem == ShippedStem())
    return file + ": field \"levelSet.name\": \"" + set.Name() + "\" is the name of the game's own set";
  std::vector<std::string> kept = DataFiles::List(LevelSetNames::kFolder, LevelSetNames::kSuffix);
  if (std::find(kept.begin(), kept.end(), stem + LevelSetNames::kSuffix) == kept.end()) return {};
  if (!replaces.empty() && replaces == stem) return {};
  if (!byVersion)
    return "a set named \"" + set.Name() + "\" is already kept (" + FileOf(stem) +
           "): open it to change it, or give this one another name";
  LevelSet old;
  try {
    old = ReadKept(stem);
  } catch (const LevelSetError&) {
    return {};  // what is there does not read: the player is better off with one that does
  }
  // Names that differ only in what a file name cannot hold (a space or an underscore, an
  // apostrophe) are two sets: one never replaces the other, whatever its version.
  if (old.Name() != set.Name())
    return file + ": field \"levelSet.name\": \"" + set.Name() + "\" would take the place of \"" + old.Name() +
           "\" (" + FileOf(stem) + "), a set of another name: give it a name of its own";
  if (set.Version() > old.Version()) return {};
  return file + ": field \"levelSet.version\": " + std::to_string(set.Version()) + " is not newer than the \"" +
         old.Name() + "\" already kept (version " + std::to_string(old.Version()) + ", " + FileOf(stem) + ")";
}

}  // namespace

std::string LevelCount(const LevelSet& set) {
  size_t n = set.Order().size();
  return std::to_string(n) + (n == 1 ? " level" : " levels");
}

bool Import(const std::string& path, std::string& line) {
  std::string text, error;
  if (!DataFiles::ReadOutside(path, LevelSets::kMaxFileBytes, text, error)) {
    line = error;
    return false;
  }
  LevelSet set;
  try {
    set = LevelSets::Parse(text, path);
  } catch (const LevelSetError& e) {
    line = e.what();
    return false;
  }
  if (std::string why = TakenBy(set, path, "", true); !why.empty()) {
    line = why;
    return false;
  }
  std::string stem = LevelSets::StemOf(set.Name());
  if (!DataFiles::Write(FileOf(stem), text, &error)) {
    line = path + ": not kept: " + error;
    return false;
  }
  line = "Imported \"" + set.Name() + "\" (version " + std::to_string(set.Version()) + ", " + LevelCount(set) +
         ") as " + FileOf(stem);
  return true;
}

bool Keep(const LevelSet& set, const std::string& replaces, std::string& line) {
  if (set.Empty()) {
    line = "nothing to keep";
    return false;
  }
  if (std::string why = TakenBy(set, set.File(), replaces, false); !why.empty()) {
    line = why;
    return false;
  }
  std::string stem = LevelSets::StemOf(set.Name());
  std::string error;
  if (!DataFiles::Write(FileOf(stem), set.Text(), &error)) {
    line = "not saved: " + error;
    return false;
  }
  line = "Saved \"" + set.Name() + "\" (" + LevelCount(set) + ") as " + FileOf(stem);
  return true;
}

}  // namespace br::LevelSetLibrary
