// The visual framework: one on-screen instance per shown record of a
// reserved holder, registered with its holder's foundry. An instance reads
// the program's columns only inside a read step (Start ... Stop); the step's
// reads become one derived result of the foundry in the dependency engine,
// whose call-back postpones the record for a later re-read (Step). The
// foundry routes input events to the instance that takes them and carries
// every instance's record across a commit.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "events/depend.h"
#include "runtime/columnrt.h"
#include "type/recno.h"
#include "type/recnolock.h"
#include "util/distinct.h"
#include "util/fastmem.h"

class HolderRunTime_Base;
class Key;
class QWidget;
class Visual_Instance;
class Model_RowInstance;
class Control_Instance;
class Window_Instance;

// Record order of the instance lists: no record first, then the records'
// compressed order; equal by Recno::Equal.
bool Visual_RecnoLess(const Recno_Ref& a, const Recno_Ref& b);
bool Visual_RecnoEqual(const Recno_Ref& a, const Recno_Ref& b);
// Instances by record, the newest of a record first; a record alone finds
// the first instance of it. Each comparison is counted in compares.
struct Visual_Less {
  using is_transparent = void;
  uint64_t* compares = nullptr;
  bool operator()(const Visual_Instance* a, const Visual_Instance* b) const;
  bool operator()(const Visual_Instance* a, const Recno_Ref& b) const;
  bool operator()(const Recno_Ref& a, const Visual_Instance* b) const;
};
struct Visual_RecnoOrder {
  bool operator()(const Recno_Ref& a, const Recno_Ref& b) const { return Visual_RecnoLess(a, b); }
};

// The registry of the instances of one reserved holder.
class Visual_Foundry : public Depend {
 public:
  // A tree, not a sorted vector: a list's rows come and go by the million.
  using Instances =
      std::set<Visual_Instance*, Visual_Less, MakeAllocator<Visual_Instance*, FastMemory<100>::Check<40>>>;
  using Updates = std::set<Recno_Ref, Visual_RecnoOrder, MakeAllocator<Recno_Ref, FastMemory<0>::Check<41>>>;
  using Addresses = std::vector<Visual_Instance*, MakeAllocator<Visual_Instance*, FastMemory<0>::Check<42>>>;

  // The recalculation level of every read step: above all data levels.
  static constexpr unsigned LEVEL = 1000000;

  // usetimer: every read step runs in an evaluation time slice.
  Visual_Foundry(HolderRunTime_Base& holder, const char* name, bool usetimer);
  // Only while flushing (after the last BeforeFlush).
  ~Visual_Foundry() override;

  // The first instance whose record is not less than record.
  Instances::const_iterator Find(const Recno_Ref& record) const;
  // The newest instance showing the record, or null.
  Visual_Instance* Get(const Recno_Ref& record) const;
  // From the instance's constructor and destructor only.
  void RegisterInstance(Visual_Instance* instance);
  void UnregisterInstance(Visual_Instance* instance);

  // Queues the record for a re-read; the first of a batch speeds the loop up.
  void Postpone(const Recno_Ref& record);
  // Re-reads postponed records while the step and the time slice allow;
  // true when there was one.
  bool Step();
  // Re-reads every instance of the record once, those its updates create
  // included.
  void Update(const Recno_Ref& record);
  // Postpones every instance's record.
  void UpdateAll();
  // An instance is inside a read step.
  bool InUpdate() const { return inupdate != 0; }
  // Nothing is postponed.
  bool Empty() const { return updates.empty(); }
  HolderRunTime_Base& Holder() const { return holder; }
  const char* Name() const { return name; }

  // Routes an event of the record to the preferred instance when it takes
  // it, else to an instance of the record that takes events, else to
  // BlindConsume. The result is the consumer's.
  bool Consume(Visual_Instance* preferred, const Recno_Ref& record, const Key& key, bool wontretry);
  // An event no instance takes: the warning "Throwing out key %s for %s";
  // consumed, so that it is not retried.
  virtual bool BlindConsume(const Recno_Ref& record, const Key& key);

  // Around a commit: the records are saved and the general pool's lists
  // dropped; afterwards the records are restored, the address table is
  // rebuilt and every instance is re-read.
  void BeforeFlush();
  void AfterFlush();
  bool Flushing() const { return flushing; }

  // The engine's call-back for a read step whose data changed.
  bool Recalculate(Instance& instance, Mark& mark, unsigned& level, uint32_t secondary) override;

  const Instances& All() const { return instances; }
  // Records compared so far to keep the instances in order and find them:
  // the registry's work.
  uint64_t Compares() const { return compares; }
  size_t Postponed() const { return updates.size(); }

 private:
  // The first instance showing the record, the newest first, for which
  // take(instance) is true; null when none is.
  template <class Take>
  Visual_Instance* FirstOf(const Recno_Ref& record, Take take) const;

  HolderRunTime_Base& holder;
  const char* name;
  bool usetimer;
  uint64_t compares = 0;
  Instances instances{Visual_Less{&compares}};
  Updates updates;
  Addresses addresses;
  bool flushing = false;
  uint32_t inupdate = 0;
  uint64_t born = 0;  // instances registered so far

  friend class Visual_Instance;
};

// The base of every on-screen object bound to a record. Kinds with a widget
// derive from the Qt widget class first, then from this one.
class Visual_Instance : public Distinct {
 public:
  // Registers with the foundry.
  Visual_Instance(Visual_Foundry& holder, const Recno_Ref& record);
  // Unregisters (unless the desktop closed the run prematurely); never
  // inside the instance's own read step.
  ~Visual_Instance() override;
  Visual_Instance(const Visual_Instance&) = delete;
  Visual_Instance& operator=(const Visual_Instance&) = delete;

  const Recno_Ref& GetRecno() const { return recno.recno; }
  Visual_Foundry& Foundry() const { return holder; }

  // A read step; nestable. The outermost Stop registers the step's reads,
  // or postpones the record when the time slice ran out.
  void Start();
  void Stop();
  bool InReadStep() const { return started != 0; }

  // Reads inside a read step. A pending value has a negative level.
  Recno_Level GetFor0(ColumnRunTime_Base& column, const Recno_Ref& record);
  Recno_Ref GetFor(ColumnRunTime_Base& column, const Recno_Ref& record) {
    return GetFor0(column, record).first;
  }
  Recno_Ref Get(ColumnRunTime_Base& column) { return GetFor(column, recno.recno); }
  // The column at the pair (own record, parameter) of the argument holder.
  Recno_Ref Get1(ColumnRunTime_Base& column, HolderRunTime_Base& arguments, const Recno_Ref& parameter);

  // Update inside a read step and a string frame.
  void StartUpdateStop();
  // Hands a user action to the GUI facade (Gui::ProcessVisual) inside a
  // string frame: consumed now or, with storefailed, queued for retries.
  // Defined with the facade (render/gui.cpp).
  void Process(const Key& key, bool storefailed);

  // The window of the instance whose Consume runs, and its widget when it
  // is a control; null outside a consume.
  static QWidget* ActiveWindow();
  static QWidget* ActiveControl();

  // The kind's handling of an event; wontretry on its last attempt.
  virtual bool Consume(const Key& key, bool wontretry) = 0;
  // Before a commit: the record is saved; after it: read back.
  virtual void BeforeFlush();
  virtual void AfterFlush();
  // Only rows and windows answer these; asking another kind is fatal.
  virtual Model_RowInstance* ToRow();
  virtual Control_Instance* ToControl();
  virtual Window_Instance* ToWindow();
  // The window the instance lives in.
  virtual QWidget* ParentWindow();
  // Re-reads the columns and refreshes what is shown.
  virtual void Update();
  // False refuses events: they go to another instance or to BlindConsume.
  virtual bool CanConsume();

  // The instance's entry in its foundry's address table.
  uint32_t Address() const { return address; }

 private:
  Visual_Foundry& holder;
  Recno_Locker recno;
  uint32_t started = 0;
  Depend::Mark startstep = 0;
  uint32_t address = 0;
  uint64_t serial = 0;  // its place among the foundry's instances by age

  friend class Visual_Foundry;
  friend struct Visual_Less;
};

// The instance whose Consume is running; null outside.
extern Visual_Instance* Visual_consumer;
