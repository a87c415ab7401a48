#include "panels/Vaildation.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "panels/PanelFixture.h"
#include "platform/engine/EngineObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiRect.h"

namespace bt {
namespace {

using test::PanelProbe;

class GateTest : public test::PanelTest {
 protected:
  GateTest() {
    WriteGateTemplate();
    gate = Vaildation::Instance();
    client = t->CreateObject("Client");
    probe = client->AddComponent<PanelProbe>();
    Frames(1);
  }
  void OpenWithBoth() {
    gate->AnserEvent(client, "Yes");
    gate->FailEvent(client, "No");
    gate->OpenValidation();
  }
  // Draws until the answer has the wanted number of digits.
  void OpenWithDigits(int digits) {
    OpenWithBoth();
    while ((gate->anser >= 10) != (digits == 2)) gate->SetProblem();
  }
  static float Width(const Ref<UiImage>& image) { return image->GameObject()->GetComponent<UiRect>()->GetSize().x; }
  static bool Shown(const Ref<UiImage>& image) { return image->GameObject()->ActiveSelf(); }

  Vaildation* gate = nullptr;
  SceneObject* client = nullptr;
  PanelProbe* probe = nullptr;
};

TEST_F(GateTest, InstanceComesFromTheTemplateOncePerScene) {
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(Vaildation::Instance(), gate);
  EXPECT_FALSE(gate->IsValidation());
  // By its life token, not its address: without AddressSanitizer's quarantine (the ARM builds) the new gate may
  // well be allocated where the old one was.
  const std::shared_ptr<LifeToken> first = gate->Life();
  t->NewScene("Next");
  Frames(1);
  Vaildation* next = Vaildation::Instance();
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(first->alive) << "the first scene's gate is gone";
  EXPECT_NE(next->Life(), first);
  EXPECT_TRUE(next->eventName.empty());
}

TEST_F(GateTest, ProblemsAreNeverNegativeAndShowTheirSprites) {
  std::set<int> answers;
  bool sawSum = false, sawDifference = false;
  for (int i = 0; i < 400; ++i) {
    gate->SetProblem();
    const int expected = gate->isPlus ? gate->pbNum0 + gate->pbNum1 : gate->pbNum0 - gate->pbNum1;
    ASSERT_EQ(gate->anser, expected);
    ASSERT_GE(gate->anser, 0);
    ASSERT_LE(gate->anser, 18);
    ASSERT_TRUE(gate->pbNum0 >= 0 && gate->pbNum0 <= 9 && gate->pbNum1 >= 0 && gate->pbNum1 <= 9);
    if (gate->anser >= 10) { ASSERT_TRUE(gate->isPlus); }
    (gate->isPlus ? sawSum : sawDifference) = true;
    answers.insert(gate->anser);
    // The digit sprites are 40 + d wide, the plus 30 wide and the minus 30 wide but 10 high.
    ASSERT_EQ(Width(gate->sprite_bgNum0), 40 + gate->pbNum0);
    ASSERT_EQ(Width(gate->sprite_bgNum1), 40 + gate->pbNum1);
    ASSERT_EQ(gate->sprite_sign->GetSprite()->name, gate->isPlus ? "num_plus" : "num_minus");
  }
  EXPECT_TRUE(sawSum && sawDifference);
  EXPECT_EQ(answers.size(), 19u);  // 0 to 18 all occur

  // The same seed gives the same problems.
  auto draw = [&] {
    t->Rng().Seed(7);
    std::vector<int> out;
    for (int i = 0; i < 10; ++i) {
      gate->SetProblem();
      out.push_back(gate->pbNum0 * 100 + gate->pbNum1 * 10 + gate->isPlus);
    }
    return out;
  };
  EXPECT_EQ(draw(), draw());
}

TEST_F(GateTest, RightAnswerSendsTheSuccessMessageAfterOneSecondAndCloses) {
  gate->clip_btn = MakeClip("btn");
  gate->clip_anser = MakeClip("anser");
  gate->clip_wrong = MakeClip("wrong");
  for (int digits : {1, 2}) {
    SCOPED_TRACE(digits);
    probe->yes = probe->no = 0;
    OpenWithDigits(digits);
    EXPECT_FALSE(Shown(gate->sprite_anserNum0));
    EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputNeutral);
    const int clicks = Playing(gate->clip_btn);
    const int rights = Playing(gate->clip_anser);
    const int a = gate->anser;
    if (digits == 1) {
      Press(gate, a);
      EXPECT_EQ(gate->sprite_anserNum0->GameObject()->LocalPosition().x, 0);
      EXPECT_FLOAT_EQ(gate->sprite_anserNum0->GameObject()->LocalPosition().y, 5);
    } else {
      Press(gate, a / 10);
      // The first of two digits waits at the left for the second.
      EXPECT_EQ(gate->sprite_anserNum0->GameObject()->LocalPosition().x, -30);
      EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputNeutral);
      EXPECT_FALSE(Shown(gate->sprite_anserNum1));
      Press(gate, a % 10);
      EXPECT_TRUE(Shown(gate->sprite_anserNum1));
      EXPECT_EQ(Width(gate->sprite_anserNum1), 40 + a % 10);
    }
    EXPECT_TRUE(Shown(gate->sprite_anserNum0));
    EXPECT_EQ(Width(gate->sprite_anserNum0), 40 + (digits == 1 ? a : a / 10));
    EXPECT_EQ(Playing(gate->clip_btn), clicks + digits);
    EXPECT_EQ(Playing(gate->clip_anser), rights + 1);
    EXPECT_TRUE(gate->isAnser);
    EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputRight);
    EXPECT_TRUE(gate->notTouch->RaycastTarget());

    Press(gate, 0);  // one press too many is ignored
    EXPECT_EQ(Playing(gate->clip_btn), clicks + digits);

    Seconds(0.95);
    EXPECT_EQ(probe->yes, 0);
    EXPECT_TRUE(gate->IsValidation());
    Seconds(0.1);
    if (digits == 1) {
      // A one-digit answer is a one-in-ten guess: a second problem, with two digits, follows.
      EXPECT_EQ(probe->yes, 0);
      EXPECT_TRUE(gate->IsValidation());
      EXPECT_TRUE(gate->IsSecondProblem());
      EXPECT_GE(gate->anser, 10);
      EXPECT_FALSE(Shown(gate->sprite_anserNum0));
      EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputNeutral);
      AnswerOne(gate);
      Seconds(1.05);
    }
    EXPECT_EQ(probe->yes, 1);
    EXPECT_EQ(probe->no, 0);
    EXPECT_FALSE(gate->IsValidation());
    EXPECT_FALSE(gate->notTouch->RaycastTarget());
    EXPECT_FALSE(gate->anserEventObj);
    EXPECT_TRUE(gate->eventName.empty() && gate->failEventName.empty());
    EXPECT_FALSE(gate->failEventObj);
  }
}

TEST_F(GateTest, WrongAnswerDrawsANewProblemAndSendsNothing) {
  gate->clip_wrong = MakeClip("wrong");
  // Each row: digits of the right answer, then the keys pressed.
  for (int digits : {1, 2}) {
    SCOPED_TRACE(digits);
    OpenWithDigits(digits);
    const int a = gate->anser;
    if (digits == 1) {
      Press(gate, (a + 1) % 10);
    } else {
      Press(gate, 2);  // 15 typed as 2 then 5 is 25: two digits, wrong
      Press(gate, a % 10);
      EXPECT_EQ(gate->anserNum0, 20 + a % 10);
    }
    EXPECT_FALSE(gate->isAnser);
    EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputWrong);
    EXPECT_TRUE(gate->notTouch->RaycastTarget());
    Press(gate, 1);  // ignored while judging
    EXPECT_TRUE(Shown(gate->sprite_anserNum0));

    Seconds(1.05);
    EXPECT_TRUE(gate->IsValidation());
    EXPECT_FALSE(Shown(gate->sprite_anserNum0));
    EXPECT_FALSE(Shown(gate->sprite_anserNum1));
    EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputNeutral);
    EXPECT_FALSE(gate->notTouch->RaycastTarget());
    EXPECT_GE(gate->anser, 0);
    EXPECT_EQ(probe->yes + probe->no, 0);
    EXPECT_EQ(gate->eventName, "Yes");           // still registered for the next try
    Seconds(Vaildation::kFirstRestSeconds * 2);  // the keypad wakes
  }
  gate->CloseValidation();
  EXPECT_EQ(probe->no, 1);
}

TEST_F(GateTest, BackKeyCancelsOneFrameLate) {
  OpenWithBoth();
  Frames(1);
  Back();
  Frames(1);
  EXPECT_TRUE(gate->IsValidation());
  EXPECT_TRUE(gate->isClose);
  EXPECT_EQ(probe->no, 0);
  Frames(1);
  EXPECT_FALSE(gate->IsValidation());
  EXPECT_EQ(probe->no, 1);
  EXPECT_EQ(probe->yes, 0);

  // While closed the key only leaves a note that the next opening clears.
  Back();
  Frames(3);
  EXPECT_TRUE(gate->isClose);
  gate->OpenValidation();
  Frames(3);
  EXPECT_TRUE(gate->IsValidation());
  EXPECT_EQ(probe->no, 1);  // registrations went with the last closing
}

TEST_F(GateTest, BackKeyAfterARightAnswerIsIgnored) {
  OpenWithBoth();
  Frames(1);
  AnswerRight(gate);
  Back();
  Frames(2);
  EXPECT_TRUE(gate->IsValidation());
  Seconds(1);
  EXPECT_EQ(probe->yes, 1);
  EXPECT_EQ(probe->no, 0);
  EXPECT_FALSE(gate->IsValidation());
}

TEST_F(GateTest, CloseButtonSendsTheFailureMessageOnce) {
  gate->clip_btn = MakeClip("btn");
  OpenWithBoth();
  gate->GameObject()->Walk([](SceneObject& o) {
    if (o.name == "close") o.GetComponent<Button>()->Click();
  });
  EXPECT_FALSE(gate->IsValidation());
  EXPECT_EQ(probe->no, 1);
  EXPECT_EQ(Playing(gate->clip_btn), 1);
  // An opening without registering: success only closes.
  gate->OpenValidation();
  AnswerRight(gate);
  Seconds(1.1);
  EXPECT_FALSE(gate->IsValidation());
  EXPECT_EQ(probe->yes, 0);
  EXPECT_EQ(probe->no, 1);
}

TEST_F(GateTest, ARightAnswerIsNotPassedOnToWhoeverOpensTheGateNext) {
  OpenWithBoth();
  AnswerRight(gate);
  Seconds(0.5);
  // Someone else asks for the gate while the first answer is being shown.
  SceneObject* other = t->CreateObject("Other");
  auto* otherProbe = other->AddComponent<PanelProbe>();
  gate->AnserEvent(other, "Yes");
  gate->OpenValidation();
  Seconds(2);
  EXPECT_EQ(otherProbe->yes, 0);
  EXPECT_EQ(probe->yes, 0);
  EXPECT_TRUE(gate->IsValidation());
  EXPECT_FALSE(gate->notTouch->RaycastTarget());
  AnswerRight(gate);
  Seconds(1.05);
  EXPECT_EQ(otherProbe->yes, 1);
}

TEST_F(GateTest, KeypadTakesNoTouchesWhileAnAnswerIsShown) {
  UiInput::Install(*t);
  auto tap = [&](const std::string& name) {
    SceneObject* key = nullptr;
    gate->GameObject()->Walk([&](SceneObject& o) {
      if (o.name == name) key = &o;
    });
    ASSERT_NE(key, nullptr);
    const auto at = ScreenPointOfObject(key);
    ASSERT_TRUE(at);
    t->GetInput().Queue(Input::EventKind::Down, *at);
    Frames(1);
    t->GetInput().Queue(Input::EventKind::Up, *at);
    Frames(1);
  };
  OpenWithDigits(1);
  const int wrong = (gate->anser + 1) % 10;
  tap("Key" + std::to_string(wrong));
  ASSERT_TRUE(Shown(gate->sprite_anserNum0));
  EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputWrong);
  // While judging, neither the keypad nor the close button answers.
  tap("close");
  EXPECT_TRUE(gate->IsValidation());
  EXPECT_EQ(probe->no, 0);
  Seconds(1);
  EXPECT_FALSE(Shown(gate->sprite_anserNum0));
  const std::string right = "Key" + std::to_string(gate->anser < 10 ? gate->anser : gate->anser / 10);
  // The keypad rests after a wrong answer, but the close button works.
  tap(right);
  EXPECT_FALSE(Shown(gate->sprite_anserNum0));
  tap("close");
  EXPECT_FALSE(gate->IsValidation());
  EXPECT_EQ(probe->no, 1);
  gate->OpenValidation();
  const std::string key = "Key" + std::to_string(gate->anser < 10 ? gate->anser : gate->anser / 10);
  Seconds(Vaildation::kFirstRestSeconds + 0.1);
  tap(key);
  EXPECT_TRUE(Shown(gate->sprite_anserNum0));  // touches reach the keypad again
}

// A grown-up reads the problem and types the answer: through in the time of two judgements.
TEST_F(GateTest, AGrownUpGetsThroughAtTheFirstTry) {
  for (int digits : {1, 2}) {
    SCOPED_TRACE(digits);
    probe->yes = 0;
    OpenWithDigits(digits);
    const double start = t->Time();
    double through = -1;
    for (int step = 0; step < 4 * 60 && through < 0; ++step) {
      if (gate->IsValidation() && !Shown(gate->sprite_anserNum0) && !gate->IsResting()) AnswerOne(gate);
      Frames(1);
      if (probe->yes) through = t->Time() - start;
    }
    EXPECT_EQ(probe->yes, 1);
    EXPECT_LE(through, digits == 1 ? 2.1 : 1.1);
    EXPECT_EQ(probe->no, 0);
  }
}

// Each wrong answer in a row rests the keypad longer; a tap on the resting keypad starts the rest over;
// closing and opening the gate again does not end it; a pass starts the count again.
TEST_F(GateTest, WrongAnswersRestTheKeypadLongerEachTime) {
  auto wrong = [&] {
    OpenWithBoth();
    const int a = gate->anser;
    if (a < 10) {
      Press(gate, (a + 1) % 10);
    } else {
      Press(gate, 0);
      Press(gate, 0);
    }
  };
  // Rest after the judgement of the n-th wrong answer in a row.
  const double rests[] = {2, 4, 8, 16, 32, 60, 60};
  for (double rest : rests) {
    SCOPED_TRACE(rest);
    wrong();
    EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputWrong);
    Seconds(1.05);
    ASSERT_TRUE(gate->IsResting());
    Frames(1);
    EXPECT_LT(gate->keypad->GetComponentInChildren<UiImage>(true)->GetColor().a, 0.5f);  // shown resting
    Press(gate, gate->anser % 10);
    EXPECT_FALSE(Shown(gate->sprite_anserNum0));
    Seconds(rest - 0.1);
    EXPECT_TRUE(gate->IsResting()) << "the tap started the rest over";
    gate->CloseValidation();
    gate->OpenValidation();
    EXPECT_TRUE(gate->IsResting());
    Seconds(0.2);
    EXPECT_FALSE(gate->IsResting());
    Frames(1);
    EXPECT_EQ(gate->keypad->GetComponentInChildren<UiImage>(true)->GetColor().a, 1.0f);
  }
  EXPECT_EQ(probe->yes, 0);
  OpenWithBoth();
  AnswerRight(gate);
  Seconds(1.05);
  EXPECT_EQ(probe->yes, 1);
  wrong();
  Seconds(1 + Vaildation::kFirstRestSeconds + 0.05);
  EXPECT_FALSE(gate->IsResting());
}

TEST_F(GateTest, TallScreensShrinkTheFrame) {
  t->SetScreenSize(2436, 1125);  // IPhoneX
  t->NewScene("Tall");
  Vaildation* tall = Vaildation::Instance();
  Frames(1);
  EXPECT_FLOAT_EQ(tall->icon->LocalScale().x, 0.8f);
  EXPECT_FLOAT_EQ(tall->btn_close->LocalScale().y, 0.8f);
  EXPECT_FLOAT_EQ(tall->center->LocalScale().z, 0.8f);
}

TEST(GateTemplate, MissingTemplateGivesNoGate) {
  test::TestEngine t;
  t->GetResources().SetRoot(t.dir / "empty");
  EXPECT_EQ(Vaildation::Instance(), nullptr);
  EXPECT_TRUE(t.Logged("UI/Vaildation"));
}

}  // namespace
}  // namespace bt
