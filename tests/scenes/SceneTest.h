#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Math.h"
#include "support/SceneFixture.h"

namespace bt {

class SceneObject;

namespace test {

// A headless engine over a resource store of the test's own (a temporary folder) holding what the scenes
// load: the twenty fixture animals "Animal/Test/a00".."a19" (identity = number) and their sleep mark, the
// five songs, three effect clips "Sounds/Test/click|drag|char", glyph and paper atlases, small settings and
// cross-promotion panels, and the fixture scenes "Main" and "Play".
class SceneTest : public SceneFixture {
 protected:
  SceneTest();

  // A quiet WAV at "<path>.wav" in the store.
  void WriteClip(const std::string& path, float seconds);
  // A film manifest "<path>.json" of `frames` small PNG frames.
  void WriteFilm(const std::string& path, int frames, double fps);
  // Builds a scene from JSON text, as the engine loads a scene file, and makes it the active scene.
  void BuildScene(const std::string& name, const std::string& json);
  // Loads a scene from the store now ("Main", "Play").
  void Load(const std::string& name);

  // Steps frames until the condition holds or `limit` seconds have passed; the seconds it took.
  template <class F>
  double Until(F&& done, double limit) {
    const double start = t->Time();
    while (!done() && t->Time() - start < limit) t->Step(1.0f / kFps);
    return t->Time() - start;
  }

  // Pointer events in screen pixels; each takes one frame.
  void Down(Vec2 at);
  void Up(Vec2 at);
  void Tap(Vec2 at);
  void Drag(Vec2 from, Vec2 to);
  // The centre of an object's UI rectangle on the screen.
  Vec2 ScreenOf(const std::string& objectName);

  SceneObject* Find(const std::string& name);
  // The music source (an object named "BGM" under the sound controller), or null.
  AudioSource* Music();
  // Sources under the sound controller that play this clip.
  std::vector<AudioSource*> Playing(const std::shared_ptr<const AudioClip>& clip);
  std::shared_ptr<const AudioClip> Clip(const std::string& path);

  std::vector<std::string> loaded;  // scene names in load order
};

}  // namespace test
}  // namespace bt
