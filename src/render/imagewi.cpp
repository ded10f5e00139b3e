// The image widget: the picture made for the drawn size (decoded bytes, or
// the file type's icon through a temporary file), cached for that size.
#include "render/imagewi.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QTemporaryDir>

#include "render/frame.h"
#include "render/screen.h"

namespace {

uint64_t renders = 0;

// The type icon of a file of that name and content at the size; false when
// the file cannot be written.
bool Icon(const QString& filename, const QByteArray& content, QSize size, QPixmap& picture) {
  QString name = ImageWidget_FileName(filename);
  if (name.isEmpty()) return false;
  QTemporaryDir directory;
  if (!directory.isValid()) return false;
  QFile file(directory.filePath(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return false;
  file.close();
  QFileIconProvider provider;
  picture = provider.icon(QFileInfo(file.fileName())).pixmap(size, QIcon::Normal, QIcon::Off);
  return true;
}

}  // namespace

QString ImageWidget_FileName(const QString& filename) {
  QString name = filename.section(QLatin1Char('/'), -1);
  if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0))) return QString();
  return name;
}

void ImageWidget::SetFile(const char* bytes, size_t length) {
  filename = QString();
  content = QByteArray(bytes, qsizetype(length));
  drawnsize = QSize();
}

void ImageWidget::SetFile(const QString& name, const QByteArray& bytes) {
  filename = name.isNull() ? QString(QLatin1String("")) : name;
  content = bytes;
  drawnsize = QSize();
}

uint64_t ImageWidget::Renders() { return renders; }

void ImageWidget::Redraw(Frame& frame) {
  uint32_t W = frame.Width(), H = frame.Height();
  if (W == 0 || H == 0) return;
  QSize size(int(std::min<uint32_t>(W, INT32_MAX)), int(std::min<uint32_t>(H, INT32_MAX)));
  if (drawnsize != size) {
    ++renders;
    if (filename.isNull()) {
      pixmap = Screen_GetImage0(content, W, H);
      drawnsize = size;
    } else if (Icon(filename, content, size, pixmap)) {
      drawnsize = size;
    }
  }
  frame.Image(0, 0, W, H, pixmap);
}
