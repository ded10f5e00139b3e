// The text browser and the label: what they read of their record, the
// keys their links send, the label's elision and caption width, and the
// resources their HTML may load.
#include "render/control_browser.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QImage>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStyle>
#include <algorithm>
#include <string>

#include "error/errors.h"
#include "render/control_state.h"
#include "render/key.h"
#include "render/screen.h"
#include "util/autounlo.h"

namespace {

// Label flag bits, read once in the label's constructor.
constexpr unsigned CENTRED = 0x08;
constexpr unsigned WRAP = 0x10;
constexpr unsigned CAPTION = 0x20;
constexpr unsigned FLEXIBLE = 0x40;
constexpr unsigned RIGHT = 0x80;
constexpr unsigned LINK = 0x100;
constexpr unsigned BOLD = 0x200;
constexpr unsigned DESKTOP = 0x400;

// The count limit the text browser passes to Count.
constexpr unsigned MAXENTRIES = 500;

std::string RecordText(const Recno_Ref& record) {
  // The record's text is read inside an unlock frame. A null record or a null string gives "", and
  // Length keeps any embedded NULs.
  AutoUnlocker<String> frame;
  const String text = record ? record->ToString() : String();
  return std::string(text.Str() ? text.Str() : "", text.Length());
}

void LeftOut(const Recno_Ref& record, const QString& what) {
  WriteWarning("Label %s: local reference in %s left out", RecordText(record).c_str(),
               what.toUtf8().constData());
}

}  // namespace

// ---------------------------------------------------------------- text browser

Control_TextBrowserInstance::Control_TextBrowserInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent), mydocument(new Control_TextDocument(&images, this)) {
  // The browser opens no link itself; a clicked anchor reaches AnchorClicked and becomes a key.
  // The browser expands both ways with stretch 1.
  connect(this, &QTextBrowser::anchorClicked, this, &Control_TextBrowser::AnchorClicked);
  setDocument(mydocument);
  setReadOnly(true);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
  policy.setHorizontalStretch(1);
  policy.setVerticalStretch(1);
  SetSizePolicy(policy);
}

bool Control_TextBrowserInstance::event(QEvent* event) {
  // When Control_WhatsThisClicked takes the event, the base handler never sees it.
  return Control_WhatsThisClicked(event) || Control_TextBrowser::event(event);
}

QVariant Control_TextBrowserInstance::loadResource(int type, const QUrl& name) {
  return Control_LoadResource(&images, type, name);
}

void Control_TextBrowserInstance::AnchorClicked(const QUrl& url) {
  // Answered by the program's next update: nothing is counted.
  Process(Key(0, url.toEncoded(QUrl::FullyEncoded).toStdString()), true);
}

void Control_TextBrowserInstance::HiddenUpdate() { SetStyle(); }

void Control_TextBrowserInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  // Images are refreshed first so that a changed image forces setHtml even when the text is the
  // same. With entries, their texts are joined from position 1 to n; with none, the label text is
  // used. Unchanged text and images skip setHtml and its re-layout.
  const bool imagechanged = images.Refresh(*mydocument);
  const unsigned n = Count(MAXENTRIES, true);
  QString html;
  if (n > 0) {
    for (unsigned p = 1; p <= n; p++) html += Control_QString(EvalAt(s.labelat, p).GetStringOrEmpty());
  } else {
    html = Control_EvalText(*this, s.label);
  }
  if (html == label && !imagechanged) return;
  setHtml(html);
  label = html;
}

// ---------------------------------------------------------------- label

Control_LabelInstance::Control_LabelInstance(const Recno_Ref& record, QWidget* parent)
    : Control_Leaf(record, parent), flags(Flags()) {
  connect(this, &QLabel::linkActivated, this, &Control_Label::LinkActivated);
  iscaption = (flags & CAPTION) != 0;
  flexible = (flags & FLEXIBLE) != 0;
  islink = (flags & LINK) != 0;
  wrap = (flags & WRAP) != 0;
  // A caption takes the style's form-label alignment and ignores RIGHT and CENTRED; RIGHT beats
  // CENTRED.
  if (iscaption)
    setAlignment(Qt::Alignment(style()->styleHint(QStyle::SH_FormLayoutLabelAlignment, nullptr, this)));
  else if (flags & RIGHT)
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  else if (flags & CENTRED)
    setAlignment(Qt::AlignCenter);
  if (wrap) {
    // A wrapping label has a fixed height, which minimumSizeHint derives from its width.
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(0);
    SetSizePolicy(policy);
  }
}

bool Control_LabelInstance::event(QEvent* event) {
  return Control_WhatsThisClicked(event) || Control_Label::event(event);
}

void Control_LabelInstance::SetText(const QString& text) {
  QString shown = text;
  if (islink) {
    // For a link label, the text is escaped, bolded with BOLD and wrapped in one anchor, with the
    // icon text as its style. For example, "A&B" becomes <html><a href=open()>A&amp;B</a></html>.
    // giventext keeps the unwrapped text, and the result still passes the rich-text filter.
    const QString style = linkstyle.isEmpty() ? QString() : QStringLiteral(" style=\"") + linkstyle + u'"';
    QString inner = text.toHtmlEscaped();
    if (flags & BOLD) inner = QStringLiteral("<b>") + inner + QStringLiteral("</b>");
    shown = QStringLiteral("<html><a href=open()") + style + u'>' + inner + QStringLiteral("</a></html>");
  }
  giventext = text;
  setText(Control_LabelSafeText(shown, GetRecno()));
}

Control_Instance* Control_LabelInstance::CaptionGroup() const {
  // Climbs until an ancestor fixes captions or none is above. With no parent at all, the label is
  // its own group.
  auto* group = const_cast<Control_LabelInstance*>(this)->ParentControl();
  if (!group) return const_cast<Control_LabelInstance*>(this);
  while (!group->FixCaptions() && group->ParentControl()) group = group->ParentControl();
  return group;
}

int Control_LabelInstance::MaxCaptionSize() {
  // Only captions report a width: the base minimum hint, not the overridden one, so the result is
  // not circular.
  return iscaption ? Control_Label::minimumSizeHint().width() : 0;
}

void Control_LabelInstance::UpdateCaptions() {
  if (iscaption) updateGeometry();
}

void Control_LabelInstance::HiddenUpdate() {
  Control_State& s = Control_state;
  SetStyle();
  SetFont();
  bool stylechanged = false;
  // Only a link label with an icon expression takes a link style, and a change of that style
  // forces the text to be set again.
  if (islink && s.icon) {
    const QString wanted = Control_EvalText(*this, s.icon);
    stylechanged = wanted != linkstyle;
    linkstyle = wanted;
  }
  const QString wanted = Control_EvalText(*this, s.label);
  if (!flexible) {
    // A link label's widget holds the wrapped text: set every time.
    if (islink || stylechanged || wanted != giventext) SetText(wanted);
    if (iscaption) {
      Control_Instance* top = this;
      while (top->ParentControl() && !top->ParentControl()->FixCaptions()) top = top->ParentControl();
      top->UpdateCaptions();
    }
    return;
  }
  // The full width is measured with the base sizeHint after the full text is set and before Resize
  // elides it.
  if (!stylechanged && wanted == fulltext) return;
  SetText(wanted);
  fulltext = wanted;
  fullwidth = Control_Label::sizeHint().width();
  Resize();
}

void Control_LabelInstance::Resize() {
  // The text is elided to the current width. The tool tip shows the full text when it is cut,
  // unless the program has set its own tool tip.
  const QString elided = fontMetrics().elidedText(fulltext, Qt::ElideRight, width());
  if (elided != fulltext) {
    SetText(elided);
    if (!hastooltip) setToolTip(fulltext);
  } else {
    SetText(fulltext);
    if (!hastooltip) setToolTip(QString());
  }
}

void Control_LabelInstance::VisibleUpdate() {
  Control_State& s = Control_state;
  if (Screen::IsInWhatsThisMode()) setWhatsThis(Control_EvalText(*this, s.help));
  const QString tooltip = Control_EvalText(*this, s.tooltip);
  // A fixed-width label always takes the program's tool tip. A flexible one takes it only when
  // non-empty; once it turns empty, Resize restores the elision tool tip.
  if (!flexible || !tooltip.isEmpty()) {
    setToolTip(tooltip);
    if (flexible) hastooltip = true;
  } else if (hastooltip) {
    hastooltip = false;
    Resize();
  }
}

void Control_LabelInstance::LinkActivated(const QString& link) {
  // With DESKTOP, the link opens on the desktop. Otherwise the program gets a trigger key and
  // never the link text.
  if (flags & DESKTOP) {
    // A link the desktop cannot open is ignored.
    QDesktopServices::openUrl(QUrl(link));
    return;
  }
  Process(Key(Key::TRIGGER, false, false, false), true);
}

void Control_LabelInstance::resizeEvent(QResizeEvent* event) {
  Control_Label::resizeEvent(event);
  if (flexible) Resize();
}

void Control_LabelInstance::contextMenuEvent(QContextMenuEvent* event) {
  // The event is accepted even without a menu, so it does not reach the parent.
  event->accept();
  if (GetContextMenu(1)) ShowContextMenu(1, event->globalPos());
}

QSize Control_LabelInstance::sizeHint() const {
  QSize hint = Control_Label::sizeHint();
  // A flexible label asks for its full text's width, and a caption for its group's widest caption.
  if (flexible)
    hint.setWidth(fullwidth);
  else if (iscaption)
    hint.setWidth(CaptionGroup()->MaxCaptionSize());
  return hint;
}

QSize Control_LabelInstance::minimumSizeHint() const {
  QSize hint = Control_Label::minimumSizeHint();
  // A flexible label may shrink to the width of "...", or to less if its base minimum is smaller.
  if (flexible)
    hint.setWidth(std::min(hint.width(), Control_StringWidth(fontMetrics(), QStringLiteral("..."))));
  else if (iscaption)
    hint.setWidth(CaptionGroup()->MaxCaptionSize());
  if (wrap) hint.setHeight(heightForWidth(width()));
  return hint;
}

// ---------------------------------------------------------------- safe rich text

QString Control_LabelSafeText(const QString& text, const Recno_Ref& record) {
  // Plain text passes unchanged. Text between tag matches is copied as it is, and each tag is
  // either copied, copied with its fetches removed, or left out.
  if (!Qt::mightBeRichText(text)) return text;
  static const QRegularExpression link(QStringLiteral("<link\\b[^>]*>"),
                                       QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression image(QStringLiteral("<img\\b[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression source(
      QStringLiteral("\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression tag(
      QStringLiteral("<[^>]*>|<style\\b.*?</style\\s*>"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression fetch(
      QStringLiteral("url\\s*\\([^)]*\\)|\\bbackground\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
      QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype from = 0;
  // One pass over the tags (and style elements): each is kept, cut or
  // dropped.
  for (auto it = tag.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(from, m.capturedStart() - from);
    from = m.capturedEnd();
    QString piece = m.captured();
    // A matched tag begins with '<', so start 0 means the tag itself is a link element; it is left
    // out whole.
    if (link.match(piece).hasMatch() && link.match(piece).capturedStart() == 0) {
      LeftOut(record, piece);
      continue;
    }
    if (image.match(piece).hasMatch() && image.match(piece).capturedStart() == 0) {
      const QRegularExpressionMatch s = source.match(piece);
      // Only one of the three quoting forms captures, so joining them gives the src value. An
      // image stays only when that value loads as one of the program's image resources.
      const QString name = s.captured(1) + s.captured(2) + s.captured(3);
      if (name.isEmpty() || !Screen_LoadImageResource(QUrl(name)).isValid()) {
        LeftOut(record, piece);
        continue;
      }
    }
    if (fetch.match(piece).hasMatch()) {
      LeftOut(record, piece);
      // Other tags keep everything except url(...) and background= parts. For example, <td
      // background="x.png"> becomes <td >.
      piece.remove(fetch);
    }
    out += piece;
  }
  out += text.mid(from);
  return out;
}
