// The application style over Fusion: its hints, the tool-button size of a
// main window that follows the style, the arrow and read-only frame it
// changes, and tool-button labels drawn as Qt lays them out but in full.
#include "platform/mainstyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "platform/mainapp.h"
#include "support/guiapp.h"
#include "support/testdir.h"

namespace {

// Fusion that notes the primitives it is asked to draw.
class RecordingStyle : public QProxyStyle {
 public:
  RecordingStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  struct Drawn {
    PrimitiveElement element;
    QRect rect;
    QStyle::State state;
    int type;
  };
  mutable std::vector<Drawn> drawn;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    drawn.push_back({element, option->rect, option->state, option->type});
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

class MainStyleTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    GuiApp_Start();
    QApplication::setStyle(new Main_Style(QStyleFactory::create("Fusion")));
    Main_Style::SetDarkenUneditable(nullptr);
  }
  void TearDown() override {
    Main_Style::SetDarkenUneditable(nullptr);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    TempDirTest::TearDown();
  }
  static QStyle& Style() { return *QApplication::style(); }
  static QIcon Square(QColor colour, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(colour);
    return QIcon(pixmap);
  }
};

TEST(MainStyleInstall, TheGraphicalApplicationRunsUnderTheStyleOverThePlatformsOwn) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "needs a process without an application object";
  GuiApp_Environment();
  static int argc = 1;
  static char name[] = "vyltest";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<Main_Application> application(new Main_Application(argc, argv));
  Main_Style* style = qobject_cast<Main_Style*>(QApplication::style());
  ASSERT_NE(style, nullptr);
  ASSERT_NE(style->baseStyle(), nullptr);
  EXPECT_EQ(qobject_cast<Main_Style*>(style->baseStyle()), nullptr);
  EXPECT_EQ(style->styleHint(QStyle::SH_ToolButtonStyle), int(Qt::ToolButtonTextUnderIcon));
}

TEST_F(MainStyleTest, HintsItChangesAndOnesItLeavesToTheBase) {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  struct Case {
    QStyle::StyleHint hint;
    int expected;  // -1: the base style's answer
  } cases[] = {
      {QStyle::SH_ItemView_ChangeHighlightOnFocus, 1},
      {QStyle::SH_ItemView_ShowDecorationSelected, 1},
      {QStyle::SH_ToolButtonStyle, int(Qt::ToolButtonTextUnderIcon)},
      {QStyle::SH_DialogButtonLayout, -1},
      {QStyle::SH_UnderlineShortcut, -1},
      {QStyle::SH_ComboBox_Popup, -1},
  };
  for (const Case& c : cases) {
    int expected = c.expected < 0 ? fusion->styleHint(c.hint) : c.expected;
    EXPECT_EQ(Style().styleHint(c.hint), expected) << "hint " << int(c.hint);
  }
}

TEST_F(MainStyleTest, AToolButtonWithALabelInAMainWindowThatFollowsTheStyleIsWideForIt) {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  const int iconside = Style().pixelMetric(QStyle::PM_ToolBarIconSize);
  const int labelwidth = int(int(iconside * 2.4) * 1.25);
  QMainWindow main;
  QToolButton inmain(&main);
  QWidget plain;
  QToolButton inplain(&plain);
  struct Case {
    const char* name;
    QToolButton* button;
    Qt::ToolButtonStyle windowstyle;
    Qt::ToolButtonStyle buttonstyle;
    const char* text;
    bool widened;
  } cases[] = {
      {"label under icon", &inmain, Qt::ToolButtonFollowStyle, Qt::ToolButtonTextUnderIcon, "Open", true},
      {"label beside icon", &inmain, Qt::ToolButtonFollowStyle, Qt::ToolButtonTextBesideIcon, "Open", true},
      {"icon only", &inmain, Qt::ToolButtonFollowStyle, Qt::ToolButtonIconOnly, "Open", false},
      {"no text", &inmain, Qt::ToolButtonFollowStyle, Qt::ToolButtonTextUnderIcon, "", false},
      {"window chose icons", &inmain, Qt::ToolButtonIconOnly, Qt::ToolButtonTextUnderIcon, "Open", false},
      {"window chose labels", &inmain, Qt::ToolButtonTextUnderIcon, Qt::ToolButtonTextUnderIcon, "Open",
       false},
      {"not in a main window", &inplain, Qt::ToolButtonFollowStyle, Qt::ToolButtonTextUnderIcon, "Open",
       false},
  };
  for (const Case& c : cases) {
    main.setToolButtonStyle(c.windowstyle);
    QStyleOptionToolButton option;
    option.initFrom(c.button);
    option.text = c.text;
    option.toolButtonStyle = c.buttonstyle;
    option.iconSize = QSize(iconside, iconside);
    option.icon = Square(Qt::red, iconside);
    const QSize contents(40, 30);
    QSize base = fusion->sizeFromContents(QStyle::CT_ToolButton, &option, contents, c.button);
    QSize ours = Style().sizeFromContents(QStyle::CT_ToolButton, &option, contents, c.button);
    EXPECT_EQ(ours.width(), c.widened ? labelwidth : base.width()) << c.name;
    EXPECT_EQ(ours.height(), base.height()) << c.name;
  }
}

TEST_F(MainStyleTest, AMainWindowsToolBarShowsFullLabelsUnderItsIcons) {
  QMainWindow main;
  main.resize(360, 160);
  // What a window without a "big tool bar" choice asks for.
  main.setToolButtonStyle(Qt::ToolButtonFollowStyle);
  QToolBar* bar = main.addToolBar("tools");
  QAction* action = bar->addAction(Square(QColor(200, 0, 0), 24), "Properties of the document");
  main.setCentralWidget(new QWidget);
  main.show();
  QToolButton* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  const int iconside = Style().pixelMetric(QStyle::PM_ToolBarIconSize);
  EXPECT_EQ(button->width(), int(int(iconside * 2.4) * 1.25));

  // The picture: the red icon at the top, the label's letters under it, as
  // wide as the button (drawn in full, spilling over its edges).
  const QImage picture = GuiApp_Grab(button, "toolbutton.png");
  int iconbottom = -1, textleft = picture.width(), textright = -1, texttop = picture.height();
  for (int y = 0; y < picture.height(); y++)
    for (int x = 0; x < picture.width(); x++) {
      QColor c = picture.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 60) iconbottom = y;
      if (c.lightness() < 90) {
        textleft = std::min(textleft, x);
        textright = std::max(textright, x);
        texttop = std::min(texttop, y);
      }
    }
  ASSERT_GE(iconbottom, 0) << "no icon";
  ASSERT_GE(textright, 0) << "no label";
  EXPECT_GE(texttop, iconbottom + 3);
  EXPECT_LE(textleft, 2);
  EXPECT_GE(textright, picture.width() - 3);
}

// Labels that fit are drawn pixel for pixel as Qt's own layout draws them;
// one that does not fit is drawn in full where Qt would shorten it.
TEST_F(MainStyleTest, ToolButtonLabelsFollowQtsLayoutButAreNeverShortened) {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  const QRect rect(60, 0, 90, 44);
  auto draw = [&](QStyle& style, const QStyleOptionToolButton& option) {
    QImage image(210, 44, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_ToolButtonLabel, &option, &painter, nullptr);
    return image;
  };
  struct Case {
    const char* name;
    Qt::ToolButtonStyle style;
    bool icon, arrow, pressed;
  } cases[] = {
      {"text only", Qt::ToolButtonTextOnly, true, false, false},
      {"icon only", Qt::ToolButtonIconOnly, true, false, false},
      {"beside", Qt::ToolButtonTextBesideIcon, true, false, false},
      {"under", Qt::ToolButtonTextUnderIcon, true, false, false},
      {"under pressed", Qt::ToolButtonTextUnderIcon, true, false, true},
      {"arrow beside", Qt::ToolButtonTextBesideIcon, false, true, false},
      {"arrow only", Qt::ToolButtonIconOnly, false, true, false},
      {"no icon", Qt::ToolButtonTextUnderIcon, false, false, false},
  };
  for (const Case& c : cases) {
    QStyleOptionToolButton option;
    option.rect = rect;
    option.state = QStyle::State_Enabled | (c.pressed ? QStyle::State_Sunken : QStyle::State_None);
    option.palette = QApplication::palette();
    option.font = QApplication::font();
    option.toolButtonStyle = c.style;
    option.iconSize = QSize(16, 16);
    if (c.icon) option.icon = Square(QColor(0, 0, 200), 16);
    if (c.arrow) {
      option.features |= QStyleOptionToolButton::Arrow;
      option.arrowType = Qt::DownArrow;
    }
    option.text = "Save";
    EXPECT_EQ(draw(Style(), option), draw(*fusion, option)) << c.name;

    // A label too long for the button: Qt shortens it with an ellipsis, the
    // style draws all of it, as Qt draws it in a rectangle wide enough, cut
    // to the button.
    option.text = "Save everything that was changed";
    const QImage ours = draw(Style(), option);
    QStyleOptionToolButton wide = option;
    wide.rect =
        c.style == Qt::ToolButtonTextBesideIcon ? rect.adjusted(0, 0, 400, 0) : rect.adjusted(-60, 0, 60, 0);
    QImage whole(210, 44, QImage::Format_ARGB32);
    whole.fill(Qt::white);
    {
      QPainter painter(&whole);
      painter.setClipRect(rect);
      fusion->drawControl(QStyle::CE_ToolButtonLabel, &wide, &painter, nullptr);
    }
    EXPECT_EQ(ours, whole) << c.name;
    // Qt shortens a label beside or under an icon or arrow.
    if (c.style != Qt::ToolButtonIconOnly && c.style != Qt::ToolButtonTextOnly && (c.icon || c.arrow)) {
      ours.save(QString("label-%1.png").arg(QString(c.name).replace(' ', '-')), "PNG");
      EXPECT_NE(ours, draw(*fusion, option)) << c.name;
    }
  }
}

TEST_F(MainStyleTest, AToolButtonsDownArrowIsDrawnInACentredIndicatorSquare) {
  RecordingStyle* recorder = new RecordingStyle;
  Main_Style style(recorder);
  const int side = style.pixelMetric(QStyle::PM_MenuButtonIndicator);
  ASSERT_GT(side, 4);
  QToolButton toolbutton;
  QPushButton pushbutton;
  struct Case {
    const char* name;
    QWidget* widget;
    QStyle::PrimitiveElement element;
    QRect rect;
    bool squared;
  } cases[] = {
      {"wide", &toolbutton, QStyle::PE_IndicatorArrowDown, QRect(10, 20, 80, side + 10), true},
      {"tall", &toolbutton, QStyle::PE_IndicatorArrowDown, QRect(0, 0, side + 1, 60), true},
      {"as small as the square", &toolbutton, QStyle::PE_IndicatorArrowDown, QRect(0, 0, 60, side), false},
      {"smaller", &toolbutton, QStyle::PE_IndicatorArrowDown, QRect(0, 0, side - 2, side - 2), false},
      {"push button", &pushbutton, QStyle::PE_IndicatorArrowDown, QRect(0, 0, 60, 60), false},
      {"no widget", nullptr, QStyle::PE_IndicatorArrowDown, QRect(0, 0, 60, 60), false},
      {"up arrow", &toolbutton, QStyle::PE_IndicatorArrowUp, QRect(0, 0, 60, 60), false},
  };
  QImage image(100, 100, QImage::Format_ARGB32);
  QPainter painter(&image);
  for (const Case& c : cases) {
    QStyleOptionToolButton option;
    option.rect = c.rect;
    option.state = QStyle::State_Enabled | QStyle::State_Sunken;
    recorder->drawn.clear();
    style.drawPrimitive(c.element, &option, &painter, c.widget);
    ASSERT_EQ(recorder->drawn.size(), 1u) << c.name;
    const RecordingStyle::Drawn& drawn = recorder->drawn[0];
    EXPECT_EQ(drawn.element, c.element) << c.name;
    if (c.squared) {
      EXPECT_EQ(drawn.rect.size(), QSize(side, side)) << c.name;
      EXPECT_EQ(drawn.rect.center(), c.rect.center()) << c.name;
    } else {
      EXPECT_EQ(drawn.rect, c.rect) << c.name;
    }
    // The rest of the option travels with it.
    EXPECT_EQ(drawn.state, option.state) << c.name;
    EXPECT_EQ(drawn.type, int(QStyleOption::SO_ToolButton)) << c.name;
  }
}

bool MarkedDarken(const QWidget* widget) { return widget && widget->property("darken").toBool(); }

TEST_F(MainStyleTest, AReadOnlyLineEditLosesItsFrameOnlyWhenTheControlAsks) {
  RecordingStyle* recorder = new RecordingStyle;
  Main_Style style(recorder);
  QLineEdit marked, unmarked;
  marked.setProperty("darken", true);
  struct Case {
    const char* name;
    bool hook;
    QLineEdit* widget;
    bool readonly;
    bool framed;
  } cases[] = {
      {"no hook", false, &marked, true, true},
      {"asked, read-only", true, &marked, true, false},
      {"asked, editable", true, &marked, false, true},
      {"not asked", true, &unmarked, true, true},
  };
  QImage image(100, 100, QImage::Format_ARGB32);
  QPainter painter(&image);
  for (const Case& c : cases) {
    Main_Style::SetDarkenUneditable(c.hook ? MarkedDarken : nullptr);
    QStyleOptionFrame option;
    option.initFrom(c.widget);
    option.rect = QRect(0, 0, 80, 24);
    if (c.readonly) option.state |= QStyle::State_ReadOnly;
    recorder->drawn.clear();
    style.drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter, c.widget);
    EXPECT_EQ(recorder->drawn.size(), c.framed ? 1u : 0u) << c.name;
  }

  // On screen: the marked read-only field shows no frame line at its edge.
  Main_Style::SetDarkenUneditable(MarkedDarken);
  QWidget window;
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::Base, Qt::white);
  window.setPalette(palette);
  window.resize(220, 40);
  QLineEdit* bare = new QLineEdit("bare", &window);
  QLineEdit* framed = new QLineEdit("framed", &window);
  bare->setProperty("darken", true);
  bare->setReadOnly(true);
  framed->setReadOnly(true);
  bare->setGeometry(5, 5, 100, 28);
  framed->setGeometry(115, 5, 100, 28);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage picture = GuiApp_Grab(&window, "lineedits.png");
  auto edge = [&](QWidget* w) { return picture.pixelColor(w->x() + w->width() / 2, w->y()).lightness(); };
  EXPECT_GT(edge(bare), 240);
  EXPECT_LT(edge(framed), 220);
}

}  // namespace
