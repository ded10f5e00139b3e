// The rich text formats, what the rich text edit adds to the plain one besides
// the text itself: the document whose resources come only from the program's
// images, the image resource cache (also for the text browser), the grip band
// by which the user resizes a selected image, and the text forms of fonts,
// colours, alignments and list styles exchanged with the program.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <map>

#include "type/strings_.h"

class Control_Instance;
class QMimeData;

// The resources of a document of the controls: an image comes from the
// cache (null: none), anything else is refused, so no text can make the
// client read a local file or device.
QVariant Control_LoadResource(class Control_ImageCache* cache, int type, const QUrl& name);

// Image bytes by resource name, loaded once per name inside a read step of
// the owning instance, so a change of the image's data postpones it.
class Control_ImageCache {
 public:
  explicit Control_ImageCache(Control_Instance& owner) : owner(owner) {}

  QVariant Load(const QUrl& name);
  // Every name loaded again; a name whose bytes changed is stored and the
  // document asked to load it anew. True when one changed.
  bool Refresh(QTextDocument& document);
  int Size() const { return int(images.size()); }
  // The bytes kept for a name (invalid: none, or not loaded).
  QVariant Kept(const QUrl& name) const { return images.value(name); }

 private:
  Control_Instance& owner;
  QHash<QUrl, QVariant> images;
};

// A document whose resources come through Control_LoadResource.
class Control_TextDocument : public QTextDocument {
 public:
  Control_TextDocument(Control_ImageCache* cache, QObject* parent) : QTextDocument(parent), cache(cache) {}

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    return Control_LoadResource(cache, type, name);
  }

 private:
  Control_ImageCache* cache;
};

// The band over a selected image: eight grips by which it is resized.
class Control_GripBand : public QWidget {
  Q_OBJECT
 public:
  enum Grip { NoGrip, BottomRight, TopLeft, TopMiddle, TopRight, Left, Right, BottomLeft, BottomMiddle };

  explicit Control_GripBand(QWidget* parent);

  // The grip squares in the band's coordinates, by grip number; the
  // middle ones only on a band wider (higher) than 23 pixels.
  std::map<Grip, QRectF> GripPositions() const;
  // The first grip (by number) containing the point.
  Grip GripAt(const QPointF& at) const;

  QPointF drag_pos;
  Grip drag_grip = NoGrip;
  QColor gripcolor = Qt::blue;

 signals:
  void ResizeFinished(QRect geometry);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// ------------------------------------------------------------ text forms

// The font as the program reads it: family letters "SS", "SE" or "NP",
// then "B", "I", "U", "C", then a size in percent of the default point
// size in steps of 25 ("" at 100 %, "25%" at most).
String Control_FontSpec(const QFont& font, const QFont& base);
// The font a font text names, on the document's default font.
QFont Control_FontOf(const String& spec, const QFont& base);
// "#RRGGBB" in upper case, "" for no brush.
String Control_ColorText(const QBrush& brush);
// The image of pasted or dropped data: a readable local image file first,
// then the data's own image; null when none.
QImage Control_MimeImage(const QMimeData* data);
