#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/draw/DrawList.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace bt {

class Button;
class Engine;
class SceneObject;

// The UI's pointer handling: a press and a release over the same button click it. Hits go to the topmost
// touch target under the pointer (canvases in drawing order, later over earlier), clipped by the UI masks
// above it; the button is the nearest one on the hit object or its ancestors.
class UiInput {
 public:
  // The layers of the input step, run in this order whatever order they are installed in: a full-screen ad
  // takes the back key and the pointer before any button sees them.
  enum class Layer { Ads = 0, Ui = 1 };
  static constexpr int kLayers = 2;
  // Runs `handler` in the input step of every frame as that layer (through the engine's input hook); a later
  // handler for the same layer replaces the earlier one. A hook set by other means runs after the layers.
  static void InstallLayer(Engine& engine, Layer layer, std::function<void()> handler);
  // The UI's layer: button clicks.
  static void Install(Engine& engine);

  explicit UiInput(Engine& engine) : engine_(engine) {}
  // Handles this frame's pointer state; what the input hook calls.
  void OnInput();
  // The object of the topmost touch target under a screen point; null if none.
  SceneObject* Raycast(Vec2 screen);
  // The button a touch at this point presses: the one under it, else (where the engine knows the point size)
  // the nearest whose touch box holds the point, unless something drawn above that button is hit.
  Button* ButtonUnder(Vec2 screen);

  // A button that takes touches now, and the screen box that does: its drawn box, grown where it is smaller
  // than kMinTouchPoints points, but no further than half-way to a neighbour of its canvas.
  struct TouchBox {
    Button* button = nullptr;
    Vec2 min, max;
    int top = -1;  // drawing position of its topmost quad
  };
  const std::vector<TouchBox>& TouchBoxes();
  static constexpr float kMinTouchPoints = 48;

 private:
  int RaycastIndex(Vec2 screen);
  Engine& engine_;
  std::vector<TouchBox> boxes_;
  DrawList list_;
  Ref<Button> pressed_;
};

// The centre of an object on the screen (pixels, origin bottom left): its UI rectangle's centre, or its
// sprite's bounds' centre, or its position; none without a way to see it (no canvas and no camera).
std::optional<Vec2> ScreenPointOfObject(const SceneObject* object);

}  // namespace bt
