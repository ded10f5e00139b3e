// A tier's address and port as the program gives them through the
// "Connectivity" objects, evaluated on the record built from the network
// record and the tier's name.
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

// The network lambda set below captures nothing, so it reaches the port column's run-time through
// this pointer, set again for each case.
HolderRunTime_Base* naturals = nullptr;

// One program variant and what TierConnection should give for it: found is its return value,
// address_, host and portnumber the outputs.
struct AddressCase {
  const char* what;
  const char* port;     // the "Connectivity_Port" column
  const char* address;  // the "Connectivity_Address" column
  bool network;         // the application has a network record
  bool found;
  // "-" means the call left the value as it was set before it.
  std::string address_, host;
  // 0 is the value set before the call; in the "no address" case 80 is written even though found
  // is false.
  Natural portnumber;
};

class TierAddressTest : public LoadProgramTest {};

TEST_F(TierAddressTest, TheConnectivityColumnsGiveAddressPortAndHost) {
  const std::vector<AddressCase> cases = {
      {"http address", "(CONSTANT_COLUMN_NATURAL tier natural 8443)",
       "(CONSTANT_COLUMN_STRING tier string \"http://host.example\")", true, true, "host.example",
       "host.example", 8443},
      {"wss address", "(CONSTANT_COLUMN_NATURAL tier natural 443)",
       "(CONSTANT_COLUMN_STRING tier string \"wss://host.example\")", true, true, "wss://host.example", "-",
       443},
      {"no port", "(NULL_COLUMN tier natural)", "(CONSTANT_COLUMN_STRING tier string \"h\")", true, false,
       "-", "-", 0},
      {"no address", "(CONSTANT_COLUMN_NATURAL tier natural 80)", "(NULL_COLUMN tier string)", true, false,
       "-", "-", 80},
      {"no network record", "(CONSTANT_COLUMN_NATURAL tier natural 80)",
       "(CONSTANT_COLUMN_STRING tier string \"h\")", false, false, "-", "-", 0},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own program, binding the three Connectivity names to a tier holder of a
    // natural and a string, with the port and address columns of the case.
    Program(std::string("version 13\n"
                        "prelude without \"Connectivity\" \"Connectivity_Address\" \"Connectivity_Port\"\n"
                        "tier: BUILD_HOLDER natural string\n"
                        "bind \"Connectivity\" tier\n"
                        "bind \"Connectivity_Port\" ") +
            c.port + "\nbind \"Connectivity_Address\" " + c.address + "\n");
    Run::Load();
    AutoUnlocker<String> frame;
    naturals = Protocol_::portcolumn->TypeOf()->RunTime().Get();
    Persistent::Setup();
    Protocol_::Setup();
    // Reset in every case so the "no network record" case sees no network from the case before it.
    Protocol_::network = nullptr;
    if (c.network) Protocol_::network = [] { return naturals->CreateNatural(7); };
    StdString address = "-", host = "-";
    Natural port = 0;
    EXPECT_EQ(Protocol_::TierConnection("DATA", address, port, &host), c.found);
    EXPECT_EQ(std::string(address.data(), address.size()), c.address_);
    EXPECT_EQ(std::string(host.data(), host.size()), c.host);
    EXPECT_EQ(port, c.portnumber);
    // Cleared before shutdown, then everything is torn down and the program released so the next
    // case loads its own.
    Protocol_::network = nullptr;
    Alarm::Stop();
    Protocol_::Shutdown();
    Persistent::Shutdown(true);
    FreeRunTimes();
    ReleaseProgram();
  }
}

}  // namespace
