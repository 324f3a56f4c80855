#include <gtest/gtest.h>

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
