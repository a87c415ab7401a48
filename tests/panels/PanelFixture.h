#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Schema.h"
#include "support/SceneFixture.h"

namespace bt {

class AdmobController;
class ShopController;
class Vaildation;

namespace test {

// Counts the messages a panel sends it ("Yes" for success, "No" for failure).
class PanelProbe : public Behaviour {
  BT_COMPONENT(PanelProbe)
 public:
  int yes = 0;
  int no = 0;
  void Yes() { ++yes; }
  void No() { ++no; }
};

// A headless engine whose resource store is a folder of the test's own: the panel templates written below, a
// numbers atlas with digit sprites of distinct widths (num_0d is 40 + d pixels wide) and the links of the
// shipped configuration. Outbound links are recorded, never opened.
class PanelTest : public SceneFixture {
 protected:
  PanelTest();
  ~PanelTest() override;

  void WriteGateTemplate();
  void WriteSettingTemplate();
  void WritePromoTemplate(int buttons = 16);
  // A lobby object tagged "Shop" with its panel and six effect items (tweens of 0.05 s).
  ShopController* AddShop();
  // The ad controller over a fake SDK, initialised, with an interstitial that has loaded.
  AdmobController* AddAdmob();

  void Back() { t->GetInput().Queue(Input::EventKind::Back); }
  // Gets through the gate: answers its problem right.
  void AnswerRight(Vaildation* gate);
  // Answers the problem shown, right.
  void AnswerOne(Vaildation* gate);
  // Types a wrong answer with as many digits as the right one.
  void AnswerWrong(Vaildation* gate);
  // Presses the keys of a number, leading digit first.
  void Type(Vaildation* gate, int value);
  // Presses the keypad button of digit d, as a tap on it would.
  void Press(Vaildation* gate, int d);
  // How many sources play this clip right now (each click is a one-shot source of its own).
  int Playing(const std::shared_ptr<const AudioClip>& clip);
  static std::shared_ptr<const AudioClip> MakeClip(const char* name);

  static std::vector<std::string>& Opened();
};

}  // namespace test
}  // namespace bt
