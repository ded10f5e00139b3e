// The offscreen application object of the display tests.
#include "support/guiapp.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>
#include <cstdio>
#include <string>

#include "main/run.h"
#include "platform/mainapp.h"

void GuiApp_Environment(const char* platform) {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("QT_QPA_PLATFORM", platform, 1);
  setenv("QT_FONT_DPI", "96", 1);
  // A runtime folder of our own, private as Qt wants it, so that no
  // warning about the shared one reaches the test's output.
  static std::string runtime = "/tmp/vyl-gui-XXXXXX";
  if (mkdtemp(runtime.data())) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    atexit([] { rmdir(runtime.c_str()); });
  }
}

void GuiApp_Start(const char* platform) {
  Run::InstallPresentationHooks();
  if (QCoreApplication::instance()) return;
  GuiApp_Environment(platform);
  static int argc = 1;
  static char name[] = "vyltest";
  static char* argv[] = {name, nullptr};
  new Main_Application(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setFont(QFont("DejaVu Sans", 9));
}

QImage GuiApp_Grab(QWidget* widget, const QString& path) {
  QImage picture = widget->grab().toImage();
  if (!picture.save(path, "PNG")) std::fprintf(stderr, "cannot save %s\n", path.toUtf8().constData());
  return picture;
}

QByteArray GuiApp_Png(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}
