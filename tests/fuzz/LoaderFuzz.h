#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace bt::fuzz {

// Every kind of file the game reads from its store, the user's folder or the command line.
enum class Loader { Scene, Clip, Animator, Atlas, Film, Config, Png, Wav, Ogg, Prefs, Script };

struct LoaderKind {
  Loader loader;
  const char* name;  // also the folder of its seeds ("scene", "clip", ...)
};
const std::vector<LoaderKind>& Loaders();
const LoaderKind* FindLoader(std::string_view name);

// Loads one input as that kind of file and, for clips and animator graphs, plays it for a few frames.
// Returns the loader's error: "" when it loaded, and for the config, whose reason goes to the log only.
// Scenes, clips and graphs need a live engine (a test engine).
std::string Feed(Loader loader, const std::string& bytes);

// A small random edit of a file, as a damaged download or a careless hand would make it.
std::string Mutate(std::string bytes, unsigned seed);

}  // namespace bt::fuzz
