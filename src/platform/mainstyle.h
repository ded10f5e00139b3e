// The graphical run's application style: the platform's style with
// tool buttons laid out for text under their icons, labels drawn in full and
// a smaller menu arrow, item-view selections that change colour with the
// focus and cover the decoration, and read-only line-edit controls that ask
// for it drawn without a frame.
#pragma once

#include <QProxyStyle>

class QStyleOptionToolButton;

class Main_Style : public QProxyStyle {
  Q_OBJECT

 public:
  // Decides whether a read-only line edit is drawn without its frame (the
  // line-edit control's own flag); none installed: every frame is drawn.
  using UneditableHook = bool (*)(const QWidget* widget);

  // Over base, or over the platform's default style when base is null; the
  // style takes base over.
  explicit Main_Style(QStyle* base = nullptr);

  // The line-edit control installs its "darken uneditable" test here.
  static void SetDarkenUneditable(UneditableHook hook);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returndata = nullptr) const override;

 private:
  void DrawToolButtonLabel(const QStyleOptionToolButton* option, QPainter* painter,
                           const QWidget* widget) const;
};
