// The preference store behind platform/prefs.h: a JSON file in the player's data directory,
// replaced atomically, and the engine system that writes it at the end of a frame that changed it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/engine.h"

namespace br {

/// A file-backed map from keys to integers or texts.
class Preferences {
 public:
  /// Reads `<dir>/prefs.json` when there is one; an empty `dir` keeps the store in memory only.
  /// A file that does not read as a store is kept aside under a new name, logged, and the store
  /// starts empty, so nothing the player had is overwritten unseen.
  explicit Preferences(std::string dir);

  bool Has(std::string_view key) const;
  int GetInt(std::string_view key) const;
  std::string GetString(std::string_view key) const;
  void SetInt(std::string_view key, int value);
  void SetString(std::string_view key, std::string_view value);
  void Delete(std::string_view key);
  /// Takes a value from elsewhere (a recording's copy of a store) as a stored one: a value that
  /// cannot stand for its key is logged, naming `source`, and left out.
  void Adopt(std::string_view key, const std::variant<int, std::string>& value, std::string_view source);
  /// Every key with its value.
  const std::map<std::string, std::variant<int, std::string>, std::less<>>& Values() const { return values_; }

  /// Changed since the last successful write.
  bool Dirty() const { return dirty_; }
  /// Writes the store when it changed: a temporary file, flushed to the disk, renamed over the
  /// old one. A crash at any point leaves the old file or the new one. False when writing failed.
  bool Flush();
  /// The file (empty for a memory-only store).
  const std::string& Path() const { return path_; }
  /// Where the last unreadable file was kept (empty when none was met).
  const std::string& KeptAside() const { return keptAside_; }

 private:
  void Load();
  std::map<std::string, std::variant<int, std::string>, std::less<>> values_;
  std::string path_;
  std::string keptAside_;
  bool dirty_ = false;
  bool failing_ = false;
};

/// Owns the run's store and writes it at the end of each frame that changed it, before a scene is
/// replaced, and at quit.
class PrefsSystem : public EngineSystem {
 public:
  explicit PrefsSystem(const std::string& dataDir) : prefs_(dataDir) {}
  ~PrefsSystem() override { prefs_.Flush(); }
  Preferences& Store() { return prefs_; }
  void AfterFrameEnd(float) override { prefs_.Flush(); }
  void SceneUnloading() override { prefs_.Flush(); }
  void Quit() override { prefs_.Flush(); }

 private:
  Preferences prefs_;
};

}  // namespace br
