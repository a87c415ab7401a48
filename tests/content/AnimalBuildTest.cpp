// The animal generator on sources of its own: built with the game's content only.
#ifdef BEDTIME_ANIMAL_TESTS

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "AnimalBuild.h"
#include "ToolError.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

namespace fs = std::filesystem;

// The tests only read from the two source folders; what they change is a copy in the temporary
// directory.
const fs::path kArt = fs::path(BEDTIME_SOURCE_DIR) / "assets" / "art" / "animals";
const fs::path kClipSources = fs::path(BEDTIME_SOURCE_DIR) / "tools" / "animals" / "clips";

// A file that cannot be opened gives an empty string and no error, so a missing file shows up
// later, in the search or parse of its text.
std::string Read(const fs::path& f) {
  std::ifstream in(f);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// Replaces the whole file. The stream is a temporary, so it is flushed and closed before the
// function returns and a build can read the file at once.
void Write(const fs::path& f, const std::string& text) { std::ofstream(f, std::ios::binary) << text; }

// Two animals from the real rig (the second with the rabbit's overrides), parts as empty SVG files, and
// the real clip sources.
class AnimalSources : public ::testing::Test {
 public:
  // The test's name is part of the path, so different tests of this fixture do not share a
  // directory.
  AnimalSources()
      : dir(fs::temp_directory_path() /
            ("bedtime-animals-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    Fresh();
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the program.
  ~AnimalSources() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Puts the sources back to a state that builds. Because res lies under dir, this also removes
  // the output of an earlier build.
  void Fresh() {
    fs::remove_all(dir);
    fs::create_directories(art / "a00");
    fs::create_directories(art / "a01");
    fs::copy_file(kArt / "rig.json", art / "rig.json");
    Write(art / "names.json", R"({"0": "bear", "1": "rabbit"})");
    // The override of a03 goes into a01 because names.json above gives the rabbit number 1:
    // identities must run without a gap.
    fs::copy_file(kArt / "a03" / "rig.json", art / "a01" / "rig.json");
    for (const auto& e : fs::directory_iterator(kArt / "a00"))
      if (e.path().extension() == ".svg") {
        Write(art / "a00" / e.path().filename(), "<svg/>");
        Write(art / "a01" / e.path().filename(), "<svg/>");
      }
    // Without the recursive option this copies the files directly in the folder, not those in
    // subfolders.
    fs::copy(kClipSources, clips);
  }
  // The one-line message of a failed build, or "" when it built.
  std::string Build() {
    // Only ToolError becomes a message; another exception leaves the function and fails the test.
    try {
      AnimalBuild::Run(art, clips, res);
    } catch (const ToolError& e) { return e.what(); }
    return "";
  }
  // Changes the first match only. ASSERT_NE returns from this helper, not from the calling test,
  // and leaves the file as it was.
  void Replace(const fs::path& f, const std::string& from, const std::string& to) {
    std::string text = Read(f);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << f;
    Write(f, text.replace(at, from.size(), to));
  }

  // Must stay declared before the next line: members are initialised in order of declaration, and
  // the other paths are built from this one.
  fs::path dir;
  fs::path art = dir / "art", clips = dir / "clips", res = dir / "res";
};

TEST_F(AnimalSources, BuildTemplatesAndClips) {
  ASSERT_EQ(Build(), "");
  for (const char* f : {"Animal/Characters/Animal_00.json", "Animal/Characters/Animal_01.json",
                        "Animal/Clips/idle.anim.json", "Animal/Clips/aMoment.anim.json"})
    EXPECT_TRUE(fs::is_regular_file(res / f)) << f;
  // The override reaches the rabbit only.
  const auto bear = nlohmann::json::parse(Read(res / "Animal/Characters/Animal_00.json"));
  const auto rabbit = nlohmann::json::parse(Read(res / "Animal/Characters/Animal_01.json"));
  // dump() writes no spaces and keeps 2.0 a decimal and 0 an integer, so the text searched for
  // must have just that form.
  EXPECT_NE(bear.dump().find("[-0.88,2.0,0]"), std::string::npos);
  EXPECT_NE(rabbit.dump().find("[-0.82,1.96,0]"), std::string::npos);
  // Relies on the position of the controller among the root's components; a generator that writes
  // them in another order breaks this line.
  EXPECT_EQ(rabbit["root"]["components"][2]["index"], 1);
}

// Each row breaks one source; the build names the file and the reason, and writes nothing.
TEST_F(AnimalSources, BrokenSourceFailsWithFileAndReason) {
  struct Row {
    const char* what;
    std::function<void(AnimalSources&)> breakIt;
    // A part of the expected message, not the whole of it.
    const char* message;
  };
  // Rows that use Replace depend on text in the real sources, so an edit there may need a new
  // search text here. Curves are counted from 0: "curve 3" is the fourth.
  const Row rows[] = {
      {"rig not JSON", [](AnimalSources& s) { Write(s.art / "rig.json", "{\"parts\": "); }, "rig.json: not valid JSON"},
      {"unknown part in an override",
       [](AnimalSources& s) { Write(s.art / "a01" / "rig.json", R"({"parts": {"tial": {"pos": [0, 0]}}})"); },
       "a01/rig.json: unknown part 'tial'"},
      {"override moves a part to another parent",
       [](AnimalSources& s) { Write(s.art / "a01" / "rig.json", R"({"parts": {"ear_l": {"parent": "body"}}})"); },
       "a01/rig.json: part 'ear_l': the parent of a part is shared"},
      {"order a canvas cannot draw",
       [](AnimalSources& s) { Write(s.art / "a01" / "rig.json", R"({"parts": {"ear_l": {"order": 5}}})"); },
       "a01/rig.json: part 'body': the orders of"},
      {"rig without ZzzPos", [](AnimalSources& s) { s.Replace(s.art / "rig.json", "\"ZzzPos\"", "\"ZzPos\""); },
       "rig.json: anchor 'ZzzPos' is missing"},
      {"part without art", [](AnimalSources& s) { fs::remove(s.art / "a01" / "tail.svg"); },
       "a01: no art for part 'tail' (tail.svg)"},
      {"identity missing", [](AnimalSources& s) { Write(s.art / "names.json", R"({"0": "bear", "2": "pig"})"); },
       "names.json: identity 1 is missing"},
      {"clip on an unknown part",
       [](AnimalSources& s) { s.Replace(s.clips / "idle.anim.json", "\"tail\"", "\"tial\""); },
       "idle.anim.json: curve 3: unknown part 'tial'"},
      {"loop that jumps", [](AnimalSources& s) { s.Replace(s.clips / "sleep.anim.json", "[5, 1]", "[5, 1.1]"); },
       "sleep.anim.json: curve 0 (body localScale.y): a loop must end where it starts"},
      {"clip missing", [](AnimalSources& s) { fs::remove(s.clips / "rhythm.anim.json"); },
       "rhythm.anim.json: cannot read"},
      {"clip with a 3D property",
       [](AnimalSources& s) { s.Replace(s.clips / "hi.anim.json", "localEulerAngles.z", "localEulerAngles.x"); },
       "hi.anim.json: curve 0 (paw_r): unknown property 'localEulerAngles.x'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Undoes the row before, so that each build meets one fault only.
    Fresh();
    row.breakIt(*this);
    const std::string message = Build();
    // A build that wrongly succeeds returns "", which does not contain the expected text and so
    // fails here.
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_FALSE(fs::exists(res)) << "nothing written";
  }
}

}  // namespace
}  // namespace bt

#endif
