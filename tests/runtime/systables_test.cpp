// The system columns' name tables (natives and periods) and the aggregator
// table: first equal row, whole case-sensitive names, the defaults, and the
// names that one chain knows and the other does not. The aggregators
// against hand-checked figures of number and natural arithmetic.
#include <gtest/gtest.h>

#include "objects/loader.h"
#include "objects/loadperi.h"
#include "persist/lowfile.h"
#include "platform/locales.h"
#include "platform/system.h"
#include "runtime/agregats.h"
#include "runtime/cliphook.h"
#include "runtime/systabs.h"
#include "util/alarm.h"
#include "util/setup.h"

namespace {

TEST(SystemTables, PeriodsWithoutOperand) {
  // Zero-operand periods need the whole name, case included; a lower-case first letter, a trailing
  // space, the empty name, a unary name and a name known only to the function table all get 1.
  struct Case {
    const char* name;
    int32_t period;
  } cases[] = {
      {"Protocol::Count", -1},
      {"protocol::Count", 1},  // the first row in lower case matches nothing
      {"Protocol::PendingServers", -1},
      {"Protocol::PendingServerCounts", 1},  // in the function table only
      {"Protocol::MessageCount", 1},
      {"Run::Utilization", 10},
      {"Run::Utilization ", 1},
      {"Persistent::Size", 1},
      {"Setup::ParamCount", 0},
      {"Setup::VvmClone", 0},
      {"ByteCode::MaximumSupportedVersion", 0},
      {"Client::ConnectingCount", -1},
      {"Screen::PrinterBottomMargin", -2},
      {"Screen::PreviewStatus", -2},
      {"Toolkit::IsClipboardFull", 1},
      {"Toolkit::LastErrorCode", -8},
      {"Alarm::EpochNow", 1},
      {"Alarm::Today", 1},  // a unary name
      {"", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Loader_GetSystemPeriod(c.name), c.period) << c.name;
}

// The unary and binary tables are looked up apart: each name here is known to at most one, the
// other gives 0, and names in neither, including zero-operand names and a lower-case variant, get
// 0 from both.
TEST(SystemTables, PeriodsWithOperands) {
  struct Case {
    const char* name;
    int32_t unary, binary;
  } cases[] = {
      {"Alarm::Today", -4, 0},
      {"LowFile::GetHostByName", -16, 0},
      {"LowFile::RemoteSize", -64, 0},
      {"Security::SourceName", -32, 0},
      {"Security::InitContext", 0, -32},
      {"Security::AcceptContext", 0, -32},
      {"LowFile::GetRemoteLargeBlock", 0, -64},
      {"alarm::Today", 0, 0},
      {"Run::Utilization", 0, 0},
      {"LowFile::Size", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Loader_GetUnaryPeriod(c.name), c.unary) << c.name;
    EXPECT_EQ(Loader_GetBinaryPeriod(c.name), c.binary) << c.name;
  }
}

// The shell's and the clients' counters answer through the hooks the shell
// installs: 0 without them, each name its own hook's figure with them.
TEST(SystemTables, ShellCountersAskTheShellsHooks) {
  // The installed hooks are saved here and put back at the end, so later tests see them unchanged.
  const SystemColumn_ShellHooks saved = SystemColumn_shellhooks;
  struct Case {
    const char* name;
    // A pointer to the hook member, so one loop can both install and check each hook.
    Natural (*SystemColumn_ShellHooks::*hook)();
  };
  const Case cases[] = {
      {"Run::Utilization", &SystemColumn_ShellHooks::utilization},
      {"Client::ClashCount", &SystemColumn_ShellHooks::clashcount},
      {"Client::SoftClashCount", &SystemColumn_ShellHooks::softclashcount},
      {"Client::VersionClashCount", &SystemColumn_ShellHooks::versionclashcount},
      {"Client::ConnectingCount", &SystemColumn_ShellHooks::connectingcount},
  };
  // With every hook empty, each counter answers 0.
  SystemColumn_shellhooks = {};
  for (const Case& c : cases) EXPECT_EQ(Loader::GetSystemFunction(c.name)(), 0u) << c.name;
  // Figures 11 to 15 are installed in case order, so case i must answer 11 + i; that proves each
  // name reaches its own hook and not a neighbour's.
  Natural (*const figures[])() = {[] { return Natural(11); }, [] { return Natural(12); },
                                  [] { return Natural(13); }, [] { return Natural(14); },
                                  [] { return Natural(15); }};
  for (size_t i = 0; i < std::size(cases); ++i) SystemColumn_shellhooks.*cases[i].hook = figures[i];
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Loader::GetSystemFunction(cases[i].name)(), Natural(11 + i)) << cases[i].name;
  SystemColumn_shellhooks = saved;
}

TEST(SystemTables, FunctionsWithoutOperand) {
  // Known names give the native's own address; the version and size rows are checked by calling
  // them.
  EXPECT_EQ(Loader::GetSystemFunction("Setup::ParamCount"), &Setup::ParamCount);
  EXPECT_EQ(Loader::GetSystemFunction("Setup::VvmClone"), &Setup::VvmClone);
  EXPECT_EQ(Loader::GetSystemFunction("Alarm::EpochNow"), &Alarm::EpochNow);
  EXPECT_EQ(Loader::GetSystemFunction("Toolkit::LastErrorCode"), &System_LastErrorCode);
  EXPECT_EQ(Loader::GetSystemFunction("ByteCode::MaximumSupportedVersion")(), 13u);
  EXPECT_EQ(Loader::GetSystemFunction("Persistent::Size")(), 0u);
  // Lower case, a trailing space, an unknown name and the empty name all give
  // DefaultSystemFunction, which answers 0.
  for (const char* name : {"protocol::Count", "Setup::ParamCount ", "Unknown::Name", ""})
    EXPECT_EQ(Loader::GetSystemFunction(name), &Loader::DefaultSystemFunction) << name;
  EXPECT_EQ(Loader::DefaultSystemFunction(), 0u);
  // The protocol engine's counters come from the hooks the engine installs:
  // 0 without them (connect/protocol_test checks what it installs).
  const char* const counters[] = {
      "Protocol::Count",          "Protocol::PendingReads",        "Protocol::PendingWrites",
      "Protocol::PendingServers", "Protocol::PendingServerCounts", "Protocol::MessageCount"};
  // Same pattern for the protocol hooks: save, clear so each counter answers 0, install 1 to 6 in
  // table order, check counter i gives i + 1, restore.
  const SystemColumn_ProtocolHooks engine = SystemColumn_protocolhooks;
  SystemColumn_protocolhooks = {};
  for (const char* name : counters) EXPECT_EQ(Loader::GetSystemFunction(name)(), 0u) << name;
  SystemColumn_protocolhooks = {[] { return Natural(1); }, [] { return Natural(2); },
                                [] { return Natural(3); }, [] { return Natural(4); },
                                [] { return Natural(5); }, [] { return Natural(6); }};
  for (Natural i = 0; i < 6; ++i) EXPECT_EQ(Loader::GetSystemFunction(counters[i])(), i + 1) << counters[i];
  SystemColumn_protocolhooks = engine;
  // The clipboard's native asks the screen's hook: without it, empty.
  EXPECT_EQ(Loader::GetSystemFunction("Toolkit::IsClipboardFull"), &SystemClipboard_IsFull);
  // The clipboard native answers 0 while the screen has installed no hook.
  EXPECT_EQ(SystemClipboard_IsFull(), 0u);
  // The printer's values come from the display: 0 without it.
  const char* const printer[] = {"Toolkit::PrinterWidth",     "Toolkit::PrinterHeight",
                                 "Screen::PrinterLeftMargin", "Screen::PrinterRightMargin",
                                 "Screen::PrinterTopMargin",  "Screen::PrinterBottomMargin",
                                 "Screen::PreviewStatus"};
  for (const char* name : printer) EXPECT_EQ(Loader::GetSystemFunction(name)(), 0u) << name;
  // The printer values are put back to a default-constructed SystemColumn_Printer rather than a
  // saved copy.
  SystemColumn_printer = {[] { return Natural(1); }, [] { return Natural(2); }, [] { return Natural(3); },
                          [] { return Natural(4); }, [] { return Natural(5); }, [] { return Natural(6); },
                          [] { return Natural(7); }};
  for (Natural i = 0; i < 7; ++i) EXPECT_EQ(Loader::GetSystemFunction(printer[i])(), i + 1) << printer[i];
  SystemColumn_printer = SystemColumn_Printer();
}

TEST(SystemTables, UnaryFunctions) {
  using US = SystemUnaryColumn_Traits<Natural, String>;
  EXPECT_EQ(US::GetFunction("LowFile::Size"), &LowFile::Size);
  EXPECT_EQ(US::GetFunction("LowFile::BlockSize"), &LowFile::BlockSize);
  EXPECT_EQ(US::GetFunction("LowFile::RemoteSize"), &LowFile::RemoteSize);
  EXPECT_EQ(US::GetFunction("lowfile::Size"), &SystemUnaryColumn_DefaultFunctionUS);
  EXPECT_EQ(US::GetFunction("LowFile::Exists"), &SystemUnaryColumn_DefaultFunctionUS);

  using BS = SystemUnaryColumn_Traits<bool, String>;
  EXPECT_EQ(BS::GetFunction("LowFile::ValidPath"), &LowFile::ValidPath);
  EXPECT_EQ(BS::GetFunction("LowFile::IsDriveAvailable"), &LowFile::IsDriveAvailable);
  // The default is the fourth row, not the first.
  for (const char* name : {"LowFile::exists", "LowFile::Size", ""})
    EXPECT_EQ(BS::GetFunction(name), &LowFile::Deletable) << name;

  using SU = SystemUnaryColumn_Traits<String, Natural>;
  EXPECT_EQ(SU::GetFunction("Locales_Language"), &Locales_Language);
  EXPECT_EQ(SU::GetFunction("Alarm::LocalTimeZone"), &Alarm::LocalTimeZone);
  EXPECT_EQ(SU::GetFunction("LowFile::TemporaryDir"), &LowFile::TemporaryDir);
  // "Locales::Language" misses the row "Locales_Language" and gets this table's default,
  // Setup::ParamString.
  EXPECT_EQ(SU::GetFunction("Locales::Language"), &Setup::ParamString);

  using SS = SystemUnaryColumn_Traits<String, String>;
  EXPECT_EQ(SS::GetFunction("LowFile::StripName"), &LowFile::StripName);
  EXPECT_EQ(SS::GetFunction("LowFile::GetHostByName"), &LowFile::GetHostByName);
  // A lower-case letter inside the name is enough to miss and get this table's default,
  // LowFile::Resolve.
  EXPECT_EQ(SS::GetFunction("LowFile::stripName"), &LowFile::Resolve);

  using UU = SystemUnaryColumn_Traits<Natural, Natural>;
  EXPECT_EQ(UU::GetFunction("Screen::Pixelmetric"), &SystemUnaryColumn_DummyUU);
}

TEST(SystemTables, BinaryAndViewFunctions) {
  using SSU = SystemBinaryColumn_Traits<String, String, Natural>;
  EXPECT_EQ(SSU::GetFunction("LowFile::DirectoryItemAlias"), &LowFile::DirectoryItemAlias);
  EXPECT_EQ(SSU::GetFunction("LowFile::GetRemoteLargeBlock"), &LowFile::GetRemoteLargeBlock);
  // The misspelt "ReadLargeblock" gets LowFile::ReadBlock, the default of this table.
  EXPECT_EQ(SSU::GetFunction("LowFile::ReadLargeblock"), &LowFile::ReadBlock);
  using SSS = SystemBinaryColumn_Traits<String, String, String>;
  // In the string, string to string table every name goes to DirectoryExtend, even
  // "LowFile::ReadBlock", a row of the other table.
  for (const char* name : {"LowFile::DirectoryExtend", "LowFile::ReadBlock", ""})
    EXPECT_EQ(SSS::GetFunction(name), &LowFile::DirectoryExtend) << name;
  EXPECT_EQ((SystemBinaryColumn_Traits<Natural, String, Natural>::GetFunction("Toolkit::ScreenTextWidth")),
            &SystemBinaryColumn_DummyNSN);
  EXPECT_EQ((SystemBinaryColumn_Traits<Natural, String, String>::GetFunction("Toolkit::ScreenTextHeight")),
            &SystemBinaryColumn_DummyNSS);

  // Each view table answers with its result type's dummy, whatever name is asked; the dummies give
  // false, 0 and a null record.
  EXPECT_EQ(SystemViewColumn_Traits<bool>::GetFunction("Control::Width"), &SystemViewColumn_BoolDummy);
  EXPECT_EQ(SystemViewColumn_Traits<Natural>::GetFunction("Control::HasFocus"),
            &SystemViewColumn_NaturalDummy);
  EXPECT_EQ(SystemViewColumn_Traits<String>::GetFunction("Window::Width"), &SystemViewColumn_StringDummy);
  EXPECT_FALSE(SystemViewColumn_BoolDummy(Recno_Ref()));
  EXPECT_EQ(SystemViewColumn_NaturalDummy(Recno_Ref()), 0u);
  EXPECT_TRUE(SystemViewColumn_StringDummy(Recno_Ref()).IsNull());
}

TEST(SystemTables, KindTags) {
  // Two unrelated unary signatures carry the same tag, -74.
  EXPECT_EQ((SystemUnaryColumn_Traits<String, Natural>::ID), -4);
  EXPECT_EQ((SystemUnaryColumn_Traits<String, String>::ID), -5);
  EXPECT_EQ((SystemUnaryColumn_Traits<Natural, String>::ID), -6);
  EXPECT_EQ((SystemUnaryColumn_Traits<Natural, Natural>::ID), -7);
  EXPECT_EQ((SystemUnaryColumn_Traits<bool, String>::ID), -8);
  EXPECT_EQ((SystemUnaryColumn_Traits<Number, String>::ID), -74);
  EXPECT_EQ((SystemUnaryColumn_Traits<bool, bool>::ID), -74);
  EXPECT_EQ((SystemBinaryColumn_Traits<String, String, String>::ID), -9);
  EXPECT_EQ((SystemBinaryColumn_Traits<Natural, String, String>::ID), -10);
  EXPECT_EQ((SystemBinaryColumn_Traits<String, String, Natural>::ID), -11);
  EXPECT_EQ((SystemBinaryColumn_Traits<Natural, String, Natural>::ID), -69);
  EXPECT_EQ((SystemBinaryColumn_Traits<String, Natural, String>::ID), -75);
  EXPECT_EQ(SystemViewColumn_Traits<bool>::ID, -32);
  EXPECT_EQ(SystemViewColumn_Traits<Natural>::ID, -33);
  EXPECT_EQ(SystemViewColumn_Traits<String>::ID, -77);
  EXPECT_EQ(SystemViewColumn_Traits<Number>::ID, -76);
}

TEST(Agregators, ChosenByName) {
  // Only the exact names "Sum" and "Product" differ; any other name, including a trailing space,
  // lower case, the empty name and "Average", gives the number sum. Naturals have the sum only.
  EXPECT_EQ(&Loader::GetAgregatorN("Sum"), &Loader::numbersum);
  EXPECT_EQ(&Loader::GetAgregatorN("Product"), &Loader::numberproduct);
  for (const char* name : {"Product ", "product", "Sum ", "", "Average"})
    EXPECT_EQ(&Loader::GetAgregatorN(name), &Loader::numbersum) << name;
  for (const char* name : {"Sum", "Product", ""})
    EXPECT_EQ(&Loader::GetAgregatorU(name), &Loader::naturalsum);
}

// Builds a Number from its raw value, so the cases below are written in raw units.
Number Raw(Number::Real r) { return Number(r, false); }

// Sums stay valid from -L to L and go invalid beyond either end. Products round away from zero: 3
// raw times 500000 raw is 1.5 raw units, which becomes 2. Deleting from a product divides,
// rounding to nearest, so 2 by 3 gives 666667, and dividing by zero is invalid.
TEST(Agregators, NumberArithmetic) {
  const Number::Real L = Number::LIMIT, I = Number::INVALIDRAW, ONE = Number::ONE;
  struct Case {
    const Agregator<Number>& agregator;
    bool insert;
    Number::Real old, value, result;
  } cases[] = {
      {Loader::numbersum, true, 1500000, 2250000, 3750000},
      {Loader::numbersum, false, 1500000, 2250000, -750000},
      {Loader::numbersum, true, L - 1, 1, L},
      {Loader::numbersum, true, L, 1, I},  // beyond 10^18 - 1
      {Loader::numbersum, false, -L, 1, I},
      {Loader::numbersum, false, -L + 1, 1, -L},
      {Loader::numberproduct, true, 3, 500000, 2},    // 0.0000015 rounds away from zero
      {Loader::numberproduct, true, -3, 500000, -2},  // likewise below zero
      {Loader::numberproduct, true, 1000000 * ONE, 999999 * ONE, 999999000000 * ONE},
      {Loader::numberproduct, true, 1000000 * ONE, 1000000 * ONE, I},  // 10^12 is beyond the range
      {Loader::numberproduct, false, ONE, 3 * ONE, 333333},
      {Loader::numberproduct, false, 2 * ONE, 3 * ONE, 666667},
      {Loader::numberproduct, false, -2 * ONE, 3 * ONE, -666667},
      {Loader::numberproduct, false, 5 * ONE, 0, I},  // division by zero
  };
  for (const Case& c : cases) {
    Number got = c.insert ? c.agregator.Insert(Raw(c.old), Raw(c.value))
                          : c.agregator.Delete(Raw(c.old), Raw(c.value));
    EXPECT_EQ(got.Raw(), c.result) << c.old << (c.insert ? " in " : " out ") << c.value;
  }
}

TEST(Agregators, NaturalArithmetic) {
  const NaturalSum& sum = Loader::naturalsum;
  // Out-of-range natural results become 0: the sum past the top wraps to 0, and 3 minus 4 gives 0,
  // the same answer as 4 minus 4.
  EXPECT_EQ(sum.Insert(4294967294u, 1), 4294967295u);
  EXPECT_EQ(sum.Insert(4294967295u, 1), 0u);  // overflow
  EXPECT_EQ(sum.Delete(5, 4), 1u);
  EXPECT_EQ(sum.Delete(3, 4), 0u);  // underflow
  EXPECT_EQ(sum.Delete(4, 4), 0u);
}

}  // namespace
