// Binding the reserved names: the four lists, storing and replacing, the
// checks of the shell's binders (one row per fatal line), and the clearing
// of every handle.
#include "main/configra.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "connect/protocol.h"
#include "main/run.h"
#include "objects/bldholdr.h"
#include "objects/conholdr.h"
#include "objects/freeho.h"
#include "objects/gloholdr.h"
#include "objects/numberho.h"
#include "objects/seqmeth.h"
#include "objects/stringho.h"
#include "render/control.h"
#include "render/menu.h"
#include "render/model.h"
#include "render/toolkit.h"
#include "render/window.h"
#include "support/objkinds.h"
#include "support/pools.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::KilledBySignal;
using testing::Pair;

// Tests for the Configuration binders, which take reserved names and bind holders, columns, bags
// and methods to them, filling the static handles that other modules read and the list that
// Bound() returns. Each test builds its objects with P, C and M, which keep them alive in the
// fixture's vectors, then binds them and checks the handles or the bound list. The death test
// replays one binding per row in a child process and expects it to abort with that row's error
// text. Bindings are cleared before and after each test, so no test sees another's handles.
class ConfigurationTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // Clear after the base set-up, so handles left by an earlier test cannot change which binding
    // counts as a first one or a duplicate.
    Configuration::ClearAll();
  }
  void TearDown() override {
    // The handles point at this fixture's members, so they are emptied before the fixture and its
    // objects go away.
    Configuration::ClearAll();
    FrameTest::TearDown();
  }
  // Builds a pair holder of head and tail; the vector holds unique_ptrs, so the returned reference
  // stays valid when the vector grows.
  Holder& P(Holder& head, Holder& tail) {
    pairs.push_back(std::make_unique<BuildHolder>(Re<Holder>(head), Re<Holder>(tail)));
    return *pairs.back();
  }
  TestColumn& C(Holder& on, Holder& type) {
    // Names columns by count ("c0", "c1", ...), so that columns[i] is the i-th column made by C in
    // the test.
    columns.push_back(std::make_unique<TestColumn>("c" + std::to_string(columns.size()), &on, &type));
    return *columns.back();
  }
  TestMethod& M(Holder& on) {
    // Methods are named "m0", "m1", ... the same way, which matches methods[i] in the
    // expectations.
    methods.push_back(std::make_unique<TestMethod>("m" + std::to_string(methods.size()), &on));
    return *methods.back();
  }
  // Declared before the holders, so StartPools runs before they are constructed, since members are
  // initialised in declaration order.
  struct PoolsFirst {
    PoolsFirst() { StartPools(); }
  } poolsfirst;
  FreeHolder app{"Application"};
  StringHolder string;
  ConstantHolder natural;
  NumberHolder number;
  GlobalHolder global;
  std::vector<std::unique_ptr<BuildHolder>> pairs;
  std::vector<std::unique_ptr<TestColumn>> columns;
  std::vector<std::unique_ptr<TestMethod>> methods;
};

TEST_F(ConfigurationTest, ListsHoldEveryReservedName) {
  // One count per list, selected by letter; any reserved name added to or removed from a list
  // changes its count here.
  EXPECT_EQ(Configuration::Rows('H'), 10u);
  EXPECT_EQ(Configuration::Rows('C'), 162u);
  EXPECT_EQ(Configuration::Rows('B'), 4u);
  EXPECT_EQ(Configuration::Rows('M'), 41u);
}

TEST_F(ConfigurationTest, HandlesAndBindersStoreReplaceAndIgnore) {
  Configuration::InsertHolder("Connectivity", app);
  Configuration::InsertHolder("Window", string);
  Configuration::InsertColumn("Window_Title", C(string, string));
  Configuration::InsertColumn("Pane_Width", C(natural, natural));
  Configuration::InsertColumn("RGB_Red", C(natural, natural));
  Configuration::InsertHolder("Row", natural);  // the bag's typing is checked against it
  // The bag has no owner in the fixture, so the test deletes it itself below.
  Configuration::InsertBag("Row_Children", *new TestBag("b", &natural, &natural));
  EXPECT_TRUE(Protocol_::connectivityholder.Get() == &app);
  EXPECT_TRUE(Window_holder.Get() == &string);
  EXPECT_TRUE(Window_titlecolumn.Get() == columns[0].get());
  EXPECT_TRUE(Toolkit::widthcolumn.Get() == columns[1].get());
  EXPECT_TRUE(Toolkit::redcolumn.Get() == columns[2].get());
  EXPECT_EQ(Model_childrenbag->GetName(), std::string("b"));
  // Delete the bag, then erase its handle so it does not point at freed memory; the Row holder is
  // a fixture member but is erased with it.
  delete Model_childrenbag.Get();
  Model_childrenbag.Erase();
  Model_rowholder.Erase();

  // "main" twice keeps the second; the same object again changes nothing.
  TestMethod& first = M(global);
  TestMethod& second = M(global);
  Configuration::InsertMethod("main", first);
  Configuration::InsertMethod("main", second);
  Configuration::InsertMethod("main", second);
  // A duplicate "main" replaces the earlier binding and is not fatal, unlike the shell rows below
  // that abort when bound twice.
  EXPECT_TRUE(Run::mainmethod.Get() == &second);

  // Unknown, misspelt and wrongly cased names bind nothing.
  auto before = Configuration::Bound();
  Configuration::InsertColumn("Window_Titel", C(string, string));
  Configuration::InsertColumn("window_title", C(string, string));
  Configuration::InsertColumn("Window_Title ", C(string, string));
  Configuration::InsertMethod("Main", first);
  Configuration::InsertHolder("Window_Title", natural);  // a column name in the holder list
  EXPECT_EQ(Configuration::Bound(), before);

  Configuration::ClearAll();
  EXPECT_THAT(Configuration::Bound(), IsEmpty());
  EXPECT_TRUE(Run::mainmethod.Empty());
  EXPECT_TRUE(Window_titlecolumn.Empty());
}

TEST_F(ConfigurationTest, TheShellsBindersAcceptWellTypedObjects) {
  Holder& appstring = P(app, string);
  Holder& stringnatural = P(string, natural);
  Holder& stringstring = P(string, string);
  Holder& position = P(P(number, number), number);
  TestColumn& application = C(string, app);
  // The Application column is only accepted when static, on string and of type Application; the
  // 7ru168 to 7ru171 rows break one of these conditions each.
  application.isstatic = true;
  Configuration::InsertHolder("Application", app);
  Configuration::InsertHolder("Image", natural);
  Configuration::InsertColumn("Application", application);
  Configuration::InsertColumn("Application_ImageSectionCount", C(appstring, natural));
  Configuration::InsertColumn("Application_ImageSectionContent", C(P(app, stringnatural), string));
  Configuration::InsertMethod("Application_UploadImage", M(P(app, stringstring)));
  Configuration::InsertMethod("Application_Api", M(P(app, stringnatural)));
  Configuration::InsertMethod("Application_PositionUnavailable", M(app));
  Configuration::InsertMethod("Application_PositionUpdated", M(P(app, position)));
  Configuration::InsertMethod("Application_SystemTrayIconMessageClicked", M(appstring));
  // Rows that allow it take a second object.
  Configuration::InsertMethod("Application_Api", M(P(app, stringnatural)));
  // Replacing Application_Api keeps the earlier slot but holds methods[5]. The order differs from
  // the calls: the Application column was bound before the two image-section columns but comes
  // after them.
  EXPECT_THAT(
      Configuration::Bound(),
      ElementsAre(Pair("Application", &app), Pair("Image", &natural),
                  Pair("Application_ImageSectionCount", columns[1].get()),
                  Pair("Application_ImageSectionContent", columns[2].get()),
                  Pair("Application", &application), Pair("Application_UploadImage", methods[0].get()),
                  Pair("Application_Api", methods[5].get()),
                  Pair("Application_PositionUnavailable", methods[2].get()),
                  Pair("Application_PositionUpdated", methods[3].get()),
                  Pair("Application_SystemTrayIconMessageClicked", methods[4].get())));
}

using ConfigurationDeathTest = ConfigurationTest;

// Every fatal line of the shell's binders, each reached by an object that
// fails exactly that check.
TEST_F(ConfigurationDeathTest, EachShellCheckStopsTheLoadAtItsLine) {
  Holder& appstring = P(app, string);
  Holder& appnatural = P(app, natural);
  Holder& stringstring = P(string, string);
  Holder& stringnatural = P(string, natural);
  Holder& naturalnatural = P(natural, natural);
  Holder& naturalstring = P(natural, string);
  Holder& numbernumber = P(number, number);
  Holder& position = P(numbernumber, number);
  auto column = [&](const char* name, Holder& on, Holder& type) {
    // Only the name is copied; C runs when the row runs, so each row builds its column inside
    // EXPECT_EXIT's child.
    return [&, name] { Configuration::InsertColumn(name, C(on, type)); };
  };
  auto method = [&](const char* name, Holder& on) {
    return [&, name] { Configuration::InsertMethod(name, M(on)); };
  };
  // An empty sequence has no holder: every method check refuses it first.
  SequenceMethod holderless(SequenceMethod::Methods(), "q");
  auto nothing = [&](const char* name) {
    return [&, name] { Configuration::InsertMethod(name, holderless); };
  };
  auto application = [&](Holder& on, Holder& type, bool isstatic) {
    // Binds a column named "Application" with the given on-holder, type and static flag, so the
    // 7ru rows can fail one check at a time.
    return [&, isstatic] {
      TestColumn& c = C(on, type);
      c.isstatic = isstatic;
      Configuration::InsertColumn("Application", c);
    };
  };
  // Runs a binding twice, so the second call reaches the check against binding the same name
  // again; the closure is copied into the result because it outlives the call to twice.
  auto twice = [](std::function<void()> once) {
    return [once] {
      once();
      once();
    };
  };
  struct Row {
    // Text expected on the dying process's stderr; EXPECT_EXIT treats it as a regular expression.
    const char* error;
    // Whether the Application holder is bound before the row; rows set to false show that a check
    // fails when that holder is missing, e.g. a count column on (app,string) still fails 6ru142.
    bool bindapplication;
    std::function<void()> bind;
  };
  const char* count = "Application_ImageSectionCount";
  const char* content = "Application_ImageSectionContent";
  const char* upload = "Application_UploadImage";
  const char* api = "Application_Api";
  const char* updated = "Application_PositionUpdated";
  const char* tray = "Application_SystemTrayIconMessageClicked";
  // For example, Application_ImageSectionCount needs a column on (Application, string) of type
  // natural: string as the type fails 6ru140, app alone 6ru141, (string,string) 6ru142,
  // (app,natural) 6ru143.
  const Row rows[] = {
      {"Error #6ru98\n", true,
       [&] { Configuration::InsertHolder("Image", natural), Configuration::InsertHolder("Image", natural); }},
      {"Error #6ru140\n", true, column(count, appstring, string)},
      {"Error #6ru141\n", true, column(count, app, natural)},
      {"Error #6ru142\n", true, column(count, stringstring, natural)},
      {"Error #6ru142\n", false, column(count, appstring, natural)},  // no Application holder bound
      {"Error #6ru143\n", true, column(count, appnatural, natural)},
      {"Error #6ru148\n", true, column(content, P(app, stringnatural), natural)},
      {"Error #6ru149\n", true, column(content, app, string)},
      {"Error #6ru150\n", true, column(content, P(natural, stringnatural), string)},
      {"Error #6ru151\n", true, column(content, appstring, string)},
      {"Error #6ru152\n", true, column(content, P(app, naturalnatural), string)},
      {"Error #6ru153\n", true, column(content, P(app, stringstring), string)},
      {"Error #7ru168\n", true, application(string, string, true)},
      {"Error #7ru168\n", false, application(string, app, true)},
      {"Error #7ru169\n", true, application(string, app, false)},
      {"Error #7ru170\n", true, twice(application(string, app, true))},
      {"Error #7ru171\n", true, application(natural, app, true)},
      {"Error #6ru235\n", true, twice(method(tray, appstring))},
      {"Error #6ru236\n", true, method(tray, app)},
      {"Error #6ru236\n", true, nothing(tray)},
      {"Error #6ru237\n", true, method(tray, stringstring)},
      {"Error #6ru238\n", true, method(tray, appnatural)},
      {"Error #6ru264\n", true, method(upload, app)},
      {"Error #6ru264\n", true, nothing(upload)},
      {"Error #6ru265\n", true, method(upload, P(string, stringstring))},
      {"Error #6ru266\n", true, method(upload, appstring)},
      {"Error #6ru267\n", true, method(upload, P(app, naturalstring))},
      {"Error #6ru268\n", true, method(upload, P(app, stringnatural))},
      {"Error #6ru269\n", true, twice(method(upload, P(app, stringstring)))},
      {"Error #6ru275\n", true, method(api, app)},
      {"Error #6ru275\n", true, nothing(api)},
      {"Error #6ru276\n", true, method(api, P(string, stringnatural))},
      {"Error #6ru278\n", true, method(api, appstring)},
      {"Error #6ru279\n", true, method(api, P(app, naturalnatural))},
      {"Error #6ru280\n", true, method(api, P(app, stringstring))},
      {"Error #6ru286\n", true, method("Application_PositionUnavailable", string)},
      {"Error #6ru286\n", false, method("Application_PositionUnavailable", app)},
      {"Error #6ru286\n", true, nothing("Application_PositionUnavailable")},
      {"Error #6ru293\n", true, method(updated, app)},
      {"Error #6ru293\n", true, nothing(updated)},
      {"Error #6ru294\n", true, method(updated, P(string, position))},
      {"Error #6ru296\n", true, method(updated, P(app, number))},
      {"Error #6ru297\n", true, method(updated, P(app, numbernumber))},
      {"Error #6ru298\n", true, method(updated, P(app, P(P(string, number), number)))},
      {"Error #6ru299\n", true, method(updated, P(app, P(P(number, string), number)))},
      {"Error #6ru300\n", true, method(updated, P(app, P(numbernumber, string)))},
  };
  for (const Row& row : rows) {
    // Every row starts from no bindings, so a row never fails on a binding left by an earlier row.
    Configuration::ClearAll();
    if (row.bindapplication) Configuration::InsertHolder("Application", app);
    // The error text is also streamed as the failure message, which shows which row failed.
    EXPECT_EXIT(row.bind(), KilledBySignal(SIGABRT), row.error) << row.error;
  }
}

}  // namespace
