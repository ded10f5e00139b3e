// Packed sort keys: sorting and merging record vectors by packed keys. Records
// of the common kinds (naturals, free records, and pairs of those nested within
// 128 bits) get an integer key whose order is their FullCompare order, so that
// a sort or a merge compares integers in one array instead of calling into
// records spread over memory. A vector with a record of any other kind (or a
// null pair component) is sorted and merged by FullCompare as before.
#pragma once

#include <vector>

#include "type/sorted.h"

// Sorts records into ascending or descending FullCompare order.
void SortKey_Sort(Sorted00& records, bool ascending);

// Merges sorted runs (each in the result's order) into one, duplicates kept,
// an earlier run's record before an equal one of a later run; the runs are
// left empty, their references moved.
Sorted00 SortKey_MergeRuns(std::vector<Sorted00>& runs, bool ascending);

// The key of a record made of naturals only (a natural, or pairs of naturals
// nested within 64 bits), its layout and its width; false for any other
// record. Such a key depends on no table, so it can be kept beside the
// record: records of one layout compare as their keys do, and a pair's key is
// its head's key followed by its tail's.
bool SortKey_Stable64(const Recno& record, uint64_t& key, uint64_t& layout, unsigned& bits);
