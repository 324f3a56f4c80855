#pragma once
// A whole sound file image in memory, read by the decoders. It is kept in a
// GrowBuffer as the archive fills it: the capacity is the file's length and
// the size is the read position (0 after loading).

#include <cstddef>
#include <cstdint>

#include "common/GrowBuffer.h"
#include "platform/sound/OggVorbisFile.h"

using MemoryFile = GrowBuffer;

// Copies min(n, length - position) bytes from the read position and advances
// it by as much; 0 at or past the end, or without data.
int32_t MemoryFileRead(MemoryFile* file, void* destination, int32_t n);

// The decoder's callbacks over a MemoryFile; -1 without a source.
size_t OggMemoryRead(void* destination, size_t size, size_t count, void* source);
int OggMemorySeek(void* source, int64_t offset, int origin);
// Frees the data and zeroes the record.
int OggMemoryClose(void* source);
long OggMemoryTell(void* source);

// The four callbacks in the order read, seek, close, tell.
const plat::sound::OggCallbacks& OggMemoryCallbacks();
