// Benchmark support: the 32-bit words the protocol's messages are made of.
#pragma once

#include <QByteArray>
#include <QtEndian>

// A 32-bit word of a message, little-endian.
inline QByteArray BenchWire_Word(quint32 value) {
  char bytes[4];
  qToLittleEndian<quint32>(value, bytes);
  return QByteArray(bytes, 4);
}
