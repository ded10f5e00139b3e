// The toolkit's widget kinds: each fills its widget from the pane record's
// columns, counts clipped to the toolkit's limits before the setters.
#include <QByteArray>
#include <QString>

#include "error/errors.h"
#include "render/imagewi.h"
#include "render/indirewi.h"
#include "render/overlawi.h"
#include "render/pagewi.h"
#include "render/scrollwi.h"
#include "render/tablewi.h"
#include "render/textwi.h"
#include "render/toolkit_b.h"

namespace {

// Reads "Pane_Line" when a space just made the widget need a line.
template <class W, class Set>
void Space(W& widget, Set set, ColumnRunTime_Base* column, const Recno_Ref& record) {
  Toolkit_RunTimes& r = Toolkit_runtimes;
  // NeedsLine is compared before and after the setter, so Pane_Line is read only on the change
  // from no line to a line. A widget that already needed a line keeps it.
  bool before = widget.NeedsLine();
  (widget.*set)(Toolkit_Natural(column, record));
  if (!before && widget.NeedsLine()) widget.SetLine(LineType_FromNatural(Toolkit_Natural(r.line, record)));
}

class Toolkit_IndirectWidget : public IndirectWidget {
 public:
  void Init(const Recno_Ref& record) override {
    Toolkit_RunTimes& r = Toolkit_runtimes;
    // The content sub-pane is built first, one level deeper, through Toolkit_Build.
    SetContent(Toolkit_Build(Toolkit_Read(r.indirectcontent, record)));
    Space(*this, &IndirectWidget::SetColumnSpace, r.columnspace, record);
    Space(*this, &IndirectWidget::SetRowSpace, r.rowspace, record);
  }
};

class Toolkit_ScrollWidget : public ScrollWidget {
 public:
  void Init(const Recno_Ref& record) override {
    Toolkit_RunTimes& r = Toolkit_runtimes;
    SetContent(Toolkit_Build(Toolkit_Read(r.indirectcontent, record)));
    SetXOffset(Toolkit_Natural(r.xoffset, record));
    SetYOffset(Toolkit_Natural(r.yoffset, record));
  }
};

class Toolkit_TextWidget : public TextWidget {
 public:
  using TextWidget::TextWidget;
  void Init(const Recno_Ref& record) override {
    SetContent(Toolkit_String(Toolkit_runtimes.textcontent, record));
  }
};

class Toolkit_TableWidget : public TableWidget {
 public:
  void Init(const Recno_Ref& record) override {
    Toolkit_RunTimes& r = Toolkit_runtimes;
    // Columns are clipped to 150 and rows to 4000. Keys number from 1, so i = 0 reads Pane_Width
    // at (pane, 1).
    Natural columns = Toolkit_Natural(r.columncount, record, TOOLKIT_COLUMNS);
    SetColumnCount(columns);
    // A column space is read only when there are at least two columns to put it between.
    if (columns > 1) Space(*this, &TableWidget::SetColumnSpace, r.columnspace, record);
    for (Natural i = 0; i < columns; ++i) SetWidth(i, Toolkit_Natural(r.width, Toolkit_Index(record, i + 1)));
    Natural rows = Toolkit_Natural(r.rowcount, record, TOOLKIT_ROWS);
    SetRowCount(rows);
    if (rows > 1) Space(*this, &TableWidget::SetRowSpace, r.rowspace, record);
    for (Natural j = 0; j < rows; ++j) {
      SetHeight(j, Toolkit_Natural(r.height, Toolkit_Index(record, j + 1)));
      for (Natural i = 0; i < columns; ++i) {
        // Cells are built row by row, so a table at both limits builds up to 150 × 4000 = 600000
        // sub-panes.
        SetCell(i, j, Toolkit_Build(Toolkit_Read(r.cell, Toolkit_Index2(record, i + 1, j + 1))));
      }
    }
  }
};

class Toolkit_OverlayWidget : public OverlayWidget {
 public:
  void Init(const Recno_Ref& record) override {
    Toolkit_RunTimes& r = Toolkit_runtimes;
    // The overlay count also comes from Pane_ColumnCount, clipped to 3000 here.
    Natural overlays = Toolkit_Natural(r.columncount, record, TOOLKIT_OVERLAYS);
    SetOverlayCount(overlays);
    for (Natural o = 0; o < overlays; ++o) {
      Recno_Ref key = Toolkit_Index(record, o + 1);
      SetWidth(o, Toolkit_Natural(r.width, key));
      SetHeight(o, Toolkit_Natural(r.height, key));
      SetXPos(o, Toolkit_Natural(r.xpos, key));
      SetYPos(o, Toolkit_Natural(r.ypos, key));
      SetThickness(o, Toolkit_Natural(r.thickness, key));
      SetOverlayType(o, Toolkit_Natural(r.overlaytype, key));
      Natural points = Toolkit_Natural(r.pointcount, key, TOOLKIT_POINTS);
      SetPointCount(o, points);
      for (Natural p = 0; p < points; ++p) {
        // Point p of overlay o is keyed (pane, (o + 1, p + 1)) on the pane record, not on the
        // overlay's key.
        Recno_Ref point = Toolkit_Index2(record, o + 1, p + 1);
        SetXPos2(o, p, Toolkit_Natural(r.xpos2, point));
        SetYPos2(o, p, Toolkit_Natural(r.ypos2, point));
      }
      SetOverlay(o, Toolkit_Build(Toolkit_Read(r.cell2, key)));
    }
  }
};

class Toolkit_PageWidget : public PageWidget {
 public:
  void Init(const Recno_Ref& record) override {
    Toolkit_RunTimes& r = Toolkit_runtimes;
    // The page count also comes from Pane_ColumnCount, clipped to 150. Page p's sub-pane is
    // Pane_Cell2 at (pane, p + 1).
    Natural pages = Toolkit_Natural(r.columncount, record, TOOLKIT_PAGES);
    SetPageCount(pages);
    for (Natural p = 0; p < pages; ++p) SetPage(p, Toolkit_Build(Toolkit_Read(r.cell2, Toolkit_Index(record, p + 1))));
  }
};

QByteArray Bytes(const String& s) {
  // A null String gives an empty array. Otherwise the bytes are copied by length, so an inner NUL
  // byte survives.
  return s.IsNull() ? QByteArray() : QByteArray(s.Str(), qsizetype(s.Length()));
}

// An image up to one string long is given whole in "Pane_File"; a longer
// one in parts; one part with "Pane_File" its file name is a file shown by
// its type's icon.
class Toolkit_ImageWidget : public ImageWidget {
 public:
  void Init(const Recno_Ref& record) override {
    Toolkit_RunTimes& r = Toolkit_runtimes;
    // The part count comes from Pane_RowCount, clipped to 200, and is read only when
    // Pane_ImagePart is bound.
    Natural parts = r.imagepart ? Toolkit_Natural(r.rowcount, record, TOOLKIT_PARTS) : 0;
    if (parts == 0) {
      String bytes = Toolkit_String(r.file, record);
      SetFile(bytes.Str(), bytes.Length());
      return;
    }
    if (parts == 1) {
      // With one part, Pane_File holds the file name, decoded as UTF-8, and part 1 holds the
      // bytes.
      QString name = QString::fromUtf8(Bytes(Toolkit_String(r.file, record)));
      SetFile(name, Bytes(Toolkit_String(r.imagepart, Toolkit_Index(record, 1))));
      return;
    }
    QByteArray bytes;
    for (Natural p = 1; p <= parts; ++p) {
      String part = Toolkit_String(r.imagepart, Toolkit_Index(record, p));
      // The size is checked before each append. With a limit of 10000000, a part that would bring
      // the total to 10000001 drops the whole image, and an empty one is set.
      if (size_t(bytes.size()) + part.Length() > TOOLKIT_IMAGEBYTES) {
        WriteWarning("Toolkit - an image of more than %u bytes is not shown", unsigned(TOOLKIT_IMAGEBYTES));
        bytes.clear();
        break;
      }
      bytes.append(Bytes(part));
    }
    SetFile(bytes.constData(), size_t(bytes.size()));
  }
};

}  // namespace

Widget* Toolkit_MakeWidget(Natural type) {
  // Kinds 2, 8, 9 and 10 are one text widget with (wrap, center) set to (no, no), (yes, no), (no,
  // yes) and (yes, yes). Kind 0 and any value past 10 give no widget.
  switch (type) {
    case 1:
      return new Toolkit_IndirectWidget();
    case 2:
      return new Toolkit_TextWidget(false, false);
    case 3:
      return new Toolkit_TableWidget();
    case 4:
      return new Toolkit_ImageWidget();
    case 5:
      return new Toolkit_ScrollWidget();
    case 6:
      return new Toolkit_OverlayWidget();
    case 7:
      return new Toolkit_PageWidget();
    case 8:
      return new Toolkit_TextWidget(true, false);
    case 9:
      return new Toolkit_TextWidget(false, true);
    case 10:
      return new Toolkit_TextWidget(true, true);
    default:
      return nullptr;
  }
}
