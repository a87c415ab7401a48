/*
 * Builds a small canvas scene on which the UI tests place images and send taps. Image adds an
 * object under the canvas or a given parent, sizes and places its UiRect, then attaches the image,
 * so call order decides sibling order. The two components are probes: one changes the stencil
 * comparison of its material, the other records the clicks it receives.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/draw/DrawFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Schema.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"

namespace bt::test {

// An image drawn only outside the mask that covers it.
class UiTestInvertImage : public UiImage {
  BT_COMPONENT(UiTestInvertImage)
 public:
  std::shared_ptr<Material> MaterialForRendering() override {
    auto m = UiImage::MaterialForRendering();
    m->SetInt("_StencilComp", 6);
    return m;
  }
};

class UiTestClicks : public Behaviour {
  BT_COMPONENT(UiTestClicks)
 public:
  int clicks = 0;
  int last = -1;
  void Clicked(int n) {
    ++clicks;
    last = n;
  }
};

// A 64x64 canvas on a 64x64 screen: one canvas unit a pixel, canvas (0, 0) at the screen centre.
struct UiScene : DrawScene {
  UiScene() {
    canvasObj = t->CreateObject("Canvas");
    canvas = canvasObj->AddComponent<Canvas>();
    canvas->referenceResolution = {64, 64};
    canvasObj->AddComponent<UiRect>();
  }
  template <class T = UiImage>
  T* Image(const std::string& name, Vec2 size, Vec2 pos, const char* sprite, SceneObject* parent = nullptr) {
    // Without a parent the object goes directly under the canvas, outside the subtree of any mask.
    SceneObject* o = t->CreateObject(name, parent ? parent : canvasObj);
    auto* r = o->AddComponent<UiRect>();
    r->SetSize(size);
    r->SetAnchoredPosition(pos);
    auto* img = o->AddComponent<T>();
    if (sprite) img->sprite = Get(sprite);
    return img;
  }
  void Tap(Vec2 at, Vec2 release) {
    t->GetInput().Queue(Input::EventKind::Down, at);
    // Press and release are queued a frame apart, and the two points may differ.
    t.Frames(1);
    t->GetInput().Queue(Input::EventKind::Up, release);
    t.Frames(1);
  }
  SceneObject* canvasObj;
  Canvas* canvas;
};

}  // namespace bt::test
