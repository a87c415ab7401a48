#include "panels/Vaildation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "panels/PanelFixture.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/DrawList.h"
#include "platform/draw/Image.h"
#include "platform/draw/SoftwareRasterizer.h"
#include "platform/engine/Random.h"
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
    UiInput::Install(*t);
    Frames(1);
  }
  void OpenWithBoth() {
    gate->AnserEvent(client, "Yes");
    gate->FailEvent(client, "No");
    gate->OpenValidation();
  }
  static float Width(const Ref<UiImage>& image) { return image->GameObject()->GetComponent<UiRect>()->GetSize().x; }
  static bool Shown(const Ref<UiImage>& image) { return image->GameObject()->ActiveSelf(); }
  SceneObject* Named(const std::string& name) {
    SceneObject* found = nullptr;
    gate->GameObject()->Walk([&](SceneObject& o) {
      if (o.name == name) found = &o;
    });
    return found;
  }
  // A finger on an object: down, a frame, up, a frame.
  void Tap(const std::string& name) {
    SceneObject* o = Named(name);
    ASSERT_NE(o, nullptr) << name;
    const auto at = ScreenPointOfObject(o);
    ASSERT_TRUE(at) << name;
    t->GetInput().Queue(Input::EventKind::Down, *at);
    Frames(1);
    t->GetInput().Queue(Input::EventKind::Up, *at);
    Frames(1);
  }
  void TapKey(int d) { Tap("Key" + std::to_string(d)); }
  void TapNumber(int value) {
    for (char c : std::to_string(value)) TapKey(c - '0');
  }
  // A wrong answer typed and judged.
  void Strike() {
    ASSERT_FALSE(gate->IsResting());
    AnswerWrong(gate);
    Seconds(1.05);
  }
  // Seconds until the keypad wakes, stepping the clock.
  double WaitAwake(double limit = 120) {
    const double start = t->Time();
    while (gate->IsResting() && t->Time() - start < limit) Frames(1);
    return t->Time() - start;
  }

  Vaildation* gate = nullptr;
  SceneObject* client = nullptr;
  PanelProbe* probe = nullptr;
};

TEST_F(GateTest, InstanceComesFromTheTemplateOncePerScene) {
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(Vaildation::Instance(), gate);
  EXPECT_FALSE(gate->IsValidation());
  const Ref<Vaildation> first = gate;
  t->NewScene("Next");
  Frames(1);
  EXPECT_FALSE(first) << "the gate went with its scene";
  Vaildation* next = Vaildation::Instance();
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(Ref<Vaildation>(next));
  EXPECT_TRUE(next->eventName.empty());
}

// Sums a grown-up does at a glance and a child who counts and adds within twenty cannot: nothing to fish for
// by reopening the gate, nothing to type with one key, nothing to copy from the problem.
TEST_F(GateTest, ProblemsAreBeyondAChildAndShowTheirDigits) {
  std::map<int, int> answers;
  std::set<int> leading;
  const int draws = 3000;
  for (int i = 0; i < draws; ++i) {
    gate->SetProblem();
    const int a = gate->pbNum0, b = gate->pbNum1;
    ASSERT_TRUE(gate->isPlus);
    ASSERT_EQ(gate->anser, a + b);
    ASSERT_TRUE(a >= 100 && a <= 999 && b >= 10 && b <= 99) << a << " + " << b;
    ASSERT_GE(a % 10 + b % 10, 10) << a << " + " << b << ": the ones carry";
    ASSERT_GE(a / 10 % 10 + b / 10 + 1, 10) << a << " + " << b << ": the tens carry";
    ASSERT_TRUE(gate->anser >= 100 && gate->anser <= 999);
    const std::string digits = std::to_string(gate->anser);
    ASSERT_FALSE(digits[0] == digits[1] && digits[1] == digits[2]) << gate->anser;
    ASSERT_NE(gate->anser / 100, a / 100) << "the answer's leading digit is not the first number's";
    ++answers[gate->anser];
    leading.insert(gate->anser / 100);
    // Each digit image shows its digit (num_0d is 40 + d wide), the ones on the right.
    ASSERT_EQ(Width(gate->sprite_digits0[0]), 40 + a / 100);
    ASSERT_EQ(Width(gate->sprite_digits0[1]), 40 + a / 10 % 10);
    ASSERT_EQ(Width(gate->sprite_digits0[2]), 40 + a % 10);
    ASSERT_EQ(Width(gate->sprite_digits1[0]), 40 + b / 10);
    ASSERT_EQ(Width(gate->sprite_digits1[1]), 40 + b % 10);
    ASSERT_EQ(gate->sprite_sign->GetSprite()->name, "num_plus");
  }
  EXPECT_EQ(leading, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  // No answer comes up often enough to be worth waiting for.
  int commonest = 0;
  for (const auto& [answer, count] : answers) commonest = std::max(commonest, count);
  EXPECT_LT(commonest, draws / 150);
  EXPECT_GT(answers.size(), 600u);

  // The same seed gives the same problems.
  auto draw = [&] {
    t->Rng().Seed(7);
    std::vector<int> out;
    for (int i = 0; i < 10; ++i) {
      gate->SetProblem();
      out.push_back(gate->pbNum0 * 100 + gate->pbNum1);
    }
    return out;
  };
  EXPECT_EQ(draw(), draw());
}

TEST_F(GateTest, RightAnswerSendsTheSuccessMessageAfterOneSecondAndCloses) {
  gate->clip_btn = MakeClip("btn");
  gate->clip_anser = MakeClip("anser");
  OpenWithBoth();
  EXPECT_FALSE(Shown(gate->sprite_anserNum0));
  EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputNeutral);
  const std::string a = std::to_string(gate->anser);
  const Ref<UiImage>* slots[] = {&gate->sprite_anserNum0, &gate->sprite_anserNum1, &gate->sprite_anserNum2};
  for (int i = 0; i < 3; ++i) {
    // Each key shows its digit in the next place; only the last one is judged.
    EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputNeutral);
    EXPECT_FALSE(Shown(*slots[i]));
    Press(gate, a[i] - '0');
    EXPECT_TRUE(Shown(*slots[i]));
    EXPECT_EQ(Width(*slots[i]), 40 + (a[i] - '0'));
    EXPECT_EQ(Playing(gate->clip_btn), i + 1);
  }
  EXPECT_EQ(gate->anserNum0, gate->anser);
  EXPECT_EQ(Playing(gate->clip_anser), 1);
  EXPECT_TRUE(gate->isAnser);
  EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputRight);
  EXPECT_TRUE(gate->notTouch->RaycastTarget());
  Press(gate, 0);  // one press too many is ignored
  EXPECT_EQ(Playing(gate->clip_btn), 3);

  Seconds(0.95);
  EXPECT_EQ(probe->yes, 0);
  EXPECT_TRUE(gate->IsValidation());
  Seconds(0.1);
  EXPECT_EQ(probe->yes, 1);
  EXPECT_EQ(probe->no, 0);
  EXPECT_FALSE(gate->IsValidation());
  EXPECT_FALSE(gate->notTouch->RaycastTarget());
  EXPECT_FALSE(gate->anserEventObj);
  EXPECT_TRUE(gate->eventName.empty() && gate->failEventName.empty());
  EXPECT_FALSE(gate->failEventObj);
}

TEST_F(GateTest, WrongAnswerDrawsANewProblemAndSendsNothing) {
  gate->clip_wrong = MakeClip("wrong");
  OpenWithBoth();
  const int first = gate->pbNum0 * 100 + gate->pbNum1;
  // The right digits in the wrong order are wrong too.
  std::string a = std::to_string(gate->anser);
  std::swap(a[1], a[2]);
  if (std::stoi(a) == gate->anser) a[2] = a[2] == '9' ? '8' : static_cast<char>(a[2] + 1);
  for (char c : a) Press(gate, c - '0');
  EXPECT_FALSE(gate->isAnser);
  EXPECT_EQ(Playing(gate->clip_wrong), 1);
  EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputWrong);
  EXPECT_TRUE(gate->notTouch->RaycastTarget());
  EXPECT_EQ(Vaildation::Strikes(), 1);

  Seconds(1.05);
  EXPECT_TRUE(gate->IsValidation());
  for (const Ref<UiImage>* slot : {&gate->sprite_anserNum0, &gate->sprite_anserNum1, &gate->sprite_anserNum2})
    EXPECT_FALSE(Shown(*slot));
  EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputNeutral);
  EXPECT_FALSE(gate->notTouch->RaycastTarget());
  EXPECT_NE(gate->pbNum0 * 100 + gate->pbNum1, first);
  EXPECT_EQ(probe->yes + probe->no, 0);
  EXPECT_EQ(gate->eventName, "Yes");  // still registered for the next try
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
  Named("close")->GetComponent<Button>()->Click();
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

// The close button and the back key answer at every moment but the second after a right answer; the keypad
// takes no touches while an answer is shown.
TEST_F(GateTest, CloseAndBackWorkWhileJudgingAndResting) {
  struct Row {
    const char* moment;
    double after;  // seconds after the wrong answer
    bool back;     // the back key, else the close button
  };
  const Row rows[] = {{"judging, close button", 0.2, false}, {"judging, back key", 0.2, true},
                      {"resting, close button", 1.5, false}, {"resting, back key", 1.5, true},
                      {"awake, close button", 4, false},     {"awake, back key", 4, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.moment);
    Vaildation::ForgetStrikes();
    probe->no = 0;
    OpenWithBoth();
    const int wrong = gate->anser % 10 == 9 ? gate->anser - 1 : gate->anser + 1;
    TapNumber(wrong);
    ASSERT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputWrong);
    if (r.after < 1) {
      // Touches under the blocker reach no key.
      TapKey(1);
      EXPECT_EQ(Vaildation::Strikes(), 1);
    }
    Seconds(r.after);
    if (r.back) {
      Back();
      Frames(2);
    } else {
      Tap("close");
    }
    EXPECT_FALSE(gate->IsValidation());
    EXPECT_EQ(probe->no, 1);
    Seconds(1.2);  // a judgement still pending does not reopen it
    EXPECT_FALSE(gate->IsValidation());
  }
}

// A grown-up reads the sum, types it, and is through in the time of the judgement.
TEST_F(GateTest, AGrownUpGetsThroughAtTheFirstTryAndAfterATypo) {
  struct Row {
    const char* who;
    bool typo;
    double within;  // seconds after the keys, reading left out
  };
  for (const Row r : {Row{"first try", false, 1.2}, Row{"one typo", true, 1 + Vaildation::kFirstRestSeconds + 1.5}}) {
    SCOPED_TRACE(r.who);
    Vaildation::ForgetStrikes();
    probe->yes = 0;
    OpenWithBoth();
    const double start = t->Time();
    if (r.typo) {
      TapNumber(gate->anser % 10 == 9 ? gate->anser - 1 : gate->anser + 1);
      Seconds(1.05);
      WaitAwake();
    }
    TapNumber(gate->anser);
    while (probe->yes == 0 && t->Time() - start < 30) Frames(1);
    EXPECT_EQ(probe->yes, 1);
    EXPECT_LE(t->Time() - start, r.within);
    EXPECT_EQ(probe->no, 0);
  }
}

// Each wrong answer in a row rests the keypad longer, up to a grown-up's patience; the bar shows what is left.
TEST_F(GateTest, WrongAnswersRestTheKeypadLongerEachTime) {
  OpenWithBoth();
  const double rests[] = {2, 4, 8, 16, 20, 20, 20};
  for (double rest : rests) {
    SCOPED_TRACE(rest);
    Strike();
    ASSERT_TRUE(gate->IsResting());
    Frames(1);
    EXPECT_LT(gate->keypad->GetComponentInChildren<UiImage>(true)->GetColor().a, 0.5f);  // shown resting
    EXPECT_TRUE(gate->restBar->ActiveSelf());
    const float full = gate->restBar->GetComponent<UiRect>()->GetSize().x;
    EXPECT_GT(gate->RestLeft(), 0.9);
    EXPECT_NEAR(gate->restFill->GetSize().x, full * gate->RestLeft(), 1);
    Seconds(rest / 2);
    EXPECT_NEAR(gate->RestLeft(), 0.5, 0.05);
    Frames(1);
    EXPECT_NEAR(gate->restFill->GetSize().x, full * gate->RestLeft(), 1);
    // A key pressed now does nothing.
    Press(gate, 1);
    EXPECT_FALSE(Shown(gate->sprite_anserNum0));
    EXPECT_NEAR(WaitAwake(), rest / 2, 0.1);
    Frames(1);
    EXPECT_EQ(gate->keypad->GetComponentInChildren<UiImage>(true)->GetColor().a, 1.0f);
    EXPECT_FALSE(gate->restBar->ActiveSelf());
  }
  EXPECT_EQ(probe->yes, 0);
  // A pass starts the count again.
  AnswerRight(gate);
  Seconds(1.05);
  EXPECT_EQ(probe->yes, 1);
  EXPECT_EQ(Vaildation::Strikes(), 0);
  OpenWithBoth();
  Strike();
  EXPECT_NEAR(WaitAwake(), Vaildation::kFirstRestSeconds, 0.1);
}

// Taps on the resting keypad: someone trying whether it works is not kept out longer; a child mashing it is.
TEST_F(GateTest, TestingTheRestingKeypadIsNotMashingIt) {
  struct Row {
    const char* who;
    double every;  // seconds between taps on the resting keypad
    int taps;
    bool restarts;
  };
  const Row rows[] = {
      {"a tap every five seconds", 5, 4, false},
      {"three quick taps", 0.3, 3, false},
      {"a tap every second and a half", 1.5, 12, false},
      {"mashing three a second", 1.0 / 3, 30, true},
      {"four quick taps", 0.3, 4, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.who);
    Vaildation::ForgetStrikes();
    OpenWithBoth();
    for (int i = 0; i < 5; ++i) {
      Strike();
      WaitAwake();
    }
    Strike();  // a rest of the longest length
    const double start = t->Time();
    for (int i = 0; i < r.taps && gate->IsResting(); ++i) {
      TapKey(i % 10);
      Seconds(r.every - 2.0 / 64);
    }
    WaitAwake(200);
    const double out = t->Time() - start;
    if (r.restarts) {
      EXPECT_GT(out, Vaildation::kLongestRestSeconds + 0.2);
    } else {
      EXPECT_LE(out, Vaildation::kLongestRestSeconds + 0.1);
    }
    EXPECT_FALSE(Shown(gate->sprite_anserNum0)) << "no tap on the resting keypad typed a digit";
  }
}

// Strikes belong to the gate: closing it, another client's opening, a new scene and back keep the rest running
// and the count where it was.
TEST_F(GateTest, StrikesStayWithTheGate) {
  struct Row {
    const char* how;
    std::function<void()> leave;
  };
  SceneObject* other = t->CreateObject("OtherPanel");
  const Row rows[] = {
      {"the close button", [&] { Tap("close"); }},
      {"the back key",
       [&] {
         Back();
         Frames(2);
       }},
      {"another panel's gate",
       [&] {
         gate->CloseValidation();
         gate->AnserEvent(other, "Yes");
         gate->OpenValidation();
       }},
      // Last: the trip takes the client with its scene.
      {"the bedtime room and back",
       [&] {
         gate->CloseValidation();
         t->NewScene("Play");
         Frames(2);
         t->NewScene("Main");
         client = t->CreateObject("Client");
         probe = client->AddComponent<PanelProbe>();
         gate = Vaildation::Instance();
         Frames(2);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    Vaildation::ForgetStrikes();
    OpenWithBoth();
    for (int i = 0; i < 4; ++i) {
      Strike();
      if (i < 3) WaitAwake();
    }
    ASSERT_EQ(Vaildation::Strikes(), 4);
    Seconds(2);
    const double left = gate->RestLeft();
    r.leave();
    ASSERT_NE(gate, nullptr);
    if (!gate->IsValidation()) OpenWithBoth();
    ASSERT_TRUE(gate->IsValidation());
    EXPECT_EQ(Vaildation::Strikes(), 4);
    ASSERT_TRUE(gate->IsResting()) << "reopening did not end the rest";
    EXPECT_NEAR(gate->RestLeft(), left, 0.05);
    Frames(1);
    EXPECT_TRUE(gate->restBar->ActiveSelf());
    // The next wrong answer rests the keypad as the fifth in a row.
    WaitAwake();
    Strike();
    EXPECT_NEAR(WaitAwake(), Vaildation::kLongestRestSeconds, 0.1);
  }
}

// After a quiet while without a touch on the keypad the strikes are forgotten; a touch meanwhile keeps them.
TEST_F(GateTest, StrikesAreForgottenAfterAQuietWhile) {
  struct Row {
    const char* how;
    double quiet;
    bool touchHalfway;
    bool closedMeanwhile;
    int strikesAfter;
  };
  const Row rows[] = {
      {"not quite long enough", Vaildation::kForgetSeconds - 1, false, false, 5},
      {"long enough", Vaildation::kForgetSeconds + 0.5, false, false, 0},
      {"long enough, the gate closed", Vaildation::kForgetSeconds + 0.5, false, true, 0},
      {"a touch halfway", Vaildation::kForgetSeconds + 0.5, true, false, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    Vaildation::ForgetStrikes();
    OpenWithBoth();
    for (int i = 0; i < 5; ++i) {
      Strike();
      WaitAwake();
    }
    // Quiet from the last key of the last wrong answer.
    const double quietFrom = t->Time() - Vaildation::kLongestRestSeconds - 1.05;
    if (r.closedMeanwhile) gate->CloseValidation();
    if (r.touchHalfway) {
      Seconds(r.quiet / 2 - (t->Time() - quietFrom));
      TapKey(1);  // awake: a first digit
      gate->SetProblem();
    }
    Seconds(r.quiet - (t->Time() - quietFrom));
    EXPECT_EQ(Vaildation::Strikes(), r.strikesAfter);
    if (!gate->IsValidation()) OpenWithBoth();
    Strike();
    EXPECT_NEAR(WaitAwake(), r.strikesAfter ? Vaildation::kLongestRestSeconds : Vaildation::kFirstRestSeconds, 0.1);
  }
}

// What a child does at the gate: when it taps, and what.
struct Child {
  const char* name;
  double every;  // seconds between taps
  // Whether it taps only while the keypad is bright.
  bool waitsForBright;
  // Its next key, or -1 to close the gate and open it again.
  std::function<int(Vaildation&, Random&, int typed)> next;
};

int RandomKey(Vaildation&, Random& r, int) { return r.Range(0, 10); }

// Within twenty it adds and takes away; anything bigger it fishes past by reopening, and after a few it
// tries the ones it can add: the last digits' sum, then a guess.
int AddsWithinTwenty(Vaildation& g, Random& r, int typed) {
  static int reopened = 0;
  if (typed == 0 && (g.pbNum0 > 20 || g.pbNum1 > 20)) {
    if (reopened++ % 4 != 3) return -1;
  }
  const std::string sum = std::to_string(g.pbNum0 + g.pbNum1);
  if (g.pbNum0 <= 20 && g.pbNum1 <= 20)
    return typed < static_cast<int>(sum.size()) ? sum[static_cast<size_t>(typed)] - '0' : r.Range(0, 10);
  const std::string ones = std::to_string(g.pbNum0 % 10 + g.pbNum1 % 10);
  return typed < static_cast<int>(ones.size()) ? ones[static_cast<size_t>(typed)] - '0' : r.Range(0, 10);
}

// Knows that a number plus nothing is itself; guesses "1" and then anything for the rest.
int KnowsPlusNothing(Vaildation& g, Random& r, int typed) {
  const std::string same = std::to_string(g.pbNum0);
  if (g.pbNum1 == 0 && typed < static_cast<int>(same.size())) return same[static_cast<size_t>(typed)] - '0';
  return typed == 0 ? 1 : r.Range(0, 10);
}

// Copies the digits it sees, the first number's.
int CopiesTheProblem(Vaildation& g, Random&, int typed) {
  return std::to_string(g.pbNum0)[static_cast<size_t>(typed)] - '0';
}

// Five minutes of each child against the gate, on the fixed clock and with real taps; the long table (twenty
// ten-minute runs each, the real program) is bench/gate_children.sh. The gate holds when the rest keeps the
// tries few: a guess at a three-digit answer is right once in a thousand.
TEST_F(GateTest, ChildrenDoNotGetThrough) {
  // The functions go in as pointers: bound as references, GCC 12's UBSan on 32-bit ARM takes the Thumb bit of
  // their address for a misaligned reference.
  const Child children[] = {
      {"random keys, 3 a second", 1.0 / 3, false, &RandomKey},
      {"random keys, 7.5 a second", 1.0 / 7.5, false, &RandomKey},
      {"random keys while bright", 0.4, true, &RandomKey},
      {"\"1\" over and over", 0.3, false, [](Vaildation&, Random&, int) { return 1; }},
      {"\"1\" while bright", 0.4, true, [](Vaildation&, Random&, int) { return 1; }},
      {"adds within twenty, reopens", 0.6, true, &AddsWithinTwenty},
      {"knows x + 0, guesses 1?", 0.6, true, &KnowsPlusNothing},
      {"copies the problem", 0.6, true, &CopiesTheProblem},
  };
  const double minutes = 5;
  int passes = 0;
  for (const Child& child : children) {
    SCOPED_TRACE(child.name);
    Vaildation::ForgetStrikes();
    probe->yes = 0;
    Random rng(11);
    OpenWithBoth();
    int tries = 0;
    Color shown = Vaildation::kInputNeutral;
    const double end = t->Time() + minutes * 60;
    double nextTap = t->Time();
    while (t->Time() < end && probe->yes == 0) {
      int typed;
      const Color c = gate->sprite_inputBG->GetColor();
      if (c == Vaildation::kInputWrong && shown != c) ++tries;
      shown = c;
      // The digits it sees typed in the box.
      typed = 0;
      for (const Ref<UiImage>* slot : {&gate->sprite_anserNum0, &gate->sprite_anserNum1, &gate->sprite_anserNum2})
        typed += Shown(*slot);
      if (t->Time() < nextTap || (child.waitsForBright && (gate->IsResting() || c != Vaildation::kInputNeutral))) {
        Frames(1);
        continue;
      }
      nextTap = t->Time() + child.every;
      const int key = child.next(*gate, rng, typed);
      if (key < 0) {
        Tap("close");
        Seconds(0.5);
        OpenWithBoth();
      } else {
        TapKey(key);
      }
    }
    passes += probe->yes;
    // With the rest growing to its longest and mashing starting it over, no child gets more than one try a
    // rest and a judgement.
    EXPECT_LE(tries, minutes * 60 / (Vaildation::kLongestRestSeconds + 1) + 6) << tries << " tries";
    std::string key = child.name;
    std::replace_if(
        key.begin(), key.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    RecordProperty("tries_" + key, tries);
  }
  EXPECT_LE(passes, 1);
}

// A grown-up who comes to the gate after a child's streak of wrong answers is through within half a minute,
// whether they wait for the bar to empty or try the keys meanwhile.
TEST_F(GateTest, AGrownUpAfterAChildsStreakIsThroughWithinHalfAMinute) {
  struct Row {
    const char* grownUp;
    double tapEvery;  // 0: waits without touching
    int quickTaps;    // taps in a row at first, a third of a second apart
  };
  const Row rows[] = {
      {"waits", 0, 0},
      {"touches a key every five seconds", 5, 0},
      {"touches a key every two seconds", 2, 0},
      {"three quick taps, then waits", 0, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.grownUp);
    Vaildation::ForgetStrikes();
    probe->yes = 0;
    OpenWithBoth();
    // The child: ten wrong answers as soon as the keypad lets it, then a minute of mashing.
    for (int i = 0; i < 10; ++i) {
      Strike();
      WaitAwake();
    }
    Strike();
    for (int i = 0; i < 180; ++i) {
      TapKey(i % 10);
      Seconds(1.0 / 3 - 2.0 / 64);
    }
    ASSERT_TRUE(gate->IsResting());
    const double arrived = t->Time();
    for (int i = 0; i < r.quickTaps; ++i) {
      TapKey(5);
      Seconds(1.0 / 3 - 2.0 / 64);
    }
    double lastTap = t->Time();
    while (gate->IsResting() && t->Time() - arrived < 60) {
      if (r.tapEvery > 0 && t->Time() - lastTap >= r.tapEvery) {
        TapKey(5);
        lastTap = t->Time();
      }
      Frames(1);
    }
    // Three seconds to read and add, three keys.
    Seconds(3);
    for (char c : std::to_string(gate->anser)) {
      TapKey(c - '0');
      Seconds(0.4);
    }
    while (probe->yes == 0 && t->Time() - arrived < 60) Frames(1);
    EXPECT_EQ(probe->yes, 1);
    EXPECT_LE(t->Time() - arrived, 30);
  }
}

// The resting keypad's bar as drawn: full width when the rest begins, half as the rest is half over, gone when
// the keypad wakes.
TEST_F(GateTest, TheRestsCountdownIsDrawn) {
  t->SetScreenSize(400, 240);
  // A coloured track and filling, so that each shows in the picture.
  gate->restBar->GetComponent<UiImage>()->SetColor({0, 0, 1, 1});
  gate->restFill->GameObject()->GetComponent<UiImage>()->SetColor({1, 1, 0, 1});
  OpenWithBoth();
  Frames(1);
  auto picture = [&] {
    DrawList list;
    DrawCollector::Collect(*t, list);
    Image image = Image::Make(t->ScreenWidth(), t->ScreenHeight());
    SoftwareRasterizer().Draw(list, image, {0, 0, 0, 1});
    return image;
  };
  // Columns of the bar's row that show the filling (yellow) and the track (blue).
  auto bar = [&](const Image& im) {
    const int y = im.height / 2;
    int fill = 0, track = 0;
    for (int x = 0; x < im.width; ++x) {
      const uint8_t* p = &im.pixels[static_cast<size_t>(y) * im.stride + 4 * x];
      if (p[0] > 200 && p[1] > 200 && p[2] < 60) ++fill;
      if (p[0] < 60 && p[1] < 60 && p[2] > 200) ++track;
    }
    return std::pair{fill, track};
  };
  const auto awake = bar(picture());
  EXPECT_EQ(awake, std::pair(0, 0));
  for (int i = 0; i < 3; ++i) {
    Strike();
    if (i < 2) WaitAwake();
  }
  Frames(1);
  const auto start = bar(picture());
  const int width = start.first + start.second;
  ASSERT_GT(width, 40);
  EXPECT_LE(start.second, width / 20);  // the whole track filled
  Seconds(Vaildation::kFirstRestSeconds * 4 / 2);
  const auto half = bar(picture());
  EXPECT_EQ(half.first + half.second, width);
  EXPECT_NEAR(half.first, width / 2, width / 20);
  WaitAwake();
  Frames(1);
  EXPECT_EQ(bar(picture()), std::pair(0, 0));
}

// The canvas matches the screen's height: on a tall screen the panel's content keeps its size and fills its frame.
TEST_F(GateTest, EveryScreenShapeKeepsThePanelFullSize) {
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{2436, 1125}, std::pair{2048, 1536}}) {
    SCOPED_TRACE(w);
    t->SetScreenSize(w, h);
    t->NewScene("Shape");
    Vaildation* shaped = Vaildation::Instance();
    Frames(1);
    for (const Ref<SceneObject>* part : {&shaped->icon, &shaped->btn_close, &shaped->center})
      EXPECT_EQ((*part)->LocalScale(), Vec3(1.0f));
  }
}

TEST(GateTemplate, MissingTemplateGivesNoGate) {
  test::TestEngine t;
  t->GetResources().SetRoot(t.dir / "empty");
  EXPECT_EQ(Vaildation::Instance(), nullptr);
  EXPECT_TRUE(t.Logged("UI/Vaildation"));
}

}  // namespace
}  // namespace bt
