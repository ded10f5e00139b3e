// Test support for kinds that talk to a server: the persistent-bag fixture
// with the stable store and the protocol engine set up, stopped, and brought
// up again around a new run on the same data file.
#pragma once

#include "connect/client.h"
#include "connect/protocol.h"
#include "perbagfix.h"
#include "util/alarm.h"
#include "util/stable.h"

class ProtocolBagTest : public PerBagTest {
 protected:
  void StartProtocol() {
    Client::ForgetTiers();
    Stable::Setup();
    Protocol_::Setup();
  }
  void StopProtocol() {
    Alarm::Stop();
    Protocol_::Shutdown();
    Client::ForgetTiers();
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
