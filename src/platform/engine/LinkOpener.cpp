#include "platform/engine/LinkOpener.h"

#include "platform/engine/Config.h"
#include "platform/engine/Log.h"
#include "platform/engine/Platform.h"

namespace bt {
namespace {

constexpr std::size_t kMaxUrlLength = 2048;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A refused link for the log line: quoted, with every byte that could end the quote, break the line or pass
// for a transcript line of its own ("[    9.000] link opened: ...") percent-encoded.
std::string Quoted(std::string_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : url.substr(0, kMaxUrlLength)) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '"' || c == '\\' || c == '[' || c == ']') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  if (url.size() > kMaxUrlLength) out += "...";
  return out;
}

}  // namespace

LinkOpener& LinkOpener::Instance() {
  static LinkOpener instance;
  return instance;
}

LinkOpener::LinkOpener()
    : handler_([](const std::string& url) {
        std::string error;
        if (!Platform::Get().OpenLink(url, &error)) Log::Write("link not opened: " + error + ": " + url);
      }) {}

void LinkOpener::SetAllowedHosts(std::vector<std::string> hosts) {
  std::lock_guard<std::mutex> lock(mutex_);
  hosts_ = std::move(hosts);
}

void LinkOpener::SetHandler(Handler h) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(h);
}

std::optional<std::string> LinkOpener::Check(std::string_view url, const std::vector<std::string>& allowedHosts) {
  if (url.empty()) return "empty";
  if (url.size() > kMaxUrlLength) return "too long";
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return "control character or space";
    // Non-ASCII must arrive percent-encoded; a backslash is a path separator to browsers, and a way to
    // make the host we check differ from the host they visit.
    if (u >= 0x80 || c == '\\') return "bad character";
  }
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size() || !EqualsNoCase(url.substr(0, kScheme.size()), kScheme)) return "not https";
  std::string_view rest = url.substr(kScheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return "userinfo";
  if (authority.starts_with('[')) return "bad host";  // an IP literal is never one of our hosts
  std::string_view host = authority;
  if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    if (authority.substr(colon + 1) != "443") return "port";
  }
  if (host.empty()) return "missing host";
  for (char c : host) {
    if (!IsHostChar(c)) return "bad host";
  }
  for (const std::string& allowed : allowedHosts) {
    if (EqualsNoCase(host, allowed)) return std::nullopt;
  }
  return "host not allowed";
}

bool LinkOpener::Open(std::string_view url) {
  if (url.empty()) return false;
  Handler handler;
  std::optional<std::string> reason;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t skipped = 0;
    // Only names: a number or an object in the list is not a host, whatever it would print as.
    reason = Check(url, hosts_ ? *hosts_ : Config::Instance().GetStringsOnly("links.allowedHosts", &skipped));
    if (skipped) Log::Write("links.allowedHosts: " + std::to_string(skipped) + " entries are not host names; ignored");
    handler = handler_;
  }
  if (reason) {
    Log::Write("link refused: " + *reason + ": " + Quoted(url));
    return false;
  }
  std::string link(url);
  if (!handler) {
    Log::Write("link not opened: no platform handler: " + link);
    return false;
  }
  Log::Write("link opened: " + link);
  handler(link);
  return true;
}

}  // namespace bt
