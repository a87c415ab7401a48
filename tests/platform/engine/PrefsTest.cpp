#include "platform/engine/Prefs.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace bt {
namespace {

namespace fs = std::filesystem;

using test::LogCapture;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("bt-prefs-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    file = dir / "data" / "prefs.txt";
  }
  void TearDown() override {
    Prefs::faultHook = nullptr;
    fs::remove_all(dir);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::vector<fs::path> FolderContents() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file.parent_path())) out.push_back(e.path().filename());
    return out;
  }
  // A file written whole by the game: music off, song 3.
  std::string ValidFile() {
    {
      Prefs p(file);
      p.SetInt("BGM", 0);
      p.SetInt("BGMINDEX", 3);
    }
    return Read(file);
  }

  fs::path dir;
  fs::path file;
};

TEST_F(PrefsTest, ValuesSurviveIntoTheNextSession) {
  LogCapture log;
  {
    Prefs p(file);  // the folder does not exist yet
    p.SetInt("BGM", 0);
    p.SetInt("SFX", 1);
    p.SetInt("BGMINDEX", 4);
    p.SetInt("BGMINDEX", 2);
    p.SetInt("low", INT_MIN);
    p.SetInt("high_2", INT_MAX);
  }
  Prefs q(file);
  EXPECT_EQ(q.GetInt("BGM", 1), 0);
  EXPECT_EQ(q.GetInt("SFX", 0), 1);
  EXPECT_EQ(q.GetInt("BGMINDEX", 0), 2);
  EXPECT_EQ(q.GetInt("low", 0), INT_MIN);
  EXPECT_EQ(q.GetInt("high_2", 0), INT_MAX);
  EXPECT_TRUE(q.HasKey("SFX"));
  EXPECT_FALSE(q.HasKey("COUNT"));
  EXPECT_EQ(q.GetInt("COUNT", 1), 1);
  EXPECT_EQ(q.File(), file);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(FolderContents(), std::vector<fs::path>{"prefs.txt"});
}

TEST_F(PrefsTest, MissingFileIsAQuietFirstStart) {
  LogCapture log;
  Prefs p(file);
  EXPECT_EQ(p.GetInt("BGM", 1), 1);
  EXPECT_FALSE(p.HasKey("BGM"));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(fs::exists(file));
}

// Each row: a damaged file. All read as defaults, are reported once, and are replaced on the next write.
TEST_F(PrefsTest, DamagedFileReadsAsDefaultsAndIsReportedOnce) {
  const std::string valid = ValidFile();
  ASSERT_EQ(valid.back(), '\n');
  std::string flipped = valid;
  flipped[flipped.find("BGM=0")] = 'X';  // same length, checksum no longer fits
  std::string changedValue = valid;
  changedValue[changedValue.find("BGM=0") + 4] = '1';
  const struct {
    const char* what;
    std::string content;
  } rows[] = {
      {"cut in the middle", valid.substr(0, valid.size() / 2)},
      {"cut before the end marker", valid.substr(0, valid.rfind("end "))},
      {"last byte missing", valid.substr(0, valid.size() - 1)},
      {"empty", ""},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"text of another program", "[settings]\nBGM=0\n"},
      {"key renamed", flipped},
      {"value changed", changedValue},
      {"two files glued", valid + valid},
  };
  for (const auto& r : rows) {
    Write(file, r.content);
    LogCapture log;
    Prefs p(file);
    EXPECT_EQ(p.GetInt("BGM", 1), 1) << r.what;
    EXPECT_EQ(p.GetInt("BGMINDEX", 0), 0) << r.what;
    EXPECT_FALSE(p.HasKey("BGM")) << r.what;
    ASSERT_EQ(log.lines.size(), 1u) << r.what;
    EXPECT_NE(log.lines[0].find(file.string()), std::string::npos) << log.lines[0];

    p.SetInt("SFX", 0);
    Prefs again(file);
    EXPECT_EQ(again.GetInt("SFX", 1), 0) << r.what;
    EXPECT_EQ(log.lines.size(), 1u) << r.what;
  }
}

TEST_F(PrefsTest, KeysThatCouldBreakTheFileAreRefused) {
  const std::string valid = ValidFile();
  const std::string keys[] = {"", "A=B", "A\nB", "with space", "dot.key", "caf\xC3\xA9"};
  for (const std::string& key : keys) {
    LogCapture log;
    Prefs p(file);
    p.SetInt(key, 7);
    EXPECT_FALSE(p.HasKey(key)) << key;
    EXPECT_EQ(log.lines.size(), 1u) << key;
    EXPECT_EQ(Read(file), valid) << key;
  }
  // "end" is a plain key: only "end " with a checksum ends the file.
  Prefs p(file);
  p.SetInt("end", 5);
  Prefs q(file);
  EXPECT_EQ(q.GetInt("end", 0), 5);
  EXPECT_EQ(q.GetInt("BGM", 1), 0);
}

// Each step of a write can fail (disk full, power cut); the file on disk must stay the old one.
TEST_F(PrefsTest, InterruptedWriteKeepsTheOldFile) {
  const std::string valid = ValidFile();
  for (const char* step : {"mkdir", "open", "write", "fsync", "close", "rename"}) {
    Prefs::faultHook = [step](const char* s) { return std::string_view(s) != step; };
    LogCapture log;
    Prefs p(file);
    p.SetInt("BGM", 1);
    EXPECT_EQ(p.GetInt("BGM", 0), 1) << "the running game keeps the new value";
    EXPECT_FALSE(p.Save()) << step;
    EXPECT_EQ(log.lines.size(), 2u) << step;
    Prefs::faultHook = nullptr;

    EXPECT_EQ(Read(file), valid) << step;
    EXPECT_EQ(FolderContents(), std::vector<fs::path>{"prefs.txt"}) << "temporary file left after " << step;
    Prefs reread(file);
    EXPECT_EQ(reread.GetInt("BGM", 1), 0) << step;
    EXPECT_EQ(reread.GetInt("BGMINDEX", 0), 3) << step;
  }
}

// The new file is already in place when the folder sync runs; that step is no reason to report a failure.
TEST_F(PrefsTest, FolderSyncFailureStillSaves) {
  ValidFile();
  Prefs::faultHook = [](const char* s) { return std::string_view(s) != "dirsync"; };
  Prefs p(file);
  p.SetInt("BGM", 1);
  EXPECT_TRUE(p.Save());
  EXPECT_EQ(Prefs(file).GetInt("BGM", 0), 1);
}

TEST_F(PrefsTest, UnwritableFolderFailsCleanly) {
  // A regular file where the folder should be stops even root, unlike permissions.
  Write(dir / "blocker", "x");
  const fs::path blocked = dir / "blocker" / "prefs.txt";
  LogCapture log;
  Prefs p(blocked);
  p.SetInt("BGM", 0);
  EXPECT_EQ(p.GetInt("BGM", 1), 0);
  EXPECT_FALSE(p.Save());
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[1].find(blocked.string()), std::string::npos) << log.lines[1];
  EXPECT_EQ(Read(dir / "blocker"), "x");

  if (::geteuid() != 0) {
    fs::create_directories(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    Prefs ro(dir / "ro" / "prefs.txt");
    EXPECT_FALSE(ro.Save());
    fs::permissions(dir / "ro", fs::perms::owner_all);
  }
}

// A browser's storage: text under keys, shared with whatever else the page's origin keeps there.
class MapStorage : public PrefsStorage {
 public:
  std::map<std::string, std::string> items;
  bool readable = true, writable = true;
  std::string Name() const override { return "localStorage"; }
  bool Keys(std::vector<std::string>& out) override {
    if (!readable) return false;
    for (auto& [k, v] : items) out.push_back(k);
    return true;
  }
  std::optional<std::string> Get(const std::string& key) override {
    auto it = items.find(key);
    if (it == items.end()) return std::nullopt;
    return it->second;
  }
  bool Set(const std::string& key, const std::string& value) override {
    if (!writable) return false;
    items[key] = value;
    return true;
  }
};

TEST_F(PrefsTest, StorageKeepsEachValueUnderItsOwnKeyAndNeverLosesOne) {
  auto storage = std::make_shared<MapStorage>();
  storage->items = {
      {"masterVolum", "0"}, {"BGMINDEX", "banana"}, {"SFX", ""}, {"other-app.theme", "dark"}, {"COUNT", "-7"}};
  LogCapture log;
  {
    Prefs p(storage);
    EXPECT_EQ(p.GetInt("masterVolum", 1), 0);
    EXPECT_EQ(p.GetInt("COUNT", 0), -7);
    EXPECT_EQ(p.GetInt("BGMINDEX", 2), 2);  // garbage reads as the default
    EXPECT_FALSE(p.HasKey("SFX"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("localStorage"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("BGMINDEX, SFX"), std::string::npos) << log.lines[0];
    p.SetInt("BGM", 1);
  }
  // Only what the game set was written; the garbage and the other program's key are as they were.
  EXPECT_EQ(storage->items, (std::map<std::string, std::string>{{"masterVolum", "0"},
                                                                {"BGMINDEX", "banana"},
                                                                {"SFX", ""},
                                                                {"other-app.theme", "dark"},
                                                                {"COUNT", "-7"},
                                                                {"BGM", "1"}}));
  Prefs again(storage);
  EXPECT_EQ(again.GetInt("BGM", 0), 1);
  again.SetInt("BGMINDEX", 3);
  EXPECT_EQ(storage->items["BGMINDEX"], "3");

  // No storage to be had (private mode, disabled): defaults, one line each, and the session still remembers.
  storage->readable = storage->writable = false;
  log.lines.clear();
  Prefs none(storage);
  EXPECT_EQ(none.GetInt("BGM", 0), 0);
  none.SetInt("BGM", 0);
  EXPECT_EQ(none.GetInt("BGM", 1), 0);
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(storage->items["BGM"], "1");
}

// Writes killed before their rename leave temporaries; the next start clears ours whose writer is gone.
TEST_F(PrefsTest, StaleTemporariesAreRemovedAtStart) {
  const std::string valid = ValidFile();
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string alive = std::to_string(::getppid());  // another running copy, mid-write
  const struct {
    std::string name;
    bool removed;
  } rows[] = {
      {"prefs.txt.tmp." + std::to_string(gone), true},
      {"prefs.txt.tmp." + std::to_string(::getpid()), true},  // no write of ours is in flight at start
      {"prefs.txt.tmp." + alive, false},
      {"prefs.txt.tmp.12x", false},
      {"prefs.txt.tmp.", false},
      {"other.txt.tmp." + std::to_string(gone), false},
      {"notes.txt", false},
  };
  for (const auto& r : rows) Write(file.parent_path() / r.name, "half");
  LogCapture log;
  Prefs p(file);
  EXPECT_EQ(p.GetInt("BGMINDEX", 0), 3);
  for (const auto& r : rows) EXPECT_EQ(fs::exists(file.parent_path() / r.name), !r.removed) << r.name;
  EXPECT_EQ(Read(file), valid);
  EXPECT_TRUE(log.lines.empty());
}

// A preferences file that is a link stays a link: its target is replaced, atomically, in the target's folder.
TEST_F(PrefsTest, LinkedFileIsWrittenThroughTheLink) {
  const fs::path real = dir / "elsewhere" / "real-prefs.txt";
  const struct {
    const char* what;
    std::vector<fs::path> chain;  // links from the preferences file on, each pointing at the next; last is real
    bool relative;
  } rows[] = {
      {"absolute link", {file, real}, false},
      {"relative link", {file, real}, true},
      {"link to a link", {file, dir / "data" / "middle.txt", real}, false},
  };
  for (const auto& r : rows) {
    fs::remove_all(dir);
    fs::create_directories(file.parent_path());
    fs::create_directories(real.parent_path());
    for (std::size_t i = 0; i + 1 < r.chain.size(); ++i) {
      const fs::path to = r.relative ? fs::relative(r.chain[i + 1], r.chain[i].parent_path()) : r.chain[i + 1];
      fs::create_symlink(to, r.chain[i]);
    }
    {
      Prefs first(file);  // the target does not exist yet: the first write creates it
      first.SetInt("BGM", 0);
    }
    Prefs p(file);
    EXPECT_EQ(p.GetInt("BGM", 1), 0) << r.what;
    p.SetInt("BGMINDEX", 4);
    EXPECT_TRUE(p.Save()) << r.what;
    for (std::size_t i = 0; i + 1 < r.chain.size(); ++i) EXPECT_TRUE(fs::is_symlink(r.chain[i])) << r.what;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real))) << r.what;
    EXPECT_EQ(Prefs(real).GetInt("BGMINDEX", 0), 4) << r.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator{}), 1) << r.what;
  }

  // A chain that never ends is reported, and nothing is written.
  fs::remove_all(dir);
  fs::create_directories(file.parent_path());
  fs::create_symlink("prefs.txt", file);
  LogCapture log;
  Prefs loop(file);
  EXPECT_FALSE(loop.Save());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find(file.string() + ": not saved"), std::string::npos) << log.lines.back();
  EXPECT_TRUE(fs::is_symlink(file));
}

// A save replaces a regular file only: a link chain that ends in a pipe, a device or a folder leaves that node
// as it is, with one "not saved" line. A replaced file keeps its permissions.
TEST_F(PrefsTest, SavesReplaceOnlyRegularFilesAndKeepTheirMode) {
  const fs::path node = dir / "elsewhere" / "node";
  const struct {
    const char* what;
    std::function<bool()> make;  // false: this machine cannot make such a node
    fs::file_type kind;
  } rows[] = {
      {"a pipe", [&] { return ::mkfifo(node.c_str(), 0600) == 0; }, fs::file_type::fifo},
      // A device node of our own, the same as /dev/null; only root may make one.
      {"a character device", [&] { return ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       fs::file_type::character},
      {"a folder", [&] { return fs::create_directory(node); }, fs::file_type::directory},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(dir);
    fs::create_directories(file.parent_path());
    fs::create_directories(node.parent_path());
    if (!r.make()) {
      std::cout << "skipped " << r.what << ": " << std::strerror(errno) << "\n";
      continue;
    }
    for (const bool linked : {true, false}) {
      const fs::path prefsFile = linked ? file : node;
      if (linked) fs::create_symlink(node, file);
      LogCapture log;
      Prefs p(prefsFile);
      p.SetInt("BGM", 0);
      EXPECT_FALSE(p.Save());
      EXPECT_EQ(fs::symlink_status(node).type(), r.kind) << "the node is left as it was";
      EXPECT_EQ(fs::is_symlink(file), linked);
      ASSERT_FALSE(log.lines.empty());
      EXPECT_NE(log.lines.back().find(prefsFile.string() + ": not saved, " + node.string() + " is not a regular file"),
                std::string::npos)
          << log.lines.back();
      EXPECT_EQ(std::distance(fs::directory_iterator(node.parent_path()), fs::directory_iterator{}), 1);
      if (linked) fs::remove(file);
    }
  }

  // The mode of the file that is replaced, directly or through a link, stays as it was.
  fs::remove_all(dir);
  const std::string valid = ValidFile();
  for (const auto mode : {fs::perms::owner_read | fs::perms::owner_write,
                          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
    for (const bool linked : {false, true}) {
      fs::remove_all(dir);
      const fs::path real = linked ? node : file;
      Write(real, valid);
      fs::create_directories(file.parent_path());
      if (linked) fs::create_symlink(node, file);
      fs::permissions(real, mode);
      Prefs p(file);
      p.SetInt("BGMINDEX", 2);
      EXPECT_TRUE(p.Save());
      EXPECT_EQ(fs::status(real).permissions(), mode) << (linked ? "through a link" : "directly");
      EXPECT_EQ(Prefs(real).GetInt("BGMINDEX", 0), 2);
    }
  }
}

TEST_F(PrefsTest, DefaultFileIsInTheUsersDataFolder) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  const fs::path p = Prefs::DefaultFile();
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(p.filename(), "prefs.txt");
  EXPECT_TRUE(p.string().starts_with(dir.string())) << p;
  EXPECT_NE(p.string().find("bedtime"), std::string::npos) << p;
}

}  // namespace
}  // namespace bt
