#pragma once
#include "platform/engine/Engine.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Template.h"

namespace bt {

// The panels' shared first use: loads the panel's template, instantiates it and takes its component. Null
// without an engine, the template or the component; a copy without the component is of no use and is
// destroyed at once, so that it does not pile up on every access.
template <class T>
T* InstantiatePanel(const char* templatePath) {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  auto tmpl = engine->GetResources().Load<Template>(templatePath);
  if (!tmpl) return nullptr;
  SceneObject* root = engine->Instantiate(tmpl.get());
  if (!root) return nullptr;
  T* panel = root->GetComponent<T>();
  if (!panel) engine->Destroy(root);
  return panel;
}

}  // namespace bt
