#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bt {

// One node of an animal's rig: a drawn part, or an anchor point (no sprite). Positions are world units of
// the art (pixels / ppu), the node's pivot relative to its parent's pivot.
struct RigNode {
  std::string name;
  std::string parent;  // empty: the root part
  double x = 0, y = 0;
  int order = 0;  // sorting order inside the character
  bool visible = true;
  bool anchor = false;
};

// The shared skeleton of every animal (rig.json), with one animal's overrides (aNN/rig.json) applied.
//
// Drawing: a world sorting group orders parts by their sorting orders, but a canvas draws them in hierarchy
// order. So a part that has parts of its own becomes a joint (an empty object named after the part) whose
// children are its sprite ("art") and its sub-parts, all sorted by order; both ways then agree. Check()
// refuses rigs for which no such hierarchy exists.
class AnimalRig {
 public:
  static constexpr const char* kArtName = "art";
  static constexpr const char* kRigObject = "rig";

  static AnimalRig Load(const std::filesystem::path& file);
  // Positions and orders of parts, positions and parents of anchors. The parents of parts are shared by all
  // animals, because one set of clips animates them by path.
  void ApplyOverrides(const std::filesystem::path& file);
  void Check() const;

  const std::vector<RigNode>& Nodes() const { return nodes_; }
  const RigNode* Find(std::string_view name) const;
  bool HasParts(std::string_view name) const;  // drawn parts hang below it
  double Ppu() const { return ppu_; }
  // Nodes below `parent` ("" for the root), drawn parts in drawing order, anchors last.
  std::vector<const RigNode*> ChildrenOf(std::string_view parent) const;
  // Lowest and highest sorting order of a part and the parts below it.
  std::pair<int, int> OrderRange(std::string_view name) const;
  // Object paths from the character's root: the node itself ("rig/body/head") and the object carrying its
  // sprite ("rig/body/head/art" for a joint, the node itself otherwise).
  std::string PathOf(std::string_view name) const;
  std::string SpritePathOf(std::string_view name) const;
  const std::filesystem::path& Source() const { return source_; }

 private:
  std::filesystem::path source_;  // the file the last change came from, for messages
  double ppu_ = 100;
  std::vector<RigNode> nodes_;
};

}  // namespace bt
