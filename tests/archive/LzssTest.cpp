#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "archive/Lzss.h"
#include "support/ArchiveWriter.h"

using support::Bytes;

namespace {

// The plain decoder with a ring, one byte at a time, the ring wholly cleared:
// what the fast decoder must match on any input.
Bytes RingDecode(const Bytes& in, size_t outSize)
{
    uint8_t ring[4096] = {};
    uint32_t r = 0xFEE, flags = 0;
    size_t i = 0;
    Bytes out;
    auto put = [&](uint8_t c) {
        out.push_back(c);
        ring[r] = c;
        r = (r + 1) & 0xFFF;
    };
    while (out.size() < outSize) {
        flags >>= 1;
        if (!(flags & 0x100)) {
            if (i == in.size()) break;
            flags = in[i++] | 0xFF00;
        }
        if (flags & 1) {
            if (i == in.size()) break;
            put(in[i++]);
        } else {
            if (in.size() - i < 2) break;
            const uint32_t b0 = in[i++], b1 = in[i++];
            const uint32_t p = b0 | (b1 & 0xF0) << 4;
            for (uint32_t k = 0; k < (b1 & 0x0F) + 3 && out.size() < outSize; ++k) put(ring[(p + k) & 0xFFF]);
        }
    }
    return out;
}

Bytes Decode(const Bytes& in, size_t outSize)
{
    // Guard bytes behind the output catch any write past outSize.
    Bytes out(outSize + 64, 0xCD);
    const size_t n = LzssDecode(in.data(), in.size(), out.data(), outSize);
    for (size_t k = outSize; k < out.size(); ++k)
        if (out[k] != 0xCD) ADD_FAILURE() << "write past the output at " << k;
    out.resize(n);
    return out;
}


// Writes a stream item by item, keeping count of the output so that a pair
// can be given by how far back it copies from.
class StreamWriter {
public:
    // n literals counting up from first (so that copies show where they read).
    StreamWriter& Literals(size_t n, uint8_t first = 1)
    {
        for (size_t k = 0; k < n; ++k) {
            Item(true);
            bytes.push_back(static_cast<uint8_t>(first + k));
            ++out;
        }
        return *this;
    }
    StreamWriter& Pair(size_t back, size_t len)
    {
        Item(false);
        const uint32_t position = (0xFEE + static_cast<uint32_t>(out) - static_cast<uint32_t>(back)) & 0xFFF;
        bytes.push_back(static_cast<uint8_t>(position));
        bytes.push_back(static_cast<uint8_t>((position >> 4 & 0xF0) | (len - 3)));
        out += len;
        return *this;
    }
    Bytes bytes;
    size_t out = 0;

private:
    void Item(bool literal)
    {
        if (bit == 8) {
            flagAt = bytes.size();
            bytes.push_back(0);
            bit = 0;
        }
        if (literal) bytes[flagAt] |= static_cast<uint8_t>(1 << bit);
        ++bit;
    }
    size_t flagAt = 0;
    int bit = 8;
};

} // namespace

TEST(Lzss, DecodesTheReferenceStreams)
{
    struct Case {
        const char* what;
        Bytes in;
        size_t outSize;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"literal then a pair copying from itself", {0x01, 'A', 0xEE, 0xF2}, 100, Bytes(6, 'A')},
        {"pair at the zeroed ring start", {0x00, 0x00, 0x00}, 100, Bytes(3, 0)},
        {"overlapping pair", {0x03, 'a', 'b', 0xEE, 0xF0}, 100, {'a', 'b', 'a', 'b', 'a'}},
        {"eight literals; a ninth byte is the next flag", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x01}, 100,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"empty input", {}, 100, {}},
        {"input ends after a pair's first byte", {0x00, 0x05}, 100, {}},
        {"the ring's last 18 bytes start cleared too", {0x00, 0xFF, 0xF0}, 100, Bytes(3, 0)},
        {"unwritten ring bytes after a literal read 0", {0x01, 'A', 0x00, 0x00}, 100, {'A', 0, 0, 0}},
        {"a pair's length is cut at the unpacked size", {0x01, 'A', 0xEE, 0xFF}, 4, Bytes(4, 'A')},
        {"unpacked size 0 writes nothing", {0xFF, 1, 2}, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.in, c.outSize), c.expected) << c.what;
        EXPECT_EQ(RingDecode(c.in, c.outSize), c.expected) << c.what;
    }
}

TEST(Lzss, MatchesTheRingDecoderOnHostileStreams)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        Bytes in(rng() % 3000);
        // Mostly pairs, so that copies reach back, overlap and wrap the ring.
        for (size_t k = 0; k < in.size(); ++k) in[k] = static_cast<uint8_t>(k % 17 == 0 ? rng() & 0x55 : rng());
        const size_t outSize = rng() % 12000;
        ASSERT_EQ(Decode(in, outSize), RingDecode(in, outSize)) << "round " << round;
    }
}

// The decoder takes whole groups at once, with block copies that write past a
// pair's end, while the input and the output have room, and byte by byte near
// their ends. Each stream below is decoded whole, cut after every output
// length and cut after every input length, and must match the ring decoder
// each time.
TEST(Lzss, MatchesTheRingDecoderAtEveryCutOfItsEdgeCases)
{
    struct Case {
        const char* what;
        StreamWriter stream;
    };
    StreamWriter shortDistances;
    shortDistances.Literals(32);
    for (size_t back = 1; back < 8; ++back)
        for (size_t len : {3, 8, 9, 17, 18})
            shortDistances.Pair(back, len).Literals(1, static_cast<uint8_t>(back * 16 + len));
    StreamWriter longerDistances;
    longerDistances.Literals(40);
    for (size_t back = 8; back <= 24; ++back) longerDistances.Pair(back, 18).Literals(back % 3, 0x80);
    StreamWriter beforeTheStart;
    beforeTheStart.Literals(5).Pair(6, 18).Pair(40, 18).Literals(2).Pair(4000, 5).Pair(33, 3).Pair(1, 18);
    StreamWriter fullTurn;
    fullTurn.Literals(20).Pair(4096, 18).Literals(4070, 7).Pair(4096, 18).Pair(4095, 18).Pair(4097 - 8, 3);
    std::vector<Case> cases = {
        {"copies from 1 to 7 bytes back repeat their pattern", shortDistances},
        {"copies from 8 to 24 bytes back overlap their own output", longerDistances},
        {"copies reaching back past the output start read the cleared ring", beforeTheStart},
        {"a copy from a full turn back reads zeros, then the output 4096 bytes back", fullTurn},
    };
    for (Case& c : cases) {
        // Literals behind every case, so that its items are all decoded with
        // room to spare before the cuts reach them.
        c.stream.Literals(200, 0x40);
        const Bytes& in = c.stream.bytes;
        const size_t total = c.stream.out;
        const Bytes whole = RingDecode(in, total);
        ASSERT_EQ(whole.size(), total) << c.what;
        ASSERT_EQ(Decode(in, total), whole) << c.what;
        for (size_t n = 0; n < total; ++n) {
            // The output ends wherever n falls: inside a group, a pair or a copy.
            const Bytes got = Decode(in, n);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), whole.begin()) && got.size() == n)
                << c.what << ", output cut at " << n;
        }
        for (size_t k = 0; k < in.size(); ++k) {
            // The input ends wherever k falls: after a flag, inside a pair.
            const Bytes cut(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(k));
            ASSERT_EQ(Decode(cut, total), RingDecode(cut, total)) << c.what << ", input cut at " << k;
        }
    }
}

TEST(Lzss, PackerRoundTrips)
{
    std::mt19937 rng(11);
    Bytes random(70000);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    Bytes run(300000, 'x');
    Bytes text;
    while (text.size() < 200000)
        for (const char* w : {"the ", "quick ", "brown ", "fox ", "jumps\n"}) text.insert(text.end(), w, w + std::strlen(w));
    Bytes periodic(50000);
    for (size_t k = 0; k < periodic.size(); ++k) periodic[k] = static_cast<uint8_t>(k % 5 + (k / 9000));
    Bytes farRepeat(random.begin(), random.begin() + 4090);
    farRepeat.insert(farRepeat.end(), random.begin(), random.begin() + 4090);

    for (const Bytes* data : {&random, &run, &text, &periodic, &farRepeat}) {
        const Bytes packed = support::LzssPack(*data);
        EXPECT_EQ(Decode(packed, data->size()), *data);
        EXPECT_EQ(RingDecode(packed, data->size()), *data);
    }
    EXPECT_LT(support::LzssPack(run).size(), run.size() / 8);  // 18 bytes a pair at best
    EXPECT_LT(support::LzssPack(farRepeat).size(), farRepeat.size() * 3 / 4);
}

TEST(PackedFile, DecodesMaskedDigits)
{
    const uint8_t m = 0x5A;
    auto masked = [&](std::initializer_list<int> digits) {
        Bytes b;
        for (int d : digits) b.push_back(d == -1 ? 0xFF : static_cast<uint8_t>(d ^ m));
        return b;
    };
    struct Case {
        Bytes digits;
        int64_t value;
    };
    const std::vector<Case> cases = {
        {masked({0, 0, 0, 0, 1, 2, 3, 4}), 1234},
        {masked({-1, -1, -1, -1, 1, 2, 3, 4}), 1234},
        {masked({0, 0, 0, 0, 0, 0, 1, 12}), 22},
        {masked({9, 9, 9, 9, 9, 9, 9, 9}), 99999999},
        {masked({0xF6, 0, 0, 0, 0, 0, 0, 0}), -100000000},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeMaskedDigits(c.digits.data(), m), c.value);
}

TEST(PackedFile, UnpacksAndRefusesBrokenHeaders)
{
    const uint8_t m = 0x21;
    const Bytes data(5000, 'q');
    Bytes file = support::PackedFile(data, m);
    Bytes out{1, 2};
    size_t end = 0;
    ASSERT_TRUE(UnpackPackedFile(file.data(), file.size(), m, out, &end));
    EXPECT_EQ(out, data);
    EXPECT_EQ(end, file.size());

    auto header = [&](uint32_t unpacked, uint32_t packed, const Bytes& body) {
        Bytes f;
        support::AppendMaskedDigits(f, unpacked, m);
        support::AppendMaskedDigits(f, packed, m);
        f.insert(f.end(), body.begin(), body.end());
        return f;
    };
    // The unpacked size claimed is capped by what the packed bytes can give.
    const Bytes huge = header(99999999, 3, {0x00, 0x00, 0x0F});
    ASSERT_TRUE(UnpackPackedFile(huge.data(), huge.size(), m, out));
    EXPECT_EQ(out, Bytes(18, 0));

    Bytes negative = header(10, 3, {0x00, 0x00, 0x00});
    negative[0] = static_cast<uint8_t>(0xF6 ^ m);
    const std::vector<Bytes> broken = {
        Bytes(15, 0xFF),                  // shorter than the header
        header(10, 4, {0x00, 0x00, 0x00}),  // shorter than the packed size
        negative,
    };
    for (const Bytes& b : broken) {
        out = {7};
        EXPECT_FALSE(UnpackPackedFile(b.data(), b.size(), m, out));
        EXPECT_EQ(out, Bytes{7});
    }
}
