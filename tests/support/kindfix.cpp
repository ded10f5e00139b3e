// The control kinds' scene: real kinds, and reserved columns from maps.
#include "support/kindfix.h"

#include <QBuffer>
#include <QImage>
#include <cctype>

#include "render/control.h"
#include "render/control_button.h"
#include "render/control_split.h"

// The lambda keeps a reference to values, so the map must outlive the column's queries, and a
// query sees the map as it is at that moment; an absent record gives an empty Recno_Ref.
void KindFix_Naturals(ReservedColumn* column, const std::map<Natural, Natural>& values) {
  column->value = [column, &values](const Recno_Ref& r) {
    auto at = values.find(ControlScene::Number(r));
    return at == values.end() ? Recno_Ref() : column->values->CreateNatural(at->second);
  };
}

// Unlike KindFix_Naturals, every record gets a value: false when it is not in the set.
void KindFix_Bools(ReservedColumn* column, const std::set<Natural>& values) {
  column->value = [column, &values](const Recno_Ref& r) {
    return column->values->CreateBool(values.count(ControlScene::Number(r)) > 0);
  };
}

namespace {

// Copies the std::string's bytes with an explicit length into a String; an absent record gives no
// value.
void Texts(ReservedColumn* column, const std::map<Natural, std::string>& values) {
  column->value = [column, &values](const Recno_Ref& r) {
    auto at = values.find(ControlScene::Number(r));
    if (at == values.end()) return Recno_Ref();
    return column->values->CreateString(String(at->second.data(), uint32_t(at->second.size())));
  };
}

}  // namespace

// The argument's head is the record, turned into a number by ControlScene::Number, and its tail is
// the position.
KindAt KindFix_At(const Recno_Ref& r) {
  return {ControlScene::Number(r->GetHead()), r->GetTail()->GetNatural()};
}

// Kinds 1 and 14 are set to the real splitter and check box. Each reserved column is then faked
// and tied to a member container, which its lambda reads through this at query time, so tests can
// fill the maps after construction.
KindScene::KindScene(ModelProgram& p) : ControlScene(p) {
  Control_SetKind(1, Control_MakeKind<Control_SplitterInstance>);
  Control_SetKind(14, Control_MakeKind<Control_CheckBoxInstance>);
  activecolumn = &p.Fake(Control_activecolumn);
  KindFix_Naturals(activecolumn, active);
  xmincolumn = &p.Fake(Control_xminsizecolumn);
  KindFix_Naturals(xmincolumn, xminsize);
  ymincolumn = &p.Fake(Control_yminsizecolumn);
  KindFix_Naturals(ymincolumn, yminsize);
  count2column = &p.Fake(Control_count2column);
  KindFix_Naturals(count2column, count2);
  xoffsetcolumn = &p.Fake(Control_xoffsetcolumn);
  KindFix_Naturals(xoffsetcolumn, xoffset);
  yoffsetcolumn = &p.Fake(Control_yoffsetcolumn);
  KindFix_Naturals(yoffsetcolumn, yoffset);
  content2column = &p.Fake(Control_content2column);
  KindFix_Naturals(content2column, content2);
  isdefaultcolumn = &p.Fake(Control_isdefaultcolumn);
  isdefaultcolumn->value = [this](const Recno_Ref& r) {
    return isdefaultcolumn->values->CreateBool(isdefault.count(Number(r)) > 0);
  };
  shortcutcolumn = &p.Fake(Control_shortcutcolumn);
  Texts(shortcutcolumn, shortcuts);
  // The icon column is faked only when the program declares "Control_Icon", as KindProgram does;
  // otherwise it stays null and Touch skips it.
  iconcolumn = Control_iconcolumn.Empty() ? nullptr : &p.Fake(Control_iconcolumn);
  if (iconcolumn) Texts(iconcolumn, icons);
  sizehintcolumn = &p.Fake(Control_sizehintatcolumn);
  sizehintcolumn->value = [this](const Recno_Ref& r) {
    auto at = sizehints.find(KindFix_At(r));
    return at == sizehints.end() ? Recno_Ref() : sizehintcolumn->values->CreateNatural(at->second);
  };
  collapsiblecolumn = &p.Fake(Control_collapsibleatcolumn);
  collapsiblecolumn->value = [this](const Recno_Ref& r) {
    return collapsiblecolumn->values->CreateBool(collapsible.count(KindFix_At(r)) > 0);
  };
  cellcolumn = &p.Fake(Control_contentat2column);
  // The argument nests (record, (column, row)); the tail is split into its two naturals to build
  // the tuple key of cells.
  cellcolumn->value = [this](const Recno_Ref& r) {
    const Recno_Ref xy = r->GetTail();
    auto at = cells.find({Number(r->GetHead()), xy->GetHead()->GetNatural(), xy->GetTail()->GetNatural()});
    return at == cells.end() ? Recno_Ref() : cellcolumn->values->CreateNatural(at->second);
  };
  labelatcolumn = &p.Fake(Control_labelatcolumn);
  labelatcolumn->value = [this](const Recno_Ref& r) {
    // With no labelat set, every query gives an empty value.
    if (!labelat) return Recno_Ref();
    const KindAt at = KindFix_At(r);
    const std::string text = labelat(at.first, at.second);
    return labelatcolumn->values->CreateString(String(text.data(), uint32_t(text.size())));
  };
}

// Only the per-record columns are marked; the indexed ones (size hints, collapsible, cells, labels
// at) are not. The null check covers iconcolumn.
void KindScene::Touch(Natural n) {
  for (ReservedColumn* column : {type, flag, count, contentat, style, label, tooltip, help, enabled,
                                 activecolumn, xmincolumn, ymincolumn, count2column, xoffsetcolumn,
                                 yoffsetcolumn, content2column, isdefaultcolumn, shortcutcolumn, iconcolumn})
    if (column) Changed(*column, n);
}

std::string KindProgram() {
  return ControlProgram_InProcess("bind \"Control_Icon\" (NULL_COLUMN control string)\n");
}

// An r counts as alone when neither neighbour is a letter; digits and punctuation do not count.
// With record 7, "r.x r2 bar" becomes "7.x 72 bar".
std::string KindFix_WithRecord(const std::string& text, Natural record) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    const bool alone = text[i] == 'r' && (i == 0 || !isalpha(static_cast<unsigned char>(text[i - 1]))) &&
                       (i + 1 == text.size() || !isalpha(static_cast<unsigned char>(text[i + 1])));
    out += alone ? std::to_string(record) : std::string(1, text[i]);
  }
  return out;
}

// The x offset is fixed; y is half the height, so a widget 30 pixels tall gives (5, 15).
QPoint KindFix_Middle(const QWidget& widget) { return QPoint(5, widget.height() / 2); }

std::vector<KeyStep> KindFix_AtMiddle(const QWidget& widget, std::vector<KeyStep> steps) {
  for (KeyStep& step : steps)
    if (step.name.empty()) step.at = KindFix_Middle(widget);
  return steps;
}

// RGB32 has no alpha, so the PNG is fully opaque; its bytes are returned as a std::string.
std::string KindFix_Png(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png.toStdString();
}
