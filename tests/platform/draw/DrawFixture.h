#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/backend/Renderer.h"
#include "platform/draw/Camera.h"
#include "platform/draw/Sprite.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "support/TestEngine.h"

namespace bt::test {

struct Rgba {
  int r, g, b, a;
};

// A 64x32 page written as "<root>/Atlas/test.png" with "<root>/Atlas/test.json" (16 pixels a unit):
//   red, green: opaque 16x16; half: white at alpha 128; lefthalf: 16x16, left 8 columns white, right clear.
inline void WriteTestAtlas(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "Atlas");
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0x00000000u);
  auto fill = [&](int x, int y, int w, int h, Uint32 c) {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, c);
  };
  fill(0, 0, 16, 16, 0xffff0000u);
  fill(20, 0, 16, 16, 0xff00ff00u);
  fill(40, 0, 16, 16, 0x80ffffffu);
  fill(0, 16, 8, 16, 0xffffffffu);
  IMG_SavePNG(s, (root / "Atlas/test.png").string().c_str());
  SDL_FreeSurface(s);
  std::ofstream(root / "Atlas/test.json") << R"({"page": "test.png", "width": 64, "height": 32, "sprites": {
    "red": {"x": 0, "y": 0, "w": 16, "h": 16, "pivot": [0.5, 0.5], "ppu": 16},
    "green": {"x": 20, "y": 0, "w": 16, "h": 16, "ppu": 16},
    "half": {"x": 40, "y": 0, "w": 16, "h": 16, "ppu": 16},
    "lefthalf": {"x": 0, "y": 16, "w": 16, "h": 16, "ppu": 16}}})";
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
    SDL_Surface* s = renderer.RenderSoftware();
    return Pixel(s, x, y);
  }
  static Rgba Pixel(SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(s->h - 1 - y) * s->pitch;
    Uint32 p = 0;
    SDL_Surface* conv = nullptr;
    if (s->format->format == SDL_PIXELFORMAT_ARGB8888) {
      p = reinterpret_cast<const Uint32*>(row)[x];
    } else {
      conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      p = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(conv->pixels) + static_cast<size_t>(conv->h - 1 - y) * conv->pitch)[x];
      SDL_FreeSurface(conv);
    }
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff), static_cast<int>(p >> 24)};
  }

  TestEngine t;
  Camera* camera = nullptr;
  Renderer renderer{*t};
};

inline bool Near(Rgba a, Rgba b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
inline std::ostream& operator<<(std::ostream& os, Rgba c) { return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")"; }

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

}  // namespace bt::test
