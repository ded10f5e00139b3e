// The spin box over a whole program: the program's value (naturals,
// numbers, texts of special values) as the box shows it, the keys stepping
// and typing send, the special values typed in upper case, the program's
// value kept out while an edit waits and shown again after a write, an
// undo or focus leaving, keys the program posts, and the wheel.
#include "render/control_spin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <map>
#include <string>
#include <vector>

#include "render/control.h"
#include "render/control_common.h"
#include "render/control_state.h"
#include "render/gui.h"
#include "render/key.h"
#include "render/model.h"
#include "support/guiapp.h"
#include "support/kindfix.h"
#include "support/program.h"
#include "type/numbers.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ControlSpinTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), KindProgram()));
  }
};

// A "Control_Value": a variant of a type with its payload.
struct SpinValue {
  Natural type = 0;  // 0: no value
  Natural natural = 0;
  std::string text;
  int64_t number = 0;  // the fixed-point integer, value x 1,000,000
};

SpinValue SpinNatural(Natural n) { return {2, n, "", 0}; }
SpinValue SpinText(std::string text) { return {1, 0, std::move(text), 0}; }
SpinValue SpinNumber(int64_t raw) { return {12, 0, "", raw}; }

// The kinds' scene with the spin box's columns: the maximum
// ("Control_Count"), the special values ("Control_Count2",
// "Control_LabelAt") and the value, each by record; the value of record n
// is variant n.
class SpinScene : public KindScene {
 public:
  explicit SpinScene(ModelProgram& p) : KindScene(p) {
    Control_SetKind(16, Control_MakeKind<Control_SpinBoxInstance>);
    count->value = [this](const Recno_Ref& r) {
      auto at = maximum.find(Number(r));
      return at == maximum.end() ? Recno_Ref() : count->values->CreateNatural(at->second);
    };
    labelat = [this](Natural n, Natural i) {
      const std::vector<std::string>& list = specials[n];
      return i >= 1 && i <= list.size() ? list[i - 1] : std::string();
    };
    valuecolumn = &p.Fake(Control_valuecolumn);
    valuecolumn->value = [this](const Recno_Ref& r) {
      auto at = values.find(Number(r));
      return at == values.end() || at->second.type == 0 ? Recno_Ref()
                                                        : valuecolumn->values->CreateNatural(at->first);
    };
    ReservedColumn& type = p.Fake(Model_typecolumn);
    type.value = [this, &type](const Recno_Ref& r) {
      return type.values->CreateNatural(values[Number(r)].type);
    };
    ReservedColumn& natural = p.Fake(Model_naturalcolumn);
    natural.value = [this, &natural](const Recno_Ref& r) {
      return natural.values->CreateNatural(values[Number(r)].natural);
    };
    ReservedColumn& text = p.Fake(Model_stringcolumn);
    text.value = [this, &text](const Recno_Ref& r) {
      const std::string& s = values[Number(r)].text;
      return text.values->CreateString(String(s.data(), uint32_t(s.size())));
    };
    ReservedColumn& number = p.Fake(Model_numbercolumn);
    number.value = [this, &number](const Recno_Ref& r) {
      return number.values->CreateNumber(::Number(values[Number(r)].number, true));
    };
  }

  // Before the box is made, or with Program after.
  void Specials(Natural n, std::vector<std::string> list) {
    count2[n] = Natural(list.size());
    specials[n] = std::move(list);
  }
  // A new program value, read again by the box.
  void Program(Natural n, SpinValue value) {
    values[n] = std::move(value);
    Touch(n);
    Changed(*valuecolumn, n);
    AutoUnlocker<String> frame;
    Control_state.foundry->Postpone(Record(n));
  }

  // The box of record n with the focus, in an active window; the calls
  // from there on.
  Control_SpinBoxInstance& Focused(Natural n) {
    calls.clear();
    types[n] = 16;
    auto& spin = static_cast<Control_SpinBoxInstance&>(Create(n, 200, 40));
    WindowOf(spin).activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&WindowOf(spin)));
    spin.setFocus();
    Settle();
    return spin;
  }

  std::map<Natural, Natural> maximum;
  std::map<Natural, std::vector<std::string>> specials;
  std::map<Natural, SpinValue> values;
  ReservedColumn* valuecolumn;
};

// The columns of the field's left half with anything on its background
// (text, or the highlight of selected text), the background taken in the
// middle of the field.
int SpinInkColumns(const QImage& picture) {
  const QRgb background = picture.pixel(picture.width() / 2, picture.height() / 2);
  int columns = 0;
  for (int x = 4; x < picture.width() / 2; x++) {
    bool ink = false;
    for (int y = 4; y < picture.height() - 4 && !ink; y++) ink = picture.pixel(x, y) != background;
    columns += ink;
  }
  return columns;
}

// What the box shows of a program value: special values below 1, texts
// naming them exactly, numbers saturated into the range (a natural of
// 3,000,000,000 is the maximum, not a negative special value; a Number
// arrives as its fixed-point integer).
TEST_F(ControlSpinTest, TheProgramsValueShowsInTheRange) {
  ModelProgram_Run([](ModelProgram& p) {
    SpinScene scene(p);
    p.Start();
    struct Row {
      const char* what;
      std::vector<std::string> specials;
      int maximum;  // -1: none
      SpinValue value;
      int minimum, shownmaximum, shown;
      const char* text;
    };
    const std::vector<Row> rows = {
        {"no value", {"AUTO", "NONE"}, 10, {}, -1, 10, 0, "AUTO"},
        {"no value, no specials", {}, 10, {}, 1, 10, 1, "1"},
        {"natural", {"AUTO", "NONE"}, 10, SpinNatural(7), -1, 10, 7, "7"},
        {"natural 3,000,000,000", {"AUTO", "NONE"}, 10, SpinNatural(3000000000u), -1, 10, 10, "10"},
        {"natural 3,000,000,000 up to the largest int",
         {"AUTO"},
         2147483647,
         SpinNatural(3000000000u),
         0,
         2147483647,
         2147483647,
         "2147483647"},
        {"the second special", {"AUTO", "NONE"}, 10, SpinText("NONE"), -1, 10, -1, "NONE"},
        {"a special of another case", {"AUTO", "NONE"}, 10, SpinText("none"), -1, 10, 1, "1"},
        {"no such special", {"AUTO", "NONE"}, 10, SpinText("OTHER"), -1, 10, 1, "1"},
        {"number 0.000007", {"AUTO", "NONE"}, 10, SpinNumber(7), -1, 10, 7, "7"},
        {"number 5", {"AUTO", "NONE"}, 10, SpinNumber(5000000), -1, 10, 10, "10"},
        {"number 3000",
         {"AUTO", "NONE"},
         2147483647,
         SpinNumber(3000000000000),
         -1,
         2147483647,
         2147483647,
         "2147483647"},
        {"no maximum", {"AUTO"}, -1, SpinNatural(5), 0, 0, 0, "AUTO"},
        {"no maximum, no specials", {}, -1, SpinNatural(5), 1, 1, 1, "1"},
    };
    Natural record = 10;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      record++;
      scene.Specials(record, row.specials);
      if (row.maximum >= 0) scene.maximum[record] = Natural(row.maximum);
      scene.values[record] = row.value;
      Control_SpinBoxInstance& spin = scene.Focused(record);
      EXPECT_EQ(spin.minimum(), row.minimum);
      EXPECT_EQ(spin.maximum(), row.shownmaximum);
      EXPECT_EQ(spin.value(), row.shown);
      EXPECT_EQ(spin.text().toStdString(), row.text);
      EXPECT_FALSE(spin.IsDirty());
      // Neither the range 1 ... 1 of a new box nor the program's value
      // was reported.
      EXPECT_THAT(scene.Calls(), IsEmpty());
      EXPECT_EQ(spin.edit.pendingchanges, 0u);
    }
  });
}

// Stepping and typing: numbers go to "Control_ActiveChanged", special
// values to "Control_Consume" as the key of their first letter (the space
// key for an empty text); a special value is typed in any case when the
// program wrote it in upper case, never when it did not.
TEST_F(ControlSpinTest, StepsAndTypedValuesReachTheProgram) {
  ModelProgram_Run([](ModelProgram& p) {
    SpinScene scene(p);
    p.Start();
    scene.Specials(5, {"AUTO", "NONE"});
    scene.maximum[5] = 10;
    scene.values[5] = SpinNatural(1);
    Control_SpinBoxInstance& spin = scene.Focused(5);
    EXPECT_EQ(spin.text(), "1");
    const QImage one = GuiApp_Grab(&spin, QStringLiteral("one.png"));
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.text(), "AUTO");
    EXPECT_EQ(spin.value(), 0);
    const QImage automatic = GuiApp_Grab(&spin, QStringLiteral("auto.png"));
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.text(), "NONE");
    EXPECT_EQ(spin.value(), -1);
    // The special text takes more of the field than the digit did.
    EXPECT_GT(SpinInkColumns(automatic), SpinInkColumns(one) + 10);
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (5,A)", "Control_Consume (5,N)"));
    scene.calls.clear();
    // (The program kept its 1.)
    EXPECT_EQ(spin.text(), "1");

    spin.selectAll();
    QTest::keyClicks(&spin, "7");
    EXPECT_TRUE(spin.IsDirty());
    EXPECT_THAT(scene.Calls(), IsEmpty());
    QTest::keyClick(&spin, Qt::Key_Return);
    EXPECT_FALSE(spin.IsDirty());
    spin.selectAll();
    QTest::keyClicks(&spin, "auto");
    EXPECT_EQ(spin.text(), "auto");
    QTest::keyClick(&spin, Qt::Key_Return);
    EXPECT_EQ(spin.value(), 0);
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_ActiveChanged (5,7)", "Control_Consume (5,A)"));
    EXPECT_EQ(spin.edit.pendingchanges, 0u);

    // A special value the program wrote in lower case cannot be typed; an
    // empty one goes out as the space key.
    scene.Specials(6, {"", "auto"});
    scene.maximum[6] = 10;
    scene.values[6] = SpinNatural(3);
    Control_SpinBoxInstance& lower = scene.Focused(6);
    for (const char* typed : {"auto", "AUTO"}) {
      lower.selectAll();
      QTest::keyClicks(&lower, typed);
      EXPECT_EQ(lower.text(), "3");
    }
    lower.selectAll();
    QTest::keyClick(&lower, Qt::Key_Backspace);
    QTest::keyClick(&lower, Qt::Key_Return);
    EXPECT_EQ(lower.value(), 0);
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (6,Space)"));
    // The program's answer shows again: the space key settled the edit.
    EXPECT_EQ(lower.edit.pendingchanges, 0u);
    EXPECT_EQ(lower.text(), "3");
  });
}

// While a chosen value waits for the program, its value stays out of the
// box; the retried key is not typed into the field; once taken, the
// program's value shows.
TEST_F(ControlSpinTest, AWaitingValueKeepsTheProgramsOut) {
  ModelProgram_Run([](ModelProgram& p) {
    SpinScene scene(p);
    p.Start();
    scene.Specials(7, {"AUTO", "NONE"});
    scene.maximum[7] = 10;
    scene.values[7] = SpinNatural(1);
    Control_SpinBoxInstance& spin = scene.Focused(7);
    scene.methods["Control_Consume"]->refuse = true;
    QTest::keyClick(&spin, Qt::Key_Down);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.text(), "NONE");
    scene.Program(7, SpinNatural(4));
    scene.Settle(5);
    EXPECT_EQ(spin.text(), "NONE");
    EXPECT_EQ(spin.edit.pendingchanges, 2u);
    scene.methods["Control_Consume"]->refuse = false;
    ASSERT_TRUE(scene.HandOver());
    scene.Settle();
    EXPECT_EQ(spin.edit.pendingchanges, 0u);
    EXPECT_EQ(spin.text(), "4");
    EXPECT_FALSE(spin.IsDirty());
    const std::vector<std::string> calls = scene.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "Control_Consume (7,N)");
  });
}

// Typed text holds the program's value back until it is committed, undone
// with the key UNDO or the focus leaves; a write of the program never
// leaves the box dirty.
TEST_F(ControlSpinTest, TypedTextGivesWayToTheProgram) {
  ModelProgram_Run([](ModelProgram& p) {
    SpinScene scene(p);
    p.Start();
    scene.maximum[8] = 100;
    scene.values[8] = SpinNatural(20);
    Control_SpinBoxInstance& spin = scene.Focused(8);
    spin.selectAll();
    QTest::keyClicks(&spin, "3");
    EXPECT_TRUE(spin.IsDirty());
    scene.Program(8, SpinNatural(30));
    scene.Settle();
    EXPECT_EQ(spin.text(), "3");
    {
      AutoUnlocker<String> frame;
      EXPECT_TRUE(spin.Consume(Key(Key::UNDO, false, false, false), false));
    }
    scene.Settle();
    EXPECT_FALSE(spin.IsDirty());
    EXPECT_EQ(spin.text(), "30");
    EXPECT_THAT(scene.Calls(), IsEmpty());

    // A new program value clears nothing it should not.
    scene.Program(8, SpinNatural(40));
    scene.Settle();
    EXPECT_EQ(spin.text(), "40");
    EXPECT_FALSE(spin.IsDirty());

    // Text that makes no value: focus leaving shows the program's value.
    spin.selectAll();
    QTest::keyClick(&spin, Qt::Key_Backspace);
    EXPECT_EQ(spin.text(), "");
    EXPECT_TRUE(spin.IsDirty());
    scene.Program(8, SpinNatural(50));
    scene.Settle();
    EXPECT_EQ(spin.text(), "");
    spin.clearFocus();
    scene.Settle();
    EXPECT_FALSE(spin.IsDirty());
    EXPECT_EQ(spin.text(), "50");
    EXPECT_THAT(scene.Calls(), IsEmpty());
  });
}

// A character the program posts to an idle box goes to "Control_Consume"
// and is typed into the field; the box waits for no answer of it, so
// the program's value still shows after an undo.
TEST_F(ControlSpinTest, APostedCharacterLeavesAnIdleBoxLive) {
  ModelProgram_Run([](ModelProgram& p) {
    SpinScene scene(p);
    p.Start();
    scene.maximum[9] = 100;
    scene.values[9] = SpinNatural(1);
    Control_SpinBoxInstance& spin = scene.Focused(9);
    spin.selectAll();
    {
      AutoUnlocker<String> frame;
      Control::Postpone(scene.Record(9), String("7"));
    }
    scene.Settle();
    EXPECT_THAT(scene.Calls(), ElementsAre("Control_Consume (9,7)"));
    EXPECT_EQ(spin.text(), "7");
    EXPECT_EQ(spin.edit.pendingchanges, 0u);
    scene.Program(9, SpinNatural(12));
    {
      AutoUnlocker<String> frame;
      spin.Consume(Key(Key::UNDO, false, false, false), false);
    }
    scene.Settle();
    EXPECT_EQ(spin.text(), "12");
    // Stepping still reports and shows the answer.
    QTest::keyClick(&spin, Qt::Key_Up);
    scene.Program(9, SpinNatural(20));
    scene.Settle();
    EXPECT_EQ(scene.Calls().back(), "Control_ActiveChanged (9,13)");
    EXPECT_EQ(spin.text(), "20");
  });
}

// The wheel over the box changes nothing and reaches no parent.
TEST_F(ControlSpinTest, TheWheelChangesNothing) {
  ModelProgram_Run([](ModelProgram& p) {
    SpinScene scene(p);
    p.Start();
    scene.maximum[4] = 10;
    scene.values[4] = SpinNatural(5);
    Control_SpinBoxInstance& spin = scene.Focused(4);
    const QPoint at(spin.width() / 2, spin.height() / 2);
    QWheelEvent wheel(at, spin.mapToGlobal(at), QPoint(0, 0), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.ignore();
    QApplication::sendEvent(&spin, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    scene.Settle();
    EXPECT_EQ(spin.value(), 5);
    EXPECT_THAT(scene.Calls(), IsEmpty());
  });
}

}  // namespace
