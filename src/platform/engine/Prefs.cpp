#include "platform/engine/Prefs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/engine/Log.h"
#include "platform/engine/Platform.h"

namespace bt {

std::function<bool(const char* step)> Prefs::faultHook;

namespace {

constexpr std::string_view kHeader = "bedtime-prefs ";
constexpr int kVersion = 1;
constexpr std::string_view kEnd = "end ";
// A real file holds a handful of keys; anything this big is not ours.
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

std::uint32_t Crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : data) crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

template <typename T>
bool ParseWhole(std::string_view text, T& out, int base = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
  return ec == std::errc() && ptr == end;
}

bool StepOk(const char* step) { return !Prefs::faultHook || Prefs::faultHook(step); }

void Report(const std::filesystem::path& file, std::string_view reason) {
  std::string line = "prefs: ";
  line += file.string();
  line += ": ";
  line += reason;
  Log::Write(line);
}

std::string ErrnoText(const char* what, int err) {
  std::string s = what;
  s += " failed: ";
  s += std::strerror(err);
  return s;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file a write must replace: the end of the link chain when the preferences file is a link, so that the
// link stays a link and its target gets the new content. Empty when the chain does not end.
std::filesystem::path WriteTarget(const std::filesystem::path& file) {
  std::filesystem::path target = file;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) return target;
    std::filesystem::path next = std::filesystem::read_symlink(target, ec);
    if (ec) return {};
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return {};
}

// A write killed before its rename leaves "<file>.tmp.<pid>" behind. Ours are those with our file's name and
// a process number; stale are those whose process is gone (another running copy may be mid-write).
void RemoveStaleTemporaries(const std::filesystem::path& file) {
  const std::string prefix = file.filename().string() + ".tmp.";
  std::error_code ec;
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    pid_t pid = 0;
    if (!ParseWhole(std::string_view(name).substr(prefix.size()), pid) || pid <= 0) continue;
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
    std::error_code rm;
    std::filesystem::remove(it->path(), rm);
  }
}

}  // namespace

Prefs::Prefs(std::filesystem::path file) : file_(std::move(file)) {
  if (std::filesystem::path target = WriteTarget(file_); !target.empty()) RemoveStaleTemporaries(target);
  Load();
}

Prefs::Prefs(std::shared_ptr<PrefsStorage> storage)
    : file_(storage ? storage->Name() : ""), storage_(std::move(storage)) {
  LoadStorage();
}

void Prefs::LoadStorage() {
  values_.clear();
  if (!storage_) return;
  std::vector<std::string> keys;
  if (!storage_->Keys(keys)) {
    Report(file_, "cannot be read; using defaults");
    return;
  }
  std::string bad;
  for (const std::string& key : keys) {
    if (!IsValidKey(key)) continue;  // not one of ours
    std::optional<std::string> text = storage_->Get(key);
    int value = 0;
    if (text && ParseWhole(*text, value)) values_.emplace(key, value);
    else bad += (bad.empty() ? "" : ", ") + key;
  }
  if (!bad.empty()) Report(file_, "not whole numbers: " + bad + "; using defaults for them");
}

bool Prefs::IsValidKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

int Prefs::GetInt(std::string_view key, int defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool Prefs::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Prefs::SetInt(std::string_view key, int value) {
  if (!IsValidKey(key)) {
    Report(file_, "refused key \"" + std::string(key) + "\" (only A-Z, a-z, 0-9 and _ are allowed)");
    return;
  }
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), value);
  } else {
    it->second = value;
  }
  if (storage_) {
    if (!storage_->Set(std::string(key), std::to_string(value)))
      Report(file_, "not saved, the storage refused " + std::string(key));
    return;
  }
  Save();
}

const std::filesystem::path& Prefs::File() const { return file_; }

std::filesystem::path Prefs::DefaultFile() {
  if (auto folder = Platform::Get().UserDataFolder(); !folder.empty()) return folder / "prefs.txt";
  const char* home = std::getenv("HOME");
  std::filesystem::path root = (home && *home) ? std::filesystem::path(home) : std::filesystem::path(".");
  return root / ".local" / "share" / "bedtime" / "prefs.txt";
}

std::string Prefs::Serialize() const {
  std::string body(kHeader);
  body += std::to_string(kVersion);
  body += '\n';
  for (const auto& [key, value] : values_) {
    body += key;
    body += '=';
    body += std::to_string(value);
    body += '\n';
  }
  char end[32];
  std::snprintf(end, sizeof end, "%.*s%08x\n", static_cast<int>(kEnd.size()), kEnd.data(),
                static_cast<unsigned>(Crc32(body)));
  return body + end;
}

void Prefs::Load() {
  values_.clear();
  std::error_code ec;
  auto status = std::filesystem::status(file_, ec);
  if (status.type() == std::filesystem::file_type::not_found) return;  // first start
  if (ec) {
    Report(file_, "cannot read (" + ec.message() + "); using defaults");
    return;
  }
  if (!std::filesystem::is_regular_file(status)) {
    Report(file_, "not a regular file; using defaults");
    return;
  }
  auto size = std::filesystem::file_size(file_, ec);
  if (ec || size > kMaxFileSize) {
    Report(file_, ec ? "cannot read (" + ec.message() + "); using defaults" : "file too large; using defaults");
    return;
  }
  std::ifstream in(file_, std::ios::binary);
  std::string data(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
    Report(file_, "cannot read; using defaults");
    return;
  }

  auto fail = [&](std::string_view reason) {
    Report(file_, std::string(reason) + "; using defaults");
    values_.clear();
  };
  if (data.empty()) return fail("empty file");
  if (data.back() != '\n') return fail("truncated (no end marker)");
  std::string_view all(data);
  std::size_t lastStart = all.rfind('\n', all.size() - 2);
  lastStart = lastStart == std::string_view::npos ? 0 : lastStart + 1;
  std::string_view endLine = all.substr(lastStart, all.size() - lastStart - 1);
  std::uint32_t stored = 0;
  if (!endLine.starts_with(kEnd) || endLine.size() != kEnd.size() + 8 ||
      !ParseWhole(endLine.substr(kEnd.size()), stored, 16)) {
    return fail("truncated or damaged (no end marker)");
  }
  std::string_view body = all.substr(0, lastStart);
  if (Crc32(body) != stored) return fail("checksum mismatch");

  int lineNo = 0;
  while (!body.empty()) {
    std::size_t nl = body.find('\n');  // body ends with '\n': the end line started right after one
    std::string_view line = body.substr(0, nl);
    body.remove_prefix(nl + 1);
    ++lineNo;
    if (lineNo == 1) {
      int version = 0;
      if (!line.starts_with(kHeader)) return fail("not a preferences file");
      if (!ParseWhole(line.substr(kHeader.size()), version)) return fail("bad header");
      if (version != kVersion) return fail("unsupported version " + std::to_string(version));
      continue;
    }
    std::size_t eq = line.find('=');
    int value = 0;
    if (eq == std::string_view::npos || !IsValidKey(line.substr(0, eq)) || !ParseWhole(line.substr(eq + 1), value)) {
      return fail("bad entry on line " + std::to_string(lineNo));
    }
    if (!values_.emplace(std::string(line.substr(0, eq)), value).second) {
      return fail("duplicate key on line " + std::to_string(lineNo));
    }
  }
  if (lineNo == 0) return fail("not a preferences file");
}

bool Prefs::Save() {
  if (storage_) {
    for (const auto& [key, value] : values_)
      if (!storage_->Set(key, std::to_string(value))) {
        Report(file_, "not saved, the storage refused " + key);
        return false;
      }
    return true;
  }
  const std::string data = Serialize();
  auto fail = [&](const std::string& reason) {
    Report(file_, "not saved, " + reason);
    return false;
  };
  // Through a link, the target is replaced in its own folder: a rename cannot cross file systems, and
  // replacing the link itself would leave its target stale.
  const std::filesystem::path target = WriteTarget(file_);
  if (target.empty()) return fail("the link chain does not end in a file");
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Only a regular file is replaced: the rename would put ours in place of a device, a pipe or a socket
  // (as root, a system one), and a folder cannot take it. Its permissions stay as the player set them.
  std::optional<mode_t> keptMode;
  if (struct stat st{}; ::lstat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(target.string() + " is not a regular file");
    keptMode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return fail(ErrnoText("stat", errno));
  }

  std::error_code ec;
  if (!StepOk("mkdir")) return fail("cannot create folder: interrupted");
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("cannot create folder " + dir.string() + ": " + ec.message());

  // Unique per process so that two running copies never share a temporary file.
  std::filesystem::path tmp = target;
  tmp += ".tmp." + std::to_string(::getpid());

  int fd = -1;
  int err = 0;
  const char* failedStep = nullptr;
  auto step = [&](const char* name, auto&& action) {
    if (failedStep) return;
    if (!StepOk(name)) {
      failedStep = name;
      err = EIO;
      return;
    }
    if (!action()) {
      failedStep = name;
      err = errno;
    }
  };

  step("open", [&] {
    // A new file gets the usual mode (less the umask); one that is replaced keeps its own.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, keptMode ? 0600 : 0644);
    return fd >= 0 && (!keptMode || ::fchmod(fd, *keptMode) == 0);
  });
  step("write", [&] { return WriteAll(fd, data); });
  step("fsync", [&] { return ::fsync(fd) == 0; });
  step("close", [&] {
    int rc = ::close(fd);
    fd = -1;
    return rc == 0;
  });
  step("rename", [&] { return std::rename(tmp.c_str(), target.c_str()) == 0; });
  if (failedStep) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return fail(ErrnoText(failedStep, err));
  }

  // The new file is in place; syncing the folder only makes the rename itself durable. Some file systems
  // cannot sync a folder, which is no reason to call the save failed.
  if (StepOk("dirsync")) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return true;
}

}  // namespace bt
