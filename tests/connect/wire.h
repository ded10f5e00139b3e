// Helpers of the connect tests: a little-endian word as the wire carries it,
// a wait that turns the event loop until a condition holds, and the
// handshake side of a channel.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>
#include <functional>
#include <string>

#include "connect/channel.h"

inline QByteArray Word(quint32 value) {
  unsigned char bytes[4];
  qToLittleEndian<quint32>(value, bytes);
  return QByteArray(reinterpret_cast<const char*>(bytes), 4);
}

// Turns the event loop in steps of 10 ms until done holds (true) or the time
// is up (false); each runs after every step when given.
inline bool WaitFor(const std::function<bool()>& done, int timeoutms = 30000,
                    const std::function<void()>& each = nullptr) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutms) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
    if (each) each();
  }
  return true;
}

// The handshake side of a channel: connects, then hands the channel over.
class Handshake : public Client_Callback {
 public:
  std::string address;
  Natural port = 0;
  bool connected = false;
  const char* Address() override { return address.c_str(); }
  Natural PortNum() override { return port; }
  void Connected() override { connected = true; }
};
