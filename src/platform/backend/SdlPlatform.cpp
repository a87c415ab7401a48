/*
 * Answers the engine's host requests with single SDL calls, falling back to the portable platform
 * when SDL has no preference folder.
 */
#include "platform/backend/SdlPlatform.h"

#include <SDL.h>

#include "platform/engine/PortablePlatform.h"

namespace bt {

std::filesystem::path SdlPlatform::UserDataFolder() {
  char* base = SDL_GetPrefPath("bedtime", "bedtime");
  if (!base) return PortablePlatform().UserDataFolder();
  // The path takes its own copy, so SDL's string can be freed before returning.
  std::filesystem::path p(base);
  SDL_free(base);
  return p;
}

bool SdlPlatform::OpenLink(const std::string& url, std::string* error) {
  if (SDL_OpenURL(url.c_str()) == 0) return true;
  if (error) *error = SDL_GetError();
  return false;
}

double SdlPlatform::Seconds() {
  // The counter's starting point is arbitrary: only differences between two calls mean anything.
  return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

unsigned long long SdlPlatform::Entropy() { return static_cast<unsigned long long>(SDL_GetPerformanceCounter()); }

void SdlPlatform::KeepScreenOn(bool on) { on ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver(); }

}  // namespace bt
