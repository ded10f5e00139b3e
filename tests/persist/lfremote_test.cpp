// Remote files against a loopback web server (Python's http.server): one
// request per URL and run, the reply waking class 64, blocks of the cached
// content, refused connections, other schemes, and URLs logged without
// their user name and password; under each kind of application object.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <algorithm>

#include "lffix.h"
#include "persist/lowfile.h"
#include "support/warnlog.h"
#include "util/alarm.h"

namespace {

// An event registered with class 64, as the remote built-ins are.
struct Woken : Alarm_Event {
  // Each WakeUp call adds one. Woke compares the count with its value before waiting.
  int count = 0;
  void WakeUp() override { ++count; }
};

// Counts the lines that contain part anywhere, not only the lines equal to it.
size_t Count(const std::vector<std::string>& lines, const std::string& part) {
  return (size_t)std::count_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Runs each test under each kind of application object. Kinds that cannot be set up in this
// process are skipped in SetUp.
class LowFileRemoteTest : public FileServiceTest, public ::testing::WithParamInterface<LowFileApp> {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    if (!UseApplication(GetParam())) GTEST_SKIP() << "needs a process of its own";
    // Registered before any request is made, so the wake from the first reply is counted.
    Alarm::Register(&woken, -64);
    // 40000 bytes fill one 32768-byte large block and leave 7232 bytes for block 2. The 23-letter
    // cycle makes any misplaced offset show.
    for (int i = 0; i < 40000; ++i) content += char('A' + i % 23);
    ASSERT_EQ(mkdir("site", 0775), 0);
    WriteFileText("site/doc.bin", content);
  }
  void TearDown() override {
    Alarm::Stop();
    if (server) {
      // Killing the server and waiting up to 5 s keeps it from outliving the test and its folder.
      server->kill();
      server->waitForFinished(5000);
    }
    FileServiceTest::TearDown();
  }

  // Starts the server on a free loopback port (with TLS: a self-signed
  // certificate no one trusts); its host and port.
  std::string Serve(bool tls = false) {
    // Port 0 lets the system pick a free port, which the script then prints.
    std::string script =
        "import http.server, ssl\n"
        "server = http.server.HTTPServer((\"127.0.0.1\", 0), http.server.SimpleHTTPRequestHandler)\n";
    if (tls) {
      std::string made =
          "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1 "
          "-subj /CN=127.0.0.1 >/dev/null 2>&1";
      // An empty host makes the calling test's ASSERT fail instead of running without a server.
      if (Shell(made) != 0) return std::string();
      script +=
          "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
          "context.load_cert_chain(\"" +
          PathOf("cert.pem") + "\", \"" + PathOf("key.pem") +
          "\")\n"
          "server.socket = context.wrap_socket(server.socket, server_side=True)\n";
    }
    script += "print(\"port\", server.server_address[1], flush=True)\nserver.serve_forever()\n";
    server = std::make_unique<QProcess>();
    server->setProgram("/usr/bin/python3");
    // -u and flush=True make the port line arrive at once instead of sitting in a buffer.
    server->setArguments({"-u", "-c", QString::fromStdString(script)});
    server->setWorkingDirectory(QString::fromStdString(PathOf("site")));
    server->start();
    std::string line;
    // Reads until a whole line has arrived, or until 10 s pass with no output.
    while (line.find('\n') == std::string::npos && server->waitForReadyRead(10000))
      line += server->readAllStandardOutput().toStdString();
    if (line.rfind("port ", 0) != 0) return std::string();
    return "127.0.0.1:" + std::to_string(std::stoi(line.substr(5)));
  }
  // The requests the server logged.
  size_t Requests(const std::string& path) {
    // The handler logs each request to stderr. readAll drains the pipe, so lines are kept in
    // served for later calls.
    served += server->readAllStandardError().toStdString();
    size_t n = 0;
    // The quote and the trailing space match only the request line for exactly this path, not a
    // longer path that begins with it.
    for (size_t at = served.find("\"GET " + path + " "); at != std::string::npos;
         at = served.find("\"GET " + path + " ", at + 1))
      ++n;
    return n;
  }
  // Steps the clock and the event loop until class 64 woke.
  bool Woke() {
    int before = woken.count;
    return WaitFor([&] {
      // Steps the alarm clock on each poll so that the woken event can run.
      Alarm::Step();
      return woken.count > before;
    });
  }

  Woken woken;
  std::string content;
  std::unique_ptr<QProcess> server;
  std::string served;
};

TEST_P(LowFileRemoteTest, OneRequestPerUrlAndTheReplyWakesTheRemoteValues) {
  std::string host = Serve();
  ASSERT_FALSE(host.empty());
  std::string url = "http://" + host + "/doc.bin";
  // While the request is in flight, the size is 0 and the block is null. The second call issues no
  // second request, as the single GET checked below shows.
  EXPECT_EQ(LowFile::RemoteSize(S(url)), 0u);
  EXPECT_EQ(LowFile::RemoteSize(S(url)), 0u);
  EXPECT_TRUE(LowFile::GetRemoteLargeBlock(S(url), 1).IsNull());
  ASSERT_TRUE(Woke());
  EXPECT_EQ(LowFile::RemoteSize(S(url)), 40000u);
  // The same URL written otherwise is the same entry.
  EXPECT_EQ(LowFile::RemoteSize(S("HTTP://" + host + "/doc.bin")), 40000u);
  EXPECT_TRUE(LowFile::GetRemoteLargeBlock(S(url), 0).IsNull());
  EXPECT_EQ(T(LowFile::GetRemoteLargeBlock(S(url), 1)), content.substr(0, 32768));
  EXPECT_EQ(T(LowFile::GetRemoteLargeBlock(S(url), 2)), content.substr(32768));
  EXPECT_TRUE(LowFile::GetRemoteLargeBlock(S(url), 3).IsNull());
  // Block 131,073 starts 4 GiB on, not where block 1 does.
  EXPECT_TRUE(LowFile::GetRemoteLargeBlock(S(url), 131073).IsNull());
  // The server's log line may reach its pipe after the reply.
  EXPECT_TRUE(WaitFor([&] { return Requests("/doc.bin") >= 1; }));
  // Exactly one GET across every call above, including the upper-case scheme.
  EXPECT_EQ(Requests("/doc.bin"), 1u);
  std::vector<std::string> warnings = LoggedWarnings();
  EXPECT_EQ(Count(warnings, "Requesting url " + url), 1u);
  EXPECT_EQ(Count(warnings, "Reply finished " + url), 1u);
  // Both version lines are counted once across all of this test's requests.
  EXPECT_EQ(Count(warnings, "Build SSL version "), 1u);
  EXPECT_EQ(Count(warnings, "Run-Time SSL version "), 1u);
  EXPECT_EQ(Count(warnings, "error"), 0u);
}

TEST_P(LowFileRemoteTest, ARefusedConnectionWarnsOnceAndIsNotAskedAgain) {
  // Listening and then closing yields a loopback port with no listener, so the connection is
  // refused.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  std::string url = "http://127.0.0.1:" + std::to_string(probe.serverPort()) + "/doc.bin";
  probe.close();
  EXPECT_EQ(LowFile::RemoteSize(S(url)), 0u);
  ASSERT_TRUE(Woke());
  // After the failure the value stays 0, and the single "Requesting url" line shows that the URL
  // is not fetched again.
  EXPECT_EQ(LowFile::RemoteSize(S(url)), 0u);
  EXPECT_TRUE(LowFile::GetRemoteLargeBlock(S(url), 1).IsNull());
  std::vector<std::string> warnings = LoggedWarnings();
  EXPECT_EQ(Count(warnings, "Requesting url " + url), 1u);
  EXPECT_EQ(Count(warnings, "Network error while requesting " + url + " - 1 - Connection refused"), 1u);
  EXPECT_EQ(Count(warnings, "Reply finished " + url), 1u);
}

TEST_P(LowFileRemoteTest, UserNameAndPasswordAreNeverLogged) {
  std::string host = Serve();
  ASSERT_FALSE(host.empty());
  std::string url = "http://alice:s3cret@" + host + "/doc.bin";
  std::string missing = "http://alice:s3cret@" + host + "/missing";
  EXPECT_EQ(LowFile::RemoteSize(S(url)), 0u);
  EXPECT_EQ(LowFile::RemoteSize(S(missing)), 0u);
  // Both requests reach the server even though the URLs carry credentials. The missing path's
  // reply is an error.
  ASSERT_TRUE(WaitFor([&] { return Requests("/doc.bin") == 1 && Requests("/missing") == 1; }));
  // Waits until both replies are logged, so every warning is in place before the checks.
  ASSERT_TRUE(WaitFor([&] { return Count(LoggedWarnings(), "Reply finished") == 2; }));
  EXPECT_EQ(LowFile::RemoteSize(S(url)), 40000u);
  std::vector<std::string> warnings = LoggedWarnings();
  // The URL is logged with the user name and password removed.
  EXPECT_EQ(Count(warnings, "Requesting url http://" + host + "/doc.bin"), 1u);
  EXPECT_EQ(Count(warnings, "Network error while requesting http://" + host + "/missing - 203 - "), 1u);
  EXPECT_EQ(Count(warnings, "alice"), 0u);
  EXPECT_EQ(Count(warnings, "s3cret"), 0u);
}

// A certificate that does not verify ends the request with an error: the
// content is never fetched.
TEST_P(LowFileRemoteTest, CertificateErrorsAreNeverIgnored) {
  std::string host = Serve(true);
  ASSERT_FALSE(host.empty());
  std::string url = "https://" + host + "/doc.bin";
  EXPECT_EQ(LowFile::RemoteSize(S(url)), 0u);
  ASSERT_TRUE(Woke());
  EXPECT_EQ(LowFile::RemoteSize(S(url)), 0u);
  // The handshake fails before any HTTP request, so the server logs no GET.
  EXPECT_EQ(Requests("/doc.bin"), 0u);
  std::vector<std::string> warnings = LoggedWarnings();
  // The count is at least one, because a single handshake can report several SSL errors.
  EXPECT_GE(Count(warnings, "SSL error encountered while requesting " + url + " - "), 1u);
  EXPECT_EQ(Count(warnings, "Network error while requesting " + url + " - 6 - "), 1u);
  EXPECT_EQ(Count(warnings, "Reply finished " + url), 1u);
}

TEST_P(LowFileRemoteTest, OnlyHttpAndHttpsAreRequested) {
  WriteFileText("local.txt", "local");
  // Each URL is queried twice, yet four URLs give exactly four warnings. A refused URL therefore
  // warns only once and is never requested.
  for (std::string url : {"file://" + PathOf("local.txt"), std::string("ftp://127.0.0.1/x"),
                          std::string("doc.bin"), std::string("")}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(LowFile::RemoteSize(S(url)), 0u);
    EXPECT_TRUE(LowFile::GetRemoteLargeBlock(S(url), 1).IsNull());
  }
  std::vector<std::string> warnings = LoggedWarnings();
  EXPECT_EQ(warnings.size(), 4u);
  EXPECT_EQ(Count(warnings, "Url not requested - only http and https are fetched: "), 4u);
  EXPECT_EQ(Count(warnings, "Requesting url"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Applications, LowFileRemoteTest,
                         ::testing::Values(LowFileApp::BLIND, LowFileApp::GRAPHICAL, LowFileApp::PLAIN),
                         [](const ::testing::TestParamInfo<LowFileApp>& info) {
                           // Names each instance Blind, Graphical or Plain in the test names.
                           return std::string(info.param == LowFileApp::BLIND       ? "Blind"
                                              : info.param == LowFileApp::GRAPHICAL ? "Graphical"
                                                                                    : "Plain");
                         });

}  // namespace
