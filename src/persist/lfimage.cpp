// The program's image built-ins: sizes and formats read from a file's or a
// string's header, and the scaling of an image into a box.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <climits>

#include "error/errors.h"
#include "persist/lfwatch.h"
#include "persist/lowfile.h"

namespace {

// What the reader tells without decoding; the format from the content,
// never from the name.
struct Header {
  QSize size;
  QByteArray format;
};

Header FileHeader(const String& text) {
  std::string path;
  if (!LowFile_Path(text, path)) return Header();
  LowFile_Watch(path);
  if (!LowFile_Regular(path)) return Header();
  QImageReader reader(QString::fromStdString(path));
  reader.setDecideFormatFromContent(true);
  return Header{reader.size(), reader.format()};
}

Header DataHeader(const String& data) {
  QByteArray bytes = QByteArray::fromRawData(data.Str() ? data.Str() : "", (qsizetype)data.Length());
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return Header();
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  return Header{reader.size(), reader.format()};
}

Natural Width(const Header& h) { return h.size.isValid() ? (Natural)h.size.width() : 0; }
Natural Height(const Header& h) { return h.size.isValid() ? (Natural)h.size.height() : 0; }
String Format(const Header& h) {
  return h.format.isEmpty() ? String() : String(h.format.constData(), (uint32_t)h.format.size());
}

int Clamped(uint64_t n) { return n > (uint64_t)INT_MAX ? INT_MAX : (int)n; }

}  // namespace

Natural LowFile::ImageWidth(const String& path) { return Width(FileHeader(path)); }
Natural LowFile::ImageHeight(const String& path) { return Height(FileHeader(path)); }
String LowFile::ImageFormat(const String& path) { return Format(FileHeader(path)); }
Natural LowFile::ImageWidth2(const String& data) { return Width(DataHeader(data)); }
Natural LowFile::ImageHeight2(const String& data) { return Height(DataHeader(data)); }
String LowFile::ImageFormat2(const String& data) { return Format(DataHeader(data)); }

void LowFile::TransformImage(const String& sourcetext, const String& destinationtext, Natural width,
                             Natural height, Natural mode) {
  std::string source, destination;
  if (!LowFile_Path(sourcetext, source) || !LowFile_Path(destinationtext, destination)) return;
  QImage image;
  QByteArray format;
  if (LowFile_Regular(source)) {
    QImageReader reader(QString::fromStdString(source));
    reader.setDecideFormatFromContent(true);
    format = reader.format();
    image = reader.read();
  }
  // The box is computed from the source's size: without one there is none.
  if (image.isNull() || image.width() == 0 || image.height() == 0) {
    WriteWarning("TransformImage - cannot read image %s", source.c_str());
    return;
  }
  // Products in 64 bits: a large image times a large box must not wrap.
  uint64_t sw = (uint64_t)image.width(), sh = (uint64_t)image.height();
  uint64_t w = width, h = height;
  QImage result;
  if (mode == 1) {
    result = image.scaled(Clamped(w), Clamped(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } else {
    bool wider = sh * w < sw * h;
    bool cover = mode <= 4;
    // Covering a wider source, or fitting a taller one, computes the width.
    bool computedwidth = cover == wider;
    QSize scaledsize =
        computedwidth ? QSize(Clamped(sw * h / sh), Clamped(h)) : QSize(Clamped(w), Clamped(sh * w / sw));
    QImage scaled = image.scaled(scaledsize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Natural m = mode > 4 ? mode - 3 : mode;
    int64_t x = 0, y = 0;
    if (m != 4) {
      if (computedwidth)
        x = (int64_t)scaledsize.width() - (int64_t)w;
      else
        y = (int64_t)scaledsize.height() - (int64_t)h;
      if (m == 3) {
        x /= 2;
        y /= 2;
      }
    }
    // Pixels outside the scaled image come out zero: transparent where the
    // format has alpha, black otherwise.
    result = scaled.copy(QRect((int)x, (int)y, Clamped(w), Clamped(h)));
  }
  if (!LowFile_Target(destination)) {
    WriteWarning("TransformImage - cannot write image %s", destination.c_str());
    return;
  }
  QString target = QString::fromStdString(destination);
  QImageWriter writer(target, format);
  if (!writer.write(result)) {
    WriteWarning("Image write error: %s (%s)", writer.errorString().toUtf8().constData(), format.constData());
    QImageWriter png(target, "png");
    if (!png.write(result))
      WriteWarning("Image write error: %s (png)", png.errorString().toUtf8().constData());
  }
  LowFile_Rescan(destination.c_str());
}
