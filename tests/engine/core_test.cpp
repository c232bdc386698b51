// The frame loop, lifecycle, destruction, delayed calls, routines, templates and scene loads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/core/services.h"
#include "platform/log.h"
#include "platform/schema.h"
#include "platform/time.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// Points at the running CoreTest's trace and is null otherwise, which makes Trace do nothing. Each
// test's scene is a local that dies before TearDown, so hooks fired while it is torn down still
// reach a live vector.
std::vector<std::string>* g_trace = nullptr;
void Trace(const std::string& s) {
  if (g_trace) g_trace->push_back(s);
}

// Records every hook it gets, tagged with its object's name.
class Probe : public Behaviour {
 public:
  std::string Who() const { return Object().Name(); }
  void OnCreate() override { Trace(Who() + ".create"); }
  void OnActivate() override { Trace(Who() + ".activate"); }
  void OnDeactivate() override { Trace(Who() + ".deactivate"); }
  void OnBegin() override { Trace(Who() + ".begin"); }
  void OnFrame() override { Trace(Who() + ".frame"); }
  void OnDestroy() override { Trace(Who() + ".destroy"); }
  // Reached by its registered name through delayed calls and by member pointer through Event. The
  // time is logged in whole hundredths, and adding 0.5 before the cast rounds it, so 0.3 s gives
  // 30 even if the sum of frame times lands just below.
  void Tick() {
    ++ticks;
    Trace(Who() + ".tick@" + std::to_string(static_cast<int>(Time::Now() * 100 + 0.5)));
  }
  // Each co_await suspends the routine and hands control back to the loop. Started at time 0, it
  // logs step1@50 and step2@150.
  Routine Steps() {
    Trace(Who() + ".step0");
    co_await Wait(0.5);
    Trace(Who() + ".step1@" + std::to_string(static_cast<int>(Time::Now() * 100 + 0.5)));
    co_await Wait(1.0);
    Trace(Who() + ".step2@" + std::to_string(static_cast<int>(Time::Now() * 100 + 0.5)));
  }
  // Unlike the three members below, ticks is not registered as a field, so scene files have no
  // name by which to set it.
  int ticks = 0;
  Ref<SceneObject> target;
  Ref<Probe> peer;
  int value = 0;
};

// Spawns a child probe from inside a physics step, once.
class Spawner : public Behaviour {
 public:
  // done is set before the object is created, so later steps return at once and there is only one
  // "late" object to trace.
  void OnStep() override {
    if (done) return;
    done = true;
    Trace("spawn");
    CreateObject("late").Add<Probe>();
  }
  bool done = false;
};

// Says what it finds by the tag "Ball" when its engine quits.
class TagAtQuit : public Behaviour {
 public:
  void OnQuit() override {
    SceneObject* found = FindWithTag("Ball");
    Trace("quit found " + (found ? found->Name() : std::string("nothing")));
  }
};

void RegisterTestTypes() {
  static bool once = [] {
    ComponentRegistry()
        .Add<Probe>("Probe")
        .Field("target", &Probe::target).Takes({"anything", {}})
        .Field("peer", &Probe::peer)
        .Field("value", &Probe::value)
        .Method("Tick", &Probe::Tick);
    ComponentRegistry().Add<Spawner>("Spawner");
    ComponentRegistry().Add<TagAtQuit>("TagAtQuit");
    return true;
  }();
  (void)once;
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    g_trace = &trace;
  }
  void TearDown() override { g_trace = nullptr; }
  // Position of the first matching entry, or -1 if there is none. Since -1 sorts before every real
  // position, an order check needs its earlier entry known to be present.
  int Index(const std::string& s) {
    auto it = std::find(trace.begin(), trace.end(), s);
    return it == trace.end() ? -1 : static_cast<int>(it - trace.begin());
  }
  std::vector<std::string> trace;
};

TEST_F(CoreTest, ObjectCreatedDuringAStepBeginsBeforeItsFirstFrame) {
  test::TestScene scene;
  scene.Create("spawner").Add<Spawner>();
  scene.Frames(2, 0.02);  // one physics step in each frame
  // Anchors the chain below: once "spawn" is known to be present, each EXPECT_LT also proves that
  // its later entry exists.
  ASSERT_GE(Index("spawn"), 0);
  EXPECT_LT(Index("spawn"), Index("late.create"));
  EXPECT_LT(Index("late.create"), Index("late.activate"));
  EXPECT_LT(Index("late.activate"), Index("late.begin"));
  EXPECT_LT(Index("late.begin"), Index("late.frame"));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "late.begin"), 1);
}

TEST_F(CoreTest, DestructionTakesEffectAtTheEndOfTheFrame) {
  test::TestScene scene;
  SceneObject& parent = scene.Create("parent");
  parent.Add<Probe>();
  SceneObject& child = scene.Create("child", &parent.transform);
  child.Add<Probe>();
  scene.Frames(1);
  // Refs are taken while both objects live, so they can later show that the objects are gone; a
  // raw pointer could not be tested that way.
  Ref<SceneObject> p(parent), c(child);

  Destroy(&parent);
  EXPECT_TRUE(p);  // still there for the rest of the frame
  EXPECT_TRUE(p->IsDestroying());
  // Drops the hooks of the first frame, so the order checks below see only the frame in which the
  // objects die.
  trace.clear();
  scene.Frames(1);
  EXPECT_FALSE(p);
  // Only the parent was passed to Destroy; the child goes with it.
  EXPECT_FALSE(c);
  EXPECT_TRUE(p == nullptr);
  EXPECT_EQ(FindByName("child"), nullptr);
  // Both got their last hooks in that frame, and the frame's updates still ran for them before.
  EXPECT_LT(Index("parent.frame"), Index("parent.deactivate"));
  EXPECT_LT(Index("parent.deactivate"), Index("parent.destroy"));
  EXPECT_GE(Index("child.destroy"), 0);
  // Using an emptied Ref throws instead of touching a dead object.
  EXPECT_THROW((void)p->Name(), std::logic_error);
}

TEST_F(CoreTest, ActivationReachesChildrenAndFindsSkipInactive) {
  test::TestScene scene;
  SceneObject& a = scene.Create("a");
  a.SetTag("Ball");
  SceneObject& b = scene.Create("b", &a.transform);
  b.SetTag("Ball");
  b.Add<Probe>();
  SceneObject& c = scene.Create("c");
  c.SetTag("Ball");
  // Results come in creation order here, and the child counts although it sits below another
  // match.
  EXPECT_EQ(FindAllWithTag("Ball"), (std::vector<SceneObject*>{&a, &b, &c}));
  trace.clear();
  a.SetActive(false);
  EXPECT_FALSE(b.IsActive());
  // The child's own flag stays true while its parent is off, which is why reactivating the parent
  // alone brings it back.
  EXPECT_TRUE(b.ActiveSelf());
  // Only b carries a Probe, so a's own change leaves no entry.
  EXPECT_EQ(trace, std::vector<std::string>{"b.deactivate"});
  EXPECT_EQ(FindWithTag("Ball"), &c);
  a.SetActive(true);
  EXPECT_EQ(FindWithTag("Ball"), &a);
  EXPECT_EQ(trace.back(), "b.activate");
}

// What a scene finds by tag is its own engine's: an engine going while a newer one runs (a test
// replacing its scene) finds its own objects in its last hooks, not the newer engine's.
TEST_F(CoreTest, TagSearchesBelongToTheirEngine) {
  auto older = std::make_unique<test::TestScene>();
  older->Create("older ball").SetTag("Ball");
  older->Create("keeper").Add<TagAtQuit>();
  older->Frames(1);
  EXPECT_EQ(FindWithTag("Ball")->Name(), "older ball");
  test::TestScene newer;
  newer.Create("newer ball").SetTag("Ball");
  EXPECT_EQ(FindWithTag("Ball")->Name(), "newer ball");
  trace.clear();
  older.reset();
  EXPECT_EQ(trace, std::vector<std::string>{"quit found older ball"});
  EXPECT_EQ(FindWithTag("Ball")->Name(), "newer ball");
}

TEST_F(CoreTest, InactiveObjectIsCreatedOnFirstActivation) {
  test::TestScene scene;
  SceneObject& a = scene.Create("a");
  // Deactivated before the Probe is added, so adding it must not run OnCreate; the hook waits for
  // the first activation.
  a.SetActive(false);
  a.Add<Probe>();
  scene.Frames(2);
  EXPECT_TRUE(trace.empty());
  a.SetActive(true);
  scene.Frames(1);
  // Compares the whole trace, so an extra or repeated hook fails as well as a wrong order.
  EXPECT_EQ(trace, (std::vector<std::string>{"a.create", "a.activate", "a.begin", "a.frame"}));
}

TEST_F(CoreTest, DelayedCallsRunOnGameTimeAndCanBeCancelled) {
  test::TestScene scene;
  auto& once = scene.Create("once").Add<Probe>();
  auto& rep = scene.Create("rep").Add<Probe>();
  auto& gone = scene.Create("gone").Add<Probe>();
  once.CallLater("Tick", 0.25f);
  rep.CallRepeating("Tick", 0.1f, 0.2f);
  gone.CallRepeating("Tick", 0.1f, 0.1f);
  // A second call under the same name, due at 0.5. The cancel below must remove it together with
  // the repeating one.
  gone.CallLater("Tick", 0.5f);
  scene.Frames(9, 0.05);  // t = 0.45
  EXPECT_EQ(once.ticks, 1);
  EXPECT_EQ(rep.ticks, 2);  // 0.1, 0.3
  EXPECT_TRUE(gone.IsCallPending("Tick"));
  gone.CancelCalls("Tick");
  EXPECT_FALSE(gone.IsCallPending("Tick"));
  int goneTicks = gone.ticks;

  // At scale 0 the frames add no game time, so rep's third call, due at 0.5, stays pending until
  // the scale is restored.
  Time::SetScale(0);
  scene.Frames(20, 0.05);
  EXPECT_EQ(rep.ticks, 2);  // time stands still
  Time::SetScale(1);
  scene.Frames(2, 0.05);  // t = 0.55
  EXPECT_EQ(rep.ticks, 3);
  // Without a name, every pending call of the component is dropped. The ten frames that follow
  // reach t = 1.05, past the times when rep and gone would have fired again.
  rep.CancelCalls();
  scene.Frames(10, 0.05);
  EXPECT_EQ(rep.ticks, 3);
  EXPECT_EQ(gone.ticks, goneTicks);
  EXPECT_EQ(once.ticks, 1);
}

// Method names are plain strings looked up at run time, so a misspelt one shows up as a log entry
// and not as a build error.
TEST_F(CoreTest, CallToAnUnknownMethodIsLoggedNotRun) {
  test::TestScene scene;
  auto& p = scene.Create("p").Add<Probe>();
  p.CallLater("Nope", 0);
  scene.Frames(1);
  EXPECT_TRUE(scene.LogContains("Probe has no callable method \"Nope\""));
}

TEST_F(CoreTest, RoutineWaitsInGameTimeAndEndsWithItsObject) {
  test::TestScene scene;
  auto& p = scene.Create("r").Add<Probe>();
  p.StartRoutine(p.Steps());
  EXPECT_EQ(trace.back(), "r.step0");  // runs at once up to the first wait
  // Five frames of 0.1 s reach the first wait's end at 0.5. The 30 frames at scale 0 add nothing,
  // and ten more reach 1.5, when the second wait ends.
  scene.Frames(5, 0.1);
  EXPECT_GE(Index("r.step1@50"), 0);
  Time::SetScale(0);
  scene.Frames(30, 0.1);
  EXPECT_EQ(Index("r.step2@150"), -1);
  Time::SetScale(1);
  scene.Frames(10, 0.1);
  EXPECT_GE(Index("r.step2@150"), 0);

  auto& q = scene.Create("q").Add<Probe>();
  q.StartRoutine(q.Steps());
  // Destroyed while suspended in its first wait, which would have ended at 2.0. The 20 frames run
  // well past that, and the prefix match catches a resume at any time.
  Destroy(&q.Object());
  scene.Frames(20, 0.1);
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](auto& s) { return s.starts_with("q.step1"); }), 0);
}

TEST_F(CoreTest, EventsCallInOrderAndDropDestroyedSubscribers) {
  test::TestScene scene;
  auto& a = scene.Create("a").Add<Probe>();
  auto& b = scene.Create("b").Add<Probe>();
  Event<> ev;
  ev.Subscribe(&a, &Probe::Tick);
  ev.Subscribe(&b, &Probe::Tick);
  ev.Raise();
  EXPECT_EQ(a.ticks, 1);
  EXPECT_EQ(b.ticks, 1);
  ev.Unsubscribe(&a, &Probe::Tick);
  Destroy(&b.Object());
  // Destruction takes effect at the end of a frame, so one must run before b's subscription can
  // lapse.
  scene.Frames(1);
  ev.Raise();
  EXPECT_EQ(a.ticks, 1);
  // b is gone and its counter can't be read, so the empty subscriber list is the evidence that it
  // was dropped.
  EXPECT_FALSE(ev.HasSubscribers());
}

TEST_F(CoreTest, TimeScaleOutlivesASceneLoad) {
  test::TestScene scene(test::TestScene::OwnScenes());
  scene.WriteSceneFile("One", R"({"objects": [{"name": "first", "components": [{"type": "Probe"}]}]})");
  scene.WriteSceneFile("Two", R"({"objects": [{"name": "second"}]})");
  scene.Load("One");
  Ref<SceneObject> first(scene.Find("first"));
  ASSERT_TRUE(first);
  Time::SetScale(0.5f);
  // The switch happens during the next frame, not inside this call. The Ref empties and the Probe
  // logs its destroy hook as the old scene goes.
  LoadScene("Two");
  scene.Frames(1);
  EXPECT_FALSE(first);
  EXPECT_NE(scene.Find("second"), nullptr);
  EXPECT_EQ(CurrentSceneName(), "Two");
  EXPECT_EQ(Time::Scale(), 0.5f);
  EXPECT_GE(Index("first.destroy"), 0);
  // The scale is global and survives scene loads, so it is put back to 1 here.
  Time::SetScale(1);
}

TEST_F(CoreTest, MissingSceneAtRunTimeIsLoggedAndTheSceneStays) {
  test::TestScene scene(test::TestScene::OwnScenes());
  scene.WriteSceneFile("One", R"({"objects": [{"name": "first"}]})");
  scene.Load("One");
  LoadScene("Nowhere");
  scene.Frames(1);
  EXPECT_NE(scene.Find("first"), nullptr);
  EXPECT_TRUE(scene.LogContains("could not load scene \"Nowhere\""));
}

// The Probe refers to the child once by a relative path and once by a path from the root's name.
// Both must lead to the copy's own Cat, not the template's.
TEST_F(CoreTest, TemplateCopiesPointIntoThemselvesAndKeepTemplateWrites) {
  test::TestScene scene(test::TestScene::OwnScenes());
  scene.WriteSceneFile("templates/Pair", R"({
    "name": "Pair", "position": [1, 2],
    "components": [{"type": "Probe", "target": {"object": "./Cat"}, "peer": {"object": "Pair/Cat"}, "value": 7}],
    "children": [{"name": "Cat", "position": [0.5, 0], "components": [{"type": "Probe"}]}]
  })");
  scene.WriteSceneFile("S", R"({"objects": [
    {"name": "Holder", "components": [{"type": "Probe", "target": {"template": "Pair"}}]}
  ]})");
  scene.Load("S");
  SceneObject& tmpl = *scene.Find("Holder")->Get<Probe>()->target;
  EXPECT_TRUE(tmpl.IsTemplate());
  EXPECT_FALSE(tmpl.IsActive());

  tmpl.Get<Probe>()->value = 42;  // a write into the template is carried by later copies
  // The given position replaces the template's own (1, 2). Cat's local (0.5, 0) turned by 90
  // degrees becomes (0, 0.5), which puts it at (3, 4.5).
  SceneObject& copy = Spawn(tmpl, Vec2{3, 4}, 90.f);
  Probe* cp = copy.Get<Probe>();
  EXPECT_EQ(cp->value, 42);
  ASSERT_TRUE(cp->target);
  EXPECT_EQ(cp->target.Get(), copy.FindChild("Cat"));
  EXPECT_EQ(cp->peer.Get(), copy.FindChild("Cat")->Get<Probe>());
  EXPECT_EQ(copy.transform.Position(), (Vec2{3, 4}));
  Vec2 cat = copy.FindChild("Cat")->transform.Position();
  EXPECT_NEAR(cat.x, 3, 1e-5);
  EXPECT_NEAR(cat.y, 4.5, 1e-5);
  EXPECT_TRUE(copy.IsActive());
  // Makes sure the loop below has at least one object to check.
  EXPECT_EQ(FindWithTag("Untagged") != nullptr, true);
  // Searches never find the template itself.
  for (SceneObject* o : FindAllWithTag("Untagged")) EXPECT_FALSE(o->IsTemplate());
}

TEST(TransformTest, HierarchyComposesPositionRotationAndScale) {
  test::TestScene scene;
  SceneObject& p = scene.Create("p");
  p.transform.SetPosition({1, 1});
  p.transform.SetRotation(90);
  p.transform.SetLocalScale({2, 2});
  SceneObject& c = scene.Create("c", &p.transform);
  c.transform.SetLocalPosition({1, 0});
  // The child's local (1, 0) is scaled by 2 to (2, 0), turned by 90 degrees to (0, 2), then moved
  // by the parent's (1, 1) to (1, 3).
  Vec2 w = c.transform.Position();
  EXPECT_NEAR(w.x, 1, 1e-5);
  EXPECT_NEAR(w.y, 3, 1e-5);
  uint64_t rev = c.transform.Revision();
  p.transform.Translate({0, -1});
  EXPECT_NE(c.transform.Revision(), rev);  // moving a parent moves the child
  EXPECT_NEAR(c.transform.Position().y, 2, 1e-5);
  // Sets a world position under a turned and scaled parent, so the local one has to be solved
  // backwards; sending it through the parent again must return the origin.
  c.transform.SetPosition({0, 0});
  Vec2 back = p.transform.TransformPoint(c.transform.LocalPosition());
  EXPECT_NEAR(back.x, 0, 1e-5);
  EXPECT_NEAR(back.y, 0, 1e-5);
  c.transform.SetParent(nullptr);  // keeps its world pose
  EXPECT_NEAR(c.transform.Position().x, 0, 1e-5);
  // With no parent left, the inherited rotation and scale must move into the child's own local
  // values.
  EXPECT_NEAR(c.transform.Rotation(), 90, 1e-4);
  EXPECT_NEAR(c.transform.LocalScale().x, 2, 1e-5);
}

}  // namespace
}  // namespace br

namespace br {
namespace {

// The lambda runs on a worker, and the code after co_await resumes inside a frame on the main
// thread. That is why a plain bool is enough for the polling test. Both pointers must outlive the
// coroutine, so the tests declare their targets before the task.
Task<int> Twice(std::thread::id* resumedOn, bool* finished) {
  int v = co_await OffMainLoop<int>([] { return 21; });
  *resumedOn = std::this_thread::get_id();
  *finished = true;
  co_return v * 2;
}

// The worker's 5 passes through Inner into Outer, which adds 1. Outer can resume only after Inner
// has completed.
Task<int> Inner() { co_return co_await OffMainLoop<int>([] { return 5; }); }
Task<int> Outer(bool* finished) {
  int a = co_await Inner();
  *finished = true;
  co_return a + 1;
}

TEST(TaskTest, ATaskAwaitsAnotherTask) {
  test::TestScene scene;
  bool finished = false;
  Task<int> t = Outer(&finished);
  // Running frames is what lets the continuation resume; sleeping alone would never finish the
  // task.
  for (int i = 0; i < 5000 && !finished; ++i) {  // up to 5 s for a worker on a busy machine
    scene.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(t.Result(), 6);
}

TEST(TaskTest, ContinuationsResumeOnTheMainLoop) {
  test::TestScene scene;
  std::thread::id resumedOn;
  bool finished = false;
  Task<int> t = Twice(&resumedOn, &finished);
  // Holds even if the worker has already finished, because no frame has run yet to resume the
  // coroutine.
  EXPECT_FALSE(t.IsDone());
  for (int i = 0; i < 5000 && !finished; ++i) {  // up to 5 s for a worker on a busy machine
    scene.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
  EXPECT_TRUE(t.IsDone());
  EXPECT_EQ(t.Result(), 42);
}

// A worker belongs to the engine it was started under: the engine is not gone before the work
// is done, so nothing the work touches is torn down under it; without an engine there is no owner.
TEST(WorkerTest, AnEngineWaitsForItsWorkersBeforeItGoes) {
  auto finished = std::make_shared<std::atomic<int>>(0);
  {
    test::TestScene::Options bare;  // no systems: the engine goes as soon as it can
    bare.installSystems = false;
    test::TestScene scene(bare);
    for (int i = 0; i < 3; ++i)
      RunOnWorker([finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ++*finished;
      });
  }
  EXPECT_EQ(finished->load(), 3);
  EXPECT_THROW(RunOnWorker([] {}), std::logic_error);
}

// Whole-scene scans keep their last answer between changes: every kind of change shows in the
// very next scan, and what a frame's end destroyed is never handed out again.
TEST_F(CoreTest, ComponentScansSeeEveryChangeAtOnce) {
  test::TestScene scene;
  // Runs no frame, so the counts taken right after a change show that the scan does not wait for
  // one.
  auto count = [] { return FindAllComponents<Probe>().size(); };
  SceneObject& a = scene.Create("a");
  Probe& pa = a.Add<Probe>();
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(count(), 1u);  // asked again with nothing changed
  SceneObject& b = scene.Create("b");
  Probe& pb = b.Add<Probe>();
  EXPECT_EQ(count(), 2u);
  b.SetActive(false);
  EXPECT_EQ(count(), 1u);
  b.SetActive(true);
  EXPECT_EQ(count(), 2u);
  // Disables the component alone; its object stays active, yet the scan must skip it.
  pa.SetEnabled(false);
  EXPECT_EQ(count(), 1u);
  pa.SetEnabled(true);
  EXPECT_EQ(count(), 2u);
  SceneObject& off = scene.Create("off");
  off.SetActive(false);
  b.transform.SetParent(&off.transform, false);  // inactive through its new parent
  EXPECT_EQ(count(), 1u);
  b.transform.SetParent(nullptr, false);
  EXPECT_EQ(count(), 2u);
  // The copy brings its own Probe, which adds one to the count.
  Spawn(a);
  EXPECT_EQ(count(), 3u);
  off.Add<Probe>();  // on an inactive object: not found
  EXPECT_EQ(count(), 3u);
  off.SetActive(true);
  EXPECT_EQ(count(), 4u);
  // Destroys only the component, and b stays in the scene. The Probes left are those of a, its
  // copy and off.
  Destroy(&pb);
  scene.Frames(1);
  std::vector<Probe*> left = FindAllComponents<Probe>();
  EXPECT_EQ(left.size(), 3u);
  // Compares addresses only; pb refers to a destroyed component and must not be used in any other
  // way.
  EXPECT_EQ(std::count(left.begin(), left.end(), &pb), 0);
  Destroy(&off);
  scene.Frames(1);
  EXPECT_EQ(count(), 2u);
  // Takes effect at once: the next count is 0 without another frame.
  scene.engine().ClearScene();
  EXPECT_EQ(count(), 0u);
}

// A long session writes its log on and on: the file is moved aside at its limit while the run
// writes, so the two files together never grow past twice the limit, and the newest line is in
// the current file.
TEST(LogTest, ALongSessionsLogIsMovedAsideAtItsLimitWhileItWrites) {
  namespace fs = std::filesystem;
  test::TestScene scene;
  const fs::path log = fs::path(scene.TempDir()) / "brick-rescue.log";
  std::string error;
  ASSERT_TRUE(SetLogFile(log.string(), &error, true)) << error;
  SetLogToStderr(false);
  struct Restore {
    ~Restore() {
      SetLogToStderr(true);
      SetLogFile("");
    }
  } restore;
  const std::string line(200, 'x');
  for (int i = 0; i < 3 * static_cast<int>(kLogFileLimit / line.size()); ++i) {
    Log(line + " " + std::to_string(i));
    if (i % 500 == 0) {
      ASSERT_LE(fs::file_size(log), kLogFileLimit) << "line " << i;
      if (fs::exists(log.string() + ".1")) {
        ASSERT_LE(fs::file_size(log.string() + ".1"), kLogFileLimit) << "line " << i;
      }
    }
  }
  Log("the last line");
  size_t files = 0;
  for (auto& e : fs::directory_iterator(log.parent_path())) files += e.path().filename().string().starts_with("brick-rescue.log");
  EXPECT_EQ(files, 2u);
  EXPECT_LE(fs::file_size(log), kLogFileLimit);
  EXPECT_GT(fs::file_size(log.string() + ".1"), kLogFileLimit - line.size() - 16);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.ends_with("the last line\n"));
}

}  // namespace
}  // namespace br
