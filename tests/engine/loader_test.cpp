// Scene data: what the loader builds, and the one clear message it gives for each kind of bad data.
#include <gtest/gtest.h>

#include "platform/schema.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// A component with one field for each kind of value the tests load: numbers, text, a vector, a
// colour, references to an object and to a component, a list of references and a method binding.
// The defaults are zero or empty, so a non-zero value seen after a load came from the scene data.
class Holder : public Behaviour {
 public:
  int count = 0;
  float speed = 0;
  std::string label;
  Vec2 offset;
  Color tint;
  Ref<SceneObject> other;
  Ref<Holder> peer;
  std::vector<Ref<SceneObject>> list;
  MethodBinding onClick;
  void Poke() { ++pokes; }
  // Not registered as a field, so scene data cannot set it: it changes only when Poke runs, which
  // makes it the proof that a binding reached this very component.
  int pokes = 0;
};

// Carries nothing of its own. It exists for its registered requirement, which the error table
// breaks by putting it on an object without a Holder.
class NeedsHolder : public Component {};

// The lambda initialises a function-local static, so the types are registered once per process
// however many tests call this. A test whose data names Holder or NeedsHolder must call it before
// Load.
void Register() {
  static bool once = [] {
    ComponentRegistry()
        .Add<Holder>("Holder")
        .Field("count", &Holder::count)
        .Field("speed", &Holder::speed)
        .Field("label", &Holder::label)
        .Field("offset", &Holder::offset)
        .Field("tint", &Holder::tint)
        .Field("other", &Holder::other)
        .Field("peer", &Holder::peer)
        .Field("list", &Holder::list).Takes({"anything", {}})
        .Field("onClick", &Holder::onClick)
        .Method("Poke", &Holder::Poke);
    ComponentRegistry().Add<NeedsHolder>("NeedsHolder").Requires("Holder");
    return true;
  }();
  (void)once;
}

TEST(LoaderTest, BuildsObjectsFieldsReferencesAndGrids) {
  Register();
  test::TestScene scene(test::TestScene::OwnScenes());
  scene.WriteSceneFile("templates/Brick", R"({"name": "Brick", "tag": "Tiles", "layer": "Bricks",
      "components": [{"type": "Holder", "count": 1}]})");
  // Legend entries come in two forms: a bare template name, or a template with field values laid
  // over it. Here "B" replaces the brick's count of 1 with 3 and adds a label.
  scene.WriteSceneFile("levels/L1", R"({"name": "L1", "tag": "Levels", "grid": {
      "origin": [-1, 2], "step": [1, 0.5], "rows": ["AB", ".A"],
      "legend": {"A": "Brick", "B": {"template": "Brick", "fields": {"Holder": {"count": 3, "label": "hard"}}}}}})");
  // The references cover a full path ("Root/Kid"), a path relative to the holding object ("./Kid")
  // and a template. Root also names "Other", which stands later in the file, so references have to
  // resolve whatever the order of the objects.
  scene.WriteSceneFile("S", R"({"objects": [
    {"name": "Root", "position": [1, 2], "rotation": 30, "scale": 2, "tag": "Player", "components": [
      {"type": "Holder", "count": 5, "speed": 2.5, "label": "hi", "offset": [1, -1], "tint": [1, 0, 0, 0.5],
       "other": {"object": "Root/Kid"}, "peer": {"object": "Other"}, "list": [{"object": "./Kid"}, {"template": "L1"}],
       "onClick": {"object": "Other", "component": "Holder", "method": "Poke"}}],
     "children": [{"name": "Kid", "active": false}]},
    {"name": "Other", "components": [{"type": "Holder"}]}
  ]})");
  scene.Load("S");
  SceneObject* root = scene.Find("Root");
  ASSERT_NE(root, nullptr);
  Holder* h = root->Get<Holder>();
  EXPECT_EQ(h->count, 5);
  EXPECT_FLOAT_EQ(h->speed, 2.5f);
  EXPECT_EQ(h->label, "hi");
  EXPECT_EQ(h->offset, (Vec2{1, -1}));
  EXPECT_EQ(h->tint, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(h->other.Get(), scene.Find("Root/Kid"));
  // Kid is inactive, yet both the reference and Find reach it.
  EXPECT_FALSE(h->other->IsActive());
  // The data names an object, but the field is a Ref<Holder>, so the loader must pick that
  // object's Holder.
  EXPECT_EQ(h->peer.Get(), scene.Find("Other")->Get<Holder>());
  ASSERT_EQ(h->list.size(), 2u);
  EXPECT_EQ(h->list[0].Get(), scene.Find("Root/Kid"));
  // The single number 2 in the data stands for both axes.
  EXPECT_EQ(root->transform.LocalScale(), (Vec2{2, 2}));
  EXPECT_FLOAT_EQ(root->transform.Rotation(), 30);
  EXPECT_TRUE(h->onClick.Invoke());
  EXPECT_EQ(scene.Find("Other")->Get<Holder>()->pokes, 1);

  SceneObject& level = *h->list[1];
  ASSERT_EQ(level.ChildCount(), 3);  // row order, left to right, dots are empty
  // The first cell of the first row sits exactly at the grid's origin.
  EXPECT_EQ(level.Child(0)->transform.LocalPosition(), (Vec2{-1, 2}));
  EXPECT_EQ(level.Child(1)->Get<Holder>()->count, 3);
  EXPECT_EQ(level.Child(1)->Get<Holder>()->label, "hard");
  // Column 1 of row 1: x = -1 + 1 * 1 = 0 and y = 2 - 1 * 0.5 = 1.5. Rows run downwards, and the
  // dot before this cell still takes up a column.
  EXPECT_EQ(level.Child(2)->transform.LocalPosition(), (Vec2{0, 1.5f}));
  // A plain "A" built after the "B" still has the template's count, so the override stayed with
  // its own cell.
  EXPECT_EQ(level.Child(2)->Get<Holder>()->count, 1);
  EXPECT_EQ(level.Child(2)->Layer(), LayerNumber("Bricks"));
  EXPECT_EQ(level.Child(2)->Tag(), "Tiles");

  SceneObject& copy = Spawn(level);
  EXPECT_EQ(copy.ChildCount(), 3);
  // Only the copy's three bricks count. The template's own three children carry the tag too, and
  // would make this six if templates were searched as part of the scene.
  EXPECT_EQ(FindAllWithTag("Tiles").size(), 3u);
}

struct BadCase {
  const char* what;
  const char* scene;
  const char* expected;  // part of the one-line message
};
// GoogleTest finds this by argument-dependent lookup and prints the case's label, where it would
// otherwise dump the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

// A reference names the role of what it takes in its schema; one that declares none may name any
// object of the scene but no template, so a new reference cannot take a template unchecked.
TEST(LoaderTest, AReferenceWithoutARoleTakesObjectsButNoTemplate) {
  Register();
  test::TestScene scene(test::TestScene::OwnScenes());
  scene.WriteSceneFile("templates/Good", R"({"name": "Good", "components": [{"type": "Holder"}]})");
  // This scene must load: "other" takes an object, and "list" may take a template because its
  // registration declares a role through Takes.
  scene.WriteSceneFile("S", R"({"objects": [{"name": "B"},
      {"name": "A", "components": [{"type": "Holder", "other": {"object": "B"}, "list": [{"template": "Good"}]}]}]})");
  EXPECT_NO_THROW(scene.Load("S"));
  // The same template as above, now given to the field that declares no role, so the field alone
  // decides the outcome.
  scene.WriteSceneFile("T", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "other": {"template": "Good"}}]}]})");
  try {
    scene.Load("T");
    FAIL() << "a field of no role took a template";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("object \"A\": field \"other\" of Holder: takes no template, and names template \"Good\" ("),
              std::string::npos)
        << e.what();
  }
}

class LoaderErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(LoaderErrorTest, FailsWithOneClearMessage) {
  Register();
  test::TestScene scene(test::TestScene::OwnScenes());
  // Written for every case but named by only one, whose expected message points at Bad.json and
  // not at the scene that refers to it.
  scene.WriteSceneFile("templates/Bad", R"({"name": "Bad", "components": [{"type": "Holder", "count": "x"}]})");
  scene.WriteSceneFile("S", GetParam().scene);
  try {
    scene.Load("S");
    FAIL() << "loaded bad data: " << GetParam().what;
  } catch (const DataError& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find(GetParam().expected), std::string::npos) << msg;
    EXPECT_NE(msg.find(".json"), std::string::npos) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
  }
}

// Each case breaks one thing, and its expected text is only the part of the message that matters.
// The misspelt keys "cont" and "positon" are the point of their cases and must stay so.
INSTANTIATE_TEST_SUITE_P(
    BadData, LoaderErrorTest,
    ::testing::Values(
        BadCase{"not json", R"({"objects": [ {"name": )", "not valid JSON"},
        BadCase{"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                "object \"A\": unknown component type \"Nope\""},
        BadCase{"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "cont": 1}]}]})",
                "unknown field \"cont\" of Holder"},
        BadCase{"wrong value type",
                R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Holder", "speed": "fast"}]}]}]})",
                "object \"A/B\": field \"speed\" of Holder: expected a number"},
        BadCase{"fraction for an integer", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": 1.5}]}]})",
                "field \"count\" of Holder: expected a whole number"},
        BadCase{"reference to nothing",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "other": {"object": "A/Ghost"}}]}]})",
                "field \"other\" of Holder: reference to \"A/Ghost\""},
        BadCase{"missing template",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "other": {"template": "Nope"}}]}]})",
                "template \"Nope\" not found"},
        BadCase{"bad template", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "other": {"template": "Bad"}}]}]})",
                "Bad.json: object \"Bad\": field \"count\""},
        BadCase{"reference of the wrong kind",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "peer": {"object": "B"}}]}, {"name": "B"}]})",
                "\"B\" has no component Holder"},
        BadCase{"missing required component", R"({"objects": [{"name": "A", "components": [{"type": "NeedsHolder"}]}]})",
                "NeedsHolder needs a Holder"},
        BadCase{"unknown object key", R"({"objects": [{"name": "A", "positon": [0, 0]}]})", "unknown key \"positon\""},
        BadCase{"unknown layer", R"({"objects": [{"name": "A", "layer": "Nope"}]})", "unknown layer \"Nope\""},
        BadCase{"nameless object", R"({"objects": [{"tag": "x"}]})", "needs a \"name\""},
        BadCase{"grid character not in legend", R"({"objects": [{"name": "A", "grid": {"rows": ["x"], "legend": {}}}]})",
                "character \"x\" is not in the legend"},
        BadCase{"unbound method",
                R"({"objects": [{"name": "A", "components": [{"type": "Holder", "onClick": {"object": "A", "method": "Nope"}}]}]})",
                "with method Nope"}),
    [](const auto& info) {
      // GoogleTest wants parameter names that are unique and made of letters, digits and
      // underscores, so "not json" becomes "not_json". Two labels that differ only in punctuation
      // would clash. The cast is there because isalnum is undefined for negative char values.
      std::string n = info.param.what;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// No scene file is written and no component type is registered, since the load has to fail before
// it needs either.
TEST(LoaderTest, MissingSceneFileIsAnError) {
  test::TestScene scene(test::TestScene::OwnScenes());
  EXPECT_THROW(scene.Load("Nowhere"), DataError);
}

}  // namespace
}  // namespace br
