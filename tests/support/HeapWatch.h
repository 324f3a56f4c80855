#pragma once
// Watches this process's heap: the bytes allocated and not yet freed, and
// the largest single allocation since the watch was last reset. It sees
// every allocation, from C and C++ and from the libraries alike: under the
// AddressSanitizer through its allocator hooks, otherwise by standing in
// front of the C library's allocator.

#include <cstddef>
#include <cstdint>

namespace support::heap {

// Bytes allocated and not yet freed since the watch began (the first call
// of any of these); compare two readings.
int64_t LiveBytes();
// The largest single allocation since the last reset.
size_t Largest();
void ResetLargest();
// The most bytes live at one time since the last reset (counted from the
// same start as LiveBytes).
int64_t PeakLiveBytes();
void ResetPeak();

} // namespace support::heap
