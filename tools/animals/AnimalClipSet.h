#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AnimalRig.h"

namespace bt {

// The clips every animal plays, written once for the shared rig.
//
// A source (<folder>/<name>.anim.json) is a clip in the engine's format whose curve paths name rig parts
// ("ear_l") instead of object paths. Built, each curve gets the part's object path, transform curves become
// relative to the part's rest pose (so one clip fits every animal), and every channel that any clip moves is
// keyed in all of them: a clip that leaves a channel alone holds it at rest, so nothing another clip did is
// left behind when the character switches clips half-way.
class AnimalClipSet {
 public:
  struct Clip {
    std::string name;
    nlohmann::json data;  // as built
  };

  static AnimalClipSet Load(const std::filesystem::path& folder, const std::vector<std::string>& names,
                            const AnimalRig& rig);
  const std::vector<Clip>& Clips() const { return clips_; }

 private:
  std::vector<Clip> clips_;
};

}  // namespace bt
