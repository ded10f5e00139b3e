// Test support of the value-wire tests: values in the test's own form
// (numbers, strings, free records, pairs), the client's holder run-times they
// belong to, one text per value whichever side read it (the test, the client
// or the test peer), the peer's JSON of a value and the plain wire forms.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "persist/rw.h"
#include "runtime/holderrt.h"
#include "type/numbers.h"
#include "type/strings_.h"
#include "util/guid.h"
#include "wire.h"

namespace valuewire {

// Bytes in lower-case hexadecimal, as the peer writes them.
inline std::string HexOf(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; i++) {
    text += digits[p[i] >> 4];
    text += digits[p[i] & 15];
  }
  return text;
}

// Collects what is written.
class Sink : public Writable {
 public:
  std::string bytes;
  void WriteMem(const void* source, int length) override {
    bytes.append(static_cast<const char*>(source), size_t(length));
  }
};

// GUID number i of the test (never empty), and its 16 bytes as the client
// writes them in full.
inline Guid TestGuid(int i) {
  Guid_Full full;
  full.bytes[0] = uint8_t(i & 0xFF);
  full.bytes[1] = uint8_t(i >> 8);
  for (int k = 2; k < 16; k++) full.bytes[k] = uint8_t(0xA0 + k);
  return Guid(full);
}
inline std::string GuidHex(const Guid& g) {
  Sink out;
  g.WriteFull(out);
  return HexOf(out.bytes.data(), out.bytes.size());
}

// A value in the test's own form.
struct Value {
  enum Kind { NUMBER, STRING, FREE, PAIR } kind = NUMBER;
  int64_t raw = 0;    // a number's raw value (the value × 1,000,000)
  std::string bytes;  // a string's bytes
  int guid = 0;       // a free record's TestGuid
  uint32_t lid = 0;   // and its local number
  std::shared_ptr<Value> head, tail;
};

inline Value Num(int64_t raw) {
  Value v;
  v.kind = Value::NUMBER;
  v.raw = raw;
  return v;
}
inline Value Str(std::string bytes) {
  Value v;
  v.kind = Value::STRING;
  v.bytes = std::move(bytes);
  return v;
}
inline Value Free(int guid, uint32_t lid) {
  Value v;
  v.kind = Value::FREE;
  v.guid = guid;
  v.lid = lid;
  return v;
}
inline Value Pair(Value head, Value tail) {
  Value v;
  v.kind = Value::PAIR;
  v.head = std::make_shared<Value>(std::move(head));
  v.tail = std::make_shared<Value>(std::move(tail));
  return v;
}

// One text per value, the same whichever side it was read on.
inline std::string Canon(const Value& v) {
  switch (v.kind) {
    case Value::NUMBER:
      return "n" + std::to_string(v.raw);
    case Value::STRING:
      return "s" + HexOf(v.bytes.data(), v.bytes.size());
    case Value::FREE:
      return "f" + GuidHex(TestGuid(v.guid)) + "/" + std::to_string(v.lid);
    case Value::PAIR:
      return "(" + Canon(*v.head) + "," + Canon(*v.tail) + ")";
  }
  return "?";
}

// A holder run-time of the client and its kind.
struct Shape {
  Value::Kind kind;
  HolderRunTime_Base* holder;
  const Shape* head = nullptr;
  const Shape* tail = nullptr;
};

inline Recno_Ref ToRecno(const Shape& shape, const Value& v) {
  switch (shape.kind) {
    case Value::NUMBER:
      return shape.holder->CreateNumber(Number(v.raw, false));
    case Value::STRING:
      return shape.holder->CreateString(String(v.bytes.data(), uint32_t(v.bytes.size())));
    case Value::FREE:
      return shape.holder->CreateFree(TestGuid(v.guid), v.lid);
    case Value::PAIR:
      return shape.holder->CreateBuild(ToRecno(*shape.head, *v.head), ToRecno(*shape.tail, *v.tail));
  }
  return Recno_Ref();
}

inline std::string CanonRecno(const Shape& shape, const Recno_Ref& r) {
  if (r.IsNull()) return "<none>";
  switch (shape.kind) {
    case Value::NUMBER:
      return "n" + std::to_string(r->GetNumber().Raw());
    case Value::STRING: {
      String s = r->GetString();
      return "s" + HexOf(s.Str(), s.Length());
    }
    case Value::FREE:
      return "f" + GuidHex(r->GetGuid()) + "/" + std::to_string(r->GetLid());
    case Value::PAIR:
      return "(" + CanonRecno(*shape.head, r->GetHead()) + "," + CanonRecno(*shape.tail, r->GetTail()) + ")";
  }
  return "?";
}

// A number as the peer writes it: a JSON number when that is exact, else
// the decimal text.
inline int64_t PeerNumber(const QJsonValue& v) {
  if (v.isString()) {
    std::string text = v.toString().toStdString();
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    fraction.resize(6, '0');
    int64_t raw = std::stoll(whole) * 1000000 + std::stoll(fraction);
    return negative ? -raw : raw;
  }
  double d = v.toDouble();
  return std::llround(d * 1e6);
}

inline std::string CanonPeer(const Shape& shape, const QJsonValue& v) {
  switch (shape.kind) {
    case Value::NUMBER:
      return "n" + std::to_string(PeerNumber(v));
    case Value::STRING: {
      if (v.isObject()) return "s" + v.toObject()["hex"].toString().toLower().toStdString();
      QByteArray utf8 = v.toString().toUtf8();
      return "s" + HexOf(utf8.constData(), size_t(utf8.size()));
    }
    case Value::FREE: {
      QJsonObject o = v.toObject();
      return "f" + o["guid"].toString().toLower().toStdString() + "/" +
             std::to_string(quint32(o["lid"].toInteger()));
    }
    case Value::PAIR: {
      QJsonArray a = v.toArray();
      return "(" + CanonPeer(*shape.head, a.at(0)) + "," + CanonPeer(*shape.tail, a.at(1)) + ")";
    }
  }
  return "?";
}

inline QJsonValue ToJson(const Value& v) {
  switch (v.kind) {
    case Value::NUMBER:
      return QJsonObject{{"raw", qint64(v.raw)}};
    case Value::STRING:
      return QJsonObject{{"hex", QString::fromStdString(HexOf(v.bytes.data(), v.bytes.size()))}};
    case Value::FREE:
      return QJsonObject{{"guid", QString::fromStdString(GuidHex(TestGuid(v.guid)))}, {"lid", qint64(v.lid)}};
    case Value::PAIR:
      return QJsonArray{ToJson(*v.head), ToJson(*v.tail)};
  }
  return QJsonValue();
}

using Values = std::vector<Value>;

inline std::vector<std::string> Canons(const Values& values) {
  std::vector<std::string> texts;
  for (const Value& v : values) texts.push_back(Canon(v));
  return texts;
}

// Plain forms as the wire carries them.
inline QByteArray NumberBytes(int64_t raw) {
  QByteArray bytes(8, '\0');
  for (int i = 0; i < 8; i++) bytes[i] = char(uint64_t(raw) >> (8 * i));
  return bytes;
}
inline QByteArray StringBytes(const std::string& s) {
  return Word(quint32(s.size())) + QByteArray::fromStdString(s);
}
inline QByteArray GuidBytes(int guid) {
  return QByteArray::fromHex(QByteArray::fromStdString(GuidHex(TestGuid(guid))));
}
// The byte before a value sent in full.
inline const QByteArray FULL(1, char(0xFF));

// The peer's JSON of a list of values.
inline QJsonArray JsonList(const Values& values) {
  QJsonArray list;
  for (const Value& v : values) list.append(ToJson(v));
  return list;
}

// The size of a value's plain form.
inline size_t PlainSize(const Value& v) {
  switch (v.kind) {
    case Value::NUMBER:
      return 8;
    case Value::STRING:
      return 4 + v.bytes.size();
    case Value::FREE:
      return 20;
    case Value::PAIR:
      return PlainSize(*v.head) + PlainSize(*v.tail);
  }
  return 0;
}

// Collects the distinct values of every list a value passes through: its
// kind's holder, and a free record's GUID.
inline void CollectDistinct(const Value& v, std::map<std::string, std::set<std::string>>& seen) {
  switch (v.kind) {
    case Value::NUMBER:
      seen["number"].insert(Canon(v));
      break;
    case Value::STRING:
      seen["string"].insert(Canon(v));
      break;
    case Value::FREE:
      seen["free"].insert(Canon(v));
      seen["guid"].insert(GuidHex(TestGuid(v.guid)));
      break;
    case Value::PAIR:
      CollectDistinct(*v.head, seen);
      CollectDistinct(*v.tail, seen);
      break;
  }
}

}  // namespace valuewire
