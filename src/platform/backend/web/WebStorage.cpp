/*
 * Reaches the browser's localStorage through small JavaScript functions that copy strings across
 * the WebAssembly boundary. Text comes back as a malloc'ed UTF-8 buffer, which Take copies and
 * frees. An exception from the browser is caught and becomes 0, which the C++ methods report as
 * false or nullopt.
 */
#include "platform/backend/web/WebStorage.h"

#include <emscripten.h>

#include <cstdlib>
#include <sstream>

// JavaScript, not C++: the formatter would break its operators.
// clang-format off
EM_JS(char*, bt_js_storage_keys, (), {
  try {
    var s = window.localStorage, keys = [];
    for (var i = 0; i < s.length; i++) keys.push(s.key(i));
    var text = keys.join("\n"), n = lengthBytesUTF8(text) + 1, p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
  } catch (e) {
    return 0;
  }
});

EM_JS(char*, bt_js_storage_get, (const char* key), {
  try {
    var v = window.localStorage.getItem(UTF8ToString(key));
    // A missing key gives 0, but an empty value still gets a one-byte buffer, so Get can tell the
    // two apart.
    if (v === null) return 0;
    var n = lengthBytesUTF8(v) + 1, p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
  } catch (e) {
    return 0;
  }
});

EM_JS(int, bt_js_storage_set, (const char* key, const char* value), {
  try {
    var k = UTF8ToString(key), v = UTF8ToString(value);
    // Compared before the write, so the hook runs only when the stored text differs; a first write
    // counts, since null differs from any string.
    var changed = window.localStorage.getItem(k) !== v;
    window.localStorage.setItem(k, v);
    if (changed && window.btSettingChanged) window.btSettingChanged();
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

namespace bt {
namespace {
std::string Take(char* p) {
  std::string s(p);
  std::free(p);
  return s;
}
}  // namespace

// Appends to out without clearing it; empty storage adds nothing and still returns true.
bool WebStorage::Keys(std::vector<std::string>& out) {
  char* p = bt_js_storage_keys();
  if (!p) return false;
  std::istringstream in(Take(p));
  for (std::string k; std::getline(in, k);)
    if (!k.empty()) out.push_back(k);
  return true;
}

std::optional<std::string> WebStorage::Get(const std::string& key) {
  char* p = bt_js_storage_get(key.c_str());
  if (!p) return std::nullopt;
  return Take(p);
}

bool WebStorage::Set(const std::string& key, const std::string& value) {
  return bt_js_storage_set(key.c_str(), value.c_str()) != 0;
}

}  // namespace bt
