// The custom popup button on a configured offscreen screen of 800 x 600:
// its combo-box look and size, the popup below it (above it at the
// screen's bottom, kept on the screen at its right), a second arrow click
// that closes the popup without opening it again, a text set without edit
// signals, and the popup's content replaced.
#include "render/custompo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "support/childrun.h"
#include "support/guiapp.h"
#include "support/testdir.h"

namespace {

class CustomPopupTest : public TempDirTest {
 protected:
  // body runs in a child process whose application shows one screen.
  void Run(const std::function<void()>& body) {
    const std::string config = PathOf("screens.json");
    std::ofstream(config)
        << R"({"windowFrameMargins": false, "screens": [{"name": "only", "x": 0, "y": 0, "width": 800, "height": 600,
                              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    const std::string platform = "offscreen:configfile=" + config;
    ChildRun([&] {
      // The child's own application object, whatever the test process made.
      delete QCoreApplication::instance();
      setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
      GuiApp_Start(platform.c_str());
      EXPECT_EQ(QGuiApplication::primaryScreen()->name(), "only");
      body();
    });
  }
};

// A top-level window holding a button at a place on the screen.
struct Placed {
  QWidget window;
  CustomPopupButton* button;
  QLabel* content;

  explicit Placed(QPoint at) : button(new CustomPopupButton(&window)), content(new QLabel("content")) {
    window.setWindowFlags(Qt::FramelessWindowHint);
    content->setFixedSize(200, 150);
    button->setPopupWidget(content);
    button->resize(button->sizeHint());
    window.resize(button->size());
    window.move(at);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The arrow's centre in the window.
  QPoint Arrow() const {
    const QStyleOptionComboBox option = button->ComboOption();
    return button->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, button)
        .center();
  }
  QRect Popup() const { return QRect(button->popup->pos(), button->popup->size()); }
  QLineEdit* Edit() const { return button->findChild<QLineEdit*>(); }
};

TEST_F(CustomPopupTest, LooksLikeAComboBoxSizedForADateRange) {
  const std::string png = PathOf("button.png");
  Run([png] {
    Placed p(QPoint(100, 100));
    p.button->setText("01/02/03 - 04/05/06");
    EXPECT_TRUE(p.Edit()->isReadOnly());
    EXPECT_FALSE(p.Edit()->testAttribute(Qt::WA_MacShowFocusRect));
    EXPECT_EQ(p.Edit()->text(), "01/02/03 - 04/05/06");
    const int sample = p.button->fontMetrics().horizontalAdvance("00/00/00 - 00/00/00") + 2;
    EXPECT_GT(p.button->sizeHint().width(), sample);
    // The text lies in the combo box's edit field, left of the arrow.
    const QStyleOptionComboBox option = p.button->ComboOption();
    const QRect field = p.button->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, p.button);
    EXPECT_EQ(p.Edit()->geometry(), field);
    EXPECT_LT(field.right(), p.Arrow().x());
    const QImage image = GuiApp_Grab(p.button, QString::fromStdString(png));
    // The arrow is drawn: darker pixels around its centre.
    int dark = 0;
    for (int dx = -3; dx <= 3; dx++)
      for (int dy = -3; dy <= 3; dy++) dark += qGray(image.pixel(p.Arrow() + QPoint(dx, dy))) < 128;
    EXPECT_GT(dark, 0);
  });
}

// Where the popup opens: its size is its hint; below the button, moved left
// to stay on the screen, or above the button at the screen's bottom.
TEST_F(CustomPopupTest, ThePopupOpensBelowOrAboveAndStaysOnTheScreen) {
  Run([] {
    struct Case {
      QPoint at;
      bool above;
    };
    for (const Case& c : {Case{{100, 100}, false}, Case{{700, 100}, false}, Case{{100, 560}, true}}) {
      Placed p(c.at);
      QTest::mouseClick(p.button, Qt::LeftButton, {}, p.Arrow());
      ASSERT_TRUE(p.button->popup->isVisible());
      EXPECT_EQ(p.button->state, QStyle::State_Sunken);
      const QRect popup = p.Popup();
      const QRect button(p.button->mapToGlobal(QPoint(0, 0)), p.button->size());
      EXPECT_EQ(popup.size(), p.button->popup->sizeHint());
      EXPECT_LE(popup.right(), 799) << c.at.x();
      EXPECT_GE(popup.left(), 0);
      if (c.above) {
        EXPECT_EQ(popup.bottom() + 1, button.top());
      } else {
        EXPECT_EQ(popup.top(), button.bottom() + 1);
        EXPECT_EQ(popup.left(), std::min(button.left(), 800 - popup.width()));
      }
      p.button->closePopup();
      EXPECT_FALSE(p.button->popup->isVisible());
      EXPECT_EQ(p.button->state, QStyle::State_None);
    }
  });
}

// Through the window system: the press that closes the popup from the
// arrow is not replayed to the button.
TEST_F(CustomPopupTest, ASecondArrowClickClosesWithoutReopening) {
  Run([] {
    Placed p(QPoint(100, 100));
    QWindow* window = p.window.windowHandle();
    const QPoint arrow = p.button->mapTo(&p.window, p.Arrow());
    QTest::mouseClick(window, Qt::LeftButton, {}, arrow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.button->popup->isVisible(); }, 5000));
    QTest::mouseClick(window, Qt::LeftButton, {}, arrow);
    QTest::qWait(50);
    EXPECT_FALSE(p.button->popup->isVisible());
    EXPECT_TRUE(p.button->popup->testAttribute(Qt::WA_NoMouseReplay));
    EXPECT_EQ(p.button->state, QStyle::State_None);
    // A third click opens it again.
    QTest::mouseClick(window, Qt::LeftButton, {}, arrow);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.button->popup->isVisible(); }, 5000));
    p.button->closePopup();
  });
}

TEST_F(CustomPopupTest, SetTextSendsNoEditSignal) {
  Run([] {
    Placed p(QPoint(100, 100));
    QSignalSpy changed(p.Edit(), &QLineEdit::textChanged);
    QSignalSpy edited(p.Edit(), &QLineEdit::textEdited);
    QSignalSpy spin(p.button, &QAbstractSpinBox::editingFinished);
    p.button->setText("12/12/12 - 13/12/12");
    p.button->setText("");
    p.button->setText("x");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(spin.count(), 0);
    EXPECT_EQ(p.Edit()->text(), "x");
    EXPECT_EQ(p.button->specialValueText(), "x");
  });
}

TEST_F(CustomPopupTest, NewContentReplacesAndDeletesTheOld) {
  Run([] {
    Placed p(QPoint(100, 100));
    QPointer<QLabel> old = p.content;
    QTest::mouseClick(p.button, Qt::LeftButton, {}, p.Arrow());
    ASSERT_TRUE(p.button->popup->isVisible());
    auto* calendar = new QCalendarWidget();
    p.button->setPopupWidget(calendar);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(p.button->popup->widget, calendar);
    EXPECT_EQ(calendar->parentWidget(), p.button->popup);
    EXPECT_EQ(p.button->popup->layout()->count(), 1);
    EXPECT_EQ(p.button->popup->layout()->contentsMargins(), QMargins());
    QWidget* focused = p.button->popup->focusWidget();
    EXPECT_TRUE(focused == calendar || calendar->isAncestorOf(focused));
    // No widget: the popup and its content stay.
    p.button->setPopupWidget(nullptr);
    EXPECT_EQ(p.button->popup->widget, calendar);
    EXPECT_TRUE(p.button->popup->isVisible());
    p.button->closePopup();
    // The popup takes the button's font.
    EXPECT_TRUE(p.button->popup->testAttribute(Qt::WA_WindowPropagation));
    EXPECT_TRUE(p.button->popup->windowType() == Qt::Popup);
  });
}

}  // namespace
