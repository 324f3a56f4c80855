/*
 * Wraps libvorbisfile so that callbacks and results use the program's own types. Open gives the
 * library the static functions in Impl, with Impl itself as the data source, and they forward each
 * call to the caller's callbacks and source. Every read or query checks the open flag first and
 * answers a failure value when no stream is open.
 */
#include "platform/sound/OggVorbisFile.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>

namespace plat::sound {

// The decoder's callbacks forward to the caller's, so that their types are
// ours and not the library's.
struct OggVorbisFile::Impl {
    OggVorbis_File vf{};
    bool open = false;
    OggCallbacks callbacks;
    void* source = nullptr;

    static size_t Read(void* ptr, size_t size, size_t count, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        return impl->callbacks.read ? impl->callbacks.read(ptr, size, count, impl->source) : 0;
    }
    static int Seek(void* self, ogg_int64_t offset, int origin)
    {
        auto* impl = static_cast<Impl*>(self);
        return impl->callbacks.seek ? impl->callbacks.seek(impl->source, offset, origin) : -1;
    }
    static int Close(void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        return impl->callbacks.close ? impl->callbacks.close(impl->source) : 0;
    }
    static long Tell(void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        return impl->callbacks.tell ? impl->callbacks.tell(impl->source) : -1;
    }
};

OggVorbisFile::OggVorbisFile() : impl_(std::make_unique<Impl>()) {}

OggVorbisFile::~OggVorbisFile() { Clear(); }

int OggVorbisFile::Open(void* source, const OggCallbacks& callbacks)
{
    // An open stream is cleared first, which closes its source through the old callbacks before
    // they are replaced.
    Clear();
    impl_->callbacks = callbacks;
    impl_->source = source;
    const ov_callbacks cb{&Impl::Read, &Impl::Seek, &Impl::Close, &Impl::Tell};
    const int result = ov_open_callbacks(impl_.get(), &impl_->vf, nullptr, 0, cb);
    impl_->open = result >= 0;
    return result;
}

bool OggVorbisFile::IsOpen() const { return impl_->open; }

bool OggVorbisFile::Info(int& channels, long& rate) const
{
    if (!impl_->open) return false;
    vorbis_info* info = ov_info(&impl_->vf, -1);
    if (!info) return false;
    channels = info->channels;
    rate = info->rate;
    return true;
}

double OggVorbisFile::TimeTotal() const
{
    if (!impl_->open) return -1.0;
    return ov_time_total(&impl_->vf, -1);
}

long OggVorbisFile::Read(void* destination, int bytes, int* section)
{
    if (!impl_->open) return -1;
    int unused = 0;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples; a null section is
    // pointed at a local.
    return ov_read(&impl_->vf, static_cast<char*>(destination), bytes, 0, 2, 1, section ? section : &unused);
}

long OggVorbisFile::ReadFloat(float**& planes, int& channels, int samples, int* section)
{
    planes = nullptr;
    channels = 0;
    if (!impl_->open) return -1;
    int unused = 0;
    if (!section) section = &unused;
    // Taking no frames decodes the next packet when none is waiting, so that
    // its link's channels are known before the frames are counted.
    float** pcm = nullptr;
    const long ready = ov_read_float(&impl_->vf, &pcm, 0, section);
    if (ready < 0) return ready;
    // The channel count is read only from a decoder that is set up and has frames waiting;
    // otherwise 0 is answered and planes stay null.
    if (impl_->vf.ready_state != INITSET || vorbis_synthesis_pcmout(&impl_->vf.vd, nullptr) <= 0) return 0;
    const vorbis_info* info = ov_info(&impl_->vf, -1);
    if (!info || info->channels < 1 || info->channels > 255) return OV_EINVAL;
    // 4096 samples give 2048 frames from a stereo link and 682 from a six-channel one.
    const int frames = samples / info->channels;
    if (frames <= 0) return OV_EINVAL;
    const long got = ov_read_float(&impl_->vf, &pcm, frames, section);
    if (got <= 0) return got;
    planes = pcm;
    channels = info->channels;
    return got;
}

int OggVorbisFile::Rewind()
{
    if (!impl_->open) return -1;
    // Close is cleared in the stored callbacks so that ov_clear leaves the source open for the
    // reopen.
    const OggCallbacks callbacks = impl_->callbacks;
    impl_->callbacks.close = nullptr;
    ov_clear(&impl_->vf);
    impl_->open = false;
    // After a failed seek, close stays cleared and the open flag is false, so neither Clear nor
    // the destructor closes the source: its owner does.
    if (!callbacks.seek || callbacks.seek(impl_->source, 0, SEEK_SET) != 0) return -1;
    return Open(impl_->source, callbacks);
}

void OggVorbisFile::Clear()
{
    if (!impl_->open) return;
    ov_clear(&impl_->vf);
    impl_->open = false;
}

} // namespace plat::sound
