// The run-times of the system methods: one per argument shape, each reading
// its argument's components at invocation into an action that calls the
// chosen operation when executed; and the dummy that serves names no shape
// knows. Byte-string fields are copies in the long-lived pool, so an action
// survives the commits that empty the general pool.
#pragma once

#include "objects/systemmt.h"
#include "runtime/holderrt.h"
#include "runtime/methodrt.h"
#include "runtime/sysops.h"

// Component reading: a null record has null components, a null string reads
// as no bytes and a null natural as 0.
inline Recno_Ref SystemMethod_Head(HolderRunTime_Base* holder, const Recno_Ref& pair) {
  // The holder passed must be the run-time of the pair's own type, which is why the nested shapes
  // below keep one holder run-time per nesting level and split each level with the run-time that
  // matches it.
  return pair.ref ? holder->GetHead(pair) : Recno_Ref();
}
inline Recno_Ref SystemMethod_Tail(HolderRunTime_Base* holder, const Recno_Ref& pair) {
  return pair.ref ? holder->GetTail(pair) : Recno_Ref();
}
// Takes exactly Length() bytes from Str() rather than stopping at a terminator. A String with no
// buffer reads as empty, just as a null record does.
inline StdString SystemMethod_Bytes(const Recno_Ref& record) {
  if (!record.ref) return StdString();
  String s = record->GetString();
  return s.Str() ? StdString(s.Str(), s.Length()) : StdString();
}
// Delegates to the record's own or-zero reading, so a missing number and a stored zero look alike
// to the operation.
inline Natural SystemMethod_Natural(const Recno_Ref& record) { return record.GetNaturalOrZero(); }
inline bool SystemMethod_Bool(const Recno_Ref& record) { return record.GetBoolOrFalse(); }
// Hands back the record's String itself rather than a byte copy; actions that keep such a value
// past invocation wrap it in SystemMethod_KeptString.
inline String SystemMethod_String(const Recno_Ref& record) {
  return record.ref ? record->GetString() : String();
}

// Resolves a type to its holder run-time. Run-times call it only in their constructors, once per
// nesting level, so Invoke only splits records.
HolderRunTime_Base* SystemMethod_HolderRunTime(Re<Holder> holder);

// A String kept for an action's life.
class SystemMethod_KeptString {
 public:
  // The Lock here and the Unlock in the destructor bracket the action's life. Copying is deleted
  // so that each Lock is matched by exactly one Unlock.
  explicit SystemMethod_KeptString(const String& s) : value(s) { value.Lock(); }
  SystemMethod_KeptString(const SystemMethod_KeptString&) = delete;
  SystemMethod_KeptString& operator=(const SystemMethod_KeptString&) = delete;
  ~SystemMethod_KeptString() { value.Unlock(); }
  String value;
};

// Calls op with the arguments; an operation left empty warns as the dummy
// does.
template <class F, class... A>
void SystemMethod_Call(const SystemMethod_Operation<F>& action, A&&... args) {
  // An operation the name parser could not resolve leaves op empty. Such an action then reports
  // its name through SystemMethod_Dummy instead of doing anything, e.g. a LowFile action whose
  // name matched nothing. The casts forward each argument with its own value category.
  if (action.op)
    action.op(static_cast<A&&>(args)...);
  else
    SystemMethod_Dummy(action.name);
}

// The parts every group run-time shares: its argument holder; it reads no
// column, so marking finds nothing to pass on.
class SystemMethod_RunTimeBase {
 public:
  // The run-time of the whole argument type; only the outermost pair of an argument is split with
  // it.
  HolderRunTime_Base* holder;
  // The holder run-time is looked up once here, not on each invocation.
  explicit SystemMethod_RunTimeBase(SystemMethod& o) : holder(SystemMethod_HolderRunTime(o.holder)) {}
  void FlagDependencies(uint32_t) {}
  HolderRunTime_Base* HolderOf() { return holder; }
};

// TAG is used in no member; it only makes each instantiation a distinct class. Every non-dummy
// action answers IsCallback with true.
template <int TAG>
class SystemMethod_SimpleAction : public MethodRunTime_Action {
 public:
  // Parsed from the method's name by the run-time and copied into each action it creates.
  SystemMethod_Operation<SystemMethod_Simple> action;
  explicit SystemMethod_SimpleAction(SystemMethod_Operation<SystemMethod_Simple> action) : action(action) {}
  void Execute() override { SystemMethod_Call(action); }
  bool IsCallback() override { return true; }
};

template <int TAG>
class SystemMethod_SimpleRunTime : public SystemMethod_RunTimeBase {
 public:
  SystemMethod_Operation<SystemMethod_Simple> action;
  explicit SystemMethod_SimpleRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o), action(SystemMethod_ParseSimple(o.action)) {}
  // The record is ignored because this shape takes no argument. Each invocation gets a fresh
  // action. The second field is the pending flag, as the print run-time shows, and the third
  // matches the action's IsCallback.
  MethodRunTime_Invoked Invoke(const Recno_Ref&) {
    return {new SystemMethod_SimpleAction<TAG>(action), false, true};
  }
};

template <int TAG>
class SystemMethod_LowFileAction : public MethodRunTime_Action {
 public:
  SystemMethod_Operation<SystemMethod_LowFile> action;
  // The argument's bytes, read when the method was invoked, so a later change to the record does
  // not reach Execute.
  StdString value;
  SystemMethod_LowFileAction(SystemMethod_Operation<SystemMethod_LowFile> action, StdString value)
      : action(action), value(static_cast<StdString&&>(value)) {}
  // The stored bytes go to the operation as one argument.
  void Execute() override { SystemMethod_Call(action, value); }
  bool IsCallback() override { return true; }
};

template <int TAG>
class SystemMethod_LowFileRunTime : public SystemMethod_RunTimeBase {
 public:
  SystemMethod_Operation<SystemMethod_LowFile> action;
  explicit SystemMethod_LowFileRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o), action(SystemMethod_ParseLowFile(o.action)) {}
  // The whole argument record is the byte string, so a null record gives the operation no bytes.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    return {new SystemMethod_LowFileAction<TAG>(action, SystemMethod_Bytes(record)), false, true};
  }
};

template <int TAG>
class SystemMethod_WriteRenameAction : public MethodRunTime_Action {
 public:
  // The file name comes from the head of the argument pair and the block from its tail.
  StdString file, block;
  SystemMethod_Operation<SystemMethod_WriteRename> action;
  SystemMethod_WriteRenameAction(StdString file, StdString block,
                                 SystemMethod_Operation<SystemMethod_WriteRename> action)
      : file(static_cast<StdString&&>(file)), block(static_cast<StdString&&>(block)), action(action) {}
  void Execute() override { SystemMethod_Call(action, file, block); }
  bool IsCallback() override { return true; }
};

template <int TAG>
class SystemMethod_WriteRenameRunTime : public SystemMethod_RunTimeBase {
 public:
  SystemMethod_Operation<SystemMethod_WriteRename> action;
  explicit SystemMethod_WriteRenameRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o), action(SystemMethod_ParseWriteRename(o.action)) {}
  // For a record (name, data), file gets the bytes of name and block those of data. A null record
  // gives two empty strings, because Head and Tail of a null record are null.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    return {new SystemMethod_WriteRenameAction<TAG>(SystemMethod_Bytes(SystemMethod_Head(holder, record)),
                                                    SystemMethod_Bytes(SystemMethod_Tail(holder, record)),
                                                    action),
            false, true};
  }
};

template <int TAG>
class SystemMethod_TransformImageAction : public MethodRunTime_Action {
 public:
  StdString source, destination;
  // Plain numbers, so unlike the ref fields they need nothing kept alive.
  Natural width, height, flags;
  SystemMethod_Operation<SystemMethod_TransformImage> action;
  SystemMethod_TransformImageAction(StdString source, StdString destination, Natural width, Natural height,
                                    Natural flags, SystemMethod_Operation<SystemMethod_TransformImage> action)
      : source(static_cast<StdString&&>(source)),
        destination(static_cast<StdString&&>(destination)),
        width(width),
        height(height),
        flags(flags),
        action(action) {}
  void Execute() override { SystemMethod_Call(action, source, destination, width, height, flags); }
  bool IsCallback() override { return true; }
};

// ((((String, String), Natural), Natural), Natural).
template <int TAG>
class SystemMethod_TransformImageRunTime : public SystemMethod_RunTimeBase {
 public:
  // Run-times of the nested head types: holderhead for (((String, String), Natural), Natural),
  // holderheadhead for ((String, String), Natural) and holderheadheadhead for (String, String).
  HolderRunTime_Base *holderhead, *holderheadhead, *holderheadheadhead;
  SystemMethod_Operation<SystemMethod_TransformImage> action;
  explicit SystemMethod_TransformImageRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o),
        holderhead(SystemMethod_HolderRunTime(o.holder->HeadType())),
        holderheadhead(SystemMethod_HolderRunTime(o.holder->HeadType()->HeadType())),
        holderheadheadhead(SystemMethod_HolderRunTime(o.holder->HeadType()->HeadType()->HeadType())),
        action(SystemMethod_ParseTransformImage(o.action)) {}
  // Trace for ((((src, dst), w), h), f): the tail of the record gives flags, the tail of h gives
  // height, the tail of hh gives width, and the head and tail of hhh give source and destination.
  // A null at any level turns everything beneath it into empty bytes and zeros.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Ref h = SystemMethod_Head(holder, record);
    Recno_Ref hh = SystemMethod_Head(holderhead, h);
    Recno_Ref hhh = SystemMethod_Head(holderheadhead, hh);
    return {new SystemMethod_TransformImageAction<TAG>(
                SystemMethod_Bytes(SystemMethod_Head(holderheadheadhead, hhh)),
                SystemMethod_Bytes(SystemMethod_Tail(holderheadheadhead, hhh)),
                SystemMethod_Natural(SystemMethod_Tail(holderheadhead, hh)),
                SystemMethod_Natural(SystemMethod_Tail(holderhead, h)),
                SystemMethod_Natural(SystemMethod_Tail(holder, record)), action),
            false, true};
  }
};

template <int TAG>
class SystemMethod_StartAction : public MethodRunTime_Action {
 public:
  Recno_Ref window;
  Natural xpos, ypos, width, height, state;
  // The operation comes from SystemMethod_StartOperation, not from parsing the method's name, so
  // every start action calls the same one.
  SystemMethod_Operation<SystemMethod_Start> action;
  SystemMethod_StartAction(const Recno_Ref& window, Natural xpos, Natural ypos, Natural width, Natural height,
                           Natural state)
      : window(window),
        xpos(xpos),
        ypos(ypos),
        width(width),
        height(height),
        state(state),
        action(SystemMethod_StartOperation()) {}
  void Execute() override { SystemMethod_Call(action, window, xpos, ypos, width, height, state); }
  bool IsCallback() override { return true; }
};

// (window, (((Natural, Natural), (Natural, Natural)), Natural)).
template <int TAG>
class SystemMethod_StartRunTime : public SystemMethod_RunTimeBase {
 public:
  // natural222type splits the tail ((position, size), state) and natural22type splits (position,
  // size). natural2type splits both position and size, since both are (Natural, Natural) pairs
  // sharing one type.
  HolderRunTime_Base *natural222type, *natural22type, *natural2type;
  explicit SystemMethod_StartRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o),
        natural222type(SystemMethod_HolderRunTime(o.holder->TailType())),
        natural22type(SystemMethod_HolderRunTime(o.holder->TailType()->HeadType())),
        natural2type(SystemMethod_HolderRunTime(o.holder->TailType()->HeadType()->HeadType())) {}
  // For (window, (((x, y), (w, h)), s)): t is the tail, th is ((x, y), (w, h)), position is (x, y)
  // and size is (w, h). State is the tail of t, and the window is the head of the record, kept as
  // a record rather than read.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Ref t = SystemMethod_Tail(holder, record);
    Recno_Ref th = SystemMethod_Head(natural222type, t);
    Recno_Ref position = SystemMethod_Head(natural22type, th);
    Recno_Ref size = SystemMethod_Tail(natural22type, th);
    return {new SystemMethod_StartAction<TAG>(SystemMethod_Head(holder, record),
                                              SystemMethod_Natural(SystemMethod_Head(natural2type, position)),
                                              SystemMethod_Natural(SystemMethod_Tail(natural2type, position)),
                                              SystemMethod_Natural(SystemMethod_Head(natural2type, size)),
                                              SystemMethod_Natural(SystemMethod_Tail(natural2type, size)),
                                              SystemMethod_Natural(SystemMethod_Tail(natural222type, t))),
            false, true};
  }
};

template <int TAG>
class SystemMethod_ToolTipAction : public MethodRunTime_Action {
 public:
  Recno_Ref view;
  Natural xpos, ypos;
  // Kept locked because it holds the record's String rather than a byte copy.
  SystemMethod_KeptString text;
  SystemMethod_Operation<SystemMethod_ToolTip> action;
  SystemMethod_ToolTipAction(const Recno_Ref& view, Natural xpos, Natural ypos, const String& text)
      : view(view), xpos(xpos), ypos(ypos), text(text), action(SystemMethod_ToolTipOperation()) {}
  void Execute() override { SystemMethod_Call(action, view, xpos, ypos, text.value); }
  bool IsCallback() override { return true; }
};

// (((Natural, Natural), String), control).
template <int TAG>
class SystemMethod_ToolTipRunTime : public SystemMethod_RunTimeBase {
 public:
  // holderhead splits ((Natural, Natural), String) and holderheadhead splits (Natural, Natural).
  HolderRunTime_Base *holderhead, *holderheadhead;
  explicit SystemMethod_ToolTipRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o),
        holderhead(SystemMethod_HolderRunTime(o.holder->HeadType())),
        holderheadhead(SystemMethod_HolderRunTime(o.holder->HeadType()->HeadType())) {}
  // For (((x, y), text), control): the control is the tail of the record, h is ((x, y), text), hh
  // is (x, y), and the text is the tail of h.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Ref h = SystemMethod_Head(holder, record);
    Recno_Ref hh = SystemMethod_Head(holderhead, h);
    return {new SystemMethod_ToolTipAction<TAG>(SystemMethod_Tail(holder, record),
                                                SystemMethod_Natural(SystemMethod_Head(holderheadhead, hh)),
                                                SystemMethod_Natural(SystemMethod_Tail(holderheadhead, hh)),
                                                SystemMethod_String(SystemMethod_Tail(holderhead, h))),
            false, true};
  }
};

template <int TAG>
class SystemMethod_GuiAction : public MethodRunTime_Action {
 public:
  SystemMethod_Operation<SystemMethod_Gui> action;
  // The whole argument record, unsplit.
  Recno_Ref value;
  SystemMethod_GuiAction(SystemMethod_Operation<SystemMethod_Gui> action, const Recno_Ref& value)
      : action(action), value(value) {}
  void Execute() override { SystemMethod_Call(action, value); }
  bool IsCallback() override { return true; }
};

template <int TAG>
class SystemMethod_GuiRunTime : public SystemMethod_RunTimeBase {
 public:
  SystemMethod_Operation<SystemMethod_Gui> action;
  explicit SystemMethod_GuiRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o), action(SystemMethod_ParseGui(o.action)) {}
  // No component is read here; how the value is used depends on the operation parsed from the
  // name.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    return {new SystemMethod_GuiAction<TAG>(action, record), false, true};
  }
};

template <int TAG>
class SystemMethod_CloseAction : public MethodRunTime_Action {
 public:
  SystemMethod_Operation<SystemMethod_Close> action;
  Recno_Ref window;
  // The key stays locked for the action's life, since it is the record's own String.
  SystemMethod_KeptString key;
  SystemMethod_CloseAction(SystemMethod_Operation<SystemMethod_Close> action, const Recno_Ref& window,
                           const String& key)
      : action(action), window(window), key(key) {}
  void Execute() override { SystemMethod_Call(action, window, key.value); }
  bool IsCallback() override { return true; }
};

template <int TAG>
class SystemMethod_CloseRunTime : public SystemMethod_RunTimeBase {
 public:
  SystemMethod_Operation<SystemMethod_Close> action;
  explicit SystemMethod_CloseRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o), action(SystemMethod_ParseClose(o.action)) {}
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    // The argument is (window, key): the window stays a record and the key is read as a String.
    return {new SystemMethod_CloseAction<TAG>(action, SystemMethod_Head(holder, record),
                                              SystemMethod_String(SystemMethod_Tail(holder, record))),
            false, true};
  }
};

template <int TAG>
class SystemMethod_EditAction : public MethodRunTime_Action {
 public:
  SystemMethod_Operation<SystemMethod_Edit> action;
  Recno_Ref control;
  Natural column;
  SystemMethod_EditAction(SystemMethod_Operation<SystemMethod_Edit> action, const Recno_Ref& control,
                          Natural column)
      : action(action), control(control), column(column) {}
  void Execute() override { SystemMethod_Call(action, control, column); }
  bool IsCallback() override { return true; }
};

template <int TAG>
class SystemMethod_EditRunTime : public SystemMethod_RunTimeBase {
 public:
  SystemMethod_Operation<SystemMethod_Edit> action;
  explicit SystemMethod_EditRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o), action(SystemMethod_ParseEdit(o.action)) {}
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    // The argument is (control, column); a missing column reads as 0.
    return {new SystemMethod_EditAction<TAG>(action, SystemMethod_Head(holder, record),
                                             SystemMethod_Natural(SystemMethod_Tail(holder, record))),
            false, true};
  }
};

template <int TAG>
class SystemMethod_FindAction : public MethodRunTime_Action {
 public:
  SystemMethod_Operation<SystemMethod_Find> action;
  Recno_Ref control;
  // Locked like the other kept strings; flags is a plain number.
  SystemMethod_KeptString search;
  Natural flags;
  SystemMethod_FindAction(SystemMethod_Operation<SystemMethod_Find> action, const Recno_Ref& control,
                          const String& search, Natural flags)
      : action(action), control(control), search(search), flags(flags) {}
  void Execute() override { SystemMethod_Call(action, control, search.value, flags); }
  bool IsCallback() override { return true; }
};

// ((control, String), Natural).
template <int TAG>
class SystemMethod_FindRunTime : public SystemMethod_RunTimeBase {
 public:
  HolderRunTime_Base* holderhead;
  SystemMethod_Operation<SystemMethod_Find> action;
  explicit SystemMethod_FindRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o),
        holderhead(SystemMethod_HolderRunTime(o.holder->HeadType())),
        action(SystemMethod_ParseFind(o.action)) {}
  // For ((control, search), flags): h is (control, search), split with holderhead, and flags is
  // the tail of the record.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Ref h = SystemMethod_Head(holder, record);
    return {new SystemMethod_FindAction<TAG>(action, SystemMethod_Head(holderhead, h),
                                             SystemMethod_String(SystemMethod_Tail(holderhead, h)),
                                             SystemMethod_Natural(SystemMethod_Tail(holder, record))),
            false, true};
  }
};

template <int TAG>
class SystemMethod_GoToAction : public MethodRunTime_Action {
 public:
  SystemMethod_Operation<SystemMethod_GoTo> action;
  Recno_Ref control, row;
  Natural column;
  SystemMethod_GoToAction(SystemMethod_Operation<SystemMethod_GoTo> action, const Recno_Ref& control,
                          const Recno_Ref& row, Natural column)
      : action(action), control(control), row(row), column(column) {}
  // Both control and row go to the operation as records, unread.
  void Execute() override { SystemMethod_Call(action, control, row, column); }
  bool IsCallback() override { return true; }
};

// ((control or row, row), Natural).
template <int TAG>
class SystemMethod_GoToRunTime : public SystemMethod_RunTimeBase {
 public:
  HolderRunTime_Base* holderhead;
  SystemMethod_Operation<SystemMethod_GoTo> action;
  explicit SystemMethod_GoToRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o),
        holderhead(SystemMethod_HolderRunTime(o.holder->HeadType())),
        action(SystemMethod_ParseGoTo(o.action)) {}
  // For ((control, row), column): h is the head pair, whose two halves are passed as records, and
  // column is the tail of the record, read as a number.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Ref h = SystemMethod_Head(holder, record);
    return {new SystemMethod_GoToAction<TAG>(action, SystemMethod_Head(holderhead, h),
                                             SystemMethod_Tail(holderhead, h),
                                             SystemMethod_Natural(SystemMethod_Tail(holder, record))),
            false, true};
  }
};

template <int TAG>
class SystemMethod_InputFileNameAction : public MethodRunTime_Action {
 public:
  // existing comes from the argument, while multi comes from the run-time and so is the same for
  // every invocation of one method.
  bool existing, multi;
  SystemMethod_KeptString caption, dir, filters, defaultfilter, identifier;
  SystemMethod_Operation<SystemMethod_InputFileName> action;
  SystemMethod_InputFileNameAction(bool existing, bool multi, const String& caption, const String& dir,
                                   const String& filters, const String& defaultfilter,
                                   const String& identifier)
      : existing(existing),
        multi(multi),
        caption(caption),
        dir(dir),
        filters(filters),
        defaultfilter(defaultfilter),
        identifier(identifier),
        action(SystemMethod_InputFileNameOperation()) {}
  void Execute() override {
    SystemMethod_Call(action, existing, multi, caption.value, dir.value, filters.value, defaultfilter.value,
                      identifier.value);
  }
  bool IsCallback() override { return true; }
};

// (((((Bool, String), String), String), String), String).
template <int TAG>
class SystemMethod_InputFileNameRunTime : public SystemMethod_RunTimeBase {
 public:
  // Set at construction by comparing the method's name with "Screen::MultiInputFileName", so a
  // single run-time serves both the single and the multi form.
  bool multi;
  HolderRunTime_Base *holderhead, *holderheadhead, *holderheadheadhead, *holderheadheadheadhead;
  explicit SystemMethod_InputFileNameRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o),
        multi(o.action == "Screen::MultiInputFileName"),
        holderhead(SystemMethod_HolderRunTime(o.holder->HeadType())),
        holderheadhead(SystemMethod_HolderRunTime(o.holder->HeadType()->HeadType())),
        holderheadheadhead(SystemMethod_HolderRunTime(o.holder->HeadType()->HeadType()->HeadType())),
        holderheadheadheadhead(
            SystemMethod_HolderRunTime(o.holder->HeadType()->HeadType()->HeadType()->HeadType())) {}
  // For (((((existing, caption), dir), filters), default), id): hhhh is (existing, caption), the
  // tail of hhh is dir, the tail of hh is filters, the tail of h is the default filter, and the
  // tail of the record is the identifier.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Ref h = SystemMethod_Head(holder, record);
    Recno_Ref hh = SystemMethod_Head(holderhead, h);
    Recno_Ref hhh = SystemMethod_Head(holderheadhead, hh);
    Recno_Ref hhhh = SystemMethod_Head(holderheadheadhead, hhh);
    return {new SystemMethod_InputFileNameAction<TAG>(
                SystemMethod_Bool(SystemMethod_Head(holderheadheadheadhead, hhhh)), multi,
                SystemMethod_String(SystemMethod_Tail(holderheadheadheadhead, hhhh)),
                SystemMethod_String(SystemMethod_Tail(holderheadheadhead, hhh)),
                SystemMethod_String(SystemMethod_Tail(holderheadhead, hh)),
                SystemMethod_String(SystemMethod_Tail(holderhead, h)),
                SystemMethod_String(SystemMethod_Tail(holder, record))),
            false, true};
  }
};

// Owns the print tree: destroying the action destroys it, executed or not.
template <int TAG>
class SystemMethod_PrintAction : public MethodRunTime_Action {
 public:
  // Null when there was no pane or no toolkit hook to build a tree.
  Distinct* root;
  SystemMethod_Operation<SystemMethod_Print> action;
  explicit SystemMethod_PrintAction(Distinct* root) : root(root), action(SystemMethod_PrintOperation()) {}
  // Deleting a null root does nothing. Copying is deleted so that one tree is never deleted twice.
  ~SystemMethod_PrintAction() override { delete root; }
  SystemMethod_PrintAction(const SystemMethod_PrintAction&) = delete;
  SystemMethod_PrintAction& operator=(const SystemMethod_PrintAction&) = delete;
  // With no tree the action does nothing at all; unlike an empty operation, it gives no warning.
  void Execute() override {
    if (root) SystemMethod_Call(action, *root);
  }
  bool IsCallback() override { return true; }
};

// "Gui::Print" (on the global holder) prints the application's print root,
// "Gui::Print2" the pane record it is given. The tree is built when the
// method is invoked; a pending value read makes the invocation pending.
template <int TAG>
class SystemMethod_PrintRunTime : public SystemMethod_RunTimeBase {
 public:
  // Read once from the holder at construction; it decides whether Invoke ignores its record.
  bool isglobal;
  explicit SystemMethod_PrintRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o), isglobal(o.holder->Global()) {}
  // The pane is the given record, or for the global holder whatever the shell hook returns, which
  // is null if that hook is unset. The tree is built only for a non-null pane with a toolkit hook.
  // The hook sets pending through its reference, and that flag is returned as the invocation's
  // second field.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Ref pane = record;
    if (isglobal)
      pane = SystemMethod_shellhooks.printroot ? SystemMethod_shellhooks.printroot() : Recno_Ref();
    bool pending = false;
    Distinct* root = nullptr;
    if (pane.ref && SystemMethod_toolkithooks.printroot)
      root = SystemMethod_toolkithooks.printroot(pane, pending);
    return {new SystemMethod_PrintAction<TAG>(root), pending, true};
  }
};

template <int TAG>
class SystemMethod_GetColorAction : public MethodRunTime_Action {
 public:
  Recno_Ref window;
  // A colour value converted when the method was invoked, not a record, so later edits to the RGB
  // record do not change it.
  SystemMethod_Color initial;
  SystemMethod_KeptString title;
  SystemMethod_Operation<SystemMethod_GetColor> action;
  SystemMethod_GetColorAction(const Recno_Ref& window, const SystemMethod_Color& initial, const String& title)
      : window(window), initial(initial), title(title), action(SystemMethod_GetColorOperation()) {}
  void Execute() override { SystemMethod_Call(action, window, initial, title.value); }
  bool IsCallback() override { return true; }
};

// ((window, RGB), String): the initial colour is read when invoked.
template <int TAG>
class SystemMethod_GetColorRunTime : public SystemMethod_RunTimeBase {
 public:
  HolderRunTime_Base* holderhead;
  explicit SystemMethod_GetColorRunTime(SystemMethod& o)
      : SystemMethod_RunTimeBase(o), holderhead(SystemMethod_HolderRunTime(o.holder->HeadType())) {}
  // For ((window, rgb), title): rgb is the tail of the head pair. initial keeps its
  // default-constructed value when rgb is null or no toolkit hook converts it.
  MethodRunTime_Invoked Invoke(const Recno_Ref& record) {
    Recno_Ref h = SystemMethod_Head(holder, record);
    Recno_Ref rgb = SystemMethod_Tail(holderhead, h);
    SystemMethod_Color initial;
    if (rgb.ref && SystemMethod_toolkithooks.getcolor) initial = SystemMethod_toolkithooks.getcolor(rgb);
    return {new SystemMethod_GetColorAction<TAG>(SystemMethod_Head(holderhead, h), initial,
                                                 SystemMethod_String(SystemMethod_Tail(holder, record))),
            false, true};
  }
};

template <int TAG>
class SystemMethod_DummyAction : public MethodRunTime_Action {
 public:
  // The method's name, kept so that Execute can report it.
  StdString action;
  explicit SystemMethod_DummyAction(const StdString& action) : action(action) {}
  // Reports the name and nothing more. This is the only action here whose IsCallback is false.
  void Execute() override { SystemMethod_Dummy(action.c_str()); }
  bool IsCallback() override { return false; }
};

template <int TAG>
class SystemMethod_DummyRunTime : public SystemMethod_RunTimeBase {
 public:
  StdString action;
  // The name is copied once, so every action made later reports the same text.
  explicit SystemMethod_DummyRunTime(SystemMethod& o) : SystemMethod_RunTimeBase(o), action(o.action) {}
  MethodRunTime_Invoked Invoke(const Recno_Ref&) {
    // No argument is read. Both flags are false: never pending, and matching the dummy action's
    // IsCallback.
    return {new SystemMethod_DummyAction<TAG>(action), false, false};
  }
};
