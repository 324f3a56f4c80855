/*
 * Feeds a sound file image held in memory to the Ogg decoder through four callbacks, each taking
 * the MemoryFile as an untyped source pointer. The buffer's capacity serves as the file length and
 * its size as the read position, which reads advance and seeks set.
 */
#include "audio/MemoryFile.h"

#include <cstdio>
#include <cstring>
#include <limits>

int32_t MemoryFileRead(MemoryFile* file, void* destination, int32_t n)
{
    if (!file || !file->data || n <= 0) return 0;
    const int32_t length = file->capacity;
    const int32_t position = file->size;
    if (position < 0 || position >= length) return 0;
    // Example: with length 100, position 90 and n 32, it copies 10 bytes and leaves the position
    // at 100, where later reads return 0.
    const int32_t count = n < length - position ? n : length - position;
    std::memcpy(destination, file->data + position, static_cast<size_t>(count));
    file->size = position + count;
    return count;
}

size_t OggMemoryRead(void* destination, size_t size, size_t count, void* source)
{
    if (!source) return static_cast<size_t>(-1);
    if (size == 0 || count == 0) return 0;
    // The byte count is capped at INT32_MAX so it fits MemoryFileRead's int32_t. The bytes read
    // are turned back into whole items, so a partial item is dropped.
    const size_t wanted = count > static_cast<size_t>(INT32_MAX) / size ? static_cast<size_t>(INT32_MAX) : size * count;
    const int32_t got = MemoryFileRead(static_cast<MemoryFile*>(source), destination, static_cast<int32_t>(wanted));
    return static_cast<size_t>(got) / size;
}

int OggMemorySeek(void* source, int64_t offset, int origin)
{
    if (!source) return -1;
    auto* file = static_cast<MemoryFile*>(source);
    int64_t target = file->size;
    switch (origin) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = static_cast<int64_t>(file->size) + offset; break;
    // SEEK_END ignores the offset and moves to the end itself.
    case SEEK_END: target = file->capacity; break;
    default: return 0;
    }
    // A position before the start is refused; one beyond the end is kept
    // (within the 32-bit field) and reads nothing.
    if (target < 0) return -1;
    file->size = target > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                : static_cast<int32_t>(target);
    return 0;
}

int OggMemoryClose(void* source)
{
    if (!source) return -1;
    auto* file = static_cast<MemoryFile*>(source);
    // The position and length are zeroed after the free, so later reads and tells see an empty
    // file.
    file->Free();
    file->capacity = 0;
    file->size = 0;
    return 0;
}

long OggMemoryTell(void* source)
{
    if (!source) return -1;
    return static_cast<MemoryFile*>(source)->size;
}

const plat::sound::OggCallbacks& OggMemoryCallbacks()
{
    static const plat::sound::OggCallbacks callbacks{&OggMemoryRead, &OggMemorySeek, &OggMemoryClose,
                                                     &OggMemoryTell};
    return callbacks;
}
