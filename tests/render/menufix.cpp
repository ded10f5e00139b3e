// Scripted menu columns over the model program.
#include "menufix.h"

#include <QToolButton>
#include <QWidgetAction>
#include <set>

#include "render/menu_state.h"
#include "type/strings_.h"

namespace {

// Gives the natural of a record, or 0 for an empty reference, so a lookup for a missing record
// goes to key 0 of the menu table.
Natural Of(const Recno_Ref& record) { return record ? record->GetNatural() : 0; }

}  // namespace

// Marks as changed, under the record's decimal key, each of the ten per-record columns named in
// the list. For "Menu_ItemAt", whose keys are "(record,position)" pairs, only the positions
// already read are marked.
void MenuScript::Changed(Natural record) {
  const std::string key = std::to_string(record);
  for (ReservedColumn* c :
       {itemcount, text, visible, tooltip, help, enabled, isdefault, checked, shortcut, icon})
    c->Changed(key);
  // The positions read so far.
  const std::string prefix = "(" + key + ",";
  // A set, because a position read twice sits twice in the reads. This way each position is marked
  // only once.
  std::set<std::string> positions;
  for (const std::string& read : itemat->reads)
    if (read.rfind(prefix, 0) == 0) positions.insert(read);
  for (const std::string& position : positions) itemat->Changed(position);
}

// The model program plus one extra binding. With it, MenuScript_Fake also finds a handle for
// "Menu_DontCommit" and scripts it.
std::string MenuScript_Program() {
  return ModelProgram_Source("bind \"Menu_DontCommit\" (NULL_COLUMN menu bool)\n");
}

// Each column's value function answers from the script's menus. A missing record, or an optional
// field left unset, gives an empty reference, meaning no value.
std::shared_ptr<MenuScript> MenuScript_Fake(ModelProgram& p) {
  auto script = std::make_shared<MenuScript>();
  MenuScript* s = script.get();
  // The stand-ins keep the script alive.
  auto record = [script](const Recno_Ref& r) -> const MenuRecord* {
    // find, not operator[], so that reading never adds a record to the table.
    auto at = script->menus.find(Of(r));
    return at == script->menus.end() ? nullptr : &at->second;
  };
  // Builds a string value in the column's own value store from the text's bytes and length.
  auto string = [](ReservedColumn* c, const std::string& text) {
    return c->values->CreateString(String(text.data(), uint32_t(text.size())));
  };
  auto boolean = [](ReservedColumn* c, bool b) { return c->values->CreateBool(b); };

  // The item count is the explicit count when set, otherwise the number of items, zeros included.
  // Items {3, 0, 4} with no count give 3; a count of 5 gives 5.
  s->itemcount = &p.Fake(Menu_itemcountcolumn);
  s->itemcount->value = [s, record](const Recno_Ref& r) {
    const MenuRecord* m = record(r);
    if (!m) return Recno_Ref();
    return s->itemcount->values->CreateNatural(m->count ? *m->count : Natural(m->items.size()));
  };
  s->itemat = &p.Fake(Menu_itematcolumn);
  // The key is a pair whose head is the menu record and whose tail is a position starting at 1.
  // For items {3, 0, 4}: position 1 gives 3, position 2 has no value (zero entry), position 3
  // gives 4, and positions 0 and 4 have no value.
  s->itemat->value = [s, record](const Recno_Ref& r) {
    const MenuRecord* m = record(r->GetHead());
    const Natural position = r->GetTail()->GetNatural();
    if (!m || position == 0 || position > m->items.size() || m->items[position - 1] == 0) return Recno_Ref();
    return s->itemat->values->CreateNatural(m->items[position - 1]);
  };
  // Separator defaults to false, so it has a value. A record whose separator is reset to no value
  // gives none.
  s->separator = &p.Fake(Menu_separatorcolumn);
  s->separator->value = [s, record, boolean](const Recno_Ref& r) {
    const MenuRecord* m = record(r);
    return m && m->separator ? boolean(s->separator, *m->separator) : Recno_Ref();
  };
  // Faked only when the handle is not empty, that is, when the program binds the name. Otherwise
  // the pointer stays null.
  s->dontcommit = Menu_dontcommitcolumn.Empty() ? nullptr : &p.Fake(Menu_dontcommitcolumn);
  if (s->dontcommit)
    s->dontcommit->value = [s, record, boolean](const Recno_Ref& r) {
      const MenuRecord* m = record(r);
      return m && m->dontcommit ? boolean(s->dontcommit, *m->dontcommit) : Recno_Ref();
    };
  s->checked = &p.Fake(Menu_checkedcolumn);
  s->checked->value = [s, record, boolean](const Recno_Ref& r) {
    const MenuRecord* m = record(r);
    return m && m->checked ? boolean(s->checked, *m->checked) : Recno_Ref();
  };
  // Fakes the handle, stores the column through the reference, and reads a plain bool member
  // through the member pointer. A present record therefore always yields a value for these flags.
  auto flag = [&p, record, boolean](Re2<Column>& handle, ReservedColumn*& column, bool MenuRecord::*field) {
    column = &p.Fake(handle);
    ReservedColumn* c = column;
    c->value = [c, record, boolean, field](const Recno_Ref& r) {
      const MenuRecord* m = record(r);
      return m ? boolean(c, m->*field) : Recno_Ref();
    };
  };
  flag(Menu_visiblecolumn, s->visible, &MenuRecord::visible);
  flag(Menu_enabledcolumn, s->enabled, &MenuRecord::enabled);
  flag(Menu_defaultcolumn, s->isdefault, &MenuRecord::isdefault);
  flag(Menu_hassubmenucolumn, s->submenu, &MenuRecord::submenu);
  // Like flag, but for string members. An empty string is still a value.
  auto text = [&p, record, string](Re2<Column>& handle, ReservedColumn*& column,
                                   std::string MenuRecord::*field) {
    column = &p.Fake(handle);
    ReservedColumn* c = column;
    c->value = [c, record, string, field](const Recno_Ref& r) {
      const MenuRecord* m = record(r);
      return m ? string(c, m->*field) : Recno_Ref();
    };
  };
  text(Menu_textcolumn, s->text, &MenuRecord::text);
  text(Menu_tooltipcolumn, s->tooltip, &MenuRecord::tooltip);
  text(Menu_helpcolumn, s->help, &MenuRecord::help);
  text(Menu_shortcutcolumn, s->shortcut, &MenuRecord::shortcut);
  text(Menu_iconcolumn, s->icon, &MenuRecord::icon);
  // Only the method is faked; no value function is set for it here.
  s->consume = &p.Fake(Menu_consumemethod);
  return script;
}

// at() throws std::out_of_range for a position past the shown items.
QAction* MenuScript_Action(Menu_Instance& menu, size_t at) { return menu.actions.at(at)->ToAction(); }

// Walks the widget's actions in their order, one entry per action.
std::vector<std::string> MenuScript_Texts(QWidget* widget) {
  std::vector<std::string> texts;
  for (QAction* action : widget->actions()) {
    if (action->isSeparator()) {
      texts.push_back("|");
    } else if (auto* w = qobject_cast<QWidgetAction*>(action)) {
      // A widget action whose default widget is a tool button gives that button's text. Any other
      // default widget gives "_".
      auto* button = qobject_cast<QToolButton*>(w->defaultWidget());
      texts.push_back(button ? button->text().toStdString() : "_");
    } else {
      texts.push_back(action->text().toStdString());
    }
  }
  return texts;
}
