#include <gtest/gtest.h>

#include "platform/draw/FramePipeline.h"
#include "platform/draw/SoftwareRasterizer.h"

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

// The sleeping room's shape: stars twinkling under full-screen overlays, an animal's parts breathing over
// them under one more overlay, and now and then a darkening step of an overlay. The kept layer reaches over
// the stars and is patched where they change, but stops under the breathing parts (patching them would cost
// more than drawing them); a darkening step shrinks it, and it grows back. Every frame drawn in places over it
// is what a fresh draw gives.
TEST(FramePipeline, SmallChangesUnderTheOverlaysArePatchedInTheKeptLayer) {
  constexpr int w = 200, h = 200;
  Quads q;
  q.Add(0, 0, w, h, 1);                                                  // 0: the ground
  for (int s = 0; s < 3; ++s) q.Add(20.0f + 60 * s, 150, 5, 5, 0.5f);   // 1-3: stars
  for (int o = 0; o < 3; ++o) q.Add(0, 0, w, h, 0.3f);                  // 4-6: overlays
  for (int p = 0; p < 4; ++p) q.Add(80.0f + 8 * p, 60, 6, 6, 1);        // 7-10: breathing parts
  q.Add(0, 0, w, h, 0.2f);                                               // 11: the top overlay
  auto& quads = q.list.Quads();
  quads[0].color = {0.2f, 0.3f, 0.6f, 1};
  for (int o = 4; o <= 6; ++o) quads[static_cast<size_t>(o)].color = {0.1f * o, 0, 0.05f, 0.3f};
  SoftwareRasterizer inPlaces, fresh;
  inPlaces.KeepLayer(true);
  FrameChange change;
  Image a = Image::Make(w, h), b = Image::Make(w, h);
  const Color clear{0, 0, 0, 1};
  int patched = 0, overStars = 0;
  for (int f = 0; f < 100; ++f) {
    for (int s = 1; s <= 3; ++s) quads[static_cast<size_t>(s)].color.a = 0.3f + 0.1f * static_cast<float>((f + s) % 5);
    for (int p = 7; p <= 10; ++p) {
      const float y = 60.0f + static_cast<float>((f + p) % 3);
      quads[static_cast<size_t>(p)].screen[0].y = quads[static_cast<size_t>(p)].screen[1].y = y;
    }
    if (f == 50) quads[5].color.a = 0.35f;  // a darkening step
    ASSERT_TRUE(change.CompareAndRemember(q.list, clear, w, h));
    inPlaces.Draw(q.list, a, clear, &change.Damage());
    fresh.Draw(q.list, b, clear);
    ASSERT_EQ(a.pixels, b.pixels) << "frame " << f;
    const FramePlan& plan = inPlaces.Pipeline().LastPlan();
    patched += !plan.layerPatches.empty();
    overStars += inPlaces.Pipeline().KeptQuads() == 7;
    EXPECT_LE(inPlaces.Pipeline().KeptQuads(), 7) << "frame " << f << ": the breathing parts are drawn in the frame";
    if (f == 50) {
      EXPECT_LE(inPlaces.Pipeline().KeptQuads(), 5) << "the step shrinks the layer under it";
    } else if (f > 0) {
      EXPECT_FALSE(plan.Whole()) << "frame " << f;
    }
  }
  EXPECT_GT(patched, 60);
  EXPECT_GT(overStars, 60) << "the layer holds the stars and the overlays";
  EXPECT_EQ(inPlaces.Pipeline().KeptQuads(), 7) << "and grows back after the step";
}

}  // namespace
}  // namespace bt::test
