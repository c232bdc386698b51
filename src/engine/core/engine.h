// The engine: owns the scene's objects and templates, runs the frame loop, delayed calls and
// routines, and loads scenes. Subsystems (physics, drawing, audio, …) plug in as `EngineSystem`s.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "platform/level_sets.h"
#include "platform/scene.h"
#include "platform/schema.h"
#include "platform/time.h"

namespace br {

/// A subsystem the frame loop calls at fixed points (see `Engine::RunFrame` for the order).
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  /// Phase 1: platform events become touches, pointer and key events; widgets react.
  virtual void PollInput() {}
  /// Phase 3, once per fixed step after the behaviours' `OnStep`: simulate and report contacts.
  virtual void PhysicsStep(float dt) { (void)dt; }
  /// Phase 6, before `OnFrameEnd`.
  virtual void Animate(float dt) { (void)dt; }
  /// Phase 6, after `OnFrameEnd`.
  virtual void AfterFrameEnd(float dt) { (void)dt; }
  /// Phase 7.
  virtual void Draw() {}
  /// Phase 8: an object is leaving the scene for good (after its `OnDestroy`).
  virtual void ObjectDestroyed(SceneObject& obj) { (void)obj; }
  /// The current scene is about to be replaced.
  virtual void SceneUnloading() {}
  /// A new scene has been introduced.
  virtual void SceneLoaded() {}
  virtual void Quit() {}
};

/// The project's layer table: layer names in number order, and the pairs of layers whose colliders
/// pass through each other.
struct LayerTable {
  std::vector<std::string> names{"Default"};
  std::vector<std::pair<int, int>> ignored;
};
/// Reads a layer table file, {"layers": [names], "ignoreCollisions": [[name, name], ...]}: at most
/// 32 distinct names. A missing file is the table of "Default" alone; any other fault throws
/// `LocatedDataError` naming the file and the entry.
LayerTable ReadLayerTable(const std::string& path);

class Engine {
 public:
  struct Options {
    std::string dataRoot;    ///< holds assets/ (and scenes/ unless scenesDir says otherwise)
    std::string scenesDir;   ///< empty: dataRoot/scenes
    double fixedStep = 0.02; ///< physics step in game seconds
    int maxStepsPerFrame = 8;
  };

  explicit Engine(Options options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine of this run; throws when there is none.
  static Engine& Current();
  static Engine* TryCurrent();

  const Options& options() const { return options_; }
  const std::string& ScenesDir() const { return scenesDir_; }
  std::string AssetPath(std::string_view relative) const;
  /// Layer pairs that pass through each other, by layer number: the "ignoreCollisions" of the
  /// project's layer table (assets/config/layers.json), read with the layer names at start.
  const std::vector<std::pair<int, int>>& IgnoredLayerPairs() const { return ignoredLayerPairs_; }

  // ---- Subsystems -----------------------------------------------------------------------
  template <class S>
  S& AddSystem(std::unique_ptr<S> system) {
    S& ref = *system;
    systemsByType_[typeid(S)] = system.get();
    systems_.push_back(std::move(system));
    return ref;
  }
  template <class S>
  S* System() const {
    auto it = systemsByType_.find(typeid(S));
    return it == systemsByType_.end() ? nullptr : static_cast<S*>(it->second);
  }

  // ---- Scenes ---------------------------------------------------------------------------
  /// Loads a scene now, replacing the current one; throws `DataError` on bad data (the current
  /// scene is then kept).
  void LoadSceneNow(const std::string& name);
  /// Loads a scene from a file path (tests, `--scenes-dir`).
  void LoadSceneFile(const std::string& path, const std::string& name);
  /// Asks for a load at the end of the frame.
  void RequestScene(std::string name) { pendingScene_ = std::move(name); }
  const std::string& SceneName() const { return sceneName_; }
  /// Removes every object and template (the time scale stays).
  void ClearScene();

  /// What the game plays (platform/level_sets.h): kept across scene loads.
  SetInPlay& LevelSetInPlay() { return setInPlay_; }
  /// State kept across scene loads by type (KeptAcrossScenes).
  std::shared_ptr<void>& KeptSlot(std::type_index type) { return kept_[type]; }

  // ---- The frame --------------------------------------------------------------------------
  /// Runs one frame of `unscaledDt` real seconds.
  void RunFrame(double unscaledDt);
  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }
  /// Calls `OnQuit` on every live behaviour and the systems' `Quit` (once).
  void Shutdown();

  double GameTime() const { return gameTime_; }
  double UnscaledTime() const { return unscaledTime_; }
  float CurrentDelta() const { return currentDelta_; }
  float UnscaledDelta() const { return unscaledDelta_; }
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  uint64_t FrameCount() const { return frames_; }
  uint64_t PhysicsSteps() const { return physicsSteps_; }

  // ---- Objects ----------------------------------------------------------------------------
  SceneObject& CreateObject(std::string name, Transform* parent);
  SceneObject& SpawnCopy(const SceneObject& original, Transform* parent, const Vec2* worldPos, const float* worldRot);
  void Destroy(SceneObject* obj);
  void Destroy(Component* c);
  /// Adds a component to an object, running its hooks when the object is live.
  Component& AddComponentTo(SceneObject& obj, const Schema& schema);
  /// Live objects of the scene in creation order (templates excluded).
  const std::vector<std::unique_ptr<SceneObject>>& Objects() const { return objects_; }
  SceneObject* FindTemplate(std::string_view name) const;
  SceneObject* FindByPath(std::string_view path) const;
  /// Root objects of the scene in creation order.
  std::vector<SceneObject*> Roots() const;

  // ---- Delayed calls and routines -----------------------------------------------------------
  void CallLater(Behaviour& b, std::string_view method, double delay, double period);
  void CancelCalls(Behaviour& b, std::string_view method);
  void CancelCalls(Behaviour& b);
  bool IsCallPending(const Behaviour& b, std::string_view method) const;
  int PendingCalls(const Behaviour& b, std::string_view method) const;
  void StartRoutine(Behaviour& b, Routine routine);
  void StopRoutines(Behaviour& b);
  void Post(std::function<void()> fn);

  // ---- Worker threads ------------------------------------------------------------------------
  /// Runs `work` on a thread of its own that this engine owns (what `RunOnWorker` does). The
  /// engine joins every one before it is gone, at `Shutdown` and again as it is destroyed, so no
  /// worker outlives it: the work must end by itself. Safe from any thread.
  void StartWorker(std::function<void()> work);
  /// Waits for every worker started so far, and for those they start meanwhile (in the browser:
  /// runs every piece of work still to run).
  void JoinWorkers();
  /// Work made of pieces, off the main loop (what `RunOffMainLoop` does): `whole` on a worker
  /// thread, where there are threads; in the browser, which has none here, `piece` again and again
  /// on the main loop, up to `kWorkSlice` of them at the end of each frame, until it returns false.
  void StartPieces(std::function<void()> whole, std::function<bool()> piece);
  /// Runs pieces of work (see `StartPieces`) for up to `budget`; true when it ran any. Nothing runs,
  /// and it returns false, where work has threads of its own.
  bool RunWorkSlice(std::chrono::steady_clock::duration budget);
  /// The time a frame gives the work pieces in the browser: with a frame's own work, well inside a
  /// 60 Hz display's 16.7 ms.
  static constexpr std::chrono::milliseconds kWorkSlice{4};

  // ---- Hooks, for SceneObject and the systems ----------------------------------------------
  /// Runs a behaviour's hook, logging (not propagating) what it throws.
  template <class F>
  void Guard(Behaviour& b, const char* hook, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportHookError(b, hook, e.what());
    }
  }
  void ActivationChanged(SceneObject& obj, bool nowActive);
  void EnabledChanged(Component& c);
  /// Snapshot-safe iteration over live behaviours in creation order.
  const std::vector<Behaviour*>& Behaviours() const { return behaviours_; }
  void EnsureBegun(Behaviour& b);

  /// Templates built by the loader, adopted with the scene.
  struct StagedScene {
    std::vector<std::unique_ptr<SceneObject>> objects;    // scene objects, creation order
    std::vector<std::unique_ptr<SceneObject>> templates;  // template objects, all of their trees
    std::map<std::string, SceneObject*, std::less<>> templateRoots;
  };
  /// Takes templates built while the scene runs (a level set's levels) into the scene: they live
  /// until it is replaced. Templates the scene already had are kept as they are.
  void AdoptTemplates(StagedScene staged);
  /// The scene's templates by name.
  const std::map<std::string, SceneObject*, std::less<>>& TemplateRoots() const { return templateRoots_; }
  /// Copies a tree without running hooks; new objects are appended to `into`.
  SceneObject* CloneTree(const SceneObject& src, Transform* parent, bool asTemplate,
                         std::vector<std::unique_ptr<SceneObject>>& into);
  uint64_t NextObjectId() { return ++lastId_; }
  /// The active objects with `tag`, in scene order, kept per tag until the scene changes (the play
  /// searches for its balls, bricks and bonuses every frame, and most frames nothing of that
  /// changed). The answer belongs to this engine and lives as long as it.
  const std::vector<SceneObject*>& ActiveWithTag(std::string_view tag);

 private:
  void Adopt(StagedScene staged);
  void Introduce(size_t firstNewObject);
  void IntroduceBehaviour(Behaviour& b);
  void EndOfFrame();
  void FinishDestruction();
  void RunDelayedCalls();
  void RunRoutines();
  void DrainPosts();
  void ReportHookError(Behaviour& b, const char* hook, const char* what);
  void LoadLayers();
  std::vector<std::pair<int, int>> ignoredLayerPairs_;

  struct DelayedCall {
    uint64_t seq;
    Ref<Behaviour> target;
    std::string method;
    double due;
    double period;  // < 0: once
    bool cancelled = false;
  };
  struct RunningRoutine {
    Ref<Behaviour> owner;
    Routine::Handle handle;
    bool stopped = false;
  };

  Options options_;
  std::string scenesDir_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::map<std::type_index, EngineSystem*> systemsByType_;

  std::vector<std::unique_ptr<SceneObject>> objects_;
  mutable std::vector<SceneObject*> roots_;  // Roots() as of scene version rootsVersion_
  mutable uint64_t rootsVersion_ = 0;
  std::vector<std::unique_ptr<SceneObject>> templates_;
  std::map<std::string, SceneObject*, std::less<>> templateRoots_;
  std::vector<Behaviour*> behaviours_;
  std::vector<SceneObject*> pendingObjects_;
  std::vector<Component*> pendingComponents_;
  std::string sceneName_;
  std::string pendingScene_;
  SetInPlay setInPlay_;
  std::map<std::type_index, std::shared_ptr<void>> kept_;

  std::vector<DelayedCall> calls_;
  uint64_t callSeq_ = 0;
  std::vector<RunningRoutine> routines_;
  bool runningRoutines_ = false;
  std::mutex postMutex_;
  std::vector<std::function<void()>> posts_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex workersMutex_;
  std::vector<Worker> workers_;
  std::list<std::function<bool()>> pieces_;  // the browser's work, run in slices of frames

  double gameTime_ = 0;
  double unscaledTime_ = 0;
  float currentDelta_ = 0;
  float unscaledDelta_ = 0;
  float timeScale_ = 1;
  double accumulator_ = 0;
  uint64_t frames_ = 0;
  uint64_t physicsSteps_ = 0;
  uint64_t lastId_ = 0;
  struct TagSearch {
    std::string tag;
    uint64_t version = 0;  // the scene version it was made at; 0: never
    std::vector<SceneObject*> objects;
  };
  std::vector<TagSearch> tagSearches_;
  bool quitRequested_ = false;
  bool shutDown_ = false;
  Engine* previous_ = nullptr;
};

/// Work made of pieces that must not hold up a frame: `whole` on a worker of the running engine
/// where there are threads, `piece` in slices of the main loop in the browser (see
/// `Engine::StartPieces`). Either way the engine finishes it before it goes. Throws
/// std::logic_error when no engine runs.
void RunOffMainLoop(std::function<void()> whole, std::function<bool()> piece);

/// Where work runs in pieces on the main loop (the browser), runs all of the running engine's
/// still to run and returns whether there was any; elsewhere returns false at once. Whatever waits
/// for such work calls it first, instead of blocking for ever on a thread that is not there.
bool RunPendingWork();

}  // namespace br
