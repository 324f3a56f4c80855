#include "archive/Lzss.h"

#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kRingMask = 0xFFF;
constexpr uint32_t kRingStart = 0xFEE;

// Bytes the fast path may write beyond the current item: a pair is copied in
// three 8-byte steps, so up to 24 bytes land past its start.
constexpr size_t kGroupSlack = 8 * 18 + 8;

// The ring is never kept: ring position (0xFEE + o) & 0xFFF always holds
// output byte o, the latest byte written there. A pair therefore reads the
// output d bytes back, d = (write position - pair position) & 0xFFF, where a
// distance of 0 means a full turn of 4096. Positions before the start of the
// output are the cleared ring: zero.
inline size_t PairDistance(size_t o, uint32_t position)
{
    const uint32_t d = (kRingStart + static_cast<uint32_t>(o) - position) & kRingMask;
    return d == 0 ? 4096 : d;
}

// Copies len bytes from d back, one at a time (overlapping copies repeat the
// bytes they write), reading zeros before the output start.
inline void CopyCareful(uint8_t* out, size_t o, size_t d, size_t len)
{
    for (size_t k = 0; k < len; ++k) {
        const size_t at = o + k;
        out[at] = at >= d ? out[at - d] : 0;
    }
}

} // namespace

size_t LzssDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize)
{
    size_t i = 0;
    size_t o = 0;
    if (!in || !out) return 0;

    while (o < outSize && i < inSize) {
        uint32_t flags = in[i++];

        // Fast path: the whole group's input is present and its largest
        // output fits with room to spare, so no item needs an end check.
        if (inSize - i >= 16 && outSize - o >= kGroupSlack) {
            if (flags == 0xFF) {
                std::memcpy(out + o, in + i, 8);
                o += 8;
                i += 8;
                continue;
            }
            for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
                if (flags & 1) {
                    out[o++] = in[i++];
                    continue;
                }
                const uint32_t b0 = in[i], b1 = in[i + 1];
                i += 2;
                const size_t len = (b1 & 0x0F) + 3;
                const size_t d = PairDistance(o, b0 | (b1 & 0xF0) << 4);
                uint8_t* t = out + o;
                if (d > o) {
                    CopyCareful(out, o, d, len);
                } else if (d >= 8) {
                    const uint8_t* s = t - d;
                    std::memcpy(t, s, 8);
                    std::memcpy(t + 8, s + 8, 8);
                    std::memcpy(t + 16, s + 16, 8);
                } else {
                    const uint8_t* s = t - d;
                    for (size_t k = 0; k < len; ++k) t[k] = s[k];
                }
                o += len;
            }
            continue;
        }

        // Careful path near either end: every byte is checked before it is
        // taken, and nothing is written past outSize.
        for (int bit = 0; bit < 8 && o < outSize; ++bit, flags >>= 1) {
            if (flags & 1) {
                if (i >= inSize) return o;
                out[o++] = in[i++];
                continue;
            }
            if (inSize - i < 2) return o;
            const uint32_t b0 = in[i], b1 = in[i + 1];
            i += 2;
            size_t len = (b1 & 0x0F) + 3;
            if (len > outSize - o) len = outSize - o;
            CopyCareful(out, o, PairDistance(o, b0 | (b1 & 0xF0) << 4), len);
            o += len;
        }
    }
    return o;
}

int64_t DecodeMaskedDigits(const uint8_t* digits, uint8_t mask)
{
    int64_t value = 0;
    int64_t weight = 10000000;
    for (int k = 0; k < 8; ++k, weight /= 10) {
        if (digits[k] == 0xFF) continue;
        value += static_cast<int8_t>(digits[k] ^ mask) * weight;
    }
    return value;
}

bool UnpackPackedFile(const uint8_t* file, size_t fileSize, uint8_t mask, std::vector<uint8_t>& out,
                      size_t* packedEnd)
{
    if (!file || fileSize < kPackedHeaderSize) return false;
    const int64_t unpacked = DecodeMaskedDigits(file, mask);
    const int64_t packed = DecodeMaskedDigits(file + 8, mask);
    if (unpacked < 0 || packed < 0) return false;
    if (static_cast<uint64_t>(packed) > fileSize - kPackedHeaderSize) return false;

    uint64_t room = static_cast<uint64_t>(unpacked);
    const uint64_t most = LzssMaxUnpacked(static_cast<uint64_t>(packed));
    if (room > most) room = most;
    std::vector<uint8_t> bytes(static_cast<size_t>(room));
    bytes.resize(LzssDecode(file + kPackedHeaderSize, static_cast<size_t>(packed), bytes.data(), bytes.size()));
    out = std::move(bytes);
    if (packedEnd) *packedEnd = kPackedHeaderSize + static_cast<size_t>(packed);
    return true;
}
