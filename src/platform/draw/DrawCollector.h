#pragma once
#include "platform/draw/DrawList.h"

namespace bt {

class Engine;
class SceneObject;

// Turns the loaded scenes into a draw list in drawing order. It visits active objects and enabled
// components in hierarchy order (scenes in load order, roots in order, parents before children), lays out
// the UI rectangles on the way, and then sorts:
//   1. the world, seen by the main camera: sprite masks first, then by sorting group order (a renderer
//      outside a group by its own order), then z (farther first), then hierarchy order of the group or
//      renderer; inside a group by the renderers' orders, then z, then hierarchy order;
//   2. then each canvas, by canvas sortingOrder (ties in hierarchy order), its content in hierarchy order
//      (children over their parents).
// Without a main camera nothing of the world is drawn; canvases still are.
class DrawCollector {
 public:
  // With `world` false only the canvases are collected (hit tests).
  static void Collect(Engine& engine, DrawList& list, bool world = true);
  // Lays out every canvas's rectangles and places the canvases (what Collect does on its way).
  static void LayoutUi(Engine& engine);
  static void Sort(DrawList& list);
};

}  // namespace bt
