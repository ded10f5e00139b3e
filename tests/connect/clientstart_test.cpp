// Starting and refreshing the clients from the addresses the program gives
// through the "Connectivity" objects: one client per tier with an address,
// none for a tunnelled one, the logged address without user-info, and a
// refresh that rebuilds only when a tier's connection changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/client.h"
#include "connect/protocol.h"
#include "main/run.h"
#include "persist/store.h"
#include "runtime/holderrt.h"
#include "support/loadprog.h"
#include "util/alarm.h"
#include "util/autounlo.h"

namespace {

// Holder run-time for the port column's type, set by Start. The network hook is a lambda with no
// captures, so it can reach this only as a namespace-scope variable.
HolderRunTime_Base* naturals = nullptr;
// Read by the network hook on every call. Setting it false makes the tier yield an empty
// Recno_Ref, which Refresh treats as a changed connection.
bool networkpresent = true;

class ClientStartTest : public LoadProgramTest {
 protected:
  // Assembles a program that binds all three Connectivity objects to one tier holder, with port 9
  // and the given address. The order of the steps follows what each needs: naturals is read from
  // Protocol_::portcolumn after Run::Load, and the network hook is installed after
  // Protocol_::Setup. The tier "DATA" is registered before Client::Setup and Client::Start.
  void Start(const std::string& address) {
    Program(
        "version 13\n"
        "prelude without \"Connectivity\" \"Connectivity_Address\" \"Connectivity_Port\"\n"
        "tier: BUILD_HOLDER natural string\n"
        "bind \"Connectivity\" tier\n"
        "bind \"Connectivity_Port\" (CONSTANT_COLUMN_NATURAL tier natural 9)\n"
        "bind \"Connectivity_Address\" (CONSTANT_COLUMN_STRING tier string \"" +
        address + "\")\n");
    Run::Load();
    naturals = Protocol_::portcolumn->TypeOf()->RunTime().Get();
    Run::PutVersion(1234);
    Persistent::Setup();
    Tiers_Forget();
    Protocol_::Setup();
    networkpresent = true;
    // Returns the natural 7 while a network is present, otherwise an empty Recno_Ref.
    Protocol_::network = [] { return networkpresent ? naturals->CreateNatural(7) : Recno_Ref(); };
    Tiers_Register("DATA");
    Client::Setup();
    Client::Start();
  }
  // Undoes Start in reverse order, stopping the client only if it is still started. The hook is
  // cleared before Protocol_::Shutdown.
  void TearDown() override {
    if (Client::Started()) Client::Stop();
    Alarm::Stop();
    Client::Shutdown();
    Protocol_::network = nullptr;
    Protocol_::Shutdown();
    Persistent::Shutdown(true);
    FreeRunTimes();
    LoadProgramTest::TearDown();
  }
  AutoUnlocker<String> frame;
};

TEST_F(ClientStartTest, ATierWithAnAddressGetsAClientThatConnectsAtOnce) {
  Start("127.0.0.1");
  ASSERT_EQ(Client::clients.size(), 1u);
  EXPECT_EQ(Client::clients[0]->origin, 1u);
  EXPECT_EQ(Client::clients[0]->status, Client::CONNECTING);
  EXPECT_EQ(Client::ConnectingCount(), 1u);
  std::vector<std::string> warnings = Warnings();
  ASSERT_GE(warnings.size(), 2u);
  // Second to last because Client::Start logs its summary after the attempt; the message carries
  // the address, port 9 and origin 1.
  EXPECT_EQ(warnings[warnings.size() - 2], "Attempting connection at 127.0.0.1:9 for 1");
  EXPECT_EQ(warnings.back(), "Client::Start finished with 1 clients");

  // The same settings: the client stays.
  Client* before = Client::clients[0];
  // The connection is unchanged, so Refresh keeps the very same Client object rather than
  // rebuilding it.
  Client::Refresh();
  ASSERT_EQ(Client::clients.size(), 1u);
  EXPECT_EQ(Client::clients[0], before);
  // The tier yields no connection any more: all clients are rebuilt.
  networkpresent = false;
  // The rebuild produces no clients, yet the client stays started.
  Client::Refresh();
  EXPECT_TRUE(Client::clients.empty());
  EXPECT_EQ(Warnings().back(), "Client::Start finished with 0 clients");
  EXPECT_TRUE(Client::Started());
}

TEST_F(ClientStartTest, ATunnelledTierGetsNoClient) {
  Start("http://proxy.example");
  EXPECT_TRUE(Client::clients.empty());
  std::vector<std::string> warnings = Warnings();
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[warnings.size() - 2], "HTTP tunneling not implemented");
  EXPECT_EQ(warnings.back(), "Client::Start finished with 0 clients");
}

TEST_F(ClientStartTest, TheLoggedAddressLeavesOutUserInfo) {
  Start("ws://someone:hunter2@127.0.0.1/app");
  ASSERT_EQ(Client::clients.size(), 1u);
  for (const std::string& line : Warnings()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  std::vector<std::string> warnings = Warnings();
  EXPECT_EQ(warnings[warnings.size() - 2], "Attempting connection at ws://127.0.0.1/app:9 for 1");
}

}  // namespace
