// Test support for kinds that talk to a server: the words of the wire, and
// the persistent-bag fixture with the stable store and the protocol engine
// set up, stopped, and brought up again around a new run on the same data
// file.
#pragma once

#include <QByteArray>
#include <QtEndian>

#include "connect/client.h"
#include "connect/protocol.h"
#include "perbagfix.h"
#include "util/alarm.h"
#include "util/stable.h"

// A little-endian word as the wire carries it.
inline QByteArray W(quint32 value) {
  unsigned char bytes[4];
  qToLittleEndian<quint32>(value, bytes);
  return QByteArray(reinterpret_cast<const char*>(bytes), 4);
}

// The little-endian word at an offset of wire bytes.
inline quint32 WordAt(const QByteArray& bytes, int offset) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData() + offset));
}

class ProtocolBagTest : public PerBagTest {
 protected:
  void StartProtocol() {
    Tiers_Forget();
    Stable::Setup();
    Protocol_::Setup();
  }
  void StopProtocol() {
    Alarm::Stop();
    Protocol_::Shutdown();
    Tiers_Forget();
  }
  // A fresh test for each case after the first.
  void Again(bool later) {
    if (!later) return;
    TearDown();
    SetUp();
  }
  // The engine stopped, a new run on the same data file and the engine set
  // up again; the client's tiers are kept.
  void RestartProtocol() {
    Alarm::Stop();
    Protocol_::Shutdown();
    Restart();
    Stable::Setup();
    Protocol_::Setup();
  }
};
