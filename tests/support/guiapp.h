// The graphical application object of a display test: one offscreen
// Main_Application a process, with a fixed style, font and resolution, so
// that sizes and pictures are the same on every machine.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

// Makes the process's Main_Application on Qt's offscreen platform (Fusion
// style, DejaVu Sans 9 pt, 96 dpi, a private runtime folder) unless one
// exists. Call it before any widget is made; a test makes at most one.
// "xcb" makes it on the X server of support/xvfb.h instead.
void GuiApp_Start(const char* platform = "offscreen");
// Only the environment of the above (the platform, 96 dpi, the private
// runtime folder), for a test that makes its own application object as vyl
// does, or runs vyl on the offscreen platform: the child inherits it.
void GuiApp_Environment(const char* platform = "offscreen");

// The widget's picture, saved as a PNG at path (a file in the test's own
// folder) so that a person can look at it; the picture is returned.
QImage GuiApp_Grab(QWidget* widget, const QString& path);

// Answers a modal dialog the code under test opens from the event loop: a
// zero-time timer polls until the application's modal widget is a visible
// D, then hands it to answer, once.
template <class D>
class GuiApp_ModalAnswer {
 public:
  explicit GuiApp_ModalAnswer(std::function<void(D*)> answer) {
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [this, answer] {
      D* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      poll.stop();
      answer(dialog);
      answered = true;
    });
    poll.start();
  }
  bool Answered() const { return answered; }

 private:
  QTimer poll;
  bool answered = false;
};

// The bytes of a PNG file of the image.
QByteArray GuiApp_Png(const QImage& image);
