// The text kinds' scene.
#include "linefix.h"

#include "render/control.h"
#include "render/control_browser.h"
#include "render/control_line.h"
#include "render/control_state.h"
#include "util/autounlo.h"

namespace {

// The column reads true for a record when the record's number being in the set matches member.
// With member false, a record is true unless it is listed.
void FlagSet(ReservedColumn* column, const std::set<Natural>& set, bool member) {
  // Both the set and the column are captured by reference, so edits to the scene's sets show at
  // the next read; the set must outlive the column.
  column->value = [column, &set, member](const Recno_Ref& r) {
    return column->values->CreateBool((set.count(ControlScene::Number(r)) > 0) == member);
  };
}

void TextsAt(ReservedColumn* column, const std::map<KindAt, std::string>& values) {
  column->value = [column, &values](const Recno_Ref& r) {
    // The map is keyed by KindFix_At of the reference, and a missing key reads as a null
    // Recno_Ref.
    auto at = values.find(KindFix_At(r));
    if (at == values.end()) return Recno_Ref();
    return column->values->CreateString(String(at->second.data(), uint32_t(at->second.size())));
  };
}

}  // namespace

LineScene::LineScene(ModelProgram& p) : KindScene(p) {
  // The three kinds' makers must be registered under these numbers before the program starts.
  Control_SetKind(8, Control_MakeKind<Control_LabelInstance>);
  Control_SetKind(23, Control_MakeKind<Control_LineEditInstance>);
  Control_SetKind(28, Control_MakeKind<Control_TextBrowserInstance>);
  focusablecolumn = &p.Fake(Control_focusablecolumn);
  FlagSet(focusablecolumn, readonly, false);
  customtabcolumn = &p.Fake(Control_customtabcolumn);
  FlagSet(customtabcolumn, notyping, true);
  consumesentercolumn = &p.Fake(Control_consumesentercolumn);
  FlagSet(consumesentercolumn, enterkept, true);
  yweightcolumn = &p.Fake(Control_yweightcolumn);
  KindFix_Naturals(yweightcolumn, yweight);
  xweightcolumn = &p.Fake(Control_xweightcolumn);
  KindFix_Naturals(xweightcolumn, xweight);
  helpatcolumn = &p.Fake(Control_helpatcolumn);
  TextsAt(helpatcolumn, helpat);
  // When Control_valueatcolumn is empty, valueatcolumn stays null; TouchAll then skips it, and no
  // value map is attached.
  valueatcolumn = Control_valueatcolumn.Empty() ? nullptr : &p.Fake(Control_valueatcolumn);
  if (valueatcolumn) TextsAt(valueatcolumn, valueat);
}

void LineScene::TouchAll(Natural n) {
  Touch(n);
  // labelatcolumn is part of the loop as well, and null columns are skipped.
  for (ReservedColumn* column : {focusablecolumn, customtabcolumn, consumesentercolumn, yweightcolumn,
                                 xweightcolumn, helpatcolumn, valueatcolumn, labelatcolumn})
    if (column) Changed(*column, n);
  // The indexed columns are read at pairs: the record is read again.
  AutoUnlocker<String> frame;
  Control_state.foundry->Postpone(Record(n));
}

std::string LineProgram(bool valueat) {
  std::string nodes = "bind \"Control_Icon\" (NULL_COLUMN control string)\n";
  // Control_ValueAt is bound only when asked, which decides whether the scene fakes its column.
  if (valueat) nodes += "bind \"Control_ValueAt\" (NULL_COLUMN control_natural string)\n";
  return ControlProgram_InProcess(nodes);
}
