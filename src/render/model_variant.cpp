// Display values: a record of the program's "Variant" type as the Qt value
// a role expects (text, numbers, dates and times, fonts, colours, images,
// check states), the program's colour naturals, and which role code the
// display role reads.
#include <QBrush>
#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QPixmap>

#include "render/font.h"
#include "render/model.h"
#include "render/model_state.h"
#include "render/screen.h"
#include "type/numbers.h"
#include "type/strings_.h"
#include "util/autounlo.h"

unsigned Model_usedisplaytype = 1;

namespace {

constexpr Natural DAY = 86400;

Recno_Ref Payload(ColumnRunTime_Base* column, const Recno_Ref& value) {
  return column ? column->GetStatic2(value, nullptr) : Recno_Ref();
}

QString ShortDate(const QDate& date) { return QLocale().toString(date, QLocale::ShortFormat); }

// A moment in seconds since 1970-01-01 00:00 UTC, in local time.
QDateTime Local(Natural seconds) { return QDateTime::fromSecsSinceEpoch(qint64(seconds)); }

}  // namespace

QVariant Model::ParseVariant(const Recno_Ref& value, bool timetostring, bool nounicode) {
  if (!value) return QVariant();
  // The payload's text goes with the call.
  AutoUnlocker<String> frame;
  Model_State& s = Model_state;
  const Natural type = Payload(s.type, value).GetNaturalOrZero();
  switch (type) {
    case 1: {
      String text = Payload(s.string, value).GetStringOrEmpty();
      const char* bytes = text.Str() ? text.Str() : "";
      if (nounicode) return QByteArray(bytes, int(text.Length()));
      return QString::fromUtf8(bytes, int(text.Length()));
    }
    case 4: {
      String text = Payload(s.string, value).GetStringOrEmpty();
      return Screen_TranslateFont(true, Font(text));
    }
    case 11:
      return Screen_GetImage(Payload(s.string, value).GetStringOrEmpty());
    case 8:
      return Payload(s.bool_, value).GetBoolOrFalse();
    case 9:
      return Payload(s.bool_, value).GetBoolOrFalse() ? int(Qt::Checked) : int(Qt::Unchecked);
    case 12: {
      Recno_Ref number = Payload(s.number, value);
      return qlonglong(number ? number->GetNumber().Raw() : 0);
    }
  }
  const Natural n = Payload(s.natural_, value).GetNaturalOrZero();
  switch (type) {
    case 2:
      return static_cast<unsigned>(n);
    case 3: {
      QDateTime moment = Local(n);
      if (timetostring)
        return ShortDate(moment.date()) + ' ' + moment.time().toString(QStringLiteral("h:mm"));
      return moment;
    }
    case 5: {
      // The local date of noon of day n, in 32 bits as the program counts.
      QDate date = Local(Natural(n * DAY + DAY / 2)).date();
      if (timetostring) return ShortDate(date);
      return date;
    }
    case 6: {
      if (n == DAY && timetostring) return QStringLiteral("24:00");
      // The end of the day is its last second; beyond it the clock wraps.
      QTime time = QTime(0, 0).addSecs(n == DAY ? int(DAY - 1) : int(n % DAY));
      if (timetostring) return time.toString(QStringLiteral("h:mm"));
      return time;
    }
    case 7:
      return int(n);
    case 10:
      return QBrush(ParseColor(n), Qt::SolidPattern);
  }
  QDate date = Local(n).date();
  if (timetostring) return ShortDate(date);
  return date;
}

QColor Model::ParseColor(Natural n) {
  return QColor(int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF));
}

void Model::UseDisplayType(unsigned type) { Model_usedisplaytype = type; }
