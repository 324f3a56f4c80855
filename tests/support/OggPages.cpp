/*
 * Walks an Ogg stream page by page from its headers and patches fields in place: the Vorbis
 * identification packet's rate and a page's granule position. PageBytes measures one page and
 * everything rests on it: OggPageOffsets chains it from offset 0, and each setter finds its page
 * through it, writes a little-endian field, then recomputes that page's checksum so the decoder
 * still accepts the edited page.
 */
#include "support/OggPages.h"

#include <array>
#include <cstring>

namespace support {
namespace {

constexpr size_t kHeaderBytes = 27;

// Ogg's CRC-32 table: polynomial 0x04C11DB7 shifted most significant bit first, with no
// reflection; the sum in SetOggPageChecksum starts at zero and is not inverted at the end.
std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}

// Header and segment table, then the body; 0 when no whole page starts here.
size_t PageBytes(const std::vector<uint8_t>& ogg, size_t at)
{
    // A page is 27 header bytes, then byte 26's count of segment lengths, then a body as long as
    // their sum; e.g. segments of 255 and 10 make 27 + 2 + 265 = 294 bytes. A page cut short by
    // the buffer's end counts as none.
    if (at + kHeaderBytes > ogg.size() || std::memcmp(ogg.data() + at, "OggS", 4) != 0) return 0;
    const size_t segments = ogg[at + 26];
    if (at + kHeaderBytes + segments > ogg.size()) return 0;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += ogg[at + kHeaderBytes + i];
    const size_t total = kHeaderBytes + segments + body;
    return at + total <= ogg.size() ? total : 0;
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::vector<size_t> OggPageOffsets(const std::vector<uint8_t>& ogg)
{
    std::vector<size_t> pages;
    // Each page is found only from the end of the one before, so a damaged or truncated page ends
    // the list and hides every page after it.
    for (size_t at = 0, n; (n = PageBytes(ogg, at)) != 0; at += n) pages.push_back(at);
    return pages;
}

void SetOggPageChecksum(std::vector<uint8_t>& ogg, size_t at)
{
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    const size_t n = PageBytes(ogg, at);
    if (n == 0) return;
    // The checksum field (page bytes 22 to 25) is zeroed before summing because the checksum is
    // defined over the page with that field cleared.
    Put32(ogg, at + 22, 0);
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ ogg[at + i]) & 0xFF];
    Put32(ogg, at + 22, crc);
}

bool SetOggRate(std::vector<uint8_t>& ogg, uint32_t rate)
{
    const std::vector<size_t> pages = OggPageOffsets(ogg);
    if (pages.empty()) return false;
    // The identification packet: type 1, "vorbis", version, channels, rate.
    const size_t body = kHeaderBytes + ogg[26];
    // The packet starts right after page 0's segment table; the rate lies at packet bytes 12 to
    // 15, after the type byte, six letters, a 4-byte version and the channel byte, so the page
    // must hold at least 16 packet bytes. The letters are not checked.
    if (PageBytes(ogg, 0) < body + 16 || ogg[body] != 1) return false;
    Put32(ogg, body + 12, rate);
    SetOggPageChecksum(ogg, 0);
    return true;
}

bool SetOggGranule(std::vector<uint8_t>& ogg, size_t page, uint64_t granule)
{
    const std::vector<size_t> pages = OggPageOffsets(ogg);
    if (page >= pages.size()) return false;
    const size_t at = pages[page];
    // The granule position is the 64-bit little-endian field at page bytes 6 to 13.
    for (int i = 0; i < 8; ++i) ogg[at + 6 + i] = static_cast<uint8_t>(granule >> (8 * i));
    SetOggPageChecksum(ogg, at);
    return true;
}

bool SetOggLastGranule(std::vector<uint8_t>& ogg, uint64_t granule)
{
    const size_t pages = OggPageOffsets(ogg).size();
    return pages > 0 && SetOggGranule(ogg, pages - 1, granule);
}

} // namespace support
