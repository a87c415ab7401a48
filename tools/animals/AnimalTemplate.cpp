/*
 * Turns a checked rig into the JSON template of one animal. Build makes the root object with its
 * components and calls Node for the root part, which recurses through the rig's children. The
 * components find each other and the centre anchor by id, so the ids and the refs must be changed
 * together.
 */
#include "AnimalTemplate.h"

#include <algorithm>
#include <cstdio>

namespace bt {

using nlohmann::json;

namespace {

json Position(const RigNode& n) { return json::array({n.x, n.y, 0}); }

json Sprite(const RigNode& n, int identity) {
  json r = {{"type", "SpriteRenderer"},
            {"sprite", AnimalTemplate::Atlas(identity) + "#" + n.name},
            {"sortingOrder", n.order}};
  // White with alpha 0: the sprite is present but invisible until a clip raises its color.a.
  if (!n.visible) r["color"] = json::array({1, 1, 1, 0});
  return r;
}

json Node(const AnimalRig& rig, const RigNode& n, int identity) {
  json o = {{"name", n.name}, {"position", Position(n)}};
  if (n.anchor) {
    // This id is what the controller's trans_center refers to in Build.
    if (n.name == "Center") o["id"] = "center";
    return o;
  }
  if (!rig.HasParts(n.name)) {
    o["components"] = json::array({Sprite(n, identity)});
    return o;
  }
  // A joint: its own sprite sorts among its parts (ahead of a part of the same order).
  struct Item {
    int lo;
    json obj;
  };
  std::vector<Item> items;
  // The joint's sprite goes in first, so the stable sort puts it ahead of a sub-part with the same
  // lowest order. With a body at 10, a tail at 5 and a head covering 10..14, the children come out
  // as tail, art, head.
  items.push_back({n.order, {{"name", AnimalRig::kArtName}, {"components", json::array({Sprite(n, identity)})}}});
  std::vector<json> anchors;
  for (const RigNode* c : rig.ChildrenOf(n.name)) {
    if (c->anchor) anchors.push_back(Node(rig, *c, identity));
    else items.push_back({rig.OrderRange(c->name).first, Node(rig, *c, identity)});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.lo < b.lo; });
  json children = json::array();
  for (auto& i : items) children.push_back(std::move(i.obj));
  for (auto& a : anchors) children.push_back(std::move(a));
  o["children"] = std::move(children);
  return o;
}

}  // namespace

std::string AnimalTemplate::Name(int identity) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Animal_%02d", identity);
  return buf;
}

std::string AnimalTemplate::Atlas(int identity) { return "Atlas/" + Name(identity); }

json AnimalTemplate::Build(const AnimalRig& rig, int identity, const std::vector<std::string>& clipPaths) {
  json rigChildren = json::array();
  // The empty name selects the nodes without a parent; Check has made sure that this is a single
  // part.
  for (const RigNode* root : rig.ChildrenOf("")) rigChildren.push_back(Node(rig, *root, identity));
  json components = json::array({
      {{"type", "SortingGroup"}, {"id", "sort"}},
      {{"type", "ClipAnimation"},
       {"id", "ani"},
       {"clips", clipPaths},
       {"defaultClip", "idle"},
       {"playAutomatically", true}},
      {{"type", "AnimationController"},
       {"index", identity},
       {"sorting", {{"ref", "sort"}}},
       {"ani", {{"ref", "ani"}}},
       {"trans_center", {{"ref", "center"}}}},
  });
  json root = {
      {"name", Name(identity)},
      {"components", std::move(components)},
      {"children",
       json::array({{{"name", AnimalRig::kRigObject}, {"scale", kRigScale}, {"children", std::move(rigChildren)}}})}};
  return {{"root", std::move(root)}};
}

}  // namespace bt
