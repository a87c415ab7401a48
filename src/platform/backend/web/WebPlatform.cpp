#include "platform/backend/web/WebPlatform.h"

#include <emscripten.h>

// JavaScript, not C++: the formatter would break its operators.
// clang-format off
EM_JS(int, bt_js_open_link, (const char* url), {
  // A tab of its own that cannot reach back into the game's page. A blocked pop-up reads as not opened.
  var w = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
  return w === null && !window.btLinksOpenWithoutWindow ? 0 : 1;
});

EM_JS(void, bt_js_keep_screen_on, (int on), {
  if (window.btKeepScreenOn) window.btKeepScreenOn(on);
});
// clang-format on

namespace bt {

bool WebPlatform::OpenLink(const std::string& url, std::string* error) {
  if (bt_js_open_link(url.c_str())) return true;
  if (error) *error = "the browser blocked the new tab";
  return false;
}

void WebPlatform::KeepScreenOn(bool on) { bt_js_keep_screen_on(on ? 1 : 0); }

double WebPlatform::Seconds() { return emscripten_get_now() / 1000.0; }

unsigned long long WebPlatform::Entropy() {
  return static_cast<unsigned long long>(emscripten_get_now() * 1000.0) ^
         (static_cast<unsigned long long>(emscripten_random() * 4294967296.0) << 20);
}

}  // namespace bt
