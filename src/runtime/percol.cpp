// The cache store of a computed column.
#include "runtime/percol.h"

namespace {

std::string CellsName(const char* name) { return std::string(name ? name : "") + "-F"; }

}  // namespace

PersistentColumn::PersistentColumn(const char* name, const HolderRunTime_Base* key,
                                   const HolderRunTime_Base* value)
    : cells(CellsName(name).c_str(), key, value) {}
