// The segment number: the number of a stored data segment, the unit of data
// whose readers the dependency engine tracks: values that carry their segments
// name them without the engine.
#pragma once

#include <cstdint>

// Number of a stored data segment; 0 is never a segment.
typedef uint32_t Depend_PrimarySegment;

// The highest segment number (read chains add 100,000,000 to a segment in
// an unsigned 32-bit entry): a stored one above it is damage.
constexpr Depend_PrimarySegment DEPEND_LASTSEGMENT = 4194967295u;
