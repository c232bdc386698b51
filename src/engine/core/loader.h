// Reads scene files and templates (JSON under scenes/) into object trees, checking everything it
// reads; a problem fails the whole load with one message naming file, object path and field.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/engine.h"

namespace br {

/// Reads a scene data file: at most `DataLimits::kFileBytes`, values nested at most
/// `DataLimits::kNesting` deep. Throws `LocatedDataError` naming the file (and line and column
/// for a syntax error; never the text itself).
nlohmann::json ParseDataFile(const std::string& path);

/// The text of a JSON value for a message, at most about `limit` characters, however large or
/// deeply nested the value is.
std::string ShortJson(const nlohmann::json& j, size_t limit = 60);

/// What field loaders can reach while a file is read.
class LoadContext {
 public:
  Engine& engine;
  std::string file;                     // file being read, for messages
  SceneObject* owner = nullptr;         // object whose fields are being read ("./" references)
  std::vector<SceneObject*> fileRoots;  // roots of the file being read (absolute references)
  std::function<SceneObject*(const std::string&)> loadTemplate;
  NumberRange range;                    // what the field being read accepts


  explicit LoadContext(Engine& e) : engine(e) {}
};

class SceneLoader {
 public:
  explicit SceneLoader(Engine& engine);
  ~SceneLoader();

  /// Loads a scene file and every template it reaches.
  Engine::StagedScene LoadScene(const std::string& path);

  /// For loads into a scene that is already running: templates it has loaded are taken as they
  /// are instead of being read again.
  void UseLoadedTemplates(const std::map<std::string, SceneObject*, std::less<>>& loaded);
  /// Builds one object entry held in memory (a level of a level set) as a template, with every
  /// check a template file gets; `file` names it in messages. `entry` must outlive the loader.
  SceneObject* LoadEntry(const nlohmann::json& entry, const std::string& file);
  /// What was built: the templates made (their trees) and the names of those read from files.
  Engine::StagedScene TakeStaged() { return std::move(staged_); }
  /// Objects built so far, templates included (for limits over several entries).
  size_t BuiltObjects() const { return staged_.objects.size() + staged_.templates.size(); }

 private:
  struct Pending;
  SceneObject* LoadTemplate(const std::string& name);
  SceneObject* BuildObject(const nlohmann::json& entry, Transform* parent, bool asTemplate,
                           std::vector<std::unique_ptr<SceneObject>>& into, const std::string& file,
                           std::vector<Pending>& pending, int depth);
  void ExpandGrid(const nlohmann::json& grid, SceneObject& owner, bool asTemplate,
                  std::vector<std::unique_ptr<SceneObject>>& into, const std::string& file);
  void LoadFields(std::vector<Pending>& pending, const std::string& file, const std::vector<SceneObject*>& roots);
  void Check(SceneObject& root, const std::string& file);
  void CheckTargets(const FieldInfo& f, const Component& comp, const SceneObject* obj, const std::string& file);
  void CheckOnePerScene(const std::string& file);
  void CountObjects(const std::string& file, const SceneObject* where);
  void CheckLimits(const std::vector<SceneObject*>& roots, const std::string& file);
  [[noreturn]] void Fail(const std::string& file, const SceneObject* obj, const std::string& what);

  Engine& engine_;
  Engine::StagedScene staged_;
  std::vector<std::string> loading_;  // templates being read, outermost first
  std::vector<std::unique_ptr<nlohmann::json>> heldOverrides_;
  std::map<const SceneObject*, std::string> templateFiles_;  // each template's root: its file
};

}  // namespace br
