#include "fuzz/LoaderFuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/TestEngine.h"

namespace bt {
namespace {

namespace fs = std::filesystem;
using fuzz::Loader;

fs::path Seeds() { return fs::path(BEDTIME_SOURCE_DIR) / "tests" / "fuzz" / "seeds"; }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The checked-in seeds of one kind, and a few files of the shipped store where it is built.
std::vector<std::string> SeedsOf(const fuzz::LoaderKind& kind) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(Seeds() / kind.name)) files.push_back(e.path());
  const std::map<std::string, std::pair<std::string, std::string>> shipped = {
      {"scene", {"Scenes", ".json"}},
      {"clip", {"Animal/Clips", ".anim.json"}},
      {"animator", {"Animal", ".controller.json"}},
      {"atlas", {"Atlas", ".json"}},
      {"ogg", {"Sounds/SFX", ".ogg"}},
  };
  if (auto it = shipped.find(kind.name); it != shipped.end()) {
    std::error_code ec;
    int taken = 0;
    for (fs::directory_iterator d(test::BuiltResources() / it->second.first, ec), end; !ec && d != end && taken < 2;
         d.increment(ec)) {
      if (d->path().string().ends_with(it->second.second) && d->file_size() < 64 * 1024) {
        files.push_back(d->path());
        ++taken;
      }
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(ReadAll(f));
  return out;
}

// Seeds are files we ship in the repository: any ad identifier in them is one of our own placeholders (the
// publisher number all zeros), never a vendor's published sample.
TEST(LoaderFuzz, SeedsHoldOnlyOurOwnAdPlaceholders) {
  const std::string prefix = "ca-app-pub-";
  int ids = 0;
  for (const auto& e : fs::recursive_directory_iterator(Seeds())) {
    if (!e.is_regular_file()) continue;
    const std::string text = ReadAll(e.path());
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
      ++ids;
      EXPECT_EQ(text.substr(at + prefix.size(), 16), std::string(16, '0')) << e.path() << ": " << text.substr(at, 40);
    }
  }
  EXPECT_GT(ids, 0) << "the configuration seed names the ad units, as the shipped configuration does";
}

// Every loader kind takes its seeds, each reviewed input among them, and a few hundred random edits of them
// without a crash, a sanitizer report or a hang; libFuzzer runs the same entries for much longer.
TEST(LoaderFuzz, SurvivesMutatedFilesOfEveryKind) {
  test::TestEngine t;
  unsigned seed = 1;
  for (const auto& kind : fuzz::Loaders()) {
    const std::vector<std::string> seeds = SeedsOf(kind);
    ASSERT_FALSE(seeds.empty()) << kind.name;
    for (const auto& s : seeds) fuzz::Feed(kind.loader, s);
    for (int i = 0; i < 400; ++i, ++seed) fuzz::Feed(kind.loader, fuzz::Mutate(seeds[i % seeds.size()], seed));
    t.log.clear();
  }
}

// Inputs kept from the reliability review (and one the harness found): each is refused with its reason.
TEST(LoaderFuzz, ReviewedInputsAreRefusedWithTheirReason) {
  const struct {
    const char* kind;
    const char* file;
    const char* reason;
  } rows[] = {
      {"scene", "review-number-beyond-double.json", "fuzz.json: number out of range at byte"},
      {"scene", "review-template-number-beyond-double.json", "fuzz.json: number out of range at byte"},
      {"clip", "review-number-beyond-double.anim.json", "number out of range at byte"},
      {"clip", "review-length-beyond-float.anim.json", "clip length must be a number from 0 to 1e9"},
      {"clip", "review-length-beyond-float-2.anim.json", "clip length must be a number from 0 to 1e9"},
      {"clip", "review-key-beyond-float.anim.json", "key 1: number out of range"},
      {"animator", "review-number-beyond-double.controller.json", "number out of range at byte"},
      {"animator", "parameter-type-not-a-string.controller.json", "a parameter is a trigger name"},
      {"atlas", "review-number-beyond-double.json", "atlas.json: number out of range at byte"},
      {"atlas", "review-ppu-beyond-float.json", "\"ppu\" must be a positive number"},
      {"film", "review-number-beyond-double.json", "film.json: number out of range at byte"},
      {"config", "review-number-beyond-double.json", "config.json: number out of range at byte"},
  };
  for (const auto& r : rows) {
    test::TestEngine t;
    const fuzz::LoaderKind* kind = fuzz::FindLoader(r.kind);
    ASSERT_NE(kind, nullptr);
    const std::string error = fuzz::Feed(kind->loader, ReadAll(Seeds() / r.kind / r.file));
    const std::string said = error.empty() && !t.log.empty() ? t.log.back() : error;
    EXPECT_NE(said.find(r.reason), std::string::npos) << r.file << " gave: " << said;
  }
}

}  // namespace
}  // namespace bt
