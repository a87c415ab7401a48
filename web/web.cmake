# The browser build (Emscripten): the engine and the game with the web backend, no SDL.
# Built by scripts/web into build/web/ beside the page; the store is packed from the desktop build's content.
# Header-only libraries from Debian (nlohmann-json, stb) are used as they are; the host's /usr/include as a
# whole must stay out of a WebAssembly build.
set(WEB_INCLUDE ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${WEB_INCLUDE})
foreach(lib nlohmann stb)
  if(EXISTS /usr/include/${lib})
    file(CREATE_LINK /usr/include/${lib} ${WEB_INCLUDE}/${lib} SYMBOLIC)
  endif()
endforeach()
if(NOT EXISTS ${WEB_INCLUDE}/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found in /usr/include (Debian: nlohmann-json3-dev)")
endif()

file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS
  src/platform/*.cpp src/core/*.cpp src/animals/*.cpp src/scenes/*.cpp src/panels/*.cpp src/effects/*.cpp src/ads/*.cpp)
# The desktop backend (SDL) stays out; its web sibling comes in.
list(FILTER WEB_SOURCES EXCLUDE REGEX "/src/platform/backend/[^/]+\\.cpp$")

set(WEB_FLAGS -mtail-call -fwasm-exceptions)
add_executable(bedtime ${WEB_SOURCES} app/web/main.cpp)
target_include_directories(bedtime PRIVATE src)
target_include_directories(bedtime SYSTEM PRIVATE ${WEB_INCLUDE})
# Its clang 14 finds the coroutine types in std through Coroutine.h but still warns that they came from
# std::experimental.
target_compile_options(bedtime PRIVATE ${WEB_FLAGS} -Wall -Wextra -Werror -Wno-deprecated-experimental-coroutine)
target_link_options(bedtime PRIVATE ${WEB_FLAGS}
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=0
  -sMIN_WEBGL_VERSION=1
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=FS,ccall,UTF8ToString,stringToUTF8,lengthBytesUTF8,addRunDependency,removeRunDependency
  -lGL)
