#include "platform/engine/Engine.h"

int main() {
  bt::Engine engine;
  engine.Step(1.0f / 60);
  return 0;
}
