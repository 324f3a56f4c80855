#pragma once
// A byte buffer that grows by a fixed step. Its three fields are public
// because several stored layouts read them directly: the audio decoders
// treat `capacity` as a file length and `size` as a read position.

#include <cstdint>
#include <cstdio>

class GrowBuffer {
public:
    // The steps in use: 64 for table loaders, 256 for the global save,
    // 1024 for stored records, 60000 for the save image.
    explicit GrowBuffer(int32_t step = 1024) noexcept : step(step > 0 ? step : 1) {}
    ~GrowBuffer();

    GrowBuffer(const GrowBuffer& other);
    GrowBuffer& operator=(const GrowBuffer& other);
    GrowBuffer(GrowBuffer&& other) noexcept;
    GrowBuffer& operator=(GrowBuffer&& other) noexcept;

    // Makes room for n more bytes behind the used part, growing by whole steps.
    void Reserve(int32_t n);
    // Sets the capacity to exactly n bytes, keeping the contents up to n; size
    // is kept but never left beyond the new capacity.
    void Resize(int32_t n);
    // Copies n bytes from offset; 1, or 0 without copying when they are not
    // all inside the used bytes.
    int CopyOut(void* destination, int32_t offset, int32_t n) const;
    // Frees the data; data, capacity and size become 0.
    void Free();
    // Zeros over the whole capacity, size 0.
    void Clear();
    // Appends the stream's bytes from its position to its end.
    void AppendFile(std::FILE* stream);
    // The teardown state: data freed, size 0, capacity back to the step.
    void Reset();
    // Reserve(n), copy, size += n.
    void Append(const void* bytes, int32_t n);

    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t size = 0;
    int32_t step;

private:
    void Reallocate(int32_t newCapacity);
};
