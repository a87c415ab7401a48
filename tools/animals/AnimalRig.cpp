/*
 * Loads the shared rig, applies one animal's overrides to it and answers questions about the
 * resulting tree. Nodes lie in one flat list and refer to their parents by name, so children,
 * order ranges and paths are worked out by searching that list on each call. Load and
 * ApplyOverrides both end in Check, which proves that parents exist, that there are no loops and
 * that the orders fit a hierarchy. OrderRange, ChildrenOf and PathOf rely on that: on a looping
 * rig the recursion and the walk to the root would not end.
 */
#include "AnimalRig.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "ToolError.h"

namespace bt {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw ToolError(file.string(), "cannot read");
  // With exceptions turned off, a syntax error comes back as a discarded value, so it can be
  // reported together with the file's name.
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded()) throw ToolError(file.string(), "not valid JSON");
  if (!j.is_object()) throw ToolError(file.string(), "expected a JSON object");
  return j;
}

void ReadPos(const fs::path& file, const std::string& what, const json& v, RigNode& n) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number() || !std::isfinite(v[0].get<double>()) ||
      !std::isfinite(v[1].get<double>()))
    throw ToolError(file.string(), what + ": pos must be [x, y]");
  n.x = v[0].get<double>();
  n.y = v[1].get<double>();
}

void ReadOrder(const fs::path& file, const std::string& what, const json& v, RigNode& n) {
  if (!v.is_number_integer()) throw ToolError(file.string(), what + ": order must be a whole number");
  n.order = v.get<int>();
}

}  // namespace

AnimalRig AnimalRig::Load(const fs::path& file) {
  const json j = ReadJson(file);
  AnimalRig rig;
  rig.source_ = file;
  // The JSON library keeps object keys sorted by default, so anchors are read before parts, and a
  // node's parent may not be in the list yet. Parents are therefore looked up only in Check, after
  // the whole file is read.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "about" || key == "box" || key == "origin") continue;
    if (key == "ppu") {
      if (!it->is_number() || !(it->get<double>() > 0)) throw ToolError(file.string(), "ppu must be a number above 0");
      rig.ppu_ = it->get<double>();
    } else if (key == "parts" || key == "anchors") {
      if (!it->is_object()) throw ToolError(file.string(), "\"" + key + "\" must map names to nodes");
      const bool anchor = key == "anchors";
      for (auto p = it->begin(); p != it->end(); ++p) {
        const std::string what = (anchor ? "anchor '" : "part '") + p.key() + "'";
        if (!p->is_object()) throw ToolError(file.string(), what + ": expected an object");
        // Parts and anchors share one set of names, because Find and the parent fields go by name
        // alone.
        if (rig.Find(p.key())) throw ToolError(file.string(), what + ": named twice");
        RigNode n;
        n.name = p.key();
        n.anchor = anchor;
        bool hasParent = false, hasPos = false;
        for (auto f = p->begin(); f != p->end(); ++f) {
          if (f.key() == "parent") {
            if (!f->is_null() && (!f->is_string() || f->get<std::string>().empty()))
              throw ToolError(file.string(), what + ": parent must be a part name or null");
            // Null is stored as the empty string, which marks the root part. An empty string in
            // the file itself is refused above, so a blank name cannot make a second root by
            // accident.
            n.parent = f->is_null() ? "" : f->get<std::string>();
            hasParent = true;
          } else if (f.key() == "pos") {
            ReadPos(file, what, *f, n);
            hasPos = true;
          } else if (f.key() == "order" && !anchor) {
            ReadOrder(file, what, *f, n);
          } else if (f.key() == "visible" && !anchor) {
            if (!f->is_boolean()) throw ToolError(file.string(), what + ": visible must be true or false");
            n.visible = f->get<bool>();
          } else {
            throw ToolError(file.string(), what + ": unknown field '" + f.key() + "'");
          }
        }
        if (!hasParent) throw ToolError(file.string(), what + ": needs a parent (null for the root part)");
        if (!hasPos) throw ToolError(file.string(), what + ": needs a pos");
        rig.nodes_.push_back(std::move(n));
      }
    } else {
      throw ToolError(file.string(), "unknown field '" + key + "' (known: ppu, box, origin, parts, anchors)");
    }
  }
  rig.Check();
  return rig;
}

void AnimalRig::ApplyOverrides(const fs::path& file) {
  const json j = ReadJson(file);
  // Set before any change, so that an error found by Check names this animal's file and not the
  // shared rig.
  source_ = file;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key != "parts" && key != "anchors")
      throw ToolError(file.string(), "unknown field '" + key + "' (known: parts, anchors)");
    if (!it->is_object()) throw ToolError(file.string(), "\"" + key + "\" must map names to overrides");
    const bool anchor = key == "anchors";
    for (auto p = it->begin(); p != it->end(); ++p) {
      const std::string what = (anchor ? "anchor '" : "part '") + p.key() + "'";
      RigNode* n = nullptr;
      // The kind must match as well as the name: an anchor listed under "parts" counts as unknown.
      // Overrides change nodes in place and never add or rename one, so the list keeps its size
      // and n stays valid.
      for (auto& node : nodes_)
        if (node.name == p.key() && node.anchor == anchor) n = &node;
      if (!n) throw ToolError(file.string(), "unknown " + what + " (not in the shared rig)");
      if (!p->is_object()) throw ToolError(file.string(), what + ": expected an object");
      for (auto f = p->begin(); f != p->end(); ++f) {
        if (f.key() == "pos") {
          ReadPos(file, what, *f, *n);
        } else if (f.key() == "order" && !anchor) {
          ReadOrder(file, what, *f, *n);
        } else if (f.key() == "parent" && anchor) {
          if (!f->is_string() || f->get<std::string>().empty())
            throw ToolError(file.string(), what + ": parent must be a part name");
          // An anchor may move to another part because clips cannot key anchors, so no curve path
          // depends on its place. Check verifies the new parent at the end.
          n->parent = f->get<std::string>();
        } else if (f.key() == "parent") {
          throw ToolError(file.string(),
                          what + ": the parent of a part is shared by every animal (the clips address parts by path)");
        } else {
          throw ToolError(file.string(),
                          what + ": unknown field '" + f.key() + "' (known: pos" + (anchor ? ", parent)" : ", order)"));
        }
      }
    }
  }
  Check();
}

// Returns null for an unknown name. The pointer leads into nodes_, so it is good only until the
// list grows or the rig goes away.
const RigNode* AnimalRig::Find(std::string_view name) const {
  for (auto& n : nodes_)
    if (n.name == name) return &n;
  return nullptr;
}

// Anchors do not count, so a part with nothing but anchors below it is no joint and carries its
// sprite itself.
bool AnimalRig::HasParts(std::string_view name) const {
  for (auto& n : nodes_)
    if (!n.anchor && n.parent == name) return true;
  return false;
}

// Starts from the part's own order and widens it by the range of each sub-part, recursively. A
// head of order 5 with an ear at 3 and a nose at 8 gives 3..8. An unknown name starts from 0..0.
std::pair<int, int> AnimalRig::OrderRange(std::string_view name) const {
  const RigNode* self = Find(name);
  std::pair<int, int> r{self ? self->order : 0, self ? self->order : 0};
  for (auto& n : nodes_)
    if (!n.anchor && n.parent == name) {
      auto sub = OrderRange(n.name);
      r.first = std::min(r.first, sub.first);
      r.second = std::max(r.second, sub.second);
    }
  return r;
}

std::vector<const RigNode*> AnimalRig::ChildrenOf(std::string_view parent) const {
  std::vector<const RigNode*> parts, anchors;
  for (auto& n : nodes_)
    if (n.parent == parent) (n.anchor ? anchors : parts).push_back(&n);
  // A sub-part is placed by the lowest order anywhere below it, not by its own order, since its
  // whole subtree is drawn as one block. The stable sort keeps equal parts in list order, so
  // results do not change from run to run.
  std::stable_sort(parts.begin(), parts.end(), [this](const RigNode* a, const RigNode* b) {
    return OrderRange(a->name).first < OrderRange(b->name).first;
  });
  parts.insert(parts.end(), anchors.begin(), anchors.end());
  return parts;
}

// Climbs from the node to the root and puts each name in front: "head", then "body/head", and at
// last "rig/body/head". The root part's empty parent ends the walk.
std::string AnimalRig::PathOf(std::string_view name) const {
  std::string path;
  for (const RigNode* n = Find(name); n; n = n->parent.empty() ? nullptr : Find(n->parent))
    path = path.empty() ? n->name : n->name + "/" + path;
  return std::string(kRigObject) + "/" + path;
}

std::string AnimalRig::SpritePathOf(std::string_view name) const {
  return HasParts(name) ? PathOf(name) + "/" + kArtName : PathOf(name);
}

void AnimalRig::Check() const {
  const std::string file = source_.string();
  int roots = 0;
  for (auto& n : nodes_) {
    const std::string what = (n.anchor ? "anchor '" : "part '") + n.name + "'";
    // A part called "art" could clash with the sprite object of its joint, and a slash in a name
    // would read as two steps of a path.
    if (n.name == kArtName || n.name == kRigObject || n.name.find('/') != std::string::npos)
      throw ToolError(file, what + ": the name is reserved for the character's own objects");
    if (n.parent.empty()) {
      if (n.anchor) throw ToolError(file, what + ": an anchor needs a parent part");
      ++roots;
      continue;
    }
    const RigNode* p = Find(n.parent);
    if (!p || p->anchor) throw ToolError(file, what + ": parent '" + n.parent + "' is not a part");
    // A chain longer than the rig has nodes loops.
    size_t depth = 0;
    // Walks up from each node and counts the steps. In a rig of 3 nodes where a and b are each
    // other's parent, the fourth step exceeds 3 and throws. This has to come before the order
    // check below, whose recursion needs a tree without loops.
    for (const RigNode* q = &n; q && !q->parent.empty(); q = Find(q->parent))
      if (++depth > nodes_.size()) throw ToolError(file, what + ": its parents form a loop");
  }
  if (roots != 1)
    throw ToolError(file, "the rig needs exactly one root part (parent null), found " + std::to_string(roots));
  // The template's controller refers to the Center anchor, so a rig without it could not be built
  // into a working character.
  for (const char* needed : {"ZzzPos", "Center"}) {
    const RigNode* a = Find(needed);
    if (!a || !a->anchor) throw ToolError(file, std::string("anchor '") + needed + "' is missing");
  }
  // Hierarchy order must equal sorting order: below each joint, its sprite and its sub-parts' order ranges
  // must follow each other without interleaving.
  for (auto& n : nodes_) {
    if (n.anchor || !HasParts(n.name)) continue;
    struct Span {
      std::string name;
      int lo, hi;
    };
    // The joint's own sprite is a span of one order and stands first, so the stable sort keeps it
    // ahead of a sub-part that starts at the same order. The template builder breaks that tie the
    // same way.
    std::vector<Span> spans{{n.name + "'s own sprite", n.order, n.order}};
    for (const RigNode* c : ChildrenOf(n.name))
      if (!c->anchor) {
        auto r = OrderRange(c->name);
        spans.push_back({"'" + c->name + "'", r.first, r.second});
      }
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
    // After sorting by lo, comparing neighbours is enough: if each span starts at or after the end
    // of the one before, no two can overlap further apart. Spans may touch, so 2..5 and 5..8 pass,
    // but an ear group of 3..7 around a sprite at 5 throws, as 5 is below 7.
    for (size_t i = 1; i < spans.size(); ++i)
      if (spans[i].lo < spans[i - 1].hi)
        throw ToolError(file, "part '" + n.name + "': the orders of " + spans[i - 1].name + " (" +
                                  std::to_string(spans[i - 1].lo) + ".." + std::to_string(spans[i - 1].hi) + ") and " +
                                  spans[i].name + " (" + std::to_string(spans[i].lo) + ".." +
                                  std::to_string(spans[i].hi) +
                                  ") interleave, so a canvas could not draw them in hierarchy order");
  }
}

}  // namespace bt
