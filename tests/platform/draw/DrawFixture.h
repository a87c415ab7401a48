#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/backend/Renderer.h"
#include "platform/draw/Camera.h"
#include "platform/draw/Sprite.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "support/StoreWriter.h"
#include "support/TestEngine.h"

namespace bt::test {

struct Rgba {
  int r, g, b, a;
};

// A 64x32 page written as "<root>/Atlas/test.png" with "<root>/Atlas/test.json" (16 pixels a unit):
//   red, green: opaque 16x16; half: white at alpha 128; lefthalf: 16x16, left 8 columns white, right clear.
inline void WriteTestAtlas(const std::filesystem::path& root) {
  Image page = Image::Make(64, 32);
  page.Fill(0, 0, 16, 16, Image::Pack(255, 0, 0, 255));
  page.Fill(20, 0, 16, 16, Image::Pack(0, 255, 0, 255));
  page.Fill(40, 0, 16, 16, Image::Premultiplied(255, 255, 255, 128));
  page.Fill(0, 16, 8, 16, Image::Pack(255, 255, 255, 255));
  StoreWriter(root).Atlas("test", page,
                          {{"red", 0, 0, 16, 16, 16},
                           {"green", 20, 0, 16, 16, 16},
                           {"half", 40, 0, 16, 16, 16},
                           {"lefthalf", 0, 16, 16, 16, 16}});
}

// A headless engine with a 64x64 screen, the test atlas as its resource store and a camera at the origin
// that shows 4 units from bottom to top (16 pixels a unit, the screen centre at world (0, 0)).
struct DrawScene {
  DrawScene() : t(Options()) {
    WriteTestAtlas(t.dir / "res");
    t->GetResources().SetRoot(t.dir / "res");
    SceneObject* camObj = t->CreateObject("Main Camera");
    camObj->tag = "MainCamera";
    camObj->SetLocalPosition({0, 0, -10});
    camera = camObj->AddComponent<Camera>();
    camera->orthographicSize = 2;
    camera->backgroundColor = {0, 0, 1, 1};
  }
  static EngineOptions Options() {
    EngineOptions o;
    o.screenWidth = 64;
    o.screenHeight = 64;
    return o;
  }
  std::shared_ptr<const bt::Sprite> Get(const std::string& name) { return FindSprite("Atlas/test#" + name); }

  // Draws the scene in software and returns the pixel at screen (x, y), origin bottom left.
  Rgba At(int x, int y) {
    const Image* frame = renderer.RenderSoftware();
    return Pixel(*frame, x, y);
  }
  // The pixel at (x, y), origin bottom left, as stored (premultiplied; the frames here are opaque).
  static Rgba Pixel(const Image& im, int x, int y) {
    const uint32_t p = im.At(x, im.height - 1 - y);
    return {static_cast<int>(Image::R(p)), static_cast<int>(Image::G(p)), static_cast<int>(Image::B(p)),
            static_cast<int>(Image::A(p))};
  }

  TestEngine t;
  Camera* camera = nullptr;
  Renderer renderer{*t};
};

inline bool Near(Rgba a, Rgba b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
inline std::ostream& operator<<(std::ostream& os, Rgba c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

}  // namespace bt::test
