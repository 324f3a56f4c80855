// Records whose numbers lie at the ends of what their fields hold, played
// in this process under the sanitizers.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Drawing.h"
#include "support/MetafileWriter.h"

using namespace image;
using support::Bytes;

namespace {

using enum metafile::EmfRecord;

constexpr int kSize = 32;

// EMF records: their type and the words after the size.
using Words = std::vector<uint32_t>;
struct EmfRec {
    metafile::EmfRecord type;
    Words fields;
};
Words Cat(std::initializer_list<Words> parts)
{
    Words all;
    for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
void Add(support::EmfWriter& w, const EmfRec& r) { w.Record(static_cast<uint32_t>(r.type), r.fields); }
uint32_t F(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

const Words kBounds = {0, 0, kSize - 1, kSize - 1};
const Words kIdentity = {F(1), 0, 0, F(1), 0, 0};
const uint32_t kRegionBytes = 48;

} // namespace

// A brush's origin may be anywhere in 32 bits: its hatch is laid as from
// the origin a whole number of tiles nearer, both where a region is
// painted in the brush and where the pattern is copied.
//
// METAFILE_CASES_DUMP=FOLDER writes the pictures with the far origins into
// the folder.
TEST(MetafileExtremes, AFarBrushOriginLaysTheHatchAsANearOne)
{
    constexpr int32_t kLeast = std::numeric_limits<int32_t>::min(), kMost = std::numeric_limits<int32_t>::max();
    // An origin and the one a whole number of eight-pixel tiles from it
    // within the first tile.
    const struct {
        int32_t x, y, nearX, nearY;
    } origins[] = {{kLeast, 0, 0, 0}, {0, kLeast, 0, 0}, {kMost, kMost, 7, 7}, {kLeast + 3, kMost - 2, 3, 5}};
    const auto picture = [](int32_t x, int32_t y, bool copy) {
        support::EmfWriter w(kSize, kSize);
        w.Handles(2);
        Add(w, {EMR_SETBRUSHORGEX, {uint32_t(x), uint32_t(y)}});
        // A cross hatch, whose lines stand four and three pixels into the
        // tile.
        Add(w, {EMR_CREATEBRUSHINDIRECT, {1, 2, 0x00FF00, 4}});
        Add(w, {EMR_SELECTOBJECT, {1}});
        if (copy)
            Add(w, {EMR_BITBLT, Cat({kBounds, {0, 0, kSize, kSize, 0xF00021, 0, 0}, kIdentity, Words(6, 0)})});
        else
            Add(w, {EMR_PAINTRGN, Cat({kBounds, {kRegionBytes}, {32, 1, 1, 16, 0, 0, kSize, kSize, 0, 0, kSize, kSize}})});
        return w.File();
    };
    const auto pixels = [](const Bytes& file) {
        std::vector<uint8_t> bgra(kSize * kSize * 4);
        const ImageInfo info{kSize, kSize, FileFormat::Emf};
        EXPECT_EQ(metafile::PlayMetafile(FileFormat::Emf, file.data(), file.size(), info, bgra.data()),
                  metafile::Played::kDrawn);
        return bgra;
    };
    const char* dump = std::getenv("METAFILE_CASES_DUMP");
    int index = 0;
    for (const auto& o : origins)
        for (bool copy : {false, true}) {
            SCOPED_TRACE(testing::Message() << o.x << ", " << o.y << (copy ? ", copied" : ", painted"));
            const Bytes far = picture(o.x, o.y, copy);
            if (dump) {
                QFile file(QString(dump) + "/brush-origin-" + QString::number(index++) + ".emf");
                if (file.open(QIODevice::WriteOnly))
                    file.write(reinterpret_cast<const char*>(far.data()), qsizetype(far.size()));
            }
            EXPECT_TRUE(pixels(far) == pixels(picture(o.nearX, o.nearY, copy)));
        }
    // The near origins are told apart: the comparison sees the hatch move.
    EXPECT_FALSE(pixels(picture(0, 0, false)) == pixels(picture(7, 7, false)));
    EXPECT_FALSE(pixels(picture(0, 0, true)) == pixels(picture(3, 5, true)));
}
