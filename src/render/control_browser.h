// The read-only text controls: the text browser (28), which shows the HTML the
// program assembles with the program's images and reports clicked links
// as text, and the label (8): plain, one link, elided to its width, or a
// caption as wide as the widest of its group. Neither reads a local file
// its HTML names.
#pragma once

#include <QHash>
#include <QLabel>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include "render/control_common.h"
#include "render/control_q.h"
#include "render/control_richfmt.h"

class Control_TextBrowserInstance;

class Control_TextBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit Control_TextBrowser(QWidget* parent) : QTextBrowser(parent) {}

 public Q_SLOTS:
  virtual void AnchorClicked(const QUrl& url) = 0;
};

class Control_TextBrowserInstance : public Control_Leaf<Control_TextBrowser> {
 public:
  Control_TextBrowserInstance(const Recno_Ref& record, QWidget* parent);

  bool event(QEvent* event) override;
  // An image from the program's images, loaded once per name inside a read
  // step (a change of the image re-reads the control); any other resource
  // is none.
  QVariant loadResource(int type, const QUrl& name) override;
  void AnchorClicked(const QUrl& url) override;

  void HiddenUpdate() override;
  void VisibleUpdate() override;

  QString label;
  Control_ImageCache images{*this};
  Control_TextDocument* mydocument;
};

class Control_Label : public QLabel {
  Q_OBJECT
 public:
  explicit Control_Label(QWidget* parent) : QLabel(parent) {}

 public Q_SLOTS:
  virtual void LinkActivated(const QString& link) = 0;
};

class Control_LabelInstance : public Control_Leaf<Control_Label> {
 public:
  Control_LabelInstance(const Recno_Ref& record, QWidget* parent);

  bool event(QEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void LinkActivated(const QString& link) override;

  int MaxCaptionSize() override;
  void UpdateCaptions() override;
  void HiddenUpdate() override;
  void VisibleUpdate() override;

  // The widget's text: a link label's wrapped into its one link.
  void SetText(const QString& text);
  // Elides the whole text to the width; its tool tip follows.
  void Resize();

  bool iscaption;
  bool flexible;
  bool islink;
  bool wrap;
  bool hastooltip = false;
  QString fulltext;
  QString linkstyle;
  int fullwidth = 0;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The control whose captions this caption aligns with.
  Control_Instance* CaptionGroup() const;

  unsigned flags;
  // The text last given to SetText (the widget may show less of it).
  QString giventext;
};

// A label's rich text without what its own loader would read from local
// files: style-sheet links, images that are not the program's and
// background images go, each with a warning naming the record.
QString Control_LabelSafeText(const QString& text, const Recno_Ref& record);
