// The segment number: the number of a stored data segment, the unit of data
// whose readers the dependency engine tracks: values that carry their segments
// name them without the engine.
#pragma once

#include <cstdint>

// Number of a stored data segment; 0 is never a segment.
typedef uint32_t Depend_PrimarySegment;
