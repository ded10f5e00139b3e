// The mouse cursor: the wait cursor while the run is busy and the program's
// own cursor (a cursor file) otherwise, as at most one entry of the
// application's override-cursor stack; and the cursor files, decoded once
// per distinct content.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <map>
#include <optional>
#include <string>

#include "error/errors.h"
#include "render/screen.h"
#include "render/screen_curfile.h"

namespace {

bool busy = false;
// The name of the program's cursor file; none when it has none.
std::optional<std::string> overridecursor;

std::map<QByteArray, QCursor>& Cursors() {
  static auto* cursors = new std::map<QByteArray, QCursor>;
  return *cursors;
}

QCursor Decode(const QByteArray& bytes) {
  ScreenCursor_Picture picture;
  const ScreenCursor_Fault fault = Screen_ParseCursor(bytes, picture);
  if (fault != SCREENCURSOR_OK) {
    WriteWarning("%s", Screen_CursorFaultText(fault));
    return QCursor(Qt::ArrowCursor);
  }
  QImage image(picture.width, picture.height, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height; ++y)
    std::copy_n(picture.pixels.data() + size_t(y) * size_t(picture.width), picture.width,
                reinterpret_cast<uint32_t*>(image.scanLine(y)));
  return QCursor(QPixmap::fromImage(image), picture.hotx, picture.hoty);
}

}  // namespace

QCursor Screen_GetCursor(std::string_view name) {
  const std::string path(name);
  QFile file(QString::fromUtf8(path.data(), qsizetype(path.size())));
  if (path.find('\0') != std::string::npos || !file.open(QIODevice::ReadOnly)) {
    WriteWarning("Setup Error: Cannot read cursor file %s", path.c_str());
    return QCursor(Qt::ArrowCursor);
  }
  const QByteArray bytes = file.readAll();
  std::map<QByteArray, QCursor>& cursors = Cursors();
  auto found = cursors.find(bytes);
  if (found != cursors.end()) return found->second;
  return cursors.emplace(bytes, Decode(bytes)).first->second;
}

void Screen::SetBusy(bool b) {
  if (Screen_Windowless() || b == busy) return;
  if (b) {
    if (overridecursor) QGuiApplication::restoreOverrideCursor();
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else if (overridecursor) {
    QGuiApplication::changeOverrideCursor(Screen_GetCursor(*overridecursor));
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
  busy = b;
}

void Screen::SetOverrideCursor(std::string_view name) {
  if (Screen_Windowless()) return;
  if (overridecursor) {
    if (*overridecursor == name) return;
    if (!busy) QGuiApplication::restoreOverrideCursor();
  }
  overridecursor = std::string(name);
  if (!busy) QGuiApplication::setOverrideCursor(Screen_GetCursor(name));
}

void Screen::ClearOverrideCursor() {
  if (Screen_Windowless() || !overridecursor) return;
  overridecursor.reset();
  if (!busy) QGuiApplication::restoreOverrideCursor();
}
