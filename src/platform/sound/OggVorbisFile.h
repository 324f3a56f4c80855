#pragma once
// An Ogg Vorbis decoder reading through callbacks of the caller's (the
// engine keeps its sound files in memory). Decodes to 16-bit signed
// little-endian interleaved PCM.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat::sound {

struct OggCallbacks {
    // fread-like: copies up to size * count bytes; answers the elements read.
    size_t (*read)(void* destination, size_t size, size_t count, void* source) = nullptr;
    // origin is SEEK_SET, SEEK_CUR or SEEK_END; 0 on success, -1 on failure.
    int (*seek)(void* source, int64_t offset, int origin) = nullptr;
    int (*close)(void* source) = nullptr;
    long (*tell)(void* source) = nullptr;
};

class OggVorbisFile {
public:
    OggVorbisFile();
    ~OggVorbisFile();
    OggVorbisFile(const OggVorbisFile&) = delete;
    OggVorbisFile& operator=(const OggVorbisFile&) = delete;

    // Opens the stream; negative on failure, when the source is not closed.
    int Open(void* source, const OggCallbacks& callbacks);
    bool IsOpen() const;
    // Channels and rate of the whole stream; false when there is none.
    bool Info(int& channels, long& rate) const;
    // Length in seconds; negative on failure.
    double TimeTotal() const;
    // Decodes up to `bytes` bytes; 0 at the end, negative on a decode error.
    long Read(void* destination, int bytes, int* section);
    // The same samples as Read, unconverted: up to `samples` samples (over
    // all channels) as one plane of floats per channel, valid until the next
    // read. Answers the frames, as Read answers bytes, and fails where Read
    // would for `2 * samples` bytes.
    long ReadFloat(float**& planes, int& channels, int samples, int* section);
    // Starts again from the first sample: the stream is opened afresh over
    // the same source, which stays open. A seek would trust the granule
    // positions of the pages, and the library's seek leaves its decoder
    // broken (a division by zero at the next read) when a damaged stream's
    // positions run backwards. 0 on success; on failure the stream is
    // closed and the source left to its owner.
    int Rewind();
    // Closes the stream, which closes the source through its callback.
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace plat::sound
