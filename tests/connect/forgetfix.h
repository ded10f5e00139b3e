// Fixture of the change-notice tests: a real data file with the protocol
// engine and test forget readers whose instances are natural records, the
// consumer's stores read back, answers filed and notices delivered as the
// answer readers and the engine do.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "connect/client.h"
#include "connect/compress.h"
#include "connect/forget.h"
#include "connect/forgetco.h"
#include "connect/protengine.h"
#include "connect/protmark.h"
#include "connect/protocol.h"
#include "main/run.h"
#include "persist/readtok.h"
#include "persist/store.h"
#include "runtime/conholdr_e.h"
#include "runtime/recnogen.h"
#include "support/childprocess.h"
#include "support/commandline.h"
#include "util/alarm.h"
#include "util/autounlo.h"
#include "util/stable.h"
#include "wire.h"

// One Forget call: the reader's name and the instance's natural.
typedef std::pair<std::string, Natural> Forgotten;

inline std::vector<Forgotten>& ForgetLog() {
  static std::vector<Forgotten> log;
  return log;
}

// The innermost string frame while a notice is delivered.
inline AutoUnlocker<String>*& NoticeFrame() {
  static AutoUnlocker<String>* frame = nullptr;
  return frame;
}

inline Recno_Ref NaturalRecord(Natural n) {
  return Recno_Generic<ConstantHolder_Value>::Create(ConstantHolder_Value(n));
}

class TestForgetReader : public Forgetable_Readable {
 public:
  explicit TestForgetReader(const char* name) : Forgetable_Readable(name), name(name) {}
  void Forget(const Recno_Ref& instance) override {
    // Each call has a string frame of its own.
    EXPECT_NE(AutoUnlocker<String>::top[0], nullptr);
    EXPECT_NE(AutoUnlocker<String>::top[0], NoticeFrame());
    ForgetLog().emplace_back(name, instance->GetNatural());
  }
  Recno_Ref ReadInstance(Readable& in) override {
    Natural n = 0;
    in.Read(n);
    return NaturalRecord(n);
  }
  std::string name;
};

// A dependency list as the wire carries it: the numbers, then a 0.
inline QByteArray DependencyList(const std::vector<Natural>& numbers) {
  QByteArray bytes;
  for (Natural n : numbers) bytes += Word(n);
  return bytes + Word(0);
}

// A notice's body.
inline QByteArray NoticeBody(const std::vector<std::pair<Natural, Natural>>& ranges, Natural stamp) {
  QByteArray bytes = Word(quint32(ranges.size()));
  for (auto [first, last] : ranges) bytes += Word(first) + Word(last);
  return bytes + Word(stamp);
}

class ForgetStoreTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    ASSERT_TRUE(ParseCommandLine({"vyl", "-current"}));
    Tiers_Forget();
    Run::PutVersion(4321);
    ForgetLog().clear();
  }
  void TearDown() override {
    if (started) End(true);
    CommandLineTest::TearDown();
  }

  // A run on the data file: the engine, then the readers, in the same order
  // every time (table ids and endpoint ids follow it).
  void Begin(int readercount = 2) {
    Persistent::Setup();
    Stable::Setup();
    Protocol_::Setup();
    static const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < readercount; i++) readers.push_back(std::make_unique<TestForgetReader>(names[i]));
    std::remove(PathOf("warnings.log").c_str());
    started = true;
  }
  // remove: the data file goes too.
  void End(bool remove) {
    readers.clear();
    Protocol_::Shutdown();
    Alarm::Stop();
    Persistent::Shutdown(remove);
    // The message-id marks beside the data file go with it.
    if (remove) std::remove(Protocol_IdMarks::Path().c_str());
    started = false;
  }
  // A commit: queues saved, the stores written, the data file synced.
  void Commit() {
    Protocol_::FlushAllMessages();
    Protocol_::Flush();
    Store_Flushable::SyncAll();
    Protocol_::Written();
  }
  // The work of a run that ends after a commit, in a process of its own.
  bool InChild(int readercount, const std::function<void()>& work) {
    if (started) End(false);
    ChildProcess child([&] {
      Begin(readercount);
      work();
      Commit();
      Store_Item::Unlock();
      Store_Flushable::SyncAll();
      return !::testing::Test::HasFailure();
    });
    bool ok = child.Ok();
    child.Kill();
    return ok;
  }

  Forgetable_Consumer& Consumer() { return *Forgetable_consumer; }
  TestForgetReader& Reader(int i) { return *readers[size_t(i)]; }

  // An answer of the reader for the instance, filed from (origin, backend).
  bool File(int reader, Natural instance, const std::vector<Natural>& numbers, Natural origin = 1,
            uint8_t backend = 0) {
    AutoUnlocker<String> frame;
    QByteArray bytes = DependencyList(numbers);
    ReadToken in(bytes.constData(), int(bytes.size()));
    if (!Forgetable_Readable::ReadDependencies(in)) return false;
    Reader(reader).Save(NaturalRecord(instance), origin, backend);
    return true;
  }
  // A notice from (origin, backend), delivered as the engine does.
  void Notice(Natural origin, uint8_t backend, const std::vector<std::pair<Natural, Natural>>& ranges,
              Natural stamp, bool readonly = false) {
    AutoUnlocker<String> frame;
    NoticeFrame() = &frame;
    FastMemory_Pool pool;
    Compressable_Context* context = Compressable_Context::Create(pool, origin, backend);
    QByteArray bytes = NoticeBody(ranges, stamp);
    ReadToken in(bytes.constData(), int(bytes.size()));
    Recno_Ref instance, instance2;
    Natural version = 0xFFFFFFFF;
    Communicable_Readable& endpoint = Consumer();
    auto [handled, answer] = endpoint.Read(*context, false, in, readonly, instance, version, instance2);
    EXPECT_TRUE(handled);
    EXPECT_EQ(answer, nullptr);
    EXPECT_TRUE(in.IsOk());
    EXPECT_TRUE(in.Exhausted());
    context->Destroy();
    NoticeFrame() = nullptr;
  }

  // The stores as they are.
  std::vector<Forgetable_Registration> Registrations() { return Consumer().backends.Get().registrations; }
  Natural NextRegistration() { return Consumer().backends.Get().next; }
  std::vector<Record_Natural3> Keys() {
    std::vector<Record_Natural3> keys;
    Store_Item item;
    Record_Natural3 key;
    for (bool found = Consumer().dependencies.First(item, key); found;
         found = Consumer().dependencies.Next(item, key))
      keys.push_back(key);
    Consumer().dependencies.Release(item);
    return keys;
  }
  // The "CHANGES-QUESTION" messages queued for the origin: (backend, stamp).
  std::vector<std::pair<int, Natural>> Questions(Natural origin) {
    std::vector<std::pair<int, Natural>> asked;
    Natural id = static_cast<Communicable_Writable&>(Consumer()).GetId();
    for (const Protocol_Message& m : Protocol_::engine->StoredChain(origin)) {
      if (m.endpointid != id) continue;
      EXPECT_EQ(m.base.type, Protocol_::AUX);
      EXPECT_EQ(m.body.size(), 4u);
      Natural stamp = 0;
      if (m.body.size() == 4) stamp = qFromLittleEndian<quint32>(m.body.data());
      asked.emplace_back(m.base.backend, stamp);
    }
    return asked;
  }

  std::vector<std::unique_ptr<TestForgetReader>> readers;
  bool started = false;
};
