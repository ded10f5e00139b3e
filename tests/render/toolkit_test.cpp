// The toolkit over a writer-made program through the real loader and
// set-up: the program's panes are naturals whose pane and colour columns are
// free columns the test sets, and whose mouse methods write the event's key
// name and position back into the clicked pane's columns. Each test runs in
// a child process, as a whole set-up of the shell does.
#include "render/toolkit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPainter>
#include <QWidget>
#include <csignal>
#include <functional>
#include <string>

#include "launcher.h"
#include "main/run.h"
#include "render/imagewi.h"
#include "render/indirewi.h"
#include "render/overlawi.h"
#include "render/pagewi.h"
#include "render/pane.h"
#include "render/screen_frame.h"
#include "render/scrollwi.h"
#include "render/tablewi.h"
#include "render/textwi.h"
#include "render/toolkit_b.h"
#include "runtime/methhook.h"
#include "runtime/permanco.h"
#include "runtime/shareabl.h"
#include "runtime/sysops.h"
#include "support/childcheck.h"
#include "support/commandline.h"
#include "support/guiapp.h"
#include "support/program.h"
#include "support/warnlog.h"
#include "tierwriter.h"
#include "type/change.h"
#include "util/autounlo.h"

namespace {

using testing::Contains;
using testing::HasSubstr;

std::string ToolkitProgram() { return TierWriter_StoredPanes(TIERWRITER_LAUNCHER); }

class ToolkitTest : public CommandLineTest {
 protected:
  void SetUp() override {
    GuiApp_Start();  // before the command line's application object
    CommandLineTest::SetUp();
  }
  // The program as "DEFAULT.tier", with the command line that reads it.
  void Program(const std::string& text) {
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), text));
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current", "0", "BLIND"}));
  }

  // Loads, sets up and starts the program in a child, runs body there and
  // ends the child with 0, or 1 after printing a failed check.
  static void InChild(const std::function<void()>& body) {
    EXPECT_EXIT(
        {
          Shareable::Start();
          Run::InstallHooks();
          Run::PutVersion(Run::Load() + 36);
          Run::Setup();
          Run::Start();
          // The first commit grows the data file's arena, as the main loop's
          // first step does.
          Run::Flush();
          AutoUnlocker<String> frame;
          body();
          _exit(0);
        },
        testing::ExitedWithCode(0), "");
  }
};


Toolkit_RunTimes& R() { return Toolkit_runtimes; }
Recno_Ref N(Natural n) { return R().natural->CreateNatural(n); }
Recno_Ref P(Natural n) { return R().pane->CreateNatural(n); }

// Sets a free column's value for a key (none for an empty record).
void Set(ColumnRunTime_Base* column, const Recno_Ref& key, const Recno_Ref& value) {
  Natural version = PermanentColumn::NOVERSION;
  Change change(Change::REPLACE, value);
  column->Apply(key, version, change);
}
void SetN(ColumnRunTime_Base* column, const Recno_Ref& key, Natural n) { Set(column, key, N(n)); }
std::string Text(ColumnRunTime_Base* column, const Recno_Ref& key) {
  String s = Toolkit_String(column, key);
  return s.IsNull() ? "" : std::string(s.Str(), s.Length());
}
Natural Nat(ColumnRunTime_Base* column, const Recno_Ref& key) { return Toolkit_Natural(column, key); }

TEST_F(ToolkitTest, EachWidgetTypeMakesItsWidget) {
  Program(ToolkitProgram());
  InChild([] {
    for (Natural type = 0; type <= 11; ++type) SetN(R().widgettype, P(type + 1), type);
    auto kind = [](Widget* w) -> std::string {
      if (!w) return "none";
      if (dynamic_cast<IndirectWidget*>(w)) return "indirect";
      if (dynamic_cast<TableWidget*>(w)) return "table";
      if (dynamic_cast<ImageWidget*>(w)) return "image";
      if (dynamic_cast<ScrollWidget*>(w)) return "scroll";
      if (dynamic_cast<OverlayWidget*>(w)) return "overlay";
      if (dynamic_cast<PageWidget*>(w)) return "page";
      if (dynamic_cast<TextWidget*>(w)) return "text";
      return "?";
    };
    const char* expected[] = {"none",    "indirect", "text", "table", "image", "scroll",
                              "overlay", "page",     "text", "text",  "text",  "none"};
    for (Natural type = 0; type <= 11; ++type) {
      Pane* pane = Toolkit::Root(P(type + 1));
      CHECK(pane != nullptr);
      CHECK(kind(pane->GetWidget()) == expected[type]);
      delete pane;
    }
    // No record, no tree.
    CHECK(Toolkit::Root(Recno_Ref()) == nullptr);
  });
}

TEST_F(ToolkitTest, CountsAreClippedToTheLimits) {
  Program(ToolkitProgram());
  InChild([] {
    SetN(R().widgettype, P(1), 3);  // a table of 200 columns and one row
    SetN(R().columncount, P(1), 200);
    SetN(R().rowcount, P(1), 1);
    SetN(R().widgettype, P(2), 3);  // a table of one column and 5000 rows
    SetN(R().columncount, P(2), 1);
    SetN(R().rowcount, P(2), 5000);
    SetN(R().widgettype, P(3), 6);  // 3500 overlays, the first of 1200 points
    SetN(R().columncount, P(3), 3500);
    SetN(R().pointcount, Toolkit_Index(P(3), 1), 1200);
    SetN(R().widgettype, P(4), 7);  // 200 pages
    SetN(R().columncount, P(4), 200);
    Pane* wide = Toolkit::Root(P(1));
    Pane* tall = Toolkit::Root(P(2));
    Pane* overlays = Toolkit::Root(P(3));
    Pane* pages = Toolkit::Root(P(4));
    CHECK(static_cast<TableWidget*>(wide->GetWidget())->ColumnCount() == 150);
    CHECK(static_cast<TableWidget*>(tall->GetWidget())->RowCount() == 4000);
    CHECK(static_cast<OverlayWidget*>(overlays->GetWidget())->OverlayCount() == 3000);
    CHECK(static_cast<OverlayWidget*>(overlays->GetWidget())->PointCount(0) == 999);
    CHECK(pages->PageCount() == 150);
    for (Pane* p : {wide, tall, overlays, pages}) delete p;
  });
}

TEST_F(ToolkitTest, ColoursFontsAndSpacesComeFromThePaneRecord) {
  Program(ToolkitProgram());
  InChild([] {
    HolderRunTime_Base& rgbs = const_cast<HolderRunTime_Base&>(R().red->HolderOf());
    SetN(R().red, rgbs.CreateNatural(7), 250);
    SetN(R().green, rgbs.CreateNatural(7), 50);
    Color color = Toolkit::GetColor(rgbs.CreateNatural(7));
    CHECK(color == Color(100, 50, 0));
    CHECK(Toolkit::GetColor(Recno_Ref()).IsEmpty());
    Set(R().foreground, P(1), rgbs.CreateNatural(7));
    Set(R().style, P(1), R().string->CreateString(String("SS12B")));
    SetN(R().inputenabled, P(1), 3);
    // A table of one column reads no column space; two rows read the row
    // space and then the line.
    SetN(R().widgettype, P(1), 3);
    SetN(R().columncount, P(1), 1);
    SetN(R().rowcount, P(1), 2);
    SetN(R().columnspace, P(1), 9);
    SetN(R().rowspace, P(1), 4);
    SetN(R().line, P(1), 2);
    SetN(R().width, Toolkit_Index(P(1), 1), 30);
    SetN(R().height, Toolkit_Index(P(1), 2), 12);
    Set(R().cell, Toolkit_Index2(P(1), 1, 2), P(5));
    SetN(R().widgettype, P(5), 2);
    Set(R().textcontent, P(5), R().string->CreateString(String("cell")));
    Pane* pane = Toolkit::Root(P(1));
    CHECK(pane->GetForeground() == Color(100, 50, 0));
    CHECK(pane->GetBackground().IsEmpty());
    CHECK(pane->GetStyle() == Font(std::string_view("SS12B")));
    CHECK(pane->GetInputEnabled() == 3);
    auto* table = static_cast<TableWidget*>(pane->GetWidget());
    CHECK(table->ColumnSpace() == 0 && table->RowSpace() == 4 && table->Line() == LINETYPE_SOLID);
    CHECK(table->RowCount() == 2 && table->ColumnCount() == 1);
    // The cell's pane shows its text.
    delete pane;
  });
}

TEST_F(ToolkitTest, AClickReachesTheInnermostAskingPaneAtOneBasedPixels) {
  Program(ToolkitProgram());
  InChild([] {
    // Pane 1 frames pane 2 with margins 5 and 3; both ask for clicks.
    SetN(R().widgettype, P(1), 1);
    Set(R().indirectcontent, P(1), P(2));
    SetN(R().columnspace, P(1), 5);
    SetN(R().rowspace, P(1), 3);
    SetN(R().inputenabled, P(1), 1);
    SetN(R().inputenabled, P(2), 3);
    Pane* root = Toolkit::Root(P(1));
    CHECK(root->ProcessMouse(String("SINGLE"), 5, 3) == 1);
    CHECK(Text(R().textcontent, P(2)) == "SINGLE");
    CHECK(Nat(R().xoffset, P(2)) == 1 && Nat(R().yoffset, P(2)) == 1);  // the top-left pixel
    CHECK(Text(R().textcontent, P(1)) == "");
    CHECK(root->ProcessMouse2(String("TOOLTIP"), 15, 13) == 1);
    CHECK(Text(R().style, P(2)) == "TOOLTIP");
    CHECK(Nat(R().xoffset, P(2)) == 11 && Nat(R().yoffset, P(2)) == 11);
    // In the margin the outer pane takes it.
    CHECK(root->ProcessMouse(String("Ctrl+RIGHTSINGLE"), 2, 40) == 1);
    CHECK(Text(R().textcontent, P(1)) == "Ctrl+RIGHTSINGLE");
    CHECK(Nat(R().xoffset, P(1)) == 3 && Nat(R().yoffset, P(1)) == 41);
    // A method that must wait answers 0 up the chain.
    MethodRunTime_hooks.modelinupdate = [] { return true; };
    CHECK(root->ProcessMouse(String("SINGLE"), 6, 4) == 0);
    CHECK(Nat(R().xoffset, P(2)) == 11);
    delete root;
  });
}

TEST_F(ToolkitTest, APrintTreeKeepsNoRecordAndTellsAPendingRead) {
  Program(ToolkitProgram());
  InChild([] {
    // A column that answers nothing yet, in place of the text.
    class Pending : public ColumnRunTime_Base {
     public:
      Recno_Ref GetStatic2(const Recno_Ref&, Shareable_Values*) override { return Recno_Ref(); }
      Recno_Level Get2(const Recno_Ref&, Shareable_Values*) override {
        return Recno_Level(Recno_Ref(), Level(-2));
      }
      Recno_Ref Reverse(const Recno_Ref&, bool&) override { return Recno_Ref(); }
      Cost GetMaxCost() override { return Cost(1); }
      void FlagDependencies(uint32_t) override {}
      const HolderRunTime_Base& TypeOf() override { return *R().string; }
      const HolderRunTime_Base& HolderOf() override { return *R().pane; }
    } pending;
    SetN(R().widgettype, P(1), 2);
    SetN(R().inputenabled, P(1), 1);
    bool waiting = true;
    Pane* plain = Toolkit::PrintRoot(P(1), waiting);
    CHECK(plain && !waiting);
    delete plain;
    ColumnRunTime_Base* text = R().textcontent;
    R().textcontent = &pending;
    Pane* tree = Toolkit::PrintRoot(P(1), waiting);
    CHECK(tree && waiting);
    R().textcontent = text;
    CHECK(Toolkit::PrintRoot(Recno_Ref(), waiting) == nullptr && !waiting);
    delete tree;
    // The same pane shown keeps its record and takes the click.
    Pane* shown = Toolkit::Root(P(1));
    CHECK(shown->ProcessMouse(String("SINGLE"), 0, 0) == 1);
    delete shown;
  });
}

TEST_F(ToolkitTest, AClickOnAPrintPaneIsAnInternalError) {
  Program(ToolkitProgram());
  EXPECT_EXIT(
      {
        Shareable::Start();
        Run::InstallHooks();
        Run::PutVersion(Run::Load() + 36);
        Run::Setup();
        AutoUnlocker<String> frame;
        SetN(R().inputenabled, P(1), 1);
        bool waiting = false;
        Pane* tree = Toolkit::PrintRoot(P(1), waiting);
        tree->ProcessMouse(String("SINGLE"), 0, 0);
        _exit(0);
      },
      testing::KilledBySignal(SIGABRT), "Error #7to82");
}

TEST_F(ToolkitTest, ASelfContainingPaneStopsAtTheDeepestNesting) {
  Program(ToolkitProgram());
  InChild([] {
    SetN(R().widgettype, P(1), 1);
    Set(R().indirectcontent, P(1), P(1));
    for (int round = 0; round < 2; ++round) {
      Pane* root = Toolkit::Root(P(1));
      int depth = 0;
      for (Pane* p = root; p; p = static_cast<IndirectWidget*>(p->GetWidget())->Content()) ++depth;
      CHECK(depth == 256);
      delete root;
    }
    int warned = 0;
    for (const std::string& w : LoggedWarnings())
      warned += w.find("nested deeper than 256") != std::string::npos;
    CHECK(warned == 2);  // once per tree
  });
}

TEST_F(ToolkitTest, ATreeDeletedFreesEveryPaneAndWidget) {
  Program(ToolkitProgram());
  InChild([] {
    // The tree a print action owns: a table of overlays of texts.
    SetN(R().widgettype, P(1), 3);
    SetN(R().columncount, P(1), 3);
    SetN(R().rowcount, P(1), 3);
    for (Natural c = 1; c <= 3; ++c)
      for (Natural r = 1; r <= 3; ++r) Set(R().cell, Toolkit_Index2(P(1), c, r), P(2));
    SetN(R().widgettype, P(2), 6);
    SetN(R().columncount, P(2), 2);
    Set(R().cell2, Toolkit_Index(P(2), 2), P(3));
    SetN(R().widgettype, P(3), 8);
    uint32_t before = FastMemory<0>::Statistics(FRAME_TREESLOT).current;
    uint64_t made = Pane::Created();
    bool waiting = false;
    Distinct* tree = SystemMethod_toolkithooks.printroot(P(1), waiting);
    CHECK(Pane::Created() - made == 1 + 9 * 2);
    CHECK(FastMemory<0>::Statistics(FRAME_TREESLOT).current > before);
    delete tree;
    CHECK(FastMemory<0>::Statistics(FRAME_TREESLOT).current == before);
  });
}

TEST_F(ToolkitTest, SetUpReportsAMissingNameOrAKeyColumnWithoutItsPair) {
  std::string missing = ToolkitProgram();
  ReplaceOnce(missing, "bind \"Pane_Cell\" col_Pane_Cell\n", "");
  Program(missing);
  EXPECT_EXIT(
      {
        Shareable::Start();
        Run::PutVersion(Run::Load() + 36);
        Run::Setup();
      },
      testing::KilledBySignal(SIGABRT), "Error #6to80");
  EXPECT_THAT(LoggedWarnings(), Contains("Toolkit::Setup - the program declares no \"Pane_Cell\""));

  std::string unpaired = ToolkitProgram();
  ReplaceOnce(unpaired, "col_Pane_Width: FREE_COLUMN (NULL_COLUMN pane_index natural)",
              "col_Pane_Width: FREE_COLUMN (NULL_COLUMN pane natural)");
  Program(unpaired);
  EXPECT_EXIT(
      {
        Shareable::Start();
        Run::PutVersion(Run::Load() + 36);
        Run::Setup();
      },
      testing::KilledBySignal(SIGABRT), "Error #6to81");
  bool named = false;
  for (const std::string& w : LoggedWarnings())
    named = named || w.find("\"Pane_Width\"") != std::string::npos;
  EXPECT_TRUE(named);

  // "Pane_ImagePart" may be left out.
  Program(ToolkitProgram());
  InChild([] { CHECK(R().imagepart == nullptr && R().file != nullptr); });
}

// A widget that paints the tree of a pane record on itself through a
// printer frame, as a custom control does with its own frame.
class TreeWidget : public QWidget {
 public:
  explicit TreeWidget(const Recno_Ref& record) : record(record) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    class Job : public Screen_FrameJob {
      bool Active() override { return true; }
      uint32_t FromPage() override { return 0; }
      uint32_t ToPage() override { return 0; }
      bool NewPage() override { return true; }
    } job;
    AutoUnlocker<String> frame;
    QPainter painter(this);
    Screen_Frame screen(painter, job);
    Pane* root = Toolkit::Root(record);
    if (root) root->Redraw(screen);
    delete root;
  }

 private:
  Recno_Ref record;
};

TEST_F(ToolkitTest, ATreePaintedOnAWidgetShowsThePanesColours) {
  Program(ToolkitProgram());
  std::string path = PathOf("tree.png");
  InChild([path] {
    // Pane 1: blue, framing pane 2 (red, a green text) with margins 20 and 10.
    HolderRunTime_Base& rgbs = const_cast<HolderRunTime_Base&>(R().red->HolderOf());
    SetN(R().red, rgbs.CreateNatural(1), 100);
    SetN(R().blue, rgbs.CreateNatural(2), 100);
    SetN(R().green, rgbs.CreateNatural(3), 100);
    Set(R().background, P(1), rgbs.CreateNatural(2));
    SetN(R().widgettype, P(1), 1);
    Set(R().indirectcontent, P(1), P(2));
    SetN(R().columnspace, P(1), 20);
    SetN(R().rowspace, P(1), 10);
    Set(R().background, P(2), rgbs.CreateNatural(1));
    Set(R().foreground, P(2), rgbs.CreateNatural(3));
    SetN(R().widgettype, P(2), 2);
    Set(R().textcontent, P(2), R().string->CreateString(String("Hello")));
    TreeWidget widget(P(1));
    widget.resize(120, 80);
    QImage image = GuiApp_Grab(&widget, QString::fromStdString(path));
    CHECK(image.size() == QSize(120, 80));
    CHECK(image.pixel(60, 40) == qRgb(255, 0, 0));  // the inner pane
    CHECK(image.pixel(99, 69) == qRgb(255, 0, 0));
    CHECK(image.pixel(5, 40) == qRgb(0, 0, 255));  // the margins
    CHECK(image.pixel(100, 70) == qRgb(0, 0, 255));
    int green = 0;
    for (int y = 10; y < 70; ++y)
      for (int x = 20; x < 100; ++x) green += qGreen(image.pixel(x, y)) > 160 && qRed(image.pixel(x, y)) < 96;
    CHECK(green > 10);  // the text in the inner pane's pen
  });
  // The picture is there for a person to look at.
  EXPECT_TRUE(FileExists(path));
}

}  // namespace
