// Fixture of the test host's runs: the peer on loopback accepting any client
// in the handshake, the launcher program pointing tier "T1" at it, and the
// host (the shell with its test module) in the test's directory, started as
// often as a test needs over the same peer and data file.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "launcher.h"
#include "support/background.h"
#include "support/program.h"
#include "support/testdir.h"
#include "support/testpaths.h"
#include "support/testpeer.h"
#include "support/warnlog.h"
#include "wire.h"

// The launcher, whose "Connectivity" objects give tier "T1" the peer's
// address and port.
inline std::string HostProgram(const std::string& address, int port) {
  return ConnectedProgram(TIERWRITER_LAUNCHER, address, port);
}

// An answer's body: an empty dependency list, then the value.
inline QByteArray AnswerBody(quint32 value) { return Word(0) + Word(value); }

inline bool HasWarning(const std::string& text) {
  std::vector<std::string> warnings = LoggedWarnings();
  return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
}

class HostTest : public TempDirTest {
 protected:
  // Starts the peer (accepting any client in the handshake, with these
  // further settings of new connections); false on failure.
  bool StartPeer(PeerTransport transport, const QJsonObject& settings = {}) {
    PeerOptions options;
    options.transport = transport;
    if (!peer.Start(options)) {
      ADD_FAILURE() << peer.Error();
      return false;
    }
    QJsonObject config = settings;
    config["handshake"] = "auto";
    return peer.Config(config);
  }
  // Starts the host, which asks `questions` questions; the connection's id,
  // 0 on failure. The program goes into the directory on the first launch.
  int Launch(int questions) {
    if (!launched)
      EXPECT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), HostProgram(peer.Address(), peer.Port())));
    launched = true;
    host = std::make_unique<Background>(
        Dir(), std::vector<std::string>{"-current", "0", "BLIND"}, PathOf("stderr"), TestPaths_TestHost(),
        std::vector<std::string>{"VYL_TESTHOST_ASK=" + std::to_string(questions)});
    return peer.AwaitOpen(30000);
  }
  // Both.
  int Start(PeerTransport transport, int questions = 1) {
    if (!StartPeer(transport)) return 0;
    return Launch(questions);
  }
  // The next question the client sent on the connection.
  QJsonObject AwaitQuestion(int conn) {
    return peer.Await(
        [conn](const QJsonObject& e) {
          return e["ev"].toString() == "token" && e["conn"].toInt() == conn &&
                 e["header"].toObject()["endpoint"].toString() == "TEST-QUESTION";
        },
        30000);
  }
  bool AwaitWarning(const std::string& text, int timeoutms = 20000) {
    return peer.PumpUntil([&] { return HasWarning(text); }, timeoutms);
  }
  // SIGTERM: "Closing ..." and exit code 0.
  void ExpectCleanEnd() { ExpectCleanTerm(host.get(), Dir(), "the host"); }
  TestPeer peer;
  std::unique_ptr<Background> host;
  bool launched = false;
};
