/*
 * Owns one malloc'd block described by data, capacity and size, and grows it in multiples of step.
 * Append reserves room behind size and then copies. A copy duplicates the whole capacity. A move
 * hands the block over and leaves the source with no data, capacity 0 and size 0. Capacity can be
 * nonzero while data is null, after Reset or after copying such a buffer, and Reserve allocates in
 * that case.
 */
#include "common/GrowBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

GrowBuffer::~GrowBuffer() { std::free(data); }

// data starts as nullptr from its member initializer, so the free inside operator= does nothing
// here.
GrowBuffer::GrowBuffer(const GrowBuffer& other) : step(other.step) { *this = other; }

GrowBuffer& GrowBuffer::operator=(const GrowBuffer& other)
{
    if (this == &other) return *this;
    std::free(data);
    data = nullptr;
    capacity = 0;
    size = 0;
    step = other.step;
    if (other.data && other.capacity > 0) {
        Reallocate(other.capacity);
        // The whole capacity is copied, not only size, so the bytes past size come along too.
        std::memcpy(data, other.data, static_cast<size_t>(other.capacity));
    } else {
        // A source without a block passes on its capacity number without any allocation, such as a
        // Reset buffer whose capacity equals its step.
        capacity = other.capacity;
    }
    size = other.size;
    return *this;
}

GrowBuffer::GrowBuffer(GrowBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      capacity(std::exchange(other.capacity, 0)),
      size(std::exchange(other.size, 0)),
      step(other.step)
{
}

GrowBuffer& GrowBuffer::operator=(GrowBuffer&& other) noexcept
{
    if (this == &other) return *this;
    std::free(data);
    data = std::exchange(other.data, nullptr);
    capacity = std::exchange(other.capacity, 0);
    size = std::exchange(other.size, 0);
    step = other.step;
    return *this;
}

void GrowBuffer::Reallocate(int32_t newCapacity)
{
    if (newCapacity <= 0) {
        std::free(data);
        data = nullptr;
        capacity = newCapacity < 0 ? 0 : newCapacity;
        return;
    }
    // realloc keeps the contents up to the smaller of the old and new sizes. If it fails, the old
    // block stays and the fields stay unchanged when bad_alloc is thrown.
    void* p = std::realloc(data, static_cast<size_t>(newCapacity));
    if (!p) throw std::bad_alloc();
    data = static_cast<uint8_t*>(p);
    capacity = newCapacity;
}

void GrowBuffer::Reserve(int32_t n)
{
    if (n < 0) n = 0;
    const int64_t needed = static_cast<int64_t>(size) + n;
    if (needed > INT32_MAX) throw std::bad_alloc();
    // data is tested as well because after Reset the capacity equals the step while no block
    // exists.
    if (needed == 0 || (data && capacity >= needed)) return;
    int64_t grown = capacity < 0 ? 0 : capacity;
    // Rounds the shortfall up to whole steps. With step 1024, capacity 1024, size 1020 and n 10,
    // the need is 1030 and the result is 1024 + 1024 = 2048.
    if (grown < needed) grown += (needed - grown + step - 1) / step * step;
    // When rounding up would pass INT32_MAX, exactly the needed amount is allocated instead.
    if (grown > INT32_MAX) grown = needed;
    Reallocate(static_cast<int32_t>(grown));
}

void GrowBuffer::Resize(int32_t n)
{
    if (n < 0) n = 0;
    Reallocate(n);
    // Shrinking below size cuts size down, so size never exceeds the capacity.
    if (size > capacity) size = capacity;
}

int GrowBuffer::CopyOut(void* destination, int32_t offset, int32_t n) const
{
    if (size == 0 || offset < 0 || n < 0) return 0;
    // The 64-bit sum keeps a large offset plus n from wrapping into range.
    if (static_cast<int64_t>(offset) + n > size) return 0;
    if (n > 0) std::memcpy(destination, data + offset, static_cast<size_t>(n));
    return 1;
}

void GrowBuffer::Free()
{
    if (!data) return;
    std::free(data);
    data = nullptr;
    capacity = 0;
    size = 0;
}

void GrowBuffer::Clear()
{
    // The block is kept and only zeroed, so no stale bytes remain behind the new size of 0.
    if (data && capacity > 0) std::memset(data, 0, static_cast<size_t>(capacity));
    size = 0;
}

void GrowBuffer::AppendFile(std::FILE* stream)
{
    if (!stream) return;
    uint8_t chunk[4096];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, stream);
        // End of file and a read error both stop the loop, and the two are not told apart.
        if (got == 0) break;
        Append(chunk, static_cast<int32_t>(got));
    }
}

void GrowBuffer::Reset()
{
    std::free(data);
    data = nullptr;
    size = 0;
    capacity = step;
}

void GrowBuffer::Append(const void* bytes, int32_t n)
{
    if (n <= 0) return;
    Reserve(n);
    std::memcpy(data + size, bytes, static_cast<size_t>(n));
    size += n;
}
