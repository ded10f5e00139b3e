// Control instances: the base every control kind shares (at the same time
// the Qt widget that shows a control record and a visual instance of the
// foundry "CONTROL"), its variant with a dirty flag, the user-edit protocol
// of the editing kinds, and the one place where a control record becomes a
// widget: the table of kinds by "Control_Type" code.
//
// Each kind derives from its Qt widget class first and from
// Control_Instance (or Control_DirtyInstance) second; deleting the widget
// deletes the instance, and Qt's deletion of a widget's children deletes
// the child controls' instances with it. Every kind's destructor calls
// BeforeDestruction first, while its SubcontrolAt still answers.
#pragma once

#include <QHash>
#include <QSizePolicy>
#include <QString>
#include <cstdint>
#include <utility>

#include "events/depend.h"
#include "render/visual.h"
#include "type/natural.h"
#include "type/recno.h"
#include "type/strings_.h"

class Control_ComboBoxInstance;
class Control_CustomInstance;
class Control_ListInstance;
class Key;
class Menu_MenuInstance;
class QFontMetrics;
class QLayout;
class QMenu;
class QPoint;
class QWidget;

// The widget property that holds the focus segment of a control whose focus
// a view has read.
inline constexpr char Control_FOCUSPROPERTY[] = "vvm_control_focus_primary";

// A string of the program as Qt shows it.
QString Control_QString(const String& s);

// The five dependency segments of a control the "Control::" views read.
enum class Control_Segment { SIZE, FOCUS, SELECTION, DIRTY, FORMAT };

class Control_Instance : public Visual_Instance {
 public:
  // Registers in the foundry; the common segments already read are
  // signalled (a control now exists).
  explicit Control_Instance(const Recno_Ref& record);
  // The cell-editor pointer is cleared, the context menus go, and the
  // segments read of this control are signalled (all skipped while the
  // application closes prematurely).
  ~Control_Instance() override;

  // ------------------------------------------------ the visual instance

  // Forwards the key to the foundry's handler for the record.
  bool Consume(const Key& key, bool wontretry) override;
  // Context menus not on screen go; the record is saved.
  void BeforeFlush() override;
  // The focus property goes, the segments are zero again; the record is
  // read back.
  void AfterFlush() override;
  Control_Instance* ToControl() override { return this; }
  // The top-level window of the widget.
  QWidget* ParentWindow() override;
  // The update cycle: HiddenUpdate, the pending state, then VisibleUpdate
  // when the widget is visible (else when it is next shown).
  void Update() override;

  // ------------------------------------------------ the kinds' operations

  // Captions aligned by containers (boxes, group boxes) and labels.
  virtual bool FixCaptions();
  virtual int MaxCaptionSize();
  virtual void UpdateCaptions();
  virtual QWidget& Widget() = 0;
  virtual Control_CustomInstance* Custom();
  virtual Control_ComboBoxInstance* ComboBox();
  virtual Control_ListInstance* List();
  // The child controls (a slot may be empty); leaves have none.
  virtual unsigned SubcontrolCount() = 0;
  virtual Control_Instance* SubcontrolAt(unsigned index) = 0;
  // What the "Control::" built-ins ask; the kinds that support one
  // override it.
  virtual void ShowToolTip(unsigned x, unsigned y, const QString& text);
  virtual void SelectAll();
  virtual void ClearFormat();
  virtual void PasteAsPlainText();
  virtual void Edit(int column);
  virtual void SetCurrentIndent(int indent);
  virtual void SetCurrentFont(const String& value);
  virtual void SetCurrentForeground(const String& value);
  virtual void SetCurrentBackground(const String& value);
  virtual void SetCurrentAlignment(const String& value);
  virtual void SetCurrentAnchorHref(const String& value);
  virtual void SetCurrentListStyle(const String& value);
  virtual void Find(const QString& text, unsigned flags);
  virtual void InsertImage(const String& image);
  virtual void GoTo(const Recno_Ref& row, Natural column);
  virtual bool HasSelection();
  virtual bool IsDirty();
  virtual Natural CurrentIndent();
  virtual String CurrentFont();
  virtual String CurrentForeground();
  virtual String CurrentBackground();
  virtual String CurrentAlignment();
  virtual String CurrentAnchorHref();
  virtual String CurrentListStyle();
  // What the widget needs even while hidden, and what only a visible widget
  // shows; both read inside the read step.
  virtual void HiddenUpdate() = 0;
  virtual void VisibleUpdate() = 0;

  // ------------------------------------------------ reads (in a read step)

  // From the kind's show event: the VisibleUpdate skipped while hidden.
  void AboutToShow();
  // "Control_Flags", read statically (also outside a read step); 0 without.
  unsigned Flags();
  // "Control_Count" / "Control_Count2" limited to max; with evalpending a
  // pending value marks the update pending.
  unsigned Count(unsigned max, bool evalpending);
  unsigned Count2(unsigned max, bool evalpending);
  // The column at the record, or at (record, p); a pending value marks the
  // update pending.
  Recno_Ref Eval(ColumnRunTime_Base* column);
  Recno_Ref EvalAt(ColumnRunTime_Base* column, Natural p);
  // The same at an argument made once for several columns (At).
  Recno_Ref EvalFor(ColumnRunTime_Base* column, const Recno_Ref& argument);
  Recno_Ref At(Natural p);
  Recno_Ref ContentAt(Natural i);
  bool Pending() const { return pending || pendingsubcontrols != 0; }
  bool ConsumesEnter();
  // "Control_ConsumesEscape" when declared, else "Control_ConsumesEnter".
  bool ConsumesEscape();

  // ------------------------------------------------ look

  // "Control_Style": "##" selects this widget alone; set only when it
  // changes, an empty style only once another was set.
  void SetStyle();
  // "Control_Font" when declared, likewise.
  void SetFont();
  // The stretches are kept even where a splitter parent keeps its own.
  void SetSizePolicy(QSizePolicy policy);
  // The layout's spacing by flag bits 1-2: 0, 1 or the style's.
  void SetSpacing(QLayout& layout);
  std::pair<int, int> HiddenStretch() const { return hiddenstretch; }

  // ------------------------------------------------ focus

  // Once per instance (a second is fatal); counts a pending child in its
  // new parent; unless nofocus, puts it into the tab chain.
  void SetParentControl(Control_Instance* parent, bool nofocus);
  void SetFocusPolicy(Qt::FocusPolicy policy);
  // The widget, or the first subcontrol that can, takes the focus.
  bool SetFocus();
  bool AcceptsTabFocus();
  Control_Instance* FirstFocusableControl();
  Control_Instance* LastFocusableControl(Control_Instance* before);
  Control_Instance* ChainFocusable(Control_Instance* after);
  void FixTabOrder();
  // The program learns of focus changes as FOCUSIN and FOCUSOUT keys.
  void ProcessFocusEvent(bool in);

  // ------------------------------------------------ pending state

  // Carries a flip of this instance's state (old: before) up the tree; a
  // flip of the root is one pending event to its window, sent at once.
  void CheckPending(bool old);
  // First in every kind's destructor: withdraws the pending state from the
  // parent and cuts the children loose from this instance.
  void BeforeDestruction();
  Control_Instance* ParentControl() const { return parentcontrol; }
  uint32_t PendingSubcontrols() const { return pendingsubcontrols; }

  // ------------------------------------------------ segments

  // The kinds signal a property change; nothing while none was read.
  void FocusChanged() { Signal(focusprimary); }
  void SelectionChanged() { Signal(selectionprimary); }
  void DirtyChanged() { Signal(dirtyprimary); }
  void FormatChanged() { Signal(formatprimary); }
  // The segment of a kind (this instance's, or the common one for records
  // without instance).
  Depend_PrimarySegment& Segment(Control_Segment kind);
  static Depend_PrimarySegment& CommonSegment(Control_Segment kind);
  // After a commit the common segments are made anew when next read.
  static void ResetCommonSegments();

  // ------------------------------------------------ context menus

  // "Control_Menu" at (record, pos), read directly (no dependency): its
  // menu, made once per menu record; null when it gives none.
  QMenu* GetContextMenu(unsigned pos);
  void ShowContextMenu(unsigned pos, const QPoint& global);

 protected:
  // Marks the running update pending.
  void MarkPending() { newpending = true; }

 private:
  static void Signal(Depend_PrimarySegment segment);
  // Deletes the context menus, but those on screen with keepvisible.
  void DropContextMenus(bool keepvisible);
  Control_Instance* SubcontrolIndex(Control_Instance* child, unsigned& index);

  Control_Instance* parentcontrol = nullptr;
  bool styleset = false;
  bool fontset = false;
  std::pair<int, int> hiddenstretch{-1, -1};
  bool pending = false;
  bool newpending = false;
  uint32_t pendingsubcontrols = 0;
  bool needsupdate = false;
  QHash<uint32_t, Menu_MenuInstance*> contextmenu;
  Depend_PrimarySegment sizeprimary = 0;
  Depend_PrimarySegment focusprimary = 0;
  Depend_PrimarySegment selectionprimary = 0;
  Depend_PrimarySegment dirtyprimary = 0;
  Depend_PrimarySegment formatprimary = 0;
  bool objectnameset = false;

  static Depend_PrimarySegment commonsizeprimary;
  static Depend_PrimarySegment commonfocusprimary;
  static Depend_PrimarySegment commonselectionprimary;
  static Depend_PrimarySegment commondirtyprimary;
  static Depend_PrimarySegment commonformatprimary;
};

// The spin-box and date/time kinds: text typed but not yet handed to the
// program.
class Control_DirtyInstance : public Control_Instance {
 public:
  using Control_Instance::Control_Instance;

  bool IsDirty() override { return changed; }
  // A flip signals the dirty segment.
  void SetChanged(bool now);

 private:
  bool changed = false;
};

// The user-edit protocol every editing kind follows with its widget.
struct Control_UserEdit {
  // Edits sent and not answered yet: the widget keeps what the user made.
  uint32_t pendingchanges = 0;
  // Set while the kind writes the program's value into its widget: its
  // change signals are no edits then.
  bool ignorechange = false;

  // A widget signal reported a user change: unless the kind is writing,
  // the edit is counted and its key handed to the framework (consumed now,
  // or queued to be retried). False when ignored.
  bool Send(Control_Instance& instance, const Key& key);
  // The kind's Consume of a key of its own edits, with the foundry's
  // answer: once consumed or given up (wontretry) the edit is answered,
  // and the last answer re-reads the record. Returns consumed.
  bool Answer(Control_Instance& instance, bool consumed, bool wontretry);
  // No edit waits: the widget may show the program's value.
  bool Settled() const { return pendingchanges == 0; }

  // Raises ignorechange for its lifetime.
  class Writing {
   public:
    explicit Writing(Control_UserEdit& edit) : flag(edit.ignorechange), saved(edit.ignorechange) {
      flag = true;
    }
    ~Writing() { flag = saved; }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    bool& flag;
    bool saved;
  };
};

// ------------------------------------------------------------ creation

// A kind's construction: the instance of record, built with its widget
// under parent (may be null); margins and the custom flag as given.
using Control_Make = Control_Instance* (*)(const Recno_Ref& record, bool margins, QWidget* parent,
                                           bool custom);
// The kind of a code: its instance class, and how it is made (null for the
// web view's code 25 until the web view library installs it, as vyl does at
// its start).
struct Control_Kind {
  const char* classname;
  Control_Make make;
};
// Codes 1 to 30; every other code is the custom-drawn kind.
const Control_Kind& Control_KindOf(Natural code);
// Installs the construction of a code's kind (every other code: the
// custom-drawn kind's); returns the previous one.
Control_Make Control_SetKind(Natural code, Control_Make make);

// The instance of a control record, of the kind its static "Control_Type"
// names (0 without value), after its first update; never null. A kind whose
// construction is not installed (the web view in a process without it) is a
// fatal report naming the code and the record.
Control_Instance* Control_CreateControl(const Recno_Ref& record, bool margins, QWidget* parent, bool custom);
// Hides the widget, then deletes the instance with its widget and its
// children; null does nothing.
void Control_Delete(Control_Instance* instance);
// The horizontal advance of a string, or of one character.
int Control_StringWidth(const QFontMetrics& metrics, const QString& text);
int Control_StringWidth(const QFontMetrics& metrics, QChar c);

// The natives' hooks in the built-in tables: installed at set-up, removed
// at shut-down.
void Control_InstallNatives();
void Control_RemoveNatives();
