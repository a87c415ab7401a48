#include <gtest/gtest.h>

#include "platform/draw/FramePipeline.h"

namespace bt::test {
namespace {

// Draws nothing: takes the plans with the costs it is given.
struct CostedDevice : FrameDevice {
  Costs costs;
  int layers = 0;
  bool KeepsFrame(const DrawList&) override { return true; }
  Costs DrawCosts() const override { return costs; }
  bool DrawLayer(const DrawList&, int, const FramePlan&) override { return ++layers, true; }
  void DrawPlanned(const DrawList&, const FramePlan&) override {}
};

constexpr int kW = 100, kH = 100;

// Solid translucent quads in drawing order, each a rectangle of screen pixels.
struct Quads {
  DrawList list;
  void Add(float x, float y, float w, float h, float alpha) {
    DrawQuad q;
    q.color = {1, 1, 1, alpha};
    q.screen[0] = {x, y};
    q.screen[1] = {x + w, y};
    q.screen[2] = {x + w, y + h};
    q.screen[3] = {x, y + h};
    list.Order().push_back(static_cast<int>(list.Quads().size()));
    list.Quads().push_back(q);
  }
};

// Where starting from the kept layer or drawing in places costs a device more than it spares, the frame is
// drawn whole from the clear colour (the lobby on GL); where it spares more, the savings stay.
TEST(FramePipeline, UsesTheLayerAndRegionsOnlyWhereTheyPay) {
  const double screen = kW * kH;
  const struct {
    const char* name;
    int bottom;                // full-screen quads under the one that moves
    FrameDevice::Costs costs;  // perQuad, perPass, perLayer, perKeptFrame
    bool layer, regions;
  } rows[] = {
      {"free copies", 1, {0, 0, 0, 0}, true, true},
      {"a dear copy for one screen spared", 1, {0, 0, 1.5 * screen, 0}, false, true},
      {"a dear copy for three screens spared", 3, {0, 0, 1.5 * screen, 0}, true, true},
      {"a dear kept frame", 1, {0, 0, 0, 4 * screen}, true, false},
  };
  for (const auto& row : rows) {
    Quads q;
    for (int k = 0; k < row.bottom; ++k) q.Add(0, 0, kW, kH, 0.5f);
    q.Add(10, 10, 10, 10, 1);
    CostedDevice device;
    device.costs = row.costs;
    FramePipeline pipeline;
    pipeline.KeepLayer(true);
    int fromLayer = 0, inPlaces = 0;
    for (int f = 0; f < 10; ++f) {
      q.list.Quads().back().screen[0].x = 10.0f + static_cast<float>(f);  // a corner moves: a small change
      ASSERT_TRUE(pipeline.DrawIfChanged(q.list, Color::Black(), kW, kH, device)) << row.name;
      fromLayer += pipeline.LastPlan().base == FramePlan::Base::Layer;
      inPlaces += !pipeline.LastPlan().Whole();
    }
    EXPECT_EQ(fromLayer > 0, row.layer) << row.name;
    EXPECT_EQ(device.layers > 0, row.layer) << row.name << ": a layer that does not pay is not made";
    EXPECT_EQ(inPlaces > 0, row.regions) << row.name;
  }
}

}  // namespace
}  // namespace bt::test
