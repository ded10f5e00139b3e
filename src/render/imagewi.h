// ImageWidget: a picture scaled to the pane, decoded from bytes, or the
// desktop's icon for the type of a named file. The picture is kept for the
// last drawn size, so a redraw at that size (every page of a print) decodes
// nothing.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "render/widget.h"

class ImageWidget : public Widget {
 public:
  // An image given as bytes.
  void SetFile(const char* bytes, size_t length);
  // A named file with its content, shown as its type's icon. Only the
  // name's last path component names the temporary file the icon is looked
  // up for; "", "." and ".." (and names with a NUL) name none, and such a
  // file shows no icon.
  void SetFile(const QString& filename, const QByteArray& bytes);

  int32_t ProcessMouse(const String&, int32_t, int32_t) override { return -1; }
  int32_t ProcessMouse2(const String&, int32_t, int32_t) override { return -1; }
  void Redraw(Frame& frame) override;
  uint32_t PageCount() override { return 1; }

  // Pictures made so far by all image widgets (decodes and icon lookups).
  static uint64_t Renders();

 private:
  QString filename;  // null: the bytes are the image
  QByteArray content;
  QPixmap pixmap;
  QSize drawnsize;  // the size the picture was made for; invalid before
};

// The name a file's icon is looked up under: its last path component, or
// an empty string when that cannot name a file.
QString ImageWidget_FileName(const QString& filename);
