#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AnimalRig.h"

namespace bt {

// The scene-object template of one animal character:
//   Animal_NN       SortingGroup, ClipAnimation (the shared clips), AnimationController (identity, refs)
//   └ rig           the character's own scale (the scenes scale the root)
//     └ body        a joint: its sprite "art", then its parts, in drawing order
//       ├ tail, art, foot_l, foot_r, paw_l, paw_r
//       ├ head      a joint: ears, art, cheeks, eyes, mouths, nose (as the orders say)
//       │ └ ZzzPos  where the sleep mark floats
//       └ Center    the character's centre
// Parts that start hidden (closed eyes, open mouth) are there and drawn fully transparent, so that they are
// gathered with the others and the clips only key their alpha.
class AnimalTemplate {
 public:
  // The scenes set the root's scale to 200 or 240 in a 1920x1080 canvas (one canvas unit a reference pixel);
  // at 240 a character (about 4.6 art units tall) then stands about 375 px high.
  static constexpr double kRigScale = 0.34;

  static std::string Name(int identity);   // "Animal_07"
  static std::string Atlas(int identity);  // "Atlas/Animal_07"
  static nlohmann::json Build(const AnimalRig& rig, int identity, const std::vector<std::string>& clipPaths);
};

}  // namespace bt
