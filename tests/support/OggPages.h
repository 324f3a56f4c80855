#pragma once
// Edits of an Ogg Vorbis stream's pages, for streams that declare what they
// do not hold: another rate in the identification header, another length
// in the last page's granule  Each edited page gets its checksum
// set again, so that the decoder takes it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

// Offsets of the pages, in order; stops at the first byte that does not
// begin a whole page.
std::vector<size_t> OggPageOffsets(const std::vector<uint8_t>& ogg);
// Sets the checksum of the page at `at` from its bytes.
void SetOggPageChecksum(std::vector<uint8_t>& ogg, size_t at);
// The rate field of the identification header (the first page's packet);
// false when the stream has no such page.
bool SetOggRate(std::vector<uint8_t>& ogg, uint32_t rate);
// The granule position of page `page` (counted from 0): the frames decoded
// by the end of that page, as the stream declares them. False without it.
bool SetOggGranule(std::vector<uint8_t>& ogg, size_t page, uint64_t granule);
// The last page's granule position: the length that the stream declares.
bool SetOggLastGranule(std::vector<uint8_t>& ogg, uint64_t granule);

} // namespace support
