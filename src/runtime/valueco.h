// ValueColumn: the base of the run-times whose values come from the live
// process rather than from stored data. It keeps one value per record in the
// record value cache and gives each record it computed a dependency segment
// of its own ("-SEGMENT" map, dropped at every commit); a refresh (its period
// elapsed, its wake-up class was forced, or all startables restart) forgets
// the values and reports every segment changed, so their readers recompute.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "events/depend.h"
#include "persist/store_tables.h"
#include "type/recnolock.h"
#include "type/recnoval.h"
#include "util/alarm.h"
#include "util/startup.h"

class HolderRunTime_Base;

// The segment that stands for one record's value.
struct ValueColumn_Segment {
  typedef HolderRunTime_Base Structure;
  Depend_PrimarySegment segment = 0;
};

class ValueColumn : public Startable, public Alarm_Event, public Recno_ValueUser {
 public:
  typedef Store_Secondary<Record_RecnoNotNull, ValueColumn_Segment> Segments;

  // holder: the run-time of the column's domain. A period other than 0
  // registers the column with the clock.
  ValueColumn(const HolderRunTime_Base& holder, std::string_view name, int32_t period);
  ~ValueColumn() override;

  // The value of a record of the domain (null for no value); reading it
  // makes the current reader a reader of the record's segment.
  Recno_Ref GetValue(const Recno_Ref& record);
  // Computes the value afresh.
  virtual Recno_Ref CalculateValue(const Recno_Ref& record) = 0;

  // Forget every value and report its segment changed.
  void Start() override;
  void WakeUp() override;

  const std::string& SegmentsName() const { return segmentsname; }
  int32_t Period() const { return period; }

 private:
  // The record's segment, drawn on first use.
  Depend_PrimarySegment SegmentOf(const Recno_Ref& record);

  std::string segmentsname;
  int32_t period;

 public:
  Segments segments;
};
