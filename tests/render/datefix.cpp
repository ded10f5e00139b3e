// The date kinds' scene, the zone of the test process and the python3
// oracle of local moments.
#include "datefix.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <QLocale>
#include <fstream>

#include "render/control.h"
#include "render/control_calendar.h"
#include "render/control_date.h"
#include "render/control_state.h"
#include "render/model.h"
#include "support/modelprog.h"
#include "util/autounlo.h"

namespace {

// Makes a column answer true for a record whose number is in the set. An indexed column is read at
// a pair, so the number comes from the pair's head: (n, 1) counts as n. The set is captured by
// reference, so it must live as long as the column; each caller passes a member of this scene.
void Members(ReservedColumn* column, const std::set<Natural>& set, bool indexed) {
  column->value = [column, &set, indexed](const Recno_Ref& r) {
    const Natural n = ControlScene::Number(indexed ? r->GetHead() : r);
    return column->values->CreateBool(set.count(n) > 0);
  };
}

}  // namespace

// Kinds 11 and 12 get the real date/time edit and calendar instances, and every other column
// answers from the maps and sets below.
DateScene::DateScene(ModelProgram& p) : KindScene(p) {
  Control_SetKind(11, Control_MakeKind<Control_DateTimeEditInstance>);
  Control_SetKind(12, Control_MakeKind<Control_CalendarWidgetInstance>);
  valuecolumn = &p.Fake(Control_valuecolumn);
  // A control listed in values gets its Variant record, and any other control gets an empty
  // reference.
  valuecolumn->value = [this, &p](const Recno_Ref& r) {
    const Natural n = Number(r);
    return values.count(n) ? p.Variant(n) : Recno_Ref();
  };
  // The variant record of a control is its number.
  auto of = [this](const Recno_Ref& r) -> const DateValue* {
    // The variant record's natural is the control's number, so the same map gives the type,
    // natural and text columns.
    auto at = values.find(r->GetNatural());
    return at == values.end() ? nullptr : &at->second;
  };
  ReservedColumn& type = p.Fake(Model_typecolumn);
  type.value = [&type, of](const Recno_Ref& r) {
    const DateValue* v = of(r);
    return v ? type.values->CreateNatural(v->type) : Recno_Ref();
  };
  ReservedColumn& natural = p.Fake(Model_naturalcolumn);
  natural.value = [&natural, of](const Recno_Ref& r) {
    const DateValue* v = of(r);
    return v ? natural.values->CreateNatural(v->n) : Recno_Ref();
  };
  ReservedColumn& text = p.Fake(Model_stringcolumn);
  text.value = [&text, of](const Recno_Ref& r) {
    const DateValue* v = of(r);
    // The text is built with its explicit length, so a text holding a NUL byte stays whole.
    return v ? text.values->CreateString(String(v->text.data(), uint32_t(v->text.size()))) : Recno_Ref();
  };
  // The clear column is the indexed one, read at (n, 1). The plus and minus columns are read at n
  // itself.
  clearcolumn = &p.Fake(Control_candropselectionbeforecolumn);
  Members(clearcolumn, clearable, true);
  pluscolumn = &p.Fake(Control_showverticalgridcolumn);
  Members(pluscolumn, plus, false);
  minuscolumn = &p.Fake(Control_showhorizontalgridcolumn);
  Members(minuscolumn, minus, false);
}

void DateScene::TouchAll(Natural n) {
  Touch(n);
  // The clear column is left out here because it is read at the pair, not at n. Postponing the
  // record has it read again, which covers that column.
  for (ReservedColumn* column : {valuecolumn, pluscolumn, minuscolumn}) Changed(*column, n);
  // The indexed columns are read at pairs: the record is read again.
  AutoUnlocker<String> frame;
  Control_state.foundry->Postpone(Record(n));
}

void DateFix_Zone(const char* zone, const char* locale) {
  // tzset makes the C library read TZ again, so later local-time conversions use the new zone.
  setenv("TZ", zone, 1);
  tzset();
  QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
}

std::vector<long long> DateFix_Seconds(const std::vector<DateMoment>& moments) {
  {
    std::ofstream script("moments.py");
    script << "import sys, datetime, zoneinfo\n"
              "for line in sys.stdin:\n"
              "    zone, y, m, d, h, mi = line.split()\n"
              "    t = datetime.datetime(int(y), int(m), int(d), int(h), int(mi),\n"
              "                          tzinfo=zoneinfo.ZoneInfo(zone))\n"
              "    print(int(t.timestamp()))\n";
    std::ofstream input("moments.txt");
    for (const DateMoment& m : moments)
      input << m.zone << ' ' << m.year << ' ' << m.month << ' ' << m.day << ' ' << m.hour << ' ' << m.minute
            << '\n';
  }
  std::vector<long long> seconds;
  FILE* python = popen("/usr/bin/python3 moments.py < moments.txt", "r");
  EXPECT_NE(python, nullptr);
  if (!python) return seconds;
  long long s = 0;
  while (fscanf(python, "%lld", &s) == 1) seconds.push_back(s);
  EXPECT_EQ(pclose(python), 0);
  EXPECT_EQ(seconds.size(), moments.size());
  // A failure python3 reports is already recorded above. Resizing keeps callers' indexes valid:
  // with 5 moments and 2 numbers read, the last 3 are 0.
  seconds.resize(moments.size());
  return seconds;
}
