/*
 * Checks how scene text becomes live objects, and how faults in that text are reported. Text goes
 * through Template::FromText, which gives null and an error message when it isn't a JSON object,
 * and then through SceneLoader::BuildScene, which builds into the current engine and writes its
 * complaints to that engine's log. So a TestEngine has to exist before anything is built, and the
 * table tests make a new one for each row to start with an empty log. Lamp is the component under
 * test: its schema decides which JSON keys reach which members. The last part feeds damaged text
 * through the same path.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/Schema.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

// Its fields cover the kinds of value the tests load: numbers, a flag, text, a vector, a colour,
// references and a list of references. awakeLevel is left out of the schema, so only Awake writes
// it.
class Lamp : public Behaviour {
  BT_COMPONENT(Lamp)
 public:
  int level = 0;
  float glow = 0;
  bool on = false;
  std::string label;
  Vec3 offset{};
  Color tint{};
  Ref<SceneObject> target;
  Ref<Lamp> partner;
  std::vector<Ref<SceneObject>> list_obj;
  // -1 lies outside the range given for level, so it can only mean that Awake hasn't run.
  int awakeLevel = -1;
  long long stars = 0;
  unsigned char dim = 0;
  void Awake() override { awakeLevel = level; }
};
BT_REGISTER_COMPONENT(Lamp);
void Lamp::Describe(Schema<Lamp>& s) {
  // The two extra numbers are the range of the field: 7 loads, 11 is refused with a log line.
  s.Field("level", &Lamp::level, 0, 10);
  s.Field("glow", &Lamp::glow);
  s.Field("on", &Lamp::on);
  s.Field("label", &Lamp::label);
  s.Field("offset", &Lamp::offset);
  s.Field("tint", &Lamp::tint);
  s.Field("target", &Lamp::target);
  s.Field("partner", &Lamp::partner);
  s.Field("list_obj", &Lamp::list_obj);
  s.Field("stars", &Lamp::stars);
  s.Field("dim", &Lamp::dim);
}

// The name room.json is what the log lines are later checked for. Without err the message goes to
// a local string and is lost, and the caller sees only the null result.
std::shared_ptr<Template> Parse(const std::string& text, std::string* err = nullptr) {
  std::string e;
  auto t = Template::FromText(text, "room.json", err ? err : &e);
  return t;
}

TEST(SceneLoader, BuildsHierarchyFieldsAndReferences) {
  TestEngine t;
  // The references go by id, not by name: "b" is the child named B, and the list also points back
  // at "a", the object that holds the lamp.
  auto file = Parse(R"({"objects": [
    {"id": "a", "name": "A", "tag": "Shop", "position": [1, 2, 3], "scale": 2, "children": [
      {"id": "b", "name": "B", "active": false, "components": [{"type": "Lamp", "id": "lb", "level": 3}]}
    ], "components": [{"type": "Lamp", "level": 7, "glow": 0.5, "on": true, "label": "hi", "offset": [1, 2],
       "tint": "#ff000080", "target": {"ref": "b"}, "partner": {"ref": "b"}, "list_obj": [{"ref": "a"}, {"ref": "b"}]}]}
  ]})");
  ASSERT_TRUE(file);
  SceneLoader::BuildScene(*file);
  EXPECT_TRUE(t.log.empty()) << t.log.front();
  SceneObject* a = t->Find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->tag, "Shop");
  EXPECT_EQ(a->LocalPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(a->LocalScale(), Vec3(2));
  auto* lamp = a->GetComponent<Lamp>();
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->awakeLevel, 7);  // Awake runs after the fields are set
  EXPECT_EQ(lamp->label, "hi");
  // Two numbers were given for three axes, so z keeps 0.
  EXPECT_EQ(lamp->offset, Vec3(1, 2, 0));
  // The last two hex digits are the alpha: 80 is 128 of 255.
  EXPECT_NEAR(lamp->tint.a, 128 / 255.0f, 1e-6);
  SceneObject* b = a->FindChild("B");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->ActiveSelf());
  EXPECT_EQ(lamp->target.Get(), b);
  EXPECT_EQ(lamp->partner.Get(), b->GetComponent<Lamp>());  // an object reference picks its component of the type
  ASSERT_EQ(lamp->list_obj.size(), 2u);
  EXPECT_EQ(lamp->list_obj[1].Get(), b);
  EXPECT_EQ(b->GetComponent<Lamp>()->awakeLevel, -1);  // inactive: not awake yet
}

// Each row: a component body with one fault, the words the log line must contain.
TEST(SceneLoader, EachFaultIsOneLineNamingFileObjectAndFieldAndTheRestLoads) {
  // In the last reference row the id "plain" does exist, but that object has no Lamp, so a
  // reference to a Lamp finds nothing there either.
  const struct {
    const char* component;
    const char* want;
  } rows[] = {
      {R"("level": "three")", "field 'Lamp.level': expected a number"},
      {R"("level": 11)", "field 'Lamp.level': number out of range"},
      {R"("level": 2.5)", "field 'Lamp.level': expected a whole number"},
      {R"("glow": 1e300)", "field 'Lamp.glow': number out of range"},
      {R"("on": 1)", "field 'Lamp.on': expected true or false"},
      {R"("offset": [1, "x", 3])", "field 'Lamp.offset': expected a list of 3 numbers"},
      {R"("tint": "#12")", "field 'Lamp.tint': expected a colour"},
      {R"("target": {"ref": "nowhere"})", "field 'Lamp.target': reference to nothing: 'nowhere'"},
      {R"("partner": {"ref": "plain"})", "field 'Lamp.partner': reference to nothing: 'plain'"},
      {R"("wattage": 60)", "field 'Lamp.wattage': unknown field"},
  };
  for (auto& r : rows) {
    TestEngine t;
    // The good label stands before the fault in the same component, and the object After follows
    // the broken one, so both checks below show that loading went on past the fault.
    std::string text =
        std::string(
            R"({"objects": [{"id": "plain", "name": "Plain"}, {"name": "Broken", "components": [{"type": "Lamp", "label": "kept", )") +
        r.component + R"(}]}, {"name": "After"}]})";
    auto file = Parse(text);
    ASSERT_TRUE(file) << text;
    SceneLoader::BuildScene(*file);
    // Must stop the test when it fails, because the next line reads the first log entry.
    ASSERT_EQ(t.log.size(), 1u) << r.component;
    EXPECT_NE(t.log[0].find("room.json: object 'Broken' " + std::string(r.want)), std::string::npos) << t.log[0];
    ASSERT_NE(t->Find("Broken"), nullptr);
    EXPECT_EQ(t->Find("Broken")->GetComponent<Lamp>()->label, "kept");
    EXPECT_NE(t->Find("After"), nullptr);
  }
}

// A whole-number field is ranged before it is converted: numbers far beyond the type, written as integers or
// as fractions, are refused with one line, and the edges of the type still load.
TEST(SceneLoader, WholeNumbersAreRangedBeforeTheyAreConverted) {
  // The edge rows sit one step apart: 9223372036854775807 is the largest long long and loads,
  // while 9223372036854775808 is 2 to the 63rd and doesn't fit. The same number negated is the
  // smallest long long and loads in both spellings. For dim, an unsigned char, the step is from
  // 255 to 256.
  const struct {
    const char* field;
    const char* value;
    const char* want;  // empty: loads
    long long stars;
    int dim;
  } rows[] = {
      {"stars", "-1e308", "number out of range", 0, 0},
      {"stars", "1e308", "number out of range", 0, 0},
      {"stars", "9.3e18", "number out of range", 0, 0},
      {"stars", "9223372036854775808", "number out of range", 0, 0},
      {"stars", "18446744073709551615", "number out of range", 0, 0},
      {"stars", "-9223372036854775808", "", std::numeric_limits<long long>::min(), 0},
      {"stars", "9223372036854775807", "", std::numeric_limits<long long>::max(), 0},
      {"stars", "-9.2233720368547758e18", "", std::numeric_limits<long long>::min(), 0},
      {"stars", "4e15", "", 4000000000000000LL, 0},
      {"stars", "2.5", "expected a whole number", 0, 0},
      {"stars", "1e-300", "expected a whole number", 0, 0},
      {"dim", "255", "", 0, 255},
      {"dim", "255.0", "", 0, 255},
      {"dim", "256", "number out of range", 0, 0},
      {"dim", "256.0", "number out of range", 0, 0},
      {"dim", "-1", "number out of range", 0, 0},
      {"dim", "-0.0", "", 0, 0},
      {"level", "-1e308", "number out of range", 0, 0},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(std::string(r.field) + ": " + r.value);
    TestEngine t;
    auto file = Parse(std::string(R"({"objects": [{"name": "Lit", "components": [{"type": "Lamp", ")") + r.field +
                      "\": " + r.value + "}]}]}");
    ASSERT_TRUE(file);
    SceneLoader::BuildScene(*file);
    Lamp* lamp = t->Find("Lit")->GetComponent<Lamp>();
    if (*r.want) {
      ASSERT_EQ(t.log.size(), 1u);
      EXPECT_NE(t.log[0].find(std::string("field 'Lamp.") + r.field + "': " + r.want), std::string::npos) << t.log[0];
    } else {
      EXPECT_TRUE(t.log.empty()) << t.log[0];
    }
    // All three numbers are compared in every row: a refused value leaves its field at the default
    // 0, and the fields not named in the row stay untouched.
    EXPECT_EQ(lamp->stars, r.stars);
    EXPECT_EQ(lamp->dim, r.dim);
    EXPECT_EQ(lamp->level, 0);
  }
}

TEST(SceneLoader, StructuralFaultsAreReportedNotFatal) {
  const struct {
    const char* text;
    const char* want;
  } rows[] = {
      {R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})", "unknown component type 'Nope'"},
      {R"({"objects": [{"name": "X", "components": [{"level": 1}]}]})", "a component without a type"},
      {R"({"objects": [{"name": "X", "colour": 1}]})", "field 'colour': unknown key"},
      {R"({"objects": [{"name": "X", "children": 5}]})", "field 'children': expected a list"},
      {R"({"objects": [7]})", "an object must be a JSON object"},
      {R"({"things": []})", "a scene needs a list of objects"},
  };
  for (auto& r : rows) {
    TestEngine t;
    auto file = Parse(r.text);
    // Even the row without a list of objects gets this far, since parsing asks only for a JSON
    // object at the top. The faults in this table come out while building.
    ASSERT_TRUE(file);
    SceneLoader::BuildScene(*file);
    ASSERT_EQ(t.log.size(), 1u) << r.text;
    EXPECT_NE(t.log[0].find(r.want), std::string::npos) << t.log[0];
  }
}

// Broken text and a wrong top-level value fail in Parse and come back through err. Nesting that is
// too deep still parses, and is reported in the log when the scene is built.
TEST(SceneLoader, BadJsonAndDeepNestingNameTheFile) {
  std::string err;
  EXPECT_FALSE(Parse(R"({"objects": [)", &err));
  EXPECT_NE(err.find("room.json: bad JSON at byte"), std::string::npos) << err;
  EXPECT_FALSE(Parse("[1, 2]", &err));
  EXPECT_NE(err.find("expected a JSON object"), std::string::npos);

  TestEngine t;
  std::string deep = R"({"objects": [)";
  // Opens 200 objects, each inside the children of the one before, and the next loop closes them
  // again. The limit is 64, yet the whole chain gives one log line, not one for each level beyond
  // it.
  for (int i = 0; i < 200; ++i) deep += R"({"name": "n", "children": [)";
  for (int i = 0; i < 200; ++i) deep += "]}";
  deep += "]}";
  auto file = Parse(deep);
  ASSERT_TRUE(file);
  SceneLoader::BuildScene(*file);
  ASSERT_EQ(t.log.size(), 1u);
  EXPECT_NE(t.log[0].find("nested deeper than 64 levels"), std::string::npos);
}

// A path that climbs out, an absolute path and a name that doesn't exist all give null, so a
// caller has one result to test for.
TEST(SceneLoader, ResourceStoreRefusesPathsOutsideIt) {
  TestEngine t;
  EXPECT_EQ(t->GetResources().Load<Template>("../../etc/passwd"), nullptr);
  EXPECT_TRUE(t.Logged("path leaves the resource store"));
  EXPECT_EQ(t->GetResources().Load<Template>("/etc/passwd"), nullptr);
  EXPECT_EQ(t->GetResources().Load<Template>("Scenes/NoSuchScene"), nullptr);
  EXPECT_TRUE(t.Logged("Scenes/NoSuchScene: not found"));
}

// The loader's fuzz entry: any bytes, never a crash.
void FuzzOne(const std::string& bytes) {
  std::string err;
  auto file = Template::FromText(bytes, "fuzz.json", &err);
  if (!file) return;
  // The builders are handed no engine, so the caller must have made one before. The same file goes
  // through both of them, and the test's seed text has a "root" as well as "objects" to give each
  // something to build.
  SceneLoader::BuildScene(*file);
  SceneLoader::BuildTemplate(*file, nullptr);
}

TEST(SceneLoader, SurvivesMutatedFiles) {
  TestEngine t;
  const std::string seed =
      R"({"root": {"id": "r", "name": "R", "components": [{"type": "Lamp", "level": 3, "target": {"ref": "c"},
    "list_obj": [{"ref": "r"}]}], "children": [{"id": "c", "name": "C", "scale": [1, 2, 3]}]},
    "objects": [{"name": "S", "components": [{"type": "Lamp", "partner": {"ref": "S"}}]}]})";
  // The fixed seed and plain remainders give the same edits on every library, so a failing round
  // can be run again.
  std::mt19937 rng(7);
  const char alphabet[] = "{}[]\":,0123456789.-eE truefalsnl\\";
  for (int i = 0; i < 3000; ++i) {
    std::string s = seed;
    // One to six edits a round, each a replaced character, a cut of up to eight characters or an
    // inserted one.
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < edits; ++k) {
      const size_t pos = rng() % s.size();
      switch (rng() % 3) {
        // The size of the array counts the closing zero, so one is taken off to pick only from the
        // visible characters.
        case 0: s[pos] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: s.erase(pos, 1 + rng() % 8); break;
        default: s.insert(pos, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
      }
      // A cut can remove the last character, and the next edit takes a remainder by the length,
      // which must not be zero.
      if (s.empty()) s = "{";
    }
    FuzzOne(s);
    // Drops the objects built so far, which would otherwise pile up over 3000 rounds.
    if (i % 100 == 0) t->NewScene("again");
  }
  SUCCEED();
}

}  // namespace
}  // namespace bt

#ifdef BEDTIME_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made on the first call and kept for the whole run, so later inputs don't pay for a new engine.
  static bt::test::TestEngine* engine = new bt::test::TestEngine();
  (void)engine;
  bt::FuzzOne(std::string(reinterpret_cast<const char*>(data), size));
  // Clears away what this input built, so that the next one starts from an empty scene.
  bt::Engine::Get().NewScene("fuzz");
  return 0;
}
#endif
