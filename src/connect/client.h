// Tier clients, the connections to the program's server tiers: the registered
// tiers with the checksums the program expects of them, one client per tier the
// program gives an address for, the handshake that proves the client's identity
// and keeps the server-assigned signature, clashes and their counts, the
// connection-attempt time-out and the check of live connections; a live channel
// goes to the protocol engine.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "connect/channel.h"
#include "main/bytecode.h"
#include "objects/tiers.h"
#include "type/natural.h"
#include "util/alarm.h"

class Client_Database;

// The clients' 30-second tick.
class Client_Alarm : public Alarm_Event {
 public:
  void WakeUp() override;
};

class Client : public Client_Callback {
 public:
  enum Status { OFFLINE = 0, BROKEN = 1, CONNECTING = 2, REPLYRECEIVED = 3, CLASH = 4, ALIVE = 5 };

  Client(Natural origin, const std::string& address, Natural port, const std::string& tier);
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  Natural origin;
  std::string address0;
  Natural portnum;
  std::string tier;
  std::string host;
  bool compress = true;
  std::string name;
  Status status = OFFLINE;
  Channel* duplex = nullptr;
  int timeout = 6;
  Natural usecount = 0;

  static std::vector<Client*> clients;
  static Client_Alarm* alarm;
  static Client_Database* database;

  // Loading.
  // Replaces the expected checksums with a copy of the bytecode's.
  static void TierCheckSums(const ByteCode_Tiers& checksums);
  // The expected checksum of each tier, by name.
  static const std::map<std::string, uint32_t>& ExpectedCheckSums();

  // Module hooks, called only when some tier is registered.
  static bool Empty();
  static void Setup();
  static void Start();
  static void Refresh();
  static bool Step();
  static bool Started();
  static void Stop();
  static void Shutdown();
  static void TimeOut();

  // Queries.
  static Natural ClashCount();
  static Natural SoftClashCount();
  static Natural VersionClashCount();
  static Natural ConnectingCount();
  static bool FilerClash();
  static bool IsOffline();
  static void VersionClashEncountered();

  // The system methods.
  static void ConnectAll();
  static void DisconnectAll();
  static void GoOffline();
  static void GoOnline();

  // One client.
  void Open();
  void Connect();
  void Disconnect();
  bool SoftReset();
  bool IsConnecting() const { return status == CONNECTING || status == REPLYRECEIVED; }

  const char* Address() override { return address0.c_str(); }
  Natural PortNum() override { return portnum; }
  void Connected() override;
  void Broken() override;
  void Read(const QList<QByteArray>& tokens) override;

 private:
  void Opened();
  void WriteHeader();
  void ReadReply(const QByteArray& reply);
  void GoLive();
  void Clash(bool soft);
  void DropChannel();
  void SetStatus(Status next);
};
