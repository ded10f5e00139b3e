// The toolkit's inside, shared by its module (render/toolkit.cpp) and its
// widget kinds (render/toolkitwi.cpp): the run-times set-up fetched, the
// column reads with their pending flag, the index keys, the pane that
// reaches the program and the building of sub-panes.
#pragma once

#include "render/pane.h"
#include "runtime/columnrt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"

class Widget;

struct Toolkit_RunTimes {
  // Natural, (Natural, Natural), String and (String, (Natural, Natural)),
  // and the argument holders (Pane, Natural), (Pane, (Natural, Natural))
  // and (Pane, (String, (Natural, Natural))).
  HolderRunTime_Base *natural = nullptr, *natural2 = nullptr, *string = nullptr, *mouse = nullptr;
  HolderRunTime_Base *paneindex = nullptr, *paneindex2 = nullptr, *panemouse = nullptr;
  HolderRunTime_Base* pane = nullptr;
  ColumnRunTime_Base *red = nullptr, *green = nullptr, *blue = nullptr;
  ColumnRunTime_Base *foreground = nullptr, *background = nullptr, *style = nullptr, *inputenabled = nullptr;
  ColumnRunTime_Base *xoffset = nullptr, *yoffset = nullptr, *widgettype = nullptr;
  ColumnRunTime_Base *indirectcontent = nullptr, *textcontent = nullptr;
  ColumnRunTime_Base *columncount = nullptr, *rowcount = nullptr, *width = nullptr, *height = nullptr;
  ColumnRunTime_Base *pointcount = nullptr, *columnspace = nullptr, *rowspace = nullptr, *line = nullptr;
  ColumnRunTime_Base *cell = nullptr, *file = nullptr, *imagepart = nullptr;  // imagepart: null when unbound
  ColumnRunTime_Base *xpos = nullptr, *ypos = nullptr, *thickness = nullptr, *overlaytype = nullptr;
  ColumnRunTime_Base *cell2 = nullptr, *xpos2 = nullptr, *ypos2 = nullptr;
  MethodRunTime_Base *consumemouse = nullptr, *consumemouse2 = nullptr;
  MethodRunTime_Executor *mouseexecutor = nullptr, *mouse2executor = nullptr;
};
extern Toolkit_RunTimes Toolkit_runtimes;

// The limits of one tree: counts above them are clipped.
constexpr Natural TOOLKIT_COLUMNS = 150;
constexpr Natural TOOLKIT_ROWS = 4000;
constexpr Natural TOOLKIT_OVERLAYS = 3000;
constexpr Natural TOOLKIT_POINTS = 999;
constexpr Natural TOOLKIT_PAGES = 150;
constexpr Natural TOOLKIT_PARTS = 200;
// The bytes of a multi-part image at most.
constexpr size_t TOOLKIT_IMAGEBYTES = 10000000;

// A column's value for the key record (no record without value); a pending
// value raises the pending flag.
Recno_Ref Toolkit_Read(ColumnRunTime_Base* column, const Recno_Ref& key);
// The value as a natural (0 without value), at most limit.
Natural Toolkit_Natural(ColumnRunTime_Base* column, const Recno_Ref& key, Natural limit = 0xFFFFFFFFu);
// The value as a string (no text without value).
String Toolkit_String(ColumnRunTime_Base* column, const Recno_Ref& key);
// The keys (pane, i) and (pane, (i, j)).
Recno_Ref Toolkit_Index(const Recno_Ref& pane, Natural i);
Recno_Ref Toolkit_Index2(const Recno_Ref& pane, Natural i, Natural j);

// A sub-pane of the tree being built, for the value of a pane column: null
// without a record, or past the deepest nesting.
Pane* Toolkit_Build(const Recno_Ref& record);

// The widget of a "Pane_WidgetType" value, or null.
Widget* Toolkit_MakeWidget(Natural type);

// The toolkit's pane: its record (none in a print tree) and the widget kind
// in force; it reads the pane's columns and hands mouse events to the
// program's pane methods.
class Toolkit_Pane : public Pane {
 public:
  explicit Toolkit_Pane(const Recno_Ref& record) : recno(record) {}

  bool ConsumeMouse(const String& key, uint32_t x, uint32_t y) override;
  bool ConsumeMouse2(const String& key, uint32_t x, uint32_t y) override;
  void Init(const Recno_Ref& record) override;

 private:
  // The key record (pane, (name, (x + 1, y + 1))) through the executor.
  bool Consume(MethodRunTime_Executor* executor, const String& key, uint32_t x, uint32_t y);

  Recno_Ref recno;
  Natural oldwidgettype = 0;
};
