#include "panels/Vaildation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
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
// by reopening the gate, nothing to type with one key, nothing to copy from the problem. After a streak of
// wrong answers they grow by a column.
TEST_F(GateTest, ProblemsAreBeyondAChildAndShowTheirDigits) {
  struct Row {
    const char* when;
    int strikes;
    int digits;  // the answer's; the first number has as many, less one for its carry, the second one less
    size_t kinds;
  };
  for (const Row r : {Row{"no strikes", 0, 3, 600}, Row{"after a streak", Vaildation::kGrowAfterStrikes, 4, 2000}}) {
    SCOPED_TRACE(r.when);
    Vaildation::ForgetStrikes();
    OpenWithBoth();
    for (int i = 0; i < r.strikes; ++i) {
      Strike();
      WaitAwake();
    }
    std::map<int, int> answers;
    std::set<int> leading;
    const int draws = 3000;
    int place = 1;
    for (int i = 1; i < r.digits; ++i) place *= 10;
    for (int i = 0; i < draws; ++i) {
      gate->SetProblem();
      const int a = gate->pbNum0, b = gate->pbNum1;
      ASSERT_TRUE(gate->isPlus);
      ASSERT_EQ(gate->anser, a + b);
      ASSERT_TRUE(a >= place && a < 10 * place && b >= place / 10 && b < place) << a << " + " << b;
      // Every column carries: a digit of the second number plus the first's, and the one carried in.
      for (int col = 1, carry = 0; col <= place / 10; col *= 10) {
        carry = a / col % 10 + b / col % 10 + carry >= 10;
        ASSERT_TRUE(carry) << a << " + " << b << ": column " << col << " carries";
      }
      ASSERT_TRUE(gate->anser >= 2 * place && gate->anser < 10 * place) << gate->anser;
      const std::string digits = std::to_string(gate->anser);
      ASSERT_NE(digits, std::string(digits.size(), digits[0])) << gate->anser;
      ASSERT_NE(gate->anser / place, a / place) << "the answer's leading digit is not the first number's";
      ++answers[gate->anser];
      leading.insert(gate->anser / place);
      // Each number's images show its digits (num_0d is 40 + d wide), the ones on the right; leading images
      // it does not need are hidden.
      auto expectShows = [&](const std::vector<Ref<UiImage>>& images, int n) {
        const std::string text = std::to_string(n);
        const size_t blank = images.size() - text.size();
        for (size_t k = 0; k < images.size(); ++k) {
          ASSERT_EQ(Shown(images[k]), k >= blank) << n << " image " << k;
          if (k >= blank) { ASSERT_EQ(Width(images[k]), 40 + (text[k - blank] - '0')) << n << " image " << k; }
        }
      };
      expectShows(gate->sprite_digits0, a);
      expectShows(gate->sprite_digits1, b);
      ASSERT_EQ(gate->sprite_sign->GetSprite()->name, "num_plus");
    }
    EXPECT_EQ(leading, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    // No answer comes up often enough to be worth waiting for.
    int commonest = 0;
    for (const auto& [answer, count] : answers) commonest = std::max(commonest, count);
    EXPECT_LT(commonest, draws / 150);
    EXPECT_GT(answers.size(), r.kinds);
  }

  // The same seed gives the same problems.
  auto draw = [&] {
    t->Rng().Seed(7);
    std::vector<int> out;
    for (int i = 0; i < 10; ++i) {
      gate->SetProblem();
      out.push_back(gate->pbNum0 * 1000 + gate->pbNum1);
    }
    return out;
  };
  EXPECT_EQ(draw(), draw());
}

// The third wrong answer in a row brings a four-digit answer, shown in the sum the resting keypad already
// holds; three keys do not judge it, the fourth does. A pass, or a quiet while, brings the small sums back,
// and closing the gate or leaving the scene does not.
TEST_F(GateTest, AStreakGrowsTheSumsUntilAPassOrAQuietWhile) {
  OpenWithBoth();
  for (int i = 1; i < Vaildation::kGrowAfterStrikes; ++i) {
    Strike();
    EXPECT_LT(gate->anser, 1000) << "after " << i << " wrong answers";
    WaitAwake();
  }
  Strike();
  ASSERT_TRUE(gate->IsResting());
  EXPECT_GE(gate->anser, 1000) << "the sum shown during the rest has grown";
  WaitAwake();
  gate->CloseValidation();
  t->NewScene("Elsewhere");
  Frames(2);
  gate = Vaildation::Instance();
  client = t->CreateObject("Client");
  probe = client->AddComponent<PanelProbe>();
  OpenWithBoth();
  ASSERT_GE(gate->anser, 1000) << "a new scene's gate asks the grown sum";
  const std::string a = std::to_string(gate->anser);
  for (int i = 0; i < 3; ++i) Press(gate, a[static_cast<size_t>(i)] - '0');
  EXPECT_TRUE(Shown(gate->sprite_anserNum2));
  EXPECT_FALSE(Shown(gate->sprite_anserNum3));
  EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputNeutral) << "not judged at three digits";
  Press(gate, a[3] - '0');
  EXPECT_TRUE(Shown(gate->sprite_anserNum3));
  EXPECT_EQ(Width(gate->sprite_anserNum3), 40 + (a[3] - '0'));
  EXPECT_EQ(gate->sprite_inputBG->GetColor(), Vaildation::kInputRight);
  Seconds(Vaildation::kJudgeSeconds + 0.05);
  EXPECT_EQ(probe->yes, 1);
  OpenWithBoth();
  EXPECT_LT(gate->anser, 1000) << "a pass brings the small sums back";

  for (int i = 0; i < Vaildation::kGrowAfterStrikes; ++i) {
    Strike();
    WaitAwake();
  }
  gate->SetProblem();
  ASSERT_GE(gate->anser, 1000);
  gate->CloseValidation();
  Seconds(Vaildation::kForgetSeconds);
  OpenWithBoth();
  EXPECT_LT(gate->anser, 1000) << "a quiet while brings the small sums back";
}

using ShippedGateTest = test::PanelTest;

// The shipped panel lays out both sizes of sum in one row: each number's digits evenly spaced, the sign and
// the answer box apart from them, the row as wide on the screen and in the middle of the panel either way.
TEST_F(ShippedGateTest, TheRowHoldsBothSizesOfSum) {
  std::ifstream shipped(std::filesystem::path(BEDTIME_SOURCE_DIR) / "assets/res/UI/Vaildation.json");
  ASSERT_TRUE(shipped);
  Write("UI/Vaildation.json", std::string(std::istreambuf_iterator<char>(shipped), {}));
  t->SetScreenSize(1920, 1080);
  Vaildation* gate = Vaildation::Instance();
  ASSERT_NE(gate, nullptr);
  gate->OpenValidation();
  Frames(1);
  auto x = [](const Ref<UiImage>& image) { return ScreenPointOfObject(image->GameObject())->x; };
  auto shown = [](const Ref<UiImage>& image) { return image->GameObject()->ActiveSelf(); };
  struct Laid {
    float left, right, pitch;
  };
  auto look = [&]() -> Laid {
    std::vector<float> row;
    float pitch = 0;
    for (const auto* number : {&gate->sprite_digits0, &gate->sprite_digits1}) {
      std::vector<float> xs;
      for (const Ref<UiImage>& d : *number)
        if (shown(d)) xs.push_back(x(d));
      EXPECT_EQ(xs.size(), std::to_string(number == &gate->sprite_digits0 ? gate->pbNum0 : gate->pbNum1).size());
      for (size_t i = 1; i < xs.size(); ++i) {
        if (pitch == 0) pitch = xs[1] - xs[0];
        EXPECT_NEAR(xs[i] - xs[i - 1], pitch, 1) << "evenly spaced digits";
      }
      row.insert(row.end(), xs.begin(), xs.end());
      if (number == &gate->sprite_digits0) row.push_back(x(gate->sprite_sign));
    }
    row.push_back(x(gate->sprite_inputBG));
    for (size_t i = 1; i < row.size(); ++i) EXPECT_GE(row[i] - row[i - 1], pitch * 0.95f) << "apart, in order: " << i;
    return {row.front(), row.back(), pitch};
  };
  const Laid small = look();
  for (int i = 0; i < Vaildation::kGrowAfterStrikes; ++i) {
    AnswerWrong(gate);
    Seconds(Vaildation::kJudgeSeconds + 0.05);
    while (gate->IsResting()) Frames(1);
  }
  gate->SetProblem();
  ASSERT_GE(gate->anser, 1000);
  Frames(1);
  const Laid grown = look();
  EXPECT_LT(grown.pitch, small.pitch) << "the grown row is drawn smaller";
  EXPECT_GT(grown.pitch, small.pitch * 0.7f) << "but not much";
  const float smallWidth = small.right - small.left, grownWidth = grown.right - grown.left;
  EXPECT_NEAR(grownWidth, smallWidth, smallWidth * 0.1f);
  EXPECT_NEAR((grown.left + grown.right) / 2, (small.left + small.right) / 2, small.pitch);
  // Inside the panel's frame (1060 of the canvas's 1080 high), with room for the first digit and the box.
  EXPECT_GT(grown.left - grown.pitch, 960 - 530);
  EXPECT_LT(grown.right + 3 * grown.pitch, 960 + 530);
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
  const double rests[] = {2, 4, 8, 14, 14, 14};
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

// Taps on the resting keypad: a grown-up wondering whether it works, or typing the answer already worked out,
// loses nothing; a stream of taps, mashing, keeps it asleep until a second after the stream stops.
TEST_F(GateTest, TestingTheRestingKeypadIsNotMashingIt) {
  struct Row {
    const char* who;
    double every;  // seconds between taps on the resting keypad
    int taps;
    bool held;  // the keypad wakes a second after the last tap, not when the rest is over
  };
  const Row rows[] = {
      {"a tap every five seconds", 5, 4, false},
      {"four quick taps", 0.3, 4, false},
      {"the answer typed, twice", 0.45, 8, false},
      {"a tap every second and a half", 1.5, 12, false},
      {"three a second for twenty-five seconds", 1.0 / 3, 75, true},
      {"seven a second for thirty seconds", 1.0 / 7.5, 225, true},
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
    double last = start;
    for (int i = 0; i < r.taps && gate->IsResting(); ++i) {
      TapKey(i % 10);
      last = t->Time();
      // Until the next tap, or the keypad wakes (it is then no longer tapped at rest).
      while (gate->IsResting() && t->Time() - last < r.every - 2.0 / 64) Frames(1);
    }
    WaitAwake(200);
    const double out = t->Time() - start;
    if (r.held) {
      EXPECT_GT(last - start, Vaildation::kLongestRestSeconds);
      EXPECT_NEAR(t->Time(), last + Vaildation::kMashGapSeconds, 0.1);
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
// whether they wait for the bar to empty or try the keys meanwhile, and even when they come right after the
// child's wrong answer and only read the (grown) sum once the keys light, adding it at an unhurried pace.
TEST_F(GateTest, AGrownUpAfterAChildsStreakIsThroughWithinHalfAMinute) {
  struct Row {
    const char* grownUp;
    bool childMashes;  // the streak ends in a minute of mashing; else the grown-up comes as its last try is judged
    double tapEvery;   // 0: waits without touching
    int quickTaps;     // taps in a row at first, a third of a second apart
    double think;      // seconds to read and add once the keys light
    double keyGap;     // seconds between keys
  };
  const Row rows[] = {
      {"waits", true, 0, 0, 3, 0.4},
      {"touches a key every five seconds", true, 5, 0, 3, 0.4},
      {"touches a key every two seconds", true, 2, 0, 3, 0.4},
      {"three quick taps, then waits", true, 0, 3, 3, 0.4},
      {"right after a wrong answer, reads once lit, adds unhurried", false, 0, 0, 12, 0.7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.grownUp);
    Vaildation::ForgetStrikes();
    probe->yes = 0;
    OpenWithBoth();
    // The child: ten wrong answers as soon as the keypad lets it, then one more (and maybe a minute of mashing).
    for (int i = 0; i < 10; ++i) {
      Strike();
      WaitAwake();
    }
    Strike();  // judged: the longest rest ahead
    for (int i = 0; r.childMashes && i < 180; ++i) {
      TapKey(i % 10);
      Seconds(1.0 / 3 - 2.0 / 64);
    }
    ASSERT_TRUE(gate->IsResting());
    ASSERT_GE(gate->anser, 1000) << "the streak has grown the sums";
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
    Seconds(r.think);
    for (char c : std::to_string(gate->anser)) {
      TapKey(c - '0');
      Seconds(r.keyGap);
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
