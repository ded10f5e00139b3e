// Typed export fields and field lists.
#include "util/exim.h"

#include <cstdio>

#include "error/errors.h"

namespace {
const char* const TAG = "util/exim";
}

Exim_BasicValue::Exim_BasicValue(const Exim_BasicValue& other)
    : type(other.type),
      boolvalue(other.boolvalue),
      naturalvalue(other.naturalvalue),
      stringvalue(other.stringvalue),
      numbervalue(other.numbervalue) {
  stringvalue.Lock();
}

Exim_BasicValue& Exim_BasicValue::operator=(const Exim_BasicValue& other) {
  if (this == &other) return *this;
  other.stringvalue.Lock();
  stringvalue.Unlock();
  type = other.type;
  boolvalue = other.boolvalue;
  naturalvalue = other.naturalvalue;
  stringvalue = other.stringvalue;
  numbervalue = other.numbervalue;
  return *this;
}

bool Exim_BasicValue::GetBool() const {
  if (type != EXIM_BOOL) AssertFail(ERROR_EXIMTYPE, TAG, 41);
  return boolvalue;
}

Natural Exim_BasicValue::GetNatural() const {
  if (type != EXIM_NATURAL) AssertFail(ERROR_EXIMTYPE, TAG, 46);
  return naturalvalue;
}

String Exim_BasicValue::GetString() const {
  if (type != EXIM_STRING) AssertFail(ERROR_EXIMTYPE, TAG, 51);
  return stringvalue;
}

Number Exim_BasicValue::GetNumber() const {
  if (type != EXIM_NUMBER) AssertFail(ERROR_EXIMTYPE, TAG, 56);
  return numbervalue;
}

void Exim_BasicValue::Put(Export& line) const {
  line.PutDelimiter();
  switch (type) {
    case EXIM_BOOL:
      line.PutBool(boolvalue);
      break;
    case EXIM_NATURAL:
      line.PutNatural(naturalvalue);
      break;
    case EXIM_STRING:
      line.PutString(stringvalue);
      break;
    case EXIM_NUMBER:
      line.PutNumber(numbervalue);
      break;
  }
}

StdString Exim_BasicValue::ToString() const {
  switch (type) {
    case EXIM_BOOL:
      return boolvalue ? "Y" : "N";
    case EXIM_NATURAL: {
      char text[16];
      int n = snprintf(text, sizeof text, "%u", naturalvalue);
      return StdString(text, size_t(n));
    }
    case EXIM_STRING:
      return Export::PrepareString(stringvalue);
    case EXIM_NUMBER: {
      char text[Number::REPRESENTBUFFER];
      return StdString(text, size_t(numbervalue.RepresentTo(text)));
    }
  }
  return StdString();
}

Exim_BasicValue Exim_Value::Get() {
  Exim_BasicValue field = value[first++];
  if (first == value.size()) {
    value.clear();
    first = 0;
  }
  return field;
}

StdString Exim_Value::ToString() const {
  StdString text;
  for (size_t i = first; i < value.size(); i++) {
    if (i > first) text += "; ";
    text += value[i].ToString();
  }
  return text;
}
