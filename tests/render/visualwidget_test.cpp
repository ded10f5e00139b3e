// A widget kind over the framework: a QWidget that is also a visual
// instance, filled with the colour its record's stored value names. A write
// and a display step repaint it; its picture is saved and checked.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "render/color.h"
#include "support/guiapp.h"
#include "visualfix.h"

namespace {

// Red, green and blue in percent, as one natural: rrrgggbbb.
Natural Rgb(Natural r, Natural g, Natural b) { return r * 1000000 + g * 1000 + b; }

class ShadeWidget : public QWidget, public Visual_Instance {
 public:
  ShadeWidget(Visual_Foundry& foundry, const Recno_Ref& record, ColumnRunTime_Base& column)
      : QWidget(nullptr), Visual_Instance(foundry, record), column(column) {
    setFixedSize(48, 30);
  }

  void Update() override {
    Recno_Ref v = Get(column);
    const Natural n = v ? v->GetNatural() : 0;
    colour = v ? Color(n / 1000000, n / 1000 % 1000, n % 1000) : Color();
    update();
  }
  bool Consume(const Key&, bool) override { return true; }
  QWidget* ParentWindow() override { return window(); }

  Color colour;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), colour.IsEmpty() ? palette().window().color() : colour.Q());
  }

 private:
  ColumnRunTime_Base& column;
};

class ShadeWidgetTest : public VisualTest {};

TEST_F(ShadeWidgetTest, AWriteAndAStepRepaintTheWidgetInTheNewColour) {
  GuiApp_Start();
  Write(1, Rgb(100, 0, 0));
  Write(2, Rgb(0, 100, 0));
  RecalculateAll();
  Visual_Foundry& f = MakeFoundry("CONTROL", false);
  auto* shown = new ShadeWidget(f, N(1), Shade());
  auto* beside = new ShadeWidget(f, N(2), Shade());
  f.UpdateAll();
  StepDisplay();
  QImage before = GuiApp_Grab(shown, QString::fromStdString(PathOf("before.png")));
  EXPECT_EQ(before.size(), QSize(48, 30));
  EXPECT_EQ(before.pixelColor(24, 15), QColor(255, 0, 0));

  Write(1, Rgb(0, 50, 100));
  RecalculateAll();
  EXPECT_EQ(f.Postponed(), 1u);
  EXPECT_TRUE(StepDisplay());
  QImage after = GuiApp_Grab(shown, QString::fromStdString(PathOf("after.png")));
  EXPECT_EQ(after.size(), QSize(48, 30));
  EXPECT_EQ(after.pixelColor(24, 15), QColor(0, 127, 255));
  EXPECT_EQ(after.pixelColor(0, 0), QColor(0, 127, 255));
  EXPECT_EQ(GuiApp_Grab(beside, QString::fromStdString(PathOf("beside.png"))).pixelColor(24, 15),
            QColor(0, 255, 0));

  // The widget and the instance are one object: the consumer's window is it.
  EXPECT_EQ(shown->ParentWindow(), static_cast<QWidget*>(shown));
}

}  // namespace
