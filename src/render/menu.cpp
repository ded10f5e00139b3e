// The menu module's reserved objects.
#include "render/menu.h"

Re2<Column> Menu_checkedcolumn;
Re2<Method> Menu_consumemethod;
Re2<Column> Menu_defaultcolumn;
Re2<Column> Menu_dontcommitcolumn;
Re2<Column> Menu_enabledcolumn;
Re2<Column> Menu_hassubmenucolumn;
Re2<Column> Menu_helpcolumn;
Re2<Column> Menu_iconcolumn;
Re2<Column> Menu_itematcolumn;
Re2<Column> Menu_itemcountcolumn;
Re2<Holder> Menu_holder;
Re2<Column> Menu_separatorcolumn;
Re2<Column> Menu_shortcutcolumn;
Re2<Column> Menu_textcolumn;
Re2<Column> Menu_tooltipcolumn;
Re2<Column> Menu_visiblecolumn;

void Menu::CheckedColumn(Re<Column> column) { Menu_checkedcolumn = column; }
void Menu::ConsumeMethod(Re<Method> method) { Menu_consumemethod = method; }
void Menu::DefaultColumn(Re<Column> column) { Menu_defaultcolumn = column; }
void Menu::DontCommitColumn(Re<Column> column) { Menu_dontcommitcolumn = column; }
void Menu::EnabledColumn(Re<Column> column) { Menu_enabledcolumn = column; }
void Menu::HasSubmenuColumn(Re<Column> column) { Menu_hassubmenucolumn = column; }
void Menu::HelpColumn(Re<Column> column) { Menu_helpcolumn = column; }
void Menu::IconColumn(Re<Column> column) { Menu_iconcolumn = column; }
void Menu::ItemAtColumn(Re<Column> column) { Menu_itematcolumn = column; }
void Menu::ItemCountColumn(Re<Column> column) { Menu_itemcountcolumn = column; }
void Menu::MenuHolder(Re<Holder> holder) { Menu_holder = holder; }
void Menu::SeparatorColumn(Re<Column> column) { Menu_separatorcolumn = column; }
void Menu::ShortcutColumn(Re<Column> column) { Menu_shortcutcolumn = column; }
void Menu::TextColumn(Re<Column> column) { Menu_textcolumn = column; }
void Menu::TooltipColumn(Re<Column> column) { Menu_tooltipcolumn = column; }
void Menu::VisibleColumn(Re<Column> column) { Menu_visiblecolumn = column; }
