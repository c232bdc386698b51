// Physics with the real engine and Box2D: bodies and transforms, contacts and their order, trigger
// areas whatever the body types, queries, water, determinism and the checks on scene data.
#include "platform/physics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/physics/physics_world.h"
#include "platform/schema.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// What the probes heard, in order.
struct Heard {
  std::string kind;  // "contact", "end", "area"
  std::string receiver, other;
  // For an "area" entry this is a default-made Contact, since OnAreaEnter brings no contact data;
  // read it just for "contact" and "end".
  Contact contact;
  // The engine's count of physics steps at the moment of the report, so a test can tell whether
  // two reports came out of the same step.
  uint64_t step = 0;
};
// Shared by the probes of a scene and filled while frames run. It outlives a test, so the
// fixture's constructor empties it, and a test that loads several scenes has to empty it between
// them.
std::vector<Heard> g_heard;

// Turns the physics hooks into Heard entries. Put one on an object, through its "type" in the
// scene data, and HeardBy can then ask what that object was told.
class ContactProbe : public Behaviour {
 public:
  void OnContact(const Contact& c) override { Note("contact", c.other->Name(), c); }
  void OnContactEnd(const Contact& c) override { Note("end", c.other->Name(), c); }
  void OnAreaEnter(Collider& other) override { Note("area", other.Object().Name(), Contact{}); }

 private:
  // The names go into strings of the entry itself, so receiver and other can still be read after
  // either object is destroyed. The Contact is copied too, but its pointers still refer to the
  // live objects.
  void Note(const char* kind, const std::string& other, const Contact& c) {
    g_heard.push_back({kind, Object().Name(), other, c, Engine::Current().PhysicsSteps()});
  }
};

// Records the order of its own hooks.
std::vector<std::string> g_hooks;
// The entries carry no object name, so a test should have just one HookProbe alive if it wants to
// read the order of the hooks from g_hooks.
class HookProbe : public Behaviour {
 public:
  void OnCreate() override { g_hooks.push_back("create"); }
  void OnBegin() override { g_hooks.push_back("begin"); }
  void OnStep() override { g_hooks.push_back("step"); }
  void OnFrame() override { g_hooks.push_back("frame"); }
};

// On its first contact: destroys what it touched and creates a new object with a HookProbe.
class Spawner : public Behaviour {
 public:
  // The flag is set before anything else, so a second contact, even one in the same step, neither
  // destroys nor creates again. Both calls are made from inside the handler on purpose: changing
  // the scene while contacts are being reported is what the test exercises.
  void OnContact(const Contact& c) override {
    if (done) return;
    done = true;
    Destroy(c.other);
    CreateObject("Fresh").Add<HookProbe>();
  }
  bool done = false;
};

// Scene files name components by type string, so the probes must be registered before a scene that
// uses them is loaded. The static is initialised on the first call and later calls do nothing,
// which lets the fixture, RunScript and OwnData each call this without registering twice.
void Register() {
  static bool once = [] {
    ComponentRegistry().Add<ContactProbe>("ContactProbe");
    ComponentRegistry().Add<HookProbe>("HookProbe");
    ComponentRegistry().Add<Spawner>("Spawner");
    return true;
  }();
  (void)once;
}

// The usual path of a test: LoadObjects writes and loads a scene, Step or scene.Seconds runs it,
// the probes fill g_heard meanwhile, and HeardBy picks out what one object heard.
class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() : scene(test::TestScene::OwnScenes()) {
    Register();
    g_heard.clear();
    g_hooks.clear();
  }
  // Takes the objects as JSON separated by commas, without the brackets around the list. The same
  // scene name is written anew on each call, so a test can call this again to replace its scene.
  void LoadObjects(const std::string& objects) {
    scene.WriteSceneFile("S", "{\"objects\": [" + objects + "]}");
    scene.Load("S");
  }
  // Throws instead of returning null, so a misspelt path ends the test with the path in the
  // message. Children are reached with a slash, as in "Paddle/Blade".
  SceneObject& Obj(const std::string& path) {
    SceneObject* o = scene.Find(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  // The object must have a Body component of its own: the pointer from Get is dereferenced as it
  // is. For a collider on a child, ask for the parent that holds the body.
  Body& BodyOf(const std::string& path) { return *Obj(path).Get<Body>(); }
  /// One frame of exactly one physics step.
  void Step(int n = 1) { scene.Frames(n, 0.02); }
  // Returns a copy in the order heard. Entries added by later steps do not show up in it, so call
  // it again after stepping; the loops that wait for a first contact rely on that.
  std::vector<Heard> HeardBy(const std::string& receiver, const std::string& kind) {
    std::vector<Heard> out;
    for (auto& h : g_heard)
      if (h.receiver == receiver && h.kind == kind) out.push_back(h);
    return out;
  }

  test::TestScene scene;
};

// Four static walls around x in [-2.5, 2.5], y in [-4.5, 4.5], inner faces at those values.
const std::string kBox = R"(
  {"name": "Left", "position": [-2.75, 0], "components": [{"type": "BoxCollider", "size": [0.5, 10], "bounciness": 1, "friction": 0}]},
  {"name": "Right", "position": [2.75, 0], "components": [{"type": "BoxCollider", "size": [0.5, 10], "bounciness": 1, "friction": 0}, {"type": "ContactProbe"}]},
  {"name": "Top", "position": [0, 4.75], "components": [{"type": "BoxCollider", "size": [6, 0.5], "bounciness": 1, "friction": 0}]},
  {"name": "Floor", "position": [0, -4.75], "components": [{"type": "Body", "bodyType": "static"}, {"type": "BoxCollider", "size": [6, 0.5], "bounciness": 1, "friction": 0}]})";

// The extra text lands inside the component list, right after the collider, so it must start with
// a comma. No gravity, no friction and a bounciness of 1 mean that a ball hitting fixed walls
// changes its direction but not its speed.
std::string Ball(const std::string& name, Vec2 at, const std::string& extra = "") {
  return R"({"name": ")" + name + R"(", "layer": "Balls", "position": [)" + std::to_string(at.x) + ", " +
         std::to_string(at.y) + R"(], "components": [
      {"type": "Body", "mass": 1, "gravityScale": 0, "continuous": true},
      {"type": "CircleCollider", "radius": 0.1, "bounciness": 1, "friction": 0})" +
         extra + "]}";
}

// Each pass runs 600 rounds of 50 steps of 0.02 s, which is 600 s of simulated time. A tiny loss
// or gain per bounce would add up over that time and show in the final speed.
TEST_F(PhysicsTest, ElasticBallInAClosedBoxKeepsItsSpeedForTenMinutes) {
  // 37 degrees hits every wall hard; 2 degrees meets the floor and ceiling at 0.7 units/s, below
  // Box2D's usual restitution threshold, and must still bounce off them.
  for (float angle : {37.f, 2.f}) {
    // Without this the second angle would inherit the wall hits of the first, and the count at the
    // end of the loop would prove nothing about it.
    g_heard.clear();
    LoadObjects(kBox + "," + Ball("Ball", {0.3f, -1.1f}));
    Body& ball = BodyOf("Ball");
    Vec2 launch = Vec2{20, 0}.Rotated(angle);
    ball.SetVelocity(launch);
    float lo = 20, hi = 20;
    // Speed and place are sampled once per simulated second, after the 50 steps, not after each
    // step.
    for (int second = 0; second < 600; ++second) {
      Step(50);
      float s = ball.Velocity().Length();
      lo = std::min(lo, s);
      hi = std::max(hi, s);
      Vec2 p = ball.Position();
      // The limits are the inner faces of the walls, while a ball of radius 0.1 touching a wall
      // has its centre 0.1 inside them. A centre beyond them therefore means the ball went
      // through.
      ASSERT_TRUE(std::fabs(p.x) < 2.5f && std::fabs(p.y) < 4.5f)
          << angle << " degrees: escaped at " << second << " s: " << p.x << ", " << p.y;
    }
    EXPECT_NEAR(ball.Velocity().Length(), 20, 0.2f) << angle;
    EXPECT_GT(lo, 19.8f) << angle;
    EXPECT_LT(hi, 20.2f) << angle;
    // The walls are parallel to the axes, so a bounce flips the sign of one velocity part and
    // leaves its size alone. The upward part must still be about 12.04 for 37 degrees and 0.70 for
    // 2 degrees.
    EXPECT_NEAR(std::fabs(ball.Velocity().y), std::fabs(launch.y), 0.05f) << angle;
    // The centre has 4.8 units to cover each way, so even at 37 degrees, with about 16 units/s
    // sideways, the right wall is hit roughly 1.7 times a second: near 1000 hits, far above the
    // limit.
    EXPECT_GT(HeardBy("Right", "contact").size(), 100u) << angle;  // it really bounced all that time
  }
}

TEST_F(PhysicsTest, ForcesImpulsesAndRelativeForcesChangeVelocityOverOneStep) {
  // The expected change is push / mass * 0.02 for a force and push / mass for an impulse. Force
  // 200 on mass 1 gives 4. The relative push (100, 0) turned by 90 degrees becomes (0, 100), which
  // on mass 2 gives 1. Impulse (1, 2) on mass 0.5 gives (2, 4).
  struct Case {
    const char* what;
    float mass, rotation;
    int kind;  // 0 force, 1 relative force, 2 impulse
    Vec2 push, dv;
  } cases[] = {
      {"force (0, 200) on mass 1", 1, 0, 0, {0, 200}, {0, 4}},
      {"relative force on a body turned 180 degrees", 1, 180, 1, {0, 200}, {0, -4}},
      {"relative force on a body turned 90 degrees", 2, 90, 1, {100, 0}, {0, 1}},
      {"impulse on mass 0.5", 0.5f, 0, 2, {1, 2}, {2, 4}},
  };
  std::string objects;
  // The bodies stand 3 units apart with boxes 0.5 wide, so they cannot touch and one scene serves
  // for the four cases. Gravity is off, so the push is the sole cause of a change in velocity.
  for (size_t i = 0; i < std::size(cases); ++i)
    objects += std::string(i ? "," : "") + R"({"name": "B)" + std::to_string(i) + R"(", "position": [)" +
               std::to_string(i * 3.0) + R"(, 0], "rotation": )" + std::to_string(cases[i].rotation) +
               R"(, "components": [{"type": "Body", "gravityScale": 0, "mass": )" + std::to_string(cases[i].mass) +
               R"(}, {"type": "BoxCollider", "size": [0.5, 0.5]}]})";
  LoadObjects(objects);
  for (size_t i = 0; i < std::size(cases); ++i) {
    Body& b = BodyOf("B" + std::to_string(i));
    if (cases[i].kind == 0) b.AddForce(cases[i].push);
    if (cases[i].kind == 1) b.AddRelativeForce(cases[i].push);
    if (cases[i].kind == 2) b.AddImpulse(cases[i].push);
  }
  Step();
  for (size_t i = 0; i < std::size(cases); ++i) {
    Vec2 v = BodyOf("B" + std::to_string(i)).Velocity();
    EXPECT_NEAR(v.x, cases[i].dv.x, 1e-4f) << cases[i].what;
    EXPECT_NEAR(v.y, cases[i].dv.y, 1e-4f) << cases[i].what;
  }
  // A force lasts one step only.
  Step();
  // Had the force of the first step still been applied in the second, this would read 8.
  EXPECT_NEAR(BodyOf("B0").Velocity().y, 4, 1e-4f);
}

TEST_F(PhysicsTest, HeadOnHitReportsNormalsFromTheOtherBodyAndVelocitiesAfterTheStep) {
  LoadObjects(kBox + "," + Ball("Ball", {1.5f, 0}, R"(, {"type": "ContactProbe"})"));
  BodyOf("Ball").SetVelocity({5, 0});
  // The gap between ball and wall is 2.5 - 1.5 - 0.1 = 0.9 and the ball covers 0.1 per step, so
  // the hit is due after about 9 steps. The limit of 30 keeps a missed contact from looping
  // forever.
  for (int i = 0; i < 30 && HeardBy("Ball", "contact").empty(); ++i) Step();
  auto ball = HeardBy("Ball", "contact");
  auto wall = HeardBy("Right", "contact");
  ASSERT_EQ(ball.size(), 1u);
  ASSERT_EQ(wall.size(), 1u);
  EXPECT_EQ(ball[0].other, "Right");
  EXPECT_EQ(wall[0].other, "Ball");
  // The wall hears a normal pointing into itself and a ball already on its way back.
  EXPECT_NEAR(wall[0].contact.normal.x, 1, 1e-4f);
  EXPECT_NEAR(wall[0].contact.normal.y, 0, 1e-4f);
  EXPECT_NEAR(wall[0].contact.otherVelocity.x, -5, 1e-3f);
  EXPECT_EQ(wall[0].contact.velocity, Vec2{});
  // The ball hears the normal pointing from the wall towards itself.
  EXPECT_NEAR(ball[0].contact.normal.x, -1, 1e-4f);
  EXPECT_NEAR(ball[0].contact.velocity.x, -5, 1e-3f);
  // Own velocity less the other's: -5 for the ball and 0 for the wall, which has no body and does
  // not move.
  EXPECT_NEAR(ball[0].contact.relativeVelocity.x, -5, 1e-3f);
  EXPECT_EQ(ball[0].contact.collider, Obj("Ball").Get<Collider>());
  EXPECT_EQ(ball[0].contact.otherCollider, Obj("Right").Get<Collider>());
  ASSERT_FALSE(ball[0].contact.points.empty());
  EXPECT_NEAR(ball[0].contact.points[0].x, 2.5f, 0.02f);
  EXPECT_NEAR(ball[0].contact.points[0].y, 0, 1e-3f);
  // Leaving the wall ends the contact, once, on both sides.
  Step(10);
  // Counted ten steps after the hit, so a contact that ended twice, or that began again while the
  // ball moved away, would show here.
  EXPECT_EQ(HeardBy("Ball", "end").size(), 1u);
  EXPECT_EQ(HeardBy("Right", "end").size(), 1u);
  EXPECT_EQ(HeardBy("Ball", "contact").size(), 1u);
}

// Neither side has a Body and both are moved or left standing by transform alone, a pairing for
// which Box2D by itself makes no contacts. The entries must be reported all the same.
TEST_F(PhysicsTest, StaticCollidersLoweredIntoAStaticAreaAreReportedOncePerEntry) {
  LoadObjects(R"(
    {"name": "Limit", "layer": "Triggers", "position": [0, 0], "components": [
      {"type": "EdgeCollider", "points": [[-3, 0], [3, 0]], "isTrigger": true}, {"type": "ContactProbe"}]},
    {"name": "Level", "position": [0, 0.95], "children": [
      {"name": "A", "layer": "Bricks", "position": [-1, 0], "components": [{"type": "BoxCollider", "size": [1, 0.4]}, {"type": "ContactProbe"}]},
      {"name": "B", "layer": "Bricks", "position": [1, 0], "components": [{"type": "BoxCollider", "size": [1, 0.4]}]},
      {"name": "C", "layer": "Bricks", "position": [0, 1], "components": [{"type": "BoxCollider", "size": [1, 0.4]}]}]})");
  Transform& level = Obj("Level").transform;
  // Steps after each small move, so the world sees each position on the way and not just the last.
  // A negative dy raises the level.
  auto lowerBy = [&](float dy, int steps) {
    for (int i = 0; i < steps; ++i) {
      level.Translate({0, -dy});
      Step();
    }
  };
  // The lower edges of A and B start at 0.95 - 0.2 = 0.75. After seven moves they are at 0.05, and
  // the eighth takes them to -0.05, across the line at 0. C, one unit higher, is then still at
  // 0.95.
  lowerBy(0.1f, 8);  // A and B cross the line in the same step, C not yet
  auto heard = HeardBy("Limit", "area");
  ASSERT_EQ(heard.size(), 2u);
  // Two entries of one step come in a fixed order, here the order in which the objects stand in
  // the scene data.
  EXPECT_EQ(heard[0].other, "A");
  EXPECT_EQ(heard[1].other, "B");
  EXPECT_EQ(heard[0].step, heard[1].step);
  ASSERT_EQ(HeardBy("A", "area").size(), 1u);
  EXPECT_EQ(HeardBy("A", "area")[0].other, "Limit");
  // Eleven moves in, the upper edges of A and B are at 0.05, so both still lie across the line and
  // must not be reported again.
  lowerBy(0.1f, 3);  // still overlapping: nothing new, and C still above
  EXPECT_EQ(HeardBy("Limit", "area").size(), 2u);
  // After eighteen moves the upper edges of A and B are at -0.65 while the lower edge of C has
  // just reached -0.05.
  lowerBy(0.1f, 7);  // C enters; A and B have left below
  ASSERT_EQ(HeardBy("Limit", "area").size(), 3u);
  EXPECT_EQ(HeardBy("Limit", "area")[2].other, "C");
  lowerBy(-0.1f, 8);  // back up through the line: A and B enter again
  EXPECT_EQ(HeardBy("A", "area").size(), 2u);
}

TEST_F(PhysicsTest, OverlapCircleFindsTheMaskedLayerOnlyAndColliderAtFindsTheShape) {
  LoadObjects(R"(
    {"name": "Middle", "layer": "Bricks", "position": [0, 0], "components": [{"type": "BoxCollider", "size": [1, 0.4]}]},
    {"name": "Beside", "layer": "Bricks", "position": [1.05, 0], "components": [{"type": "BoxCollider", "size": [1, 0.4]}]},
    {"name": "Far", "layer": "Bricks", "position": [2.1, 0], "components": [{"type": "BoxCollider", "size": [1, 0.4]}]},
    {"name": "Below", "layer": "Bricks", "position": [0, -0.45], "components": [{"type": "Body", "bodyType": "kinematic"}, {"type": "BoxCollider", "size": [1, 0.4]}]},
    {"name": "Pebble", "layer": "Balls", "position": [0.3, 0.3], "components": [{"type": "CircleCollider", "radius": 0.1}]},
    {"name": "Zone", "layer": "Triggers", "position": [0, 0], "components": [{"type": "BoxCollider", "size": [3, 3], "isTrigger": true}]})");
  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->Object().Name());
    return out;
  };
  // Measured from the centre of the circle, Beside begins at 0.55 and Below at 0.25, both within
  // 0.8, while Far begins at 1.6. The names are compared as a list, so the order of the results,
  // that of the scene data, is checked too.
  EXPECT_EQ(names(OverlapCircle({0, 0}, 0.8f, LayerMask({"Bricks"}))),
            (std::vector<std::string>{"Middle", "Beside", "Below"}));
  // Zone is a trigger: queries find triggers as well, as long as the mask holds their layer.
  EXPECT_EQ(names(OverlapCircle({0, 0}, 0.8f, LayerMask({"Balls", "Triggers"}))),
            (std::vector<std::string>{"Pebble", "Zone"}));
  EXPECT_EQ(names(OverlapCircle({0, 0}, 0.1f, LayerBit(LayerNumber("Bricks")))), (std::vector<std::string>{"Middle"}));
  EXPECT_TRUE(OverlapCircle({0, 0}, 0.8f, LayerMask({"Water"})).empty());
  // An unknown name adds no bit to the mask and is logged, so a mask made of nothing else matches
  // no layer.
  EXPECT_EQ(LayerMask({"NoSuchLayer"}), 0u);
  EXPECT_TRUE(scene.LogContains("unknown physics layer \"NoSuchLayer\""));

  EXPECT_EQ(ColliderAt({2.3f, 0.1f})->Object().Name(), "Far");
  // Zone covers this point too, so the mask is what makes the answer certain.
  EXPECT_EQ(ColliderAt({0.3f, 0.3f}, LayerMask({"Balls"}))->Object().Name(), "Pebble");
  EXPECT_EQ(ColliderAt({5, 5}), nullptr);
  // Moved and deactivated objects are found where they are, or not at all.
  Obj("Far").transform.SetPosition({4, 4});
  // No step has run since the move, so the query itself has to take the new transform into
  // account.
  EXPECT_EQ(ColliderAt({4.2f, 4.1f})->Object().Name(), "Far");
  Obj("Beside").SetActive(false);
  EXPECT_EQ(names(OverlapCircle({0, 0}, 0.8f, LayerMask({"Bricks"}))), (std::vector<std::string>{"Middle", "Below"}));
  Rect r = Obj("Middle").Get<Collider>()->Bounds();
  EXPECT_NEAR(r.min.x, -0.5f, 1e-5f);
  EXPECT_NEAR(r.max.y, 0.2f, 1e-5f);
}

TEST_F(PhysicsTest, LightBoxFloatsAtTheSurfaceAndSinksWithIt) {
  // The water's box reaches from -6 to 0, so its top edge and surfaceLevel agree at the start.
  // Raft has a mass below that of the water it can displace; Rock, with mass 3 on an area of 0.25,
  // is twelve times as dense as the water.
  LoadObjects(R"(
    {"name": "Ocean", "layer": "Water", "position": [0, -3], "components": [
      {"type": "BoxCollider", "size": [6, 6], "isTrigger": true}, {"type": "WaterArea", "surfaceLevel": 0}]},
    {"name": "Raft", "position": [0, 2], "components": [{"type": "Body", "mass": 0.3}, {"type": "BoxCollider", "size": [1, 1]}]},
    {"name": "Rock", "position": [2, 2], "components": [{"type": "Body", "mass": 3}, {"type": "BoxCollider", "size": [0.5, 0.5]}]})");
  scene.Seconds(8);
  // Floating, a box of mass 0.3 in water of density 1 has 0.3 of its unit area under the surface.
  Body& raft = BodyOf("Raft");
  // With 0.3 of its height under the surface at 0, the unit box has its centre at 0.5 - 0.3 = 0.2.
  EXPECT_NEAR(raft.Position().y, 0.2f, 0.03f);
  EXPECT_LT(raft.Velocity().Length(), 0.05f);
  EXPECT_LT(BodyOf("Rock").Position().y, -3);  // heavier than the water it displaces: sinks
  WaterArea& ocean = *Obj("Ocean").Get<WaterArea>();
  // Lowers the surface by 40 * 0.025 = 1 unit over ten seconds, slowly enough for the raft to
  // follow. The collider stays where it is, so surfaceLevel alone must set the height, and the
  // raft ends at 0.2 - 1 = -0.8.
  for (int i = 0; i < 40; ++i) {
    ocean.surfaceLevel -= 0.025f;
    scene.Seconds(0.25);
  }
  scene.Seconds(4);
  EXPECT_NEAR(raft.Position().y, -0.8f, 0.03f);
  EXPECT_NEAR(raft.Position().x, 0, 0.05f);
}

// Builds a scene, runs it and returns the positions of the objects with a Body, frame after frame,
// in the engine's object order. It takes no input and makes its own TestScene, so two calls share
// no scene and can be compared sample by sample.
std::vector<Vec2> RunScript() {
  Register();
  test::TestScene s(test::TestScene::OwnScenes());
  std::string objects = kBox;
  for (int i = 0; i < 3; ++i) objects += "," + Ball("Ball" + std::to_string(i), {-1.f + i, -2.f});
  for (int i = 0; i < 6; ++i)
    objects +=
        R"(, {"name": "Box)" + std::to_string(i) + R"(", "position": [)" + std::to_string(-2 + 0.7 * i) + R"(, )" +
        std::to_string(1 + 0.3 * i) + R"(], "rotation": )" + std::to_string(10 * i) +
        R"(, "components": [{"type": "Body", "mass": 0.5}, {"type": "BoxCollider", "size": [0.4, 0.3], "bounciness": 0.3}]})";
  s.WriteSceneFile("S", "{\"objects\": [" + objects + "]}");
  s.Load("S");
  // Launches the balls at 50, 90 and 130 degrees, so they meet the walls and the falling boxes at
  // different angles and at different times.
  for (int i = 0; i < 3; ++i)
    s.Find("Ball" + std::to_string(i))->Get<Body>()->SetVelocity(Vec2{7, 0}.Rotated(50.f + 40.f * i));
  std::vector<Vec2> trace;
  for (int f = 0; f < 300; ++f) {
    // Frames of 1/60 s do not line up with steps of 0.02 s: 300 frames are 5 s, or about 250
    // steps, so some frames run no step. That brings the division of frame time into steps under
    // the comparison as well.
    s.Frames(1, 1.0 / 60);
    for (auto& o : s.engine().Objects())
      if (o->Get<Body>()) trace.push_back(o->transform.Position());
  }
  return trace;
}

TEST(PhysicsDeterminism, TheSameInputsGiveTheSamePositionsStepForStep) {
  std::vector<Vec2> a = RunScript(), b = RunScript();
  // Checked first because the loop below indexes b by the length of a.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "differs at sample " << i;
  EXPECT_NE(a.front(), a.back());
}

TEST_F(PhysicsTest, ObjectCreatedInAContactHandlerBeginsBeforeItsFirstFrameAndTheDestroyedStopsColliding) {
  // The ball meets the brick in the first step of a frame, the follower one step later.
  LoadObjects(kBox + "," + Ball("Ball", {-0.12f, 0}, R"(, {"type": "Spawner"}, {"type": "ContactProbe"})") + "," +
              Ball("Follower", {-0.24f, 0.5f}, R"(, {"type": "ContactProbe"})") + R"(,
    {"name": "Brick", "position": [1, 0], "components": [{"type": "BoxCollider", "size": [0.4, 2], "bounciness": 1}]})");
  // At 6 units/s a ball covers 0.12 per step and touches the brick with its centre at 0.7. Ball
  // needs 0.82, so it hits in step 7, the first of the fourth frame; Follower needs 0.94 and would
  // hit in step 8, the second of that frame.
  BodyOf("Ball").SetVelocity({6, 0});
  BodyOf("Follower").SetVelocity({6, 0});
  // 40 ms frames run two steps each, so the new object meets a step before its first frame.
  for (int i = 0; i < 40 && g_hooks.empty(); ++i) scene.Frames(1, 0.04);
  // Gives the new object time for its first frame, and the follower time to pass the place of the
  // brick.
  scene.Frames(3, 0.04);
  ASSERT_GE(g_hooks.size(), 3u);
  EXPECT_EQ(g_hooks[0], "create");
  EXPECT_EQ(g_hooks[1], "begin");
  EXPECT_NE(std::find(g_hooks.begin(), g_hooks.end(), "frame"), g_hooks.end());
  auto contacts = HeardBy("Ball", "contact");
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].other, "Brick");
  // The brick destroyed by the handler blocks nothing from the next step on: the follower, a step
  // behind, passes where it stood.
  EXPECT_TRUE(HeardBy("Follower", "contact").empty());
  // 1.2 is the far face of the brick, so the follower is past it and not merely inside where it
  // stood.
  EXPECT_GT(BodyOf("Follower").Position().x, 1.2f);
  // The step that destroyed the brick had already worked out the bounce, so the ball still turns
  // back.
  EXPECT_LT(BodyOf("Ball").Velocity().x, 0);
  EXPECT_EQ(scene.Find("Brick"), nullptr);
}

TEST_F(PhysicsTest, PlatformThatStartsToFallKeepsItsContactsAndKinematicPaddleLaunchesABall) {
  LoadObjects(R"(
    {"name": "Platform", "position": [0, 0], "components": [{"type": "Body", "bodyType": "static", "mass": 2},
      {"type": "BoxCollider", "size": [2, 0.2]}]},
    {"name": "Cat", "position": [0, 0.3], "components": [{"type": "Body", "mass": 0.5}, {"type": "BoxCollider", "size": [0.4, 0.4]},
      {"type": "ContactProbe"}]},
    {"name": "Paddle", "position": [3, -4], "components": [{"type": "Body", "bodyType": "kinematic"}, {"type": "BoxCollider", "size": [1.2, 0.25]}]},
    {"name": "Pebble", "position": [3, -3.6], "components": [{"type": "Body", "mass": 1}, {"type": "CircleCollider", "radius": 0.1}]})");
  scene.Seconds(1);
  EXPECT_EQ(HeardBy("Cat", "contact").size(), 1u);
  EXPECT_NEAR(BodyOf("Platform").Position().y, 0, 1e-6f);
  // Changing the type must keep the body's existing contacts. If they were made anew, Cat would
  // hear an end and a second contact, which the checks below rule out.
  BodyOf("Platform").SetType(BodyType::Dynamic);
  EXPECT_EQ(BodyOf("Platform").Type(), BodyType::Dynamic);
  scene.Seconds(0.5);
  EXPECT_LT(BodyOf("Platform").Position().y, -0.5f);
  EXPECT_LT(BodyOf("Cat").Position().y, -0.2f);
  EXPECT_EQ(HeardBy("Cat", "contact").size(), 1u);  // still the same contact
  EXPECT_TRUE(HeardBy("Cat", "end").empty());

  // The paddle is moved by its transform only, as the touch pad does; the pebble resting on it is
  // carried up and thrown, never passed through.
  Transform& paddle = Obj("Paddle").transform;
  // Moving 0.1 per step of 0.02 s is 5 units/s, and the pebble must take on that speed: hence the
  // check for more than 4 afterwards. Resting, its centre is 0.125 + 0.1 = 0.225 above the
  // paddle's, so a gap under 0.2 would mean it sinks in.
  for (int i = 0; i < 12; ++i) {
    paddle.Translate({0, 0.1f});
    scene.Frames(1, 0.02);
    EXPECT_GT(BodyOf("Pebble").Position().y, paddle.Position().y + 0.2f);
  }
  EXPECT_GT(BodyOf("Pebble").Velocity().y, 4);
  EXPECT_NEAR(paddle.Position().y, -2.8f, 1e-5f);
}

TEST_F(PhysicsTest, ColliderOnAChildMovesWithItsBodyAndReportsToBothObjectsOnce) {
  LoadObjects(Ball("Ball", {1.5f, -2}, R"(, {"type": "ContactProbe"})") + R"(,
    {"name": "Paddle", "position": [0, -4], "components": [{"type": "Body", "bodyType": "kinematic"}, {"type": "ContactProbe"}],
     "children": [{"name": "Blade", "position": [0.5, 0], "components": [{"type": "BoxCollider", "size": [1, 0.2]}, {"type": "ContactProbe"}]}]})");
  Transform& paddle = Obj("Paddle").transform;
  // Takes the blade from 0 to 1 on the x axis to 1 to 2, so 1.9 becomes covered and 0.5 becomes
  // free.
  paddle.Translate({1, 0});
  // A query between steps already sees the moved paddle...
  ASSERT_EQ(OverlapCircle({1.9f, -4}, 0.05f).size(), 1u);
  EXPECT_EQ(ColliderAt({1.9f, -4})->Object().Name(), "Blade");
  EXPECT_EQ(ColliderAt({0.5f, -4}), nullptr);
  EXPECT_EQ(Obj("Paddle/Blade").Get<Collider>()->AttachedBody(), Obj("Paddle").Get<Body>());
  // ...and the step still carries it there without doubling the move.
  Step();
  EXPECT_EQ(ColliderAt({1.9f, -4})->Object().Name(), "Blade");
  // The query has already brought the collider to its new place. If the step applied the same move
  // again, the centre would be at 2.5.
  EXPECT_NEAR(Obj("Paddle/Blade").Get<Collider>()->Bounds().Center().x, 1.5f, 1e-5f);
  BodyOf("Ball").SetVelocity({0, -8});
  for (int i = 0; i < 40 && HeardBy("Ball", "contact").empty(); ++i) Step();
  ASSERT_EQ(HeardBy("Ball", "contact").size(), 1u);
  // The other object of a contact is the one that carries the collider, not the one that carries
  // the body, though both of them are told of the contact.
  EXPECT_EQ(HeardBy("Ball", "contact")[0].other, "Blade");
  EXPECT_NEAR(HeardBy("Ball", "contact")[0].contact.points[0].y, -3.9f, 0.02f);
  EXPECT_EQ(HeardBy("Blade", "contact").size(), 1u);
  EXPECT_EQ(HeardBy("Paddle", "contact").size(), 1u);
  EXPECT_EQ(HeardBy("Paddle", "contact")[0].contact.collider, Obj("Paddle/Blade").Get<Collider>());
  EXPECT_GT(BodyOf("Ball").Velocity().y, 0);
  // Moved again with no query in between: the blade ends where the transform says.
  paddle.Translate({-0.5f, 0});
  Step();
  ASSERT_NE(ColliderAt({1.4f, -4}), nullptr);
  EXPECT_EQ(ColliderAt({1.4f, -4})->Object().Name(), "Blade");
  EXPECT_EQ(ColliderAt({0.3f, -4}), nullptr);
}

TEST_F(PhysicsTest, DisabledCollidersLeaveTheWorldAndTimeScaleZeroStandsStill) {
  LoadObjects(R"(
    {"name": "Shelf", "position": [0, 0], "components": [{"type": "BoxCollider", "size": [2, 0.2]}, {"type": "ContactProbe"}]},
    {"name": "Crate", "position": [0, 0.5], "components": [{"type": "Body", "mass": 1}, {"type": "BoxCollider", "size": [0.4, 0.4]}]})");
  scene.Seconds(1);
  EXPECT_NEAR(BodyOf("Crate").Position().y, 0.3f, 0.02f);
  ASSERT_EQ(HeardBy("Shelf", "contact").size(), 1u);
  Obj("Shelf").Get<Collider>()->SetEnabled(false);
  Step();
  // The end is reported by the next step, and the shelf still hears it although its own collider
  // is the one switched off.
  EXPECT_EQ(HeardBy("Shelf", "end").size(), 1u);  // its contact ended with it
  EXPECT_EQ(HeardBy("Shelf", "contact").size(), 1u);
  scene.Seconds(0.5);
  EXPECT_LT(BodyOf("Crate").Position().y, -0.5f);

  scene.engine().SetTimeScale(0);
  Vec2 before = BodyOf("Crate").Position();
  // Frames go on running with a time scale of 0, but no simulated time passes, so the position has
  // to be equal and not just close.
  scene.Seconds(1);
  EXPECT_EQ(BodyOf("Crate").Position(), before);
  scene.engine().SetTimeScale(1);
  scene.Seconds(0.1);
  EXPECT_LT(BodyOf("Crate").Position().y, before.y);

  // Deactivated bodies leave; a scene load empties the world.
  auto* world = scene.engine().System<PhysicsWorld>();
  Obj("Crate").SetActive(false);
  // Leaves at once, without a step. The count is 0 because the shelf's collider is still disabled
  // and so has no body in the world either.
  EXPECT_EQ(world->World().GetBodyCount(), 0);
  Obj("Crate").SetActive(true);
  Step();
  EXPECT_EQ(world->World().GetBodyCount(), 1);
  LoadObjects(R"({"name": "Alone", "components": [{"type": "CircleCollider", "radius": 1}]})");
  Step();
  EXPECT_EQ(world->ColliderCount(), 1u);
  // Alone has a collider but no Body component; the world still makes one Box2D body to hold its
  // shape.
  EXPECT_EQ(world->World().GetBodyCount(), 1);
}

TEST_F(PhysicsTest, BadShapesAndMasslessDynamicBodiesAreRejectedWhenTheSceneLoads) {
  // The components are pasted into a component list, so a case can hold two of them separated by a
  // comma. The message is a part of the error text, not the whole. In the four-cornered polygon,
  // (0.5, 0.5) lies inside the line from (2, 0) to (0, 2), which makes the dent.
  struct Case {
    const char* components;
    const char* message;
  } cases[] = {
      {R"({"type": "BoxCollider", "size": [0, 1]})",
       "field \"size\" of BoxCollider: expected a number above 0"},
      {R"({"type": "BoxCollider", "size": [1, -2]})", "field \"size\" of BoxCollider"},
      {R"({"type": "CircleCollider", "radius": -0.5})",
       "field \"radius\" of CircleCollider: expected a number above 0"},
      {R"({"type": "PolygonCollider", "points": [[0, 0], [2, 0], [0.5, 0.5], [0, 2]]})",
       "field \"points\" of PolygonCollider: the polygon is not convex"},
      {R"({"type": "PolygonCollider", "points": [[0, 0], [1, 0]]})", "a polygon needs 3 to 8 corners"},
      {R"({"type": "EdgeCollider", "points": [[0, 0]]})", "an edge needs at least 2 points"},
      {R"({"type": "Body", "mass": 0}, {"type": "CircleCollider"})",
       "field \"mass\" of Body: a dynamic body needs a mass above 0"},
      {R"({"type": "Body", "bodyType": "sliding"})",
       "unknown value \"sliding\" (expected one of dynamic, kinematic, static)"},
      {R"({"type": "WaterArea"}, {"type": "BoxCollider"})", "a WaterArea needs a trigger collider"},
  };
  for (auto& c : cases) {
    scene.WriteSceneFile(
        "Bad", std::string(R"({"objects": [{"name": "Holder", "children": [{"name": "Thing", "components": [)") +
                   c.components + "]}]}]}");
    try {
      scene.Load("Bad");
      ADD_FAILURE() << "accepted " << c.components;
    } catch (const DataError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
      // The error must also give the path of the object, through its parent, so the faulty entry
      // can be found in a large scene.
      EXPECT_NE(msg.find("Holder/Thing"), std::string::npos) << msg;
    }
  }
  // A static body needs no mass; a convex polygon in either winding is fine.
  scene.WriteSceneFile(
      "Good", R"({"objects": [{"name": "Thing", "components": [{"type": "Body", "bodyType": "static", "mass": 0},
      {"type": "PolygonCollider", "points": [[0, 0], [0, 1], [1, 1], [1, 0]]}]}]})");
  EXPECT_NO_THROW(scene.Load("Good"));
}

}  // namespace
}  // namespace br

namespace br {
namespace {

// An engine over a data root of its own, for a layer table the project does not have.
struct OwnData {
  // With start set to false the engine stays null and the test calls Start itself. A table that is
  // meant to fail needs this: a throw from the constructor would skip the destructor, leave the
  // folder behind and give the test no object to ask for dir.
  explicit OwnData(const std::string& layers, bool start = true) {
    Register();
    { test::TestScene registersEverything(test::TestScene::Options{false, ""}); }
    // The process id keeps test processes that run side by side apart. Within one process the
    // folder is the same each time, so one OwnData must be gone before the next is made.
    dir = std::filesystem::temp_directory_path() / ("br-physics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "assets/config");
    // The stream is a temporary, closed at the end of the statement, so the table is fully written
    // before Start reads it.
    std::ofstream(dir / "assets/config/layers.json") << layers;
    if (start) Start();
  }
  // The engine reads the layer table as it starts.
  void Start() {
    Engine::Options o;
    o.dataRoot = dir.string();
    engine = std::make_unique<Engine>(o);
  }
  ~OwnData() {
    // The engine goes first, while its data root still exists.
    engine.reset();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::unique_ptr<Engine> engine;
};

TEST(PhysicsLayers, PairsInTheLayerTablePassThroughEachOther) {
  OwnData data(R"({"layers": ["Default", "Bricks", "Bonuses"], "ignoreCollisions": [["Bonuses", "Bricks"]]})");
  data.engine->AddSystem(std::make_unique<PhysicsWorld>(*data.engine));
  // Makes a falling box 0.3 wide at height 1. The layer number is looked up in the table written
  // above, so the name must be one of its three.
  auto drop = [&](const char* name, const char* layer, float x) -> SceneObject& {
    SceneObject& o = CreateObject(name);
    o.SetLayer(LayerNumber(layer));
    o.transform.SetPosition({x, 1});
    o.Add<Body>();
    o.Add<BoxCollider>().size = {0.3f, 0.3f};
    return o;
  };
  SceneObject& shelf = CreateObject("Shelf");
  shelf.SetLayer(LayerNumber("Bricks"));
  // It has no Body, so it stands still. It reaches from -2 to 2, which puts it under both boxes,
  // and its top is at 0.1: a box resting on it has its centre at 0.1 + 0.15 = 0.25.
  shelf.Add<BoxCollider>().size = {4, 0.2f};
  SceneObject& bonus = drop("Bonus", "Bonuses", -1);
  SceneObject& crate = drop("Crate", "Default", 1);
  for (int i = 0; i < 60; ++i) data.engine->RunFrame(0.02);
  EXPECT_LT(bonus.transform.Position().y, -2);              // fell through the bricks
  EXPECT_NEAR(crate.transform.Position().y, 0.25f, 0.02f);  // rests on them
}

// A bad layer table stops the start in one line naming the file and the entry; the table is read
// as the other data files are (bounded, every fault located), never half taken.
TEST(PhysicsLayers, ABadLayerTableIsRejectedWithItsEntry) {
  std::string many = R"({"layers": [)";
  // Writes the names L0 to L32, 33 in number and so one over the limit. The list is left open here
  // and closed in the table of cases.
  for (int i = 0; i < 33; ++i) many += (i ? ",\"L" : "\"L") + std::to_string(i) + "\"";
  // Each pair is the text of the table and a part of the error expected for it. Items are counted
  // from 0, so "item 1" is the second name, and a faulty pair is quoted without the space it has
  // in the input.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"layers": ["Default", "Bricks"], "ignoreCollisions": [["Bricks", "Clouds"]]})",
       "[\"Bricks\",\"Clouds\"] names an unknown layer"},
      {R"({"layers": ["Default", "Bricks", "Bricks"]})", "names \"Bricks\" twice"},
      {many + "]}", "more than 32 layers"},
      {R"({"layers": []})", "\"layers\" must be a list of layer names"},
      {R"({"layers": ["Default", 5]})", "item 1 is not a layer name"},
      {R"({"layers": ["Default", ""]})", "item 1 is not a layer name"},
      {R"({"layers": ["Default"], "ignoreCollision": []})", "unknown key \"ignoreCollision\""},
      {R"({"layers": ["Default"], "ignoreCollisions": {"a": 1}})", "must be a list of layer pairs"},
      {R"({"layers": ["Default"]} {"layers": []})", "more after the end of the document"},
      {R"({"layers": [[[[[[[[[["x"]]]]]]]]]]})", "values nest deeper than"},
      {"{\"layers\": [\"Default\"", "not valid JSON"},
      {R"(["Default"])", "a layer table holds"},
  };
  for (const auto& [text, fault] : cases) {
    OwnData data(text, false);
    const std::string file = (data.dir / "assets/config/layers.json").string();
    try {
      data.Start();
      ADD_FAILURE() << "accepted " << text;
    } catch (const DataError& e) {
      // Position 0 means that the message begins with the path of the file, not merely that it
      // holds it somewhere.
      EXPECT_EQ(std::string(e.what()).find(file), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace br
