#include "ArchiveFixture.h"

// The scratch buffers keep their room from one read to the next: a short
// entry read after a long one, packed or raw, shows only its own bytes and
// its end zero.
TEST_F(ArchiveTest, ShortEntryAfterALongOneShowsOnlyItsOwnBytes)
{
    game.Add('b', support::Bytes(5000, 'x'));
    game.Add('b', B("short"));
    game.Add('f', support::Bytes(3000, 'y'));
    game.Add('f', B("raw"));
    Open();
    const struct {
        char table;
        int32_t kind;
        bool packed;
        const char* text;
    } reads[] = {{'b', kReadMediaFile, true, "short"}, {'f', kReadCodeFile, false, "raw"}};
    for (const auto& r : reads) {
        ASSERT_GT(lzw.ReadArchiveEntry(*lzw.tables.Entry(r.table, 0), r.kind, r.packed), 1000);
        lzw.FreeLzssBuffers();
        ASSERT_EQ(lzw.ReadArchiveEntry(*lzw.tables.Entry(r.table, 1), r.kind, r.packed), int32_t(strlen(r.text)));
        EXPECT_EQ(Entry(), r.text);
        EXPECT_EQ(lzw.EntryBytes()[lzw.EntrySize()], 0);
    }
}
