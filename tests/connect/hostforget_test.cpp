// Change notices in a real process: the test host's "TEST" asker files each
// answer under the dependency numbers the peer sends with it, the peer's
// notices make every filed instance forget its answer once, and the
// registrations, their stamps and the filed entries outlive the process: a
// restarted host asks each registered backend, in ascending order, for the
// changes since the stamp it stored, and forgets what changed meanwhile.
// Raw TCP and ws://, both enciphered.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "hostfix.h"

namespace {

size_t CountWarning(const std::string& text) {
  std::vector<std::string> warnings = LoggedWarnings();
  return size_t(std::count(warnings.begin(), warnings.end(), text));
}

class HostChangesTest : public HostTest, public ::testing::WithParamInterface<PeerTransport> {
 protected:
  // A failed run shows what the host logged and what the peer saw.
  void TearDown() override {
    if (HasFailure()) {
      for (auto& w : LoggedWarnings()) fprintf(stderr, "W: %s\n", w.c_str());
      for (auto& e : peer.Events())
        fprintf(stderr, "E: %s\n", QJsonDocument(e).toJson(QJsonDocument::Compact).constData());
    }
    HostTest::TearDown();
  }
  // The peer decodes the asker's questions (one natural) and answers each
  // at once with the value after the dependency list, confirming it. The
  // peer answers "CHANGES-QUESTION" at once too, so the host's questions
  // are answered as they come, which keeps the confirmations in order.
  bool Answering(int value, const QJsonArray& deps) {
    return peer.Call(QJsonObject{{"cmd", "holders"}, {"holders", QJsonObject{{"n", "natural"}}}}) &&
           peer.Call(QJsonObject{{"cmd", "schema"},
                                 {"name", "TEST"},
                                 {"question", QJsonArray{"n"}},
                                 {"answer", QJsonArray{"n"}},
                                 {"auto", QJsonObject{{"values", QJsonArray{value}}, {"deps", deps}}}});
  }
  // The next question to "<name>-QUESTION" on the connection, as the peer
  // decoded it.
  QJsonObject AwaitAsked(int conn, const QString& name) {
    return peer.Await(
        [&](const QJsonObject& e) {
          return e["ev"].toString() == "question" && e["conn"].toInt() == conn &&
                 e["name"].toString() == name;
        },
        30000);
  }
  // Logs a change and returns its stamp (0 on failure); pushed: the notices
  // the peer sent for it.
  quint32 Change(const QJsonArray& deps, const QJsonArray& ranges = {}, int* pushed = nullptr) {
    QJsonObject done = peer.CallFor(QJsonObject{{"cmd", "change"}, {"deps", deps}, {"ranges", ranges}});
    if (done["ev"].toString() != "done") return 0;
    if (pushed) *pushed = done["pushed"].toInt();
    return quint32(done["stamp"].toInteger());
  }
  // The next n notices to connection conn, once sent: pushed after a
  // change or answering a question. False at the deadline.
  bool AwaitNotices(int conn, bool pushed, int n) {
    for (int i = 0; i < n; i++) {
      QJsonObject notice = peer.Await(
          [&](const QJsonObject& e) {
            return e["ev"].toString() == "notice" && e["conn"].toInt() == conn && e["push"].toBool() == pushed;
          },
          30000);
      if (notice.isEmpty()) return false;
    }
    return true;
  }
  // Everything the peer sent on conn so far has been taken: the host takes
  // a connection's messages in order, and a further answer, released at
  // once by a confirmation of id 0 (which retires nothing), comes after
  // them. Its value is marker; it names no dependency, so nothing is filed.
  bool AwaitTaken(int conn, int backends, int marker) {
    QJsonObject respond{{"op", "respond"},   {"name", "TEST"}, {"values", QJsonArray{marker}},
                        {"deps", QJsonArray{}}, {"confirm", 0}};
    if (backends != 1) respond["backend"] = 1;
    return peer.Do(conn, QJsonArray{respond}) && AwaitWarning("TEST-ANSWER " + std::to_string(marker));
  }
  // The stamp the question carried (-1 when it carried none).
  static qint64 StampOf(const QJsonObject& question) {
    QJsonArray values = question["values"].toArray();
    return values.size() == 1 ? values[0].toInteger() : -1;
  }
};

TEST_P(HostChangesTest, NoticesMakeEachFiledInstanceForgetItsAnswerOnce) {
  ASSERT_TRUE(StartPeer(GetParam()));
  // Three runs of the host each file one answer: 11 under 5 and 9, 12
  // under 9, 13 under 20 and 30.
  struct Filing {
    int value;
    QJsonArray deps;
  };
  const Filing filings[] = {{11, {5, 9}}, {12, {9}}, {13, {20, 30}}};
  // A change before the first run: the answer to stamp 0 carries its stamp.
  quint32 stamp = Change(QJsonArray{77});
  ASSERT_NE(stamp, 0u);
  int conn = 0;
  for (const Filing& f : filings) {
    if (conn != 0) ExpectCleanEnd();
    ASSERT_TRUE(Answering(f.value, f.deps));
    conn = Launch(1);
    ASSERT_NE(conn, 0);
    // The first answer with dependencies registers the backend, which is
    // asked for its changes from stamp 0 at once; each later run asks it
    // on going live from the stamp of the last notice.
    QJsonObject asked = AwaitAsked(conn, "CHANGES");
    EXPECT_EQ(StampOf(asked), f.value == 11 ? 0 : qint64(stamp));
    EXPECT_EQ(asked["backend"].toInt(), 0);
    ASSERT_TRUE(AwaitWarning("TEST-ANSWER " + std::to_string(f.value)));
    // The notice answering it gives the next run's stamp.
    ASSERT_TRUE(AwaitNotices(conn, false, 1));
    ASSERT_TRUE(AwaitTaken(conn, 1, 900 + f.value));
  }
  EXPECT_TRUE(HasWarning("Registering backend 1 0 0"));

  // Number 9 names two instances, one filed two runs ago: each forgets
  // once, the third stays.
  int pushed = 0;
  ASSERT_NE(Change(QJsonArray{9}, {}, &pushed), 0u);
  EXPECT_EQ(pushed, 1);
  ASSERT_TRUE(AwaitWarning("TEST-FORGET 11"));
  ASSERT_TRUE(AwaitWarning("TEST-FORGET 12"));
  // A range around the third's second number, and number 5 of the first,
  // which went with it.
  ASSERT_NE(Change(QJsonArray{5}, QJsonArray{QJsonArray{25, 40}}), 0u);
  ASSERT_TRUE(AwaitWarning("TEST-FORGET 13"));
  // Nothing is left to forget.
  ASSERT_NE(Change(QJsonArray{5, 9, 20, 30}), 0u);
  ASSERT_TRUE(AwaitTaken(conn, 1, 999));
  for (const char* once : {"TEST-FORGET 11", "TEST-FORGET 12", "TEST-FORGET 13", "Registering backend 1 0 0"})
    EXPECT_EQ(CountWarning(once), 1u) << once;
  ExpectCleanEnd();
}

TEST_P(HostChangesTest, RegistrationsAndTheirStampsOutliveTheProcess) {
  // Three backends; the proxy sends the first run's question to backend 3.
  ASSERT_TRUE(StartPeer(GetParam(), QJsonObject{{"backends", 3}, {"autobackend", 3}}));
  ASSERT_TRUE(Answering(21, {7}));
  int conn = Launch(1);
  ASSERT_NE(conn, 0);
  QJsonObject asked = AwaitAsked(conn, "CHANGES");
  EXPECT_EQ(asked["backend"].toInt(), 3);
  EXPECT_EQ(StampOf(asked), 0);
  ASSERT_TRUE(AwaitWarning("TEST-ANSWER 21"));
  EXPECT_TRUE(HasWarning("Registering backend 1 3 0"));
  quint32 seen = Change(QJsonArray{7});
  ASSERT_NE(seen, 0u);
  ASSERT_TRUE(AwaitWarning("TEST-FORGET 21"));
  ExpectCleanEnd();
  if (HasFailure()) return;

  // While the host is down number 8 changes; the next run's question goes
  // to backend 1.
  quint32 missed = Change(QJsonArray{8});
  ASSERT_GT(missed, seen);
  ASSERT_TRUE(peer.Config(QJsonObject{{"autobackend", 1}}));
  ASSERT_TRUE(Answering(22, {8}));
  conn = Launch(1);
  ASSERT_NE(conn, 0);
  // Going live asks backend 3 from the stamp of the last notice it sent; a
  // new backend takes the registration number after the largest held.
  asked = AwaitAsked(conn, "CHANGES");
  EXPECT_EQ(asked["backend"].toInt(), 3);
  EXPECT_EQ(StampOf(asked), qint64(seen));
  asked = AwaitAsked(conn, "CHANGES");
  EXPECT_EQ(asked["backend"].toInt(), 1);
  EXPECT_EQ(StampOf(asked), 0);
  ASSERT_TRUE(AwaitWarning("TEST-ANSWER 22"));
  EXPECT_TRUE(HasWarning("Registering backend 1 1 1"));
  // A change reaches both backends; the entry filed on backend 1 forgets,
  // and the notices go before the host ends.
  int pushed = 0;
  quint32 last = Change(QJsonArray{8}, {}, &pushed);
  EXPECT_EQ(pushed, 2);
  ASSERT_TRUE(AwaitWarning("TEST-FORGET 22"));
  ASSERT_TRUE(AwaitTaken(conn, 3, 998));
  ExpectCleanEnd();
  if (HasFailure()) return;

  // The third run asks both backends, in ascending order, each from the
  // stamp of its last notice.
  conn = Launch(0);
  ASSERT_NE(conn, 0);
  QJsonObject low = AwaitAsked(conn, "CHANGES"), high = AwaitAsked(conn, "CHANGES");
  EXPECT_EQ(low["backend"].toInt(), 1);
  EXPECT_EQ(high["backend"].toInt(), 3);
  EXPECT_EQ(StampOf(low), qint64(last));
  EXPECT_EQ(StampOf(high), qint64(last));
  ASSERT_TRUE(AwaitNotices(conn, false, 2));
  ASSERT_TRUE(AwaitTaken(conn, 3, 997));
  for (const char* once :
       {"TEST-FORGET 21", "TEST-FORGET 22", "Registering backend 1 3 0", "Registering backend 1 1 1"})
    EXPECT_EQ(CountWarning(once), 1u) << once;
  ExpectCleanEnd();
}

std::string TransportName(const ::testing::TestParamInfo<PeerTransport>& info) {
  return info.param == PeerTransport::Tcp ? "tcp" : "ws";
}

INSTANTIATE_TEST_SUITE_P(Host, HostChangesTest, ::testing::Values(PeerTransport::Tcp, PeerTransport::Ws),
                         TransportName);

}  // namespace
