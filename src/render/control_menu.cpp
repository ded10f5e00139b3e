// The context menus of a control: one per index, made from "Control_Menu"
// when asked for and kept while the program names the same menu record;
// dropped before a commit unless on screen.
#include <QMenu>
#include <QPoint>

#include "render/control_q.h"
#include "render/control_state.h"
#include "render/menu.h"

QMenu* Control_Instance::GetContextMenu(unsigned pos) {
  // Read directly: the menu is no dependency of the control.
  const Recno_Ref menu =
      Control_Direct(Control_state.menu, Control_state.foundry->At(GetRecno(), Natural(pos)), false);
  if (!menu) return nullptr;
  auto kept = contextmenu.find(pos);
  if (kept != contextmenu.end()) {
    if (Visual_RecnoEqual(kept.value()->GetRecno(), menu)) return Menu::Q(kept.value());
    delete kept.value();
    contextmenu.erase(kept);
  }
  Menu_MenuInstance* made = Menu::CreateMenu(menu, &Widget());
  contextmenu.insert(pos, made);
  return Menu::Q(made);
}

void Control_Instance::ShowContextMenu(unsigned pos, const QPoint& global) {
  if (QMenu* menu = GetContextMenu(pos)) menu->popup(global);
}

void Control_Instance::DropContextMenus(bool keepvisible) {
  for (auto at = contextmenu.begin(); at != contextmenu.end();) {
    if (keepvisible && Menu::Q(at.value())->isVisible()) {
      ++at;
      continue;
    }
    delete at.value();
    at = contextmenu.erase(at);
  }
}
