// The rich text edit (kind 29): an editable HTML view over the program's
// list of entries, each one top-level element of the body (header, NUL,
// content) or, with flag 0x10, one line of the HTML text. What the edit
// shows is compared with the program's entries one by one: an echo of the
// user's own text leaves the document alone, and the user's changes travel
// as the plain edit's structure and text keys. Formatting, images and the
// grip band are in control_richfmt.cpp.
#pragma once

#include <QByteArray>
#include <QTextBrowser>

#include "render/control_common.h"
#include "render/control_q.h"
#include "render/control_richfmt.h"

class Control_RichTextEditInstance : public Control_Leaf<QTextBrowser, true> {
 public:
  Control_RichTextEditInstance(const Recno_Ref& record, QWidget* parent);

  bool event(QEvent* event) override;
  QVariant loadResource(int type, const QUrl& name) override;

  // ------------------------------------------------ the instance

  bool HasSelection() override { return copyavailable; }
  void Find(const QString& text, unsigned flags) override;
  void HiddenUpdate() override;
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  // Formatting at the cursor (control_richfmt.cpp).
  Natural CurrentIndent() override;
  String CurrentFont() override;
  String CurrentForeground() override;
  String CurrentBackground() override;
  String CurrentAlignment() override;
  String CurrentAnchorHref() override;
  String CurrentListStyle() override;
  void SetCurrentIndent(int indent) override;
  void SetCurrentFont(const String& value) override;
  void SetCurrentForeground(const String& value) override;
  void SetCurrentBackground(const String& value) override;
  void SetCurrentAlignment(const String& value) override;
  void SetCurrentAnchorHref(const String& value) override;
  void SetCurrentListStyle(const String& value) override;
  void ClearFormat() override;
  void PasteAsPlainText() override;
  void InsertImage(const String& image) override;

  // ------------------------------------------------ its own

  // Pasted and dropped data: an image only within the application's size
  // limit (control_richfmt.cpp).
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

  // The program's entries into the document, when they differ from what
  // it shows (or always with force); nothing while an edit waits.
  void UpdateContent(bool force);
  void UpdateHeight();
  // The document's change into keys.
  void ContentsChanged();
  // "FOLLOW", NUL, the encoded URL, NUL to the application.
  void AnchorClicked(const QUrl& url);
  // The band over the image at the cursor; the image resized to rect.
  void UpdateGripBand();
  void ResizeImage(const QRect& rect);
  // The style's text colour into the palette.
  void TextColorRule(const QString& style);

  Control_UserEdit edit;
  bool copyavailable = false;
  int maxrows = 0;
  QByteArray contents;
  bool detectnumbers = false;
  bool detecturis = false;
  bool palette_set = false;
  Control_ImageCache images{*this};
  Control_GripBand* gripband = nullptr;
  Control_TextDocument* mydocument = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool LineForm() { return (Flags() & 0x10) != 0; }
  // The automatic numbered list and link of the typed key; true when the
  // key was taken.
  bool AutoList(const QKeyEvent& event);
  void AutoLink(const QKeyEvent& event);
  void SendKey(const Key& key);
};

// The automatic link's pattern: an optional web or ftp scheme and user,
// then a public IPv4 address or a host name with a top-level domain of two
// letters or more, an optional port and path. Compiled once.
bool Control_IsLinkWord(const QString& word);
const char* Control_LinkPattern();

Control_Instance* Control_MakeRichTextEdit(const Recno_Ref& record, bool margins, QWidget* parent,
                                           bool custom);
