// The pictures behind the program's image strings (icons of buttons, combo
// boxes, line edits, menu actions, windows, list cells and the image pane):
// any format Qt reads, SVG drawn at the size asked for, a text label or the
// style's clear-button icon, decoded once per distinct (data, size).
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>
#include <algorithm>
#include <map>
#include <tuple>

#include "render/font.h"
#include "render/screen.h"

namespace {

// The XML declaration directly followed by the SVG 1.1 document type: only
// such data is drawn at a size.
constexpr char SVGPROLOGUE[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">";
static_assert(sizeof SVGPROLOGUE - 1 == 136);

// An SVG is drawn at most this many pixels a side.
constexpr unsigned MAXSVGSIDE = 16384;

using ImageKey = std::tuple<QByteArray, unsigned, unsigned>;

std::map<ImageKey, QPixmap>& Images() {
  static auto* images = new std::map<ImageKey, QPixmap>;
  return *images;
}

// Labels are drawn in the screen translation of the font "8".
QFont LabelFont() { return Screen_TranslateFont(true, Font(std::string_view("8"))); }

QPixmap Label(const QByteArray& utf8) {
  const QString text = QString::fromUtf8(utf8);
  const QFont font = LabelFont();
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 1, metrics.height() + 1,
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return QPixmap();
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(QApplication::palette().color(QPalette::Text));
  painter.drawText(image.rect(), 0, text);
  painter.end();
  return QPixmap::fromImage(image, Qt::DiffuseAlphaDither);
}

QPixmap ClearButton() {
  QStyle* style = QApplication::style();
  const int side = style->pixelMetric(QStyle::PM_SmallIconSize);
  return style->standardIcon(QStyle::SP_LineEditClearButton)
      .pixmap(QSize(side, side), QIcon::Normal, QIcon::Off);
}

// Both sides scaled by one factor so that neither passes the limit.
QSize SvgSize(unsigned width, unsigned height) {
  const unsigned longer = std::max(width, height);
  if (longer <= MAXSVGSIDE) return QSize(int(width), int(height));
  const double factor = double(MAXSVGSIDE) / longer;
  return QSize(std::clamp(int(width * factor), 1, int(MAXSVGSIDE)),
               std::clamp(int(height * factor), 1, int(MAXSVGSIDE)));
}

QPixmap Svg(const QByteArray& data, unsigned width, unsigned height) {
  QImage image(SvgSize(width, height), QImage::Format_ARGB32);
  if (image.isNull()) return QPixmap();
  image.fill(Qt::transparent);
  QSvgRenderer renderer(data);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  return QPixmap::fromImage(image);
}

QPixmap Decode(const QByteArray& data, unsigned width, unsigned height) {
  if (data.startsWith("TEXT")) return Label(data.mid(4));
  if (data.startsWith("SP_LineEditClearButton")) return ClearButton();
  if (width != 0) return Svg(data, width, height);
  QPixmap pixmap;
  pixmap.loadFromData(data);
  return pixmap;
}

}  // namespace

QPixmap Screen_GetImage0(const QByteArray& data, unsigned width, unsigned height) {
  if (Screen_Windowless()) return QPixmap();
  const bool sized = width != 0 && height != 0 && data.startsWith(SVGPROLOGUE);
  if (!sized) width = height = 0;
  std::map<ImageKey, QPixmap>& images = Images();
  ImageKey key(data, width, height);
  auto found = images.find(key);
  if (found != images.end()) return found->second;
  return images.emplace(std::move(key), Decode(data, width, height)).first->second;
}

QPixmap Screen_GetImage(const String& data) {
  return Screen_GetImage0(QByteArray(data.Str(), qsizetype(data.Length())), 0, 0);
}
