/*
 * Reads text files and parses JSON with a bound on nesting, turning failures into a false return
 * and an optional message. ReadJsonFile chains the two steps, and ParseJson feeds the library's
 * event parser into a tree builder that counts open containers. Results are assigned only on
 * success, so the caller's out keeps its old value after a failure.
 */
#include "platform/engine/JsonFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace bt {
namespace {

using Json = nlohmann::json;

// The library's own tree builder, stopped at the first container past the limit and never throwing.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  // The false turns off the base builder's own exceptions, so errors come back as return values.
  explicit DepthLimitedBuilder(Json& root) : Base(root, false) {}

  // sax_parse is a template over the handler type, so hiding the base methods is enough; they need
  // not be virtual.
  bool start_object(std::size_t n) { return Enter() && Base::start_object(n); }
  bool start_array(std::size_t n) { return Enter() && Base::start_array(n); }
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

  int depth_ = 0;
  bool tooDeep_ = false;
  std::size_t position_ = 0;
  std::string reason_ = "bad JSON";
};

}  // namespace

bool ReadTextFile(const std::filesystem::path& file, std::string& out, std::string* error) {
  // Cleared so that the message below cannot show an error left by an earlier call.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  // Some platforms open a folder as a stream without complaint, so it is caught here.
  if (in && std::filesystem::is_directory(file, ec)) {
    if (error) *error = file.string() + ": cannot be read (it is a folder)";
    return false;
  }
  if (!in) {
    if (error) *error = file.string() + ": cannot be read (" + (errno ? std::strerror(errno) : "cannot open") + ")";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    if (error) *error = file.string() + ": cannot be read (read error)";
    return false;
  }
  out = ss.str();
  return true;
}

bool ParseJson(const std::string& text, const std::string& name, nlohmann::json& out, std::string* error) {
  Json parsed;
  DepthLimitedBuilder builder(parsed);
  bool ok = false;
  std::string reason;
  try {
    ok = Json::sax_parse(text, &builder);
    // A false from Enter ends the parse without a parse_error call, so depth is asked about before
    // the builder's reason and position.
    if (!ok) {
      reason = builder.tooDeep() ? "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                                 : builder.reason() + " at byte " + std::to_string(builder.position());
    }
  } catch (const std::exception& e) {
    // Nothing here is expected to throw; a library surprise or a lack of memory is still just a bad file.
    ok = false;
    reason = std::string("cannot be parsed (") + e.what() + ")";
  }
  if (!ok) {
    if (error) *error = name + ": " + reason;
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
