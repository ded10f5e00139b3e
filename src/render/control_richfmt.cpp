// The rich text edit's formatting at the cursor, its pasted and dropped
// images, the image resources of the controls' documents, and the grip band.
#include "render/control_richfmt.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextList>
#include <cmath>

#include "error/errors.h"
#include "render/control_rich.h"
#include "render/font.h"
#include "render/gui_shell.h"
#include "render/screen.h"
#include "util/autounlo.h"

namespace {

// The String gets the UTF-8 bytes together with their count, taken from the QByteArray's size.
String Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return String(bytes.constData(), uint32_t(bytes.size()));
}

QString Text(const String& s) { return Control_QString(s); }

// Pairs a list-style letter exchanged with the program with its Qt list style; CurrentListStyle
// searches LISTS by style and SetCurrentListStyle by letter.
struct ListLetter {
  char letter;
  QTextListFormat::Style style;
};
// A list whose style is not among these eight reads back as "" from CurrentListStyle.
const ListLetter LISTS[] = {
    {'D', QTextListFormat::ListDisc},       {'C', QTextListFormat::ListCircle},
    {'S', QTextListFormat::ListSquare},     {'1', QTextListFormat::ListDecimal},
    {'a', QTextListFormat::ListLowerAlpha}, {'A', QTextListFormat::ListUpperAlpha},
    {'i', QTextListFormat::ListLowerRoman}, {'I', QTextListFormat::ListUpperRoman},
};

// The character format that typing continues with or the selection has.
QTextCharFormat Current(QTextEdit& edit) { return edit.currentCharFormat(); }

// With a selection the format merges into the selected text; without one it merges into the format
// that typing continues with.
void MergeChar(QTextEdit& edit, const QTextCharFormat& format) { edit.mergeCurrentCharFormat(format); }

// The cursor is a copy, but it edits the same document, so the merge reaches the cursor's block or
// every block the selection touches.
void MergeBlock(QTextEdit& edit, const QTextBlockFormat& format) {
  QTextCursor cursor = edit.textCursor();
  cursor.mergeBlockFormat(format);
}

// A paragraph format that takes its paragraphs out of any list.
QTextBlockFormat OutOfList() {
  QTextBlockFormat format;
  format.setObjectIndex(0);
  return format;
}

}  // namespace

// ---------------------------------------------------------------- text forms

String Control_FontSpec(const QFont& font, const QFont& base) {
  // The family comes from the style hint alone: TypeWriter gives "NP", Serif gives "SE", and any
  // other hint gives "SS". A font chosen by name without a hint therefore reads as sans serif.
  std::string spec = font.styleHint() == QFont::TypeWriter ? "NP"
                     : font.styleHint() == QFont::Serif    ? "SE"
                                                           : "SS";
  // A weight above 500 counts as bold, so DemiBold (600) adds "B".
  if (font.weight() > 500) spec += 'B';
  if (font.style() != QFont::StyleNormal) spec += 'I';
  if (font.underline()) spec += 'U';
  if (font.strikeOut()) spec += 'C';
  // The size is counted in quarters of the base point size, rounded. A 15 pt font on a 12 pt base
  // gives 15*4/12+0.5 = 5.5, so r = 5 and "125%". A base without a point size (pointSizeF -1)
  // gives r = 4, which adds nothing. A font sized in pixels gives -1*4/12+0.5, so r = 0 and "25%".
  const int r = base.pointSizeF() > 0 ? int(font.pointSizeF() * 4 / base.pointSizeF() + 0.5) : 4;
  if (r <= 0)
    spec += "25%";
  else if (r != 4)
    spec += std::to_string(r * 25) + "%";
  return String(spec.data(), uint32_t(spec.size()));
}

// Only a serif or non-proportional family replaces the base font, and it keeps the base's point
// size. Any other family keeps the base font as it is.
QFont Control_FontOf(const String& spec, const QFont& base) {
  const Font parsed(spec);
  QFont font = base;
  if (parsed.GetFamily() == Font::SERIF || parsed.GetFamily() == Font::NONPROPORTIONAL) {
    const bool serif = parsed.GetFamily() == Font::SERIF;
    font = QFont(serif ? QStringLiteral("Times") : QStringLiteral("Courier"));
    font.setStyleHint(serif ? QFont::Serif : QFont::TypeWriter);
    font.setPointSizeF(base.pointSizeF());
  }
  // A positive size is points and a negative one is percent of the base: -150 on a 12 pt base
  // gives 12*150/100 = 18 pt. Zero keeps the current size.
  const int32_t size = parsed.GetSize();
  if (size > 0)
    font.setPointSize(size);
  else if (size < 0)
    font.setPointSizeF(base.pointSizeF() * -double(size) / 100);
  // Attributes are only ever switched on, so a spec without "B" leaves a bold base font bold.
  if (parsed.IsBold()) font.setWeight(QFont::Bold);
  if (parsed.IsItalics()) font.setItalic(true);
  if (parsed.IsUnderline()) font.setUnderline(true);
  if (parsed.IsCrossed()) font.setStrikeOut(true);
  return font;
}

String Control_ColorText(const QBrush& brush) {
  // "" for a brush without style is the same text that SetCurrentForeground and
  // SetCurrentBackground take to clear a colour. HexRgb drops any alpha.
  if (brush.style() == Qt::NoBrush) return String("");
  return Utf8(brush.color().name(QColor::HexRgb).toUpper());
}

QImage Control_MimeImage(const QMimeData* data) {
  if (!data) return QImage();
  // Only a regular file: a pipe or device named by a drop would block.
  if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile() &&
      QFileInfo(data->urls().first().toLocalFile()).isFile()) {
    // A file that cannot be read as an image falls through to the data's own image payload below.
    QImageReader reader(data->urls().first().toLocalFile());
    if (reader.canRead()) {
      QImage image = reader.read();
      if (!image.isNull()) return image;
    }
  }
  if (data->hasImage()) return qvariant_cast<QImage>(data->imageData());
  return QImage();
}

// ---------------------------------------------------------------- resources

QVariant Control_LoadResource(Control_ImageCache* cache, int type, const QUrl& name) {
  // Every type but an image resource gets an invalid QVariant. With a null cache,
  // Screen_ImageOrBlank receives an invalid variant.
  if (type != QTextDocument::ImageResource) return QVariant();
  return Screen_ImageOrBlank(cache ? cache->Load(name) : QVariant());
}

QVariant Control_ImageCache::Load(const QUrl& name) {
  // Each name is fetched only once. Afterwards the kept value is returned, valid or not, so a
  // failed name stays failed until Refresh loads it again.
  auto kept = images.constFind(name);
  if (kept != images.constEnd()) return kept.value();
  // The load runs between owner.Start() and owner.Stop() within an AutoUnlocker's scope, the same
  // framing Refresh uses for each name.
  AutoUnlocker<String> frame;
  owner.Start();
  const QVariant bytes = Screen_LoadImageResource(name);
  owner.Stop();
  images.insert(name, bytes);
  return bytes;
}

bool Control_ImageCache::Refresh(QTextDocument& document) {
  bool changed = false;
  for (auto at = images.begin(); at != images.end(); ++at) {
    AutoUnlocker<String> frame;
    owner.Start();
    const QVariant bytes = Screen_LoadImageResource(at.key());
    owner.Stop();
    // A name is unchanged when the validity and the bytes both match. Two invalid variants both
    // give empty bytes, so a name that is still missing counts as unchanged. Only changed names
    // are stored and handed to the document again.
    if (bytes.isValid() == at.value().isValid() && bytes.toByteArray() == at.value().toByteArray()) continue;
    at.value() = bytes;
    document.addResource(QTextDocument::ImageResource, at.key(), bytes);
    changed = true;
  }
  return changed;
}

// ---------------------------------------------------------------- formatting

Natural Control_RichTextEditInstance::CurrentIndent() {
  // A negative indent reads as 0.
  return Natural(std::max(0, textCursor().blockFormat().indent()));
}

String Control_RichTextEditInstance::CurrentFont() {
  // Resolving against the document's default font fills in every property the character format
  // leaves unset, so untouched text reports the default's family and size.
  const QFont base = mydocument->defaultFont();
  return Control_FontSpec(Current(*this).font().resolve(base), base);
}

String Control_RichTextEditInstance::CurrentForeground() {
  const QTextCharFormat format = Current(*this);
  // Only an explicitly set colour is reported. Text that inherits the palette's colour reads "",
  // not that colour in hex.
  return Control_ColorText(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground() : QBrush());
}

String Control_RichTextEditInstance::CurrentBackground() {
  const QTextCharFormat format = Current(*this);
  return Control_ColorText(format.hasProperty(QTextFormat::BackgroundBrush) ? format.background() : QBrush());
}

String Control_RichTextEditInstance::CurrentAlignment() {
  // Only the horizontal bits count. Any other combination, such as one with Qt::AlignAbsolute set,
  // reads "".
  switch (textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignLeft:
      return String("L");
    case Qt::AlignHCenter:
      return String("C");
    case Qt::AlignJustify:
      return String("J");
    case Qt::AlignRight:
      return String("R");
    default:
      return String("");
  }
}

String Control_RichTextEditInstance::CurrentAnchorHref() {
  const QTextCharFormat format = Current(*this);
  return format.isAnchor() ? Utf8(format.anchorHref()) : String("");
}

String Control_RichTextEditInstance::CurrentListStyle() {
  const QTextList* list = textCursor().currentList();
  if (!list) return String("");
  for (const ListLetter& l : LISTS)
    if (l.style == list->format().style()) return String(&l.letter, 1);
  return String("");
}

void Control_RichTextEditInstance::SetCurrentIndent(int indent) {
  QTextBlockFormat format;
  // The indent is set, not added: 2 on a block at 3 leaves 2. The merge keeps the block's other
  // properties.
  format.setIndent(indent);
  MergeBlock(*this, format);
}

void Control_RichTextEditInstance::SetCurrentFont(const String& value) {
  // Every attribute and size that the spec leaves out comes from the document's default font, not
  // from the text's current format.
  setCurrentFont(Control_FontOf(value, mydocument->defaultFont()));
}

void Control_RichTextEditInstance::SetCurrentForeground(const String& value) {
  QTextCharFormat format;
  // An empty value gives a NoBrush brush, which Control_ColorText reads back as "". Any other text
  // is parsed as a colour name, such as "#FF8000".
  format.setForeground(value.IsEmpty() ? QBrush() : QBrush(QColor(Text(value))));
  MergeChar(*this, format);
}

void Control_RichTextEditInstance::SetCurrentBackground(const String& value) {
  QTextCharFormat format;
  format.setBackground(value.IsEmpty() ? QBrush() : QBrush(QColor(Text(value))));
  MergeChar(*this, format);
}

void Control_RichTextEditInstance::SetCurrentAlignment(const String& value) {
  // Only a one-letter value acts. Any letter but J, C or R, "L" included, gives left alignment.
  if (value.Length() != 1) return;
  const char letter = value.Str()[0];
  QTextBlockFormat format;
  format.setAlignment(letter == 'J'   ? Qt::AlignJustify
                      : letter == 'C' ? Qt::AlignHCenter
                      : letter == 'R' ? Qt::AlignRight
                                      : Qt::AlignLeft);
  MergeBlock(*this, format);
}

void Control_RichTextEditInstance::SetCurrentAnchorHref(const String& value) {
  QTextCharFormat format;
  // An empty href removes the link: anchor off, no underline, no brush. A non-empty one takes a
  // single underline and the application palette's link colour.
  const bool link = !value.IsEmpty();
  format.setAnchor(link);
  format.setAnchorHref(link ? Text(value) : QString());
  format.setUnderlineStyle(link ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
  format.setForeground(link ? QBrush(QApplication::palette().link()) : QBrush());
  MergeChar(*this, format);
}

void Control_RichTextEditInstance::SetCurrentListStyle(const String& value) {
  QTextCursor cursor = textCursor();
  // An empty value takes the cursor's blocks out of their list and does nothing else.
  if (value.IsEmpty()) {
    cursor.mergeBlockFormat(OutOfList());
    return;
  }
  if (value.Length() != 1) return;
  // A letter not found in LISTS leaves ListUpperRoman.
  QTextListFormat::Style style = QTextListFormat::ListUpperRoman;
  for (const ListLetter& l : LISTS)
    if (l.letter == value.Str()[0]) style = l.style;
  // Inside a list, the list's own format changes, so every one of its items restyles, even items
  // outside the selection. Outside a list, createList makes a new list of the cursor's blocks.
  if (QTextList* list = cursor.currentList()) {
    QTextListFormat format = list->format();
    format.setStyle(style);
    list->setFormat(format);
  } else {
    cursor.createList(style);
  }
}

void Control_RichTextEditInstance::ClearFormat() {
  QTextCursor cursor = textCursor();
  // One edit block, so a single undo restores everything that is cleared here.
  cursor.beginEditBlock();
  // Character formats are cleared only over a selection. The block's character format and its
  // block format are replaced in any case, so indent, alignment and list membership all go.
  if (cursor.hasSelection()) cursor.setCharFormat(QTextCharFormat());
  cursor.setBlockCharFormat(QTextCharFormat());
  cursor.setBlockFormat(OutOfList());
  cursor.endEditBlock();
}

void Control_RichTextEditInstance::PasteAsPlainText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  // Only the clipboard's text is inserted, so formatting and images are dropped. Without text,
  // nothing happens.
  if (data && data->hasText()) insertPlainText(data->text());
}

// Only the name is inserted; the document fetches the image through loadResource.
void Control_RichTextEditInstance::InsertImage(const String& image) { textCursor().insertImage(Text(image)); }

// ---------------------------------------------------------------- images

bool Control_RichTextEditInstance::canInsertFromMimeData(const QMimeData* source) const {
  // Non-image data is left to QTextBrowser. An image is accepted only when its PNG encoding fits
  // the limit, the same measure insertFromMimeData applies.
  const QImage image = Control_MimeImage(source);
  if (image.isNull()) return QTextBrowser::canInsertFromMimeData(source);
  return Natural(Screen_Png(image).size()) <= GuiShell_ImageSizeLimit();
}

void Control_RichTextEditInstance::insertFromMimeData(const QMimeData* source) {
  for (const QString& format : source->formats())
    WriteWarning("insertFromMimeData %s", format.toUtf8().constData());
  // The widget inserts nothing into a read-only document; a pasted image
  // would otherwise go to the program and into the text all the same.
  if (isReadOnly()) return;
  const QImage image = Control_MimeImage(source);
  if (image.isNull()) {
    QTextBrowser::insertFromMimeData(source);
    return;
  }
  const QByteArray png = Screen_Png(image);
  if (Natural(png.size()) > GuiShell_ImageSizeLimit()) {
    WriteWarning("Image too big %u", unsigned(png.size()));
    return;
  }
  // The program answers the PNG bytes with a resource name. An empty name means nothing was
  // stored, and nothing is inserted.
  const std::string key = GuiShell_PasteImage(png.toStdString());
  if (key.empty()) {
    WriteWarning("Pasted image of %u bytes not inserted: the program keeps no images", unsigned(png.size()));
    return;
  }
  const QString name = QString::fromStdString(key);
  // The decoded image is registered under that name before insertion, so the document shows it
  // without a load through the cache.
  mydocument->addResource(QTextDocument::ImageResource, QUrl(name), image);
  textCursor().insertImage(name);
}

// ---------------------------------------------------------------- grip band

void Control_RichTextEditInstance::UpdateGripBand() {
  // In a read-only edit the band is neither shown nor hidden here.
  if (isReadOnly()) return;
  const QTextCursor cursor = textCursor();
  const QTextCharFormat format = cursor.charFormat();
  // charFormat is the format of the character before the cursor. The band therefore appears when
  // the cursor sits right after an image and nothing is selected.
  if (cursor.hasSelection() || !format.isImageFormat()) {
    gripband->hide();
    return;
  }
  QTextCursor before = cursor;
  // Stepping one character back puts the rectangle at the image's left edge. At a block start the
  // cursor stays where it is.
  if (!before.atBlockStart()) before.movePosition(QTextCursor::PreviousCharacter);
  const QRect at = cursorRect(before);
  const QTextImageFormat image = format.toImageFormat();
  int width = int(image.width());
  // A width of 0 means the format sets none. The natural width then comes from the resource as a
  // QPixmap, a QImage, or bytes decoded by fromData, which gives 0 when they don't decode.
  if (width == 0) {
    const QVariant resource = mydocument->resource(QTextDocument::ImageResource, QUrl(image.name()));
    if (resource.userType() == QMetaType::QPixmap)
      width = qvariant_cast<QPixmap>(resource).width();
    else if (resource.userType() == QMetaType::QImage)
      width = qvariant_cast<QImage>(resource).width();
    else
      width = QImage::fromData(resource.toByteArray()).width();
  }
  // The band is as high as the cursor rectangle, that is, the line, and is placed one pixel inside
  // it.
  gripband->setGeometry(at.x() + 1, at.y() + 1, width, at.height());
  gripband->show();
  gripband->raise();
}

void Control_RichTextEditInstance::ResizeImage(const QRect& rect) {
  QTextCursor cursor = textCursor();
  QTextCharFormat format = cursor.charFormat();
  if (!format.isImageFormat()) return;
  QTextImageFormat image = format.toImageFormat();
  image.setWidth(rect.width());
  image.setHeight(rect.height());
  const int position = cursor.position();
  QTextCursor select = cursor;
  // This selects the image character, which is the one before the cursor or, at a block start, the
  // one after. That matches UpdateGripBand's choice.
  select.movePosition(cursor.atBlockStart() ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter,
                      QTextCursor::KeepAnchor);
  select.mergeCharFormat(image);
  // The edit's cursor is replaced by a fresh one at the same position, with no selection.
  QTextCursor back(mydocument);
  back.setPosition(position);
  setTextCursor(back);
}

Control_GripBand::Control_GripBand(QWidget* parent) : QWidget(parent) {
  // Mouse tracking lets moves without a pressed button reach mouseMoveEvent, which sets the resize
  // pointer. The minimum equals one grip, and mouseMoveEvent refuses any drag below it.
  setMouseTracking(true);
  setMinimumSize(8, 8);
  hide();
}

std::map<Control_GripBand::Grip, QRectF> Control_GripBand::GripPositions() const {
  const int w = width(), h = height();
  // The corners are 8 px squares flush with the edges; on an 8x8 band all four coincide.
  std::map<Grip, QRectF> grips{{TopLeft, QRectF(0, 0, 8, 8)},
                               {TopRight, QRectF(w - 8, 0, 8, 8)},
                               {BottomLeft, QRectF(0, h - 8, 8, 8)},
                               {BottomRight, QRectF(w - 8, h - 8, 8, 8)}};
  // At 24 px the middle square spans 8..16, touching the corners at 0..8 and 16..24 without
  // overlapping them. That is why 23 is excluded.
  if (w > 23) {
    grips[TopMiddle] = QRectF(w / 2 - 4, 0, 8, 8);
    grips[BottomMiddle] = QRectF(w / 2 - 4, h - 8, 8, 8);
  }
  if (h > 23) {
    grips[Left] = QRectF(0, h / 2 - 4, 8, 8);
    grips[Right] = QRectF(w - 8, h / 2 - 4, 8, 8);
  }
  return grips;
}

Control_GripBand::Grip Control_GripBand::GripAt(const QPointF& at) const {
  // std::map iterates in enum order, so where squares overlap the lowest grip wins: on an 8x8 band
  // every point gives BottomRight.
  for (const auto& [grip, square] : GripPositions())
    if (square.contains(at)) return grip;
  return NoGrip;
}

void Control_GripBand::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The outline shows only while a grip is being dragged.
  if (drag_grip != NoGrip) {
    painter.setPen(gripcolor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  for (const auto& [grip, square] : GripPositions()) painter.fillRect(square, gripcolor);
}

void Control_GripBand::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isVisible()) return;
  const QPointF at(qRound(event->position().x()), qRound(event->position().y()));
  const Grip grip = GripAt(at);
  if (grip == NoGrip) return;
  drag_grip = grip;
  // Deltas are measured in scene coordinates, so they are not disturbed by the band moving under
  // the pointer.
  drag_pos = event->scenePosition();
}

void Control_GripBand::mouseMoveEvent(QMouseEvent* event) {
  // Without a drag, only the pointer shape follows the grip under it.
  if (drag_grip == NoGrip) {
    switch (GripAt(event->position())) {
      case TopLeft:
      case BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
      case TopRight:
      case BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
      case TopMiddle:
      case BottomMiddle:
        setCursor(Qt::SizeVerCursor);
        break;
      case Left:
      case Right:
        setCursor(Qt::SizeHorCursor);
        break;
      case NoGrip:
        setCursor(Qt::ArrowCursor);
        break;
    }
    return;
  }
  const QPointF now = event->scenePosition();
  // Deltas run from the last accepted position. Top and left grips move the origin and shrink the
  // size by the same amount, so the opposite edge stays put: TopLeft with dx 3 and dy -2 on
  // (10,10) 40x30 gives (13,8) 37x32.
  const double dx = now.x() - drag_pos.x(), dy = now.y() - drag_pos.y();
  double x = geometry().x(), y = geometry().y(), w = width(), h = height();
  switch (drag_grip) {
    case BottomRight:
      w += dx, h += dy;
      break;
    case TopLeft:
      x += dx, y += dy, w -= dx, h -= dy;
      break;
    case TopMiddle:
      y += dy, h -= dy;
      break;
    case TopRight:
      y += dy, h -= dy, w += dx;
      break;
    case Left:
      x += dx, w -= dx;
      break;
    case Right:
      w += dx;
      break;
    case BottomLeft:
      x += dx, w -= dx, h += dy;
      break;
    case BottomMiddle:
      h += dy;
      break;
    case NoGrip:
      break;
  }
  // A step outside the size limits is dropped whole and drag_pos stays, so the movement
  // accumulates until a later position fits.
  if (w < minimumWidth() || h < minimumHeight() || w > maximumWidth() || h > maximumHeight()) return;
  drag_pos = now;
  const int rx = qRound(x), ry = qRound(y);
  // Half of each origin's rounding error is added to the size. For x 10.6 and w 40.4: rx = 11, ex
  // = -0.2, and the width is round(40.2) = 40.
  const double ex = (x - rx) / 2, ey = (y - ry) / 2;
  setGeometry(rx, ry, qRound(w + ex), qRound(h + ey));
  update();
}

void Control_GripBand::mouseReleaseEvent(QMouseEvent*) {
  // The final geometry, in parent coordinates, is reported once per drag. A release without a drag
  // emits nothing.
  if (drag_grip != NoGrip) emit ResizeFinished(geometry());
  drag_pos = QPointF();
  drag_grip = NoGrip;
  update();
}
