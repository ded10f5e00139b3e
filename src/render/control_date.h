// The date/time edit control (kind 11): a field for a date, a date with time or
// a time of day, whose earliest date-time stands for no value; typed text goes
// to the program when it is committed, steps and popup picks at once, as
// seconds since 1970-01-01 00:00 UTC. Its popup calendar carries a clear, a
// minus and a plus button whose keys the program interprets.
#pragma once

#include <QDateTimeEdit>

#include "render/control_q.h"

class Control_CalendarWidget;
class QToolButton;

class Control_DateTimeEdit : public QDateTimeEdit {
  Q_OBJECT
 public:
  explicit Control_DateTimeEdit(QWidget* parent) : QDateTimeEdit(parent) {}

 public Q_SLOTS:
  virtual void DateTimeChanged(const QDateTime& value) = 0;
  virtual void EditSelectionChanged() = 0;
  virtual void DeleteClicked() = 0;
  virtual void PlusClicked() = 0;
  virtual void MinusClicked() = 0;
  virtual void TextChanged(const QString& text) = 0;
  virtual void SetDate(const QDate& date) = 0;
};

class Control_DateTimeEditInstance : public Control_DateTimeEdit, public Control_DirtyInstance {
 public:
  Control_DateTimeEditInstance(const Recno_Ref& record, QWidget* parent);
  ~Control_DateTimeEditInstance() override;

  bool event(QEvent* event) override;
  QValidator::State validate(QString& text, int& pos) const override;
  void stepBy(int steps) override;
  QDateTime dateTimeFromText(const QString& text) const override;
  QString textFromDateTime(const QDateTime& value) const override;

  void DateTimeChanged(const QDateTime& value) override;
  void EditSelectionChanged() override;
  void DeleteClicked() override;
  void PlusClicked() override;
  void MinusClicked() override;
  void TextChanged(const QString& text) override;
  void SetDate(const QDate& date) override;

  QWidget& Widget() override { return *this; }
  unsigned SubcontrolCount() override { return 0; }
  Control_Instance* SubcontrolAt(unsigned) override { return nullptr; }
  bool HasSelection() override;
  void HiddenUpdate() override;
  void VisibleUpdate() override;
  bool Consume(const Key& key, bool wontretry) override;

  // Flags 0x10, 0x20, 0x40.
  bool DateOnly() const { return flags & 0x10; }
  bool TimeOnly() const { return flags & 0x20; }
  bool AcceptNull() const { return flags & 0x40; }
  // The default locale's short date format ("dd.MM.yy" read as "d.M.yy"),
  // with " h:mm" unless date-only; "h:mm" for a time of day.
  QString DateFormat() const;

  Control_CalendarWidget* calendar = nullptr;
  QToolButton* deletebutton = nullptr;
  QToolButton* plusbutton = nullptr;
  QToolButton* minusbutton = nullptr;
  Control_UserEdit edit;
  bool isnull = true;

 protected:
  StepEnabled stepEnabled() const override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The locale's short date format, "dd.MM.yy" read as "d.M.yy".
  static QString ShortDateFormat();
  // A text that reads as a date in the short date format: that date at the
  // time of day of the earliest date-time; else invalid.
  QDateTime DateAtOffset(const QString& text) const;
  void PopupButtons();
  // A key of the popup's buttons.
  void Send(const Key& key);

  const unsigned flags;
};
