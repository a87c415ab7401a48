/*
 * Builds scenes holding an AnimationListController and checks how it loads its animals, parks them
 * and hands them out. The scene text names the templates; loading puts copies under the roster's
 * own object, inactive and numbered for sorting. An animal is free as long as it is a child of the
 * roster: a user takes it by giving it another parent, and ResetAnimationObject brings it back.
 */
#include "animals/AnimationListController.h"

#include <gtest/gtest.h>

#include "core/GameEnvironment.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"
#include "support/FixtureAnimal.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

// Provides three proper animals, a00 to a02, and "rock", a template that loads but has no
// AnimationController.
class RosterTest : public ::testing::Test {
 protected:
  RosterTest() {
    GameEnvironment::ResetForTests();
    const auto res = t.dir / "res";
    test::WriteFixtureRoster(res, "Animal/Test/", 3);
    test::WriteFixtureFile(res / "Animal/Test/rock.json", R"({"root": {"name": "rock"}})");
    t->GetResources().SetRoot(res);
  }
  ~RosterTest() override { GameEnvironment::ResetForTests(); }

  // A scene with one roster; `extra` adds fields to its component.
  AnimationListController* Roster(const std::string& names, const std::string& extra = "") {
    // The names arrive as the text of a JSON array, and extra has to begin with a comma because it
    // is pasted right behind them.
    std::string err;
    auto scene =
        Template::FromText(R"({"objects": [{"name": "Roster", "components": [{"type": "AnimationListController",
        "loadPath": "Animal/Test/", "loadObjectName": )" +
                               names + extra + "}]}]}",
                           "roster.json", &err);
    EXPECT_NE(scene, nullptr) << err;
    SceneLoader::BuildScene(*scene);
    SceneObject* obj = t->Find("Roster");
    return obj ? obj->GetComponent<AnimationListController>() : nullptr;
  }
  static int Order(SceneObject* o) { return o->GetComponent<AnimationController>()->GetSorting()->sortingOrder; }

  TestEngine t;
};

// Writes the larger default roster next to the fixture's three animals. Identity and sorting order
// agree here, as each name is loaded once.
TEST_F(RosterTest, TwentyAnimalsParkedInOrder) {
  std::string err;
  const auto names = test::WriteFixtureRoster(t.dir / "res");
  auto scene = Template::FromText(
      R"({"objects": [{"name": "Roster", "components": [)" + test::FixtureRosterComponentJson(names) + "]}]}",
      "roster.json", &err);
  ASSERT_NE(scene, nullptr) << err;
  SceneLoader::BuildScene(*scene);
  auto* r = t->Find("Roster")->GetComponent<AnimationListController>();
  ASSERT_EQ(r->GetList().size(), 20u);
  for (int i = 19; i >= 0; --i) {
    SceneObject* o = r->GetAnimationObject(i);
    ASSERT_NE(o, nullptr) << i;
    // Looking an animal up does not take it, so the order of asking, here backwards, makes no
    // difference.
    EXPECT_EQ(Order(o), i);
  }
}

// Copies of one animal lie side by side: three names with two copies give six entries, and k = 3
// is the second copy of a01, with index 1 and order 3.
TEST_F(RosterTest, ParksEveryCopyWithItsOwnSortingOrder) {
  AnimationListController* r = Roster(R"(["a00", "a01", "a02"])", R"(, "LoadCount": 2)");
  ASSERT_NE(r, nullptr);
  const auto& list = r->GetList();
  ASSERT_EQ(list.size(), 6u);
  for (size_t k = 0; k < list.size(); ++k) {
    SceneObject* o = list[k]->GameObject();
    EXPECT_EQ(list[k]->Index(), static_cast<int>(k / 2)) << k;
    EXPECT_EQ(Order(o), static_cast<int>(k)) << k;
    EXPECT_EQ(o->Parent(), r->GameObject());
    EXPECT_FALSE(o->ActiveSelf());
    EXPECT_EQ(o->LocalScale(), Vec3(200));
    EXPECT_EQ(o->LocalPosition(), Vec3(0, 0, 0));
  }
}

TEST_F(RosterTest, MissingOrForeignTemplatesLeaveAGapInTheOrders) {
  AnimationListController* r = Roster(R"(["a00", "gone", "rock", "a02"])", R"(, "localScale": 120)");
  const auto& list = r->GetList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(Order(list[0]->GameObject()), 0);
  // The order counts positions in the list of names, including those that gave no animal. a02 is
  // fourth, so it gets 3 and not 1.
  EXPECT_EQ(Order(list[1]->GameObject()), 3);
  EXPECT_EQ(list[1]->GameObject()->LocalScale(), Vec3(120));
  EXPECT_EQ(r->GameObject()->ChildCount(), 2u) << "the foreign object is not kept";
  EXPECT_TRUE(t.Logged("Animal/Test/rock: animal template has no AnimationController"));
}

TEST_F(RosterTest, HandsOutParkedCharactersByIdentityOnly) {
  {
    AnimationListController* r = Roster(R"(["a00", "a01"])", R"(, "LoadCount": 0)");
    EXPECT_TRUE(r->GetList().empty());
    EXPECT_EQ(r->GetAnimationObject(0), nullptr);
    // The first roster must be gone, frame included, before the next scene is built, since Roster
    // finds its object by name.
    t->Destroy(r->GameObject());
    t.Frames(1);
  }
  // Naming a01 twice gives two characters with the same identity, 1, at positions 1 and 2 of the
  // list.
  AnimationListController* r = Roster(R"(["a00", "a01", "a01"])");
  SceneObject* stage = t->CreateObject("stage");
  EXPECT_EQ(r->GetAnimationObject(7), nullptr);
  SceneObject* first = r->GetAnimationObject(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, r->GetList()[1]->GameObject()) << "the one loaded first";
  EXPECT_FALSE(first->ActiveSelf()) << "the lookup neither activates nor moves";
  // The new parent alone marks the character as taken; it is still inactive at this point.
  first->SetParent(stage);
  SceneObject* second = r->GetAnimationObject(1);
  EXPECT_EQ(second, r->GetList()[2]->GameObject()) << "the next parked copy";
  second->SetParent(stage);
  // Both copies are out, so the answer is null; no further copy is made.
  EXPECT_EQ(r->GetAnimationObject(1), nullptr);

  // Parking puts them back: one keeps its rotation, parking all resets it.
  first->SetActive(true);
  first->SetLocalScale(Vec3(240));
  first->SetLocalEulerAngles({0, 0, 30});
  // Parking one character restores its parent, scale and inactive state but leaves the 30 degrees
  // alone.
  r->ResetAnimationObject(first);
  EXPECT_EQ(r->GetAnimationObject(1), first);
  EXPECT_FALSE(first->ActiveSelf());
  EXPECT_EQ(first->LocalScale(), Vec3(200));
  EXPECT_NEAR(first->LocalEulerAngles().z, 30.0f, 1e-3f);
  second->SetLocalPosition({5, 5, 0});
  // Without an argument the whole list is parked, including first, which was back already and now
  // loses its rotation.
  r->ResetAnimationObject();
  EXPECT_EQ(second->Parent(), r->GameObject());
  EXPECT_EQ(second->LocalPosition(), Vec3(0, 0, 0));
  EXPECT_NEAR(first->LocalEulerAngles().z, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace bt
