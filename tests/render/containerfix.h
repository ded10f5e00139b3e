// Test support of the container kinds: the real box, tab widget, variant
// and tab bar installed over the test kinds in the kinds' scene
// (kindfix.h), and a new child list for a container read at once.
#pragma once

#include <functional>
#include <vector>

#include "render/control_box.h"
#include "render/control_stack.h"
#include "support/controlprog.h"
#include "support/kindfix.h"

// The real kinds for codes 2, 4, 7 and 27 over the test kinds.
inline void ContainerFix_Install() {
  Control_SetKind(2, Control_MakeBox);
  Control_SetKind(4, Control_MakeTab);
  Control_SetKind(7, Control_MakeVariant);
  Control_SetKind(27, Control_MakeTabBar);
}

// Record n lists these children now; the scene settles.
inline void ContainerFix_Relist(ControlScene& scene, Natural n, std::vector<Natural> children) {
  scene.children[n] = std::move(children);
  ControlScene::Changed(*scene.count, n);
  scene.Settle();
}

// Runs body in a child process (ModelProgram_Run) on a started program
// with the kinds' scene and the container kinds.
inline void ContainerFix_Run(const std::function<void(KindScene&)>& body) {
  ModelProgram_Run([&](ModelProgram& p) {
    KindScene scene(p);
    p.Start();
    ContainerFix_Install();
    body(scene);
  });
}
