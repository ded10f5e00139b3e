// The refresh periods of system columns by built-in name: whole names,
// compared case-sensitively in the order below, the first equal row wins.
#include "objects/loadperi.h"

namespace {

struct PeriodRow {
  std::string_view name;
  int32_t period;
};

template <size_t N>
int32_t Lookup(const PeriodRow (&rows)[N], std::string_view name, int32_t fallback) {
  for (const PeriodRow& row : rows)
    if (row.name == name) return row.period;
  return fallback;
}

// Without operand: the clock's seconds, never (0) or a wake-up class; the
// counters that no module raises a class for refresh every second.
constexpr PeriodRow SYSTEM[] = {
    {"Run::Utilization", 10},
    {"Setup::ParamCount", 0},
    {"Setup::VvmClone", 0},
    {"ByteCode::MaximumSupportedVersion", 0},
    {"Protocol::Count", -1},
    {"Protocol::PendingReads", -1},
    {"Protocol::PendingWrites", -1},
    {"Protocol::PendingServers", -1},
    {"Client::ClashCount", -1},
    {"Client::SoftClashCount", -1},
    {"Client::VersionClashCount", -1},
    {"Client::ConnectingCount", -1},
    {"Toolkit::PrinterWidth", -2},
    {"Toolkit::PrinterHeight", -2},
    {"Screen::PrinterLeftMargin", -2},
    {"Screen::PrinterRightMargin", -2},
    {"Screen::PrinterTopMargin", -2},
    {"Screen::PrinterBottomMargin", -2},
    {"Screen::PreviewStatus", -2},
    {"Toolkit::LastErrorCode", -8},
};

// With one operand: only event classes; every other value is kept until all
// system values restart. Nothing raises -16.
constexpr PeriodRow UNARY[] = {
    {"Alarm::Today", -4},
    {"LowFile::GetHostByName", -16},
    {"LowFile::RemoteSize", -64},
    {"Security::SourceName", -32},
};

constexpr PeriodRow BINARY[] = {
    {"Security::InitContext", -32},
    {"Security::AcceptContext", -32},
    {"LowFile::GetRemoteLargeBlock", -64},
};

}  // namespace

int32_t Loader_GetSystemPeriod(std::string_view name) { return Lookup(SYSTEM, name, 1); }
int32_t Loader_GetUnaryPeriod(std::string_view name) { return Lookup(UNARY, name, 0); }
int32_t Loader_GetBinaryPeriod(std::string_view name) { return Lookup(BINARY, name, 0); }
