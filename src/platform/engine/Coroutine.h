#pragma once
// The coroutine library types in std. Emscripten's libc++ (clang 14) has them only in std::experimental; its
// compiler finds them in std once they are brought there.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::noop_coroutine_promise;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
