// The context menus of a control: one per index, made from "Control_Menu"
// when asked for and kept while the program names the same menu record;
// dropped before a commit unless on screen.
#include <QMenu>
#include <QPoint>

#include "render/control_q.h"

// The menus are not built yet: no index gives a menu.
QMenu* Control_Instance::GetContextMenu(unsigned) { return nullptr; }

void Control_Instance::ShowContextMenu(unsigned pos, const QPoint& global) {
  if (QMenu* menu = GetContextMenu(pos)) menu->popup(global);
}

void Control_Instance::DropContextMenus(bool) { contextmenu.clear(); }
