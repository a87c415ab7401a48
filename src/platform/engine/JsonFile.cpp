#include "platform/engine/JsonFile.h"

#include "platform/engine/Log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace bt {
namespace {

using Json = nlohmann::json;

// The library's own tree builder, stopped at the first container past the limit and never throwing.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  // The false turns off the base builder's own exceptions, so errors come back as return values.
  explicit DepthLimitedBuilder(Json& root) : Base(root, false) {}

  bool null() { return Count(0) && Base::null(); }
  bool boolean(bool v) { return Count(0) && Base::boolean(v); }
  bool number_integer(Json::number_integer_t v) { return Count(0) && Base::number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return Count(0) && Base::number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return Count(0) && Base::number_float(v, s); }
  bool string(Json::string_t& v) { return Count(sizeof(Json::string_t) + v.size()) && Base::string(v); }
  bool binary(Json::binary_t& v) { return Count(sizeof(Json::binary_t) + v.size()) && Base::binary(v); }
  // A member is a node of the object's tree: its key, its value and the node's links.
  bool key(Json::string_t& k) { return Count(sizeof(Json::string_t) + k.size() + 4 * sizeof(void*)) && Base::key(k); }
  bool start_object(std::size_t n) { return Enter() && Count(sizeof(Json::object_t)) && Base::start_object(n); }
  bool start_array(std::size_t n) { return Enter() && Count(sizeof(Json::array_t)) && Base::start_array(n); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& e) {
    position_ = position;
    // 406 is a number beyond double range, which the library reports as a parse error of its own kind.
    reason_ = e.id == 406 ? "number out of range" : "bad JSON";
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  bool tooLarge() const { return tooLarge_; }
  std::size_t position() const { return position_; }
  const std::string& reason() const { return reason_; }

 private:
  bool Enter() {
    // The root container counts as level 1, so 512 nested arrays pass and the 513th stops the
    // parse before the base creates it.
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep_ = true;
    return false;
  }

  // What a value takes in the tree, counted before it is built: an array keeps room for twice its values.
  bool Count(std::size_t extra) {
    treeBytes_ += 2 * sizeof(Json) + extra;
    if (treeBytes_ <= kMaxJsonTreeBytes) return true;
    tooLarge_ = true;
    return false;
  }

  int depth_ = 0;
  std::size_t treeBytes_ = 0;
  bool tooDeep_ = false;
  bool tooLarge_ = false;
  std::size_t position_ = 0;
  std::string reason_ = "bad JSON";
};

}  // namespace

bool ReadTextFile(const std::filesystem::path& file, std::string& out, std::string* error, std::size_t limit) {
  const std::string who = Log::Excerpt(file.string());
  auto fail = [&](const std::string& reason) {
    if (error) *error = who + ": " + reason;
    return false;
  };
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  if (in && std::filesystem::is_directory(file, ec)) return fail("cannot be read (it is a folder)");
  if (!in) return fail(std::string("cannot be read (") + (errno ? std::strerror(errno) : "cannot open") + ")");
  auto tooLarge = [&](std::uintmax_t bytes, bool atLeast) {
    return fail("too large (" + std::string(atLeast ? "over " : "") + std::to_string(bytes) + " bytes; the limit is " +
                std::to_string(limit) + ")");
  };
  // A regular file says its size before anything is read; a pipe is read up to one byte past the limit.
  const std::uintmax_t size = std::filesystem::is_regular_file(file, ec) ? std::filesystem::file_size(file, ec) : 0;
  if (!ec && size > limit) return tooLarge(size, false);
  std::string text;
  try {
    if (!ec) text.reserve(static_cast<std::size_t>(size));
    std::vector<char> chunk(std::size_t{1} << 16);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got > limit - text.size()) return tooLarge(limit, true);
      text.append(chunk.data(), got);
    }
  } catch (const std::bad_alloc&) { return fail("cannot be read (out of memory)"); }
  if (in.bad()) return fail("cannot be read (read error)");
  out = std::move(text);
  return true;
}

bool ParseJson(const std::string& text, const std::string& name, nlohmann::json& out, std::string* error) {
  Json parsed;
  DepthLimitedBuilder builder(parsed);
  bool ok = false;
  std::string reason;
  try {
    ok = Json::sax_parse(text, &builder);
    if (!ok) {
      if (builder.tooDeep()) reason = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      else if (builder.tooLarge())
        reason = "too large to hold (its values would take over " + std::to_string(kMaxJsonTreeBytes >> 20) + " MB)";
      else reason = builder.reason() + " at byte " + std::to_string(builder.position());
    }
  } catch (const std::exception& e) {
    // Nothing here is expected to throw; a library surprise or a lack of memory is still just a bad file.
    ok = false;
    reason = std::string("cannot be parsed (") + e.what() + ")";
  }
  if (!ok) {
    if (error) *error = Log::Excerpt(name) + ": " + reason;
    return false;
  }
  out = std::move(parsed);
  return true;
}

bool ReadJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string* error) {
  std::string text;
  return ReadTextFile(file, text, error) && ParseJson(text, file.string(), out, error);
}

bool JsonFloat(const nlohmann::json& j, float& out, double limit) {
  if (!j.is_number()) return false;
  const double v = j.get<double>();
  // The float maximum matters when the caller passes a larger limit: with 1e300, the value 1e39 is
  // still refused.
  if (!std::isfinite(v) || std::fabs(v) > limit || std::fabs(v) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(v);
  return true;
}

}  // namespace bt
