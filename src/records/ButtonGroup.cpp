/*
 * Fills a button group from a flat run of 32-bit numbers. It reads the loose pictures, then the
 * background picture, then for each button its three picture lists and its rectangles, and gathers
 * every picture id into allPictureIds as well. Each count is cut to what the remaining bytes can
 * hold, so a short entry never reads past its end, and the result says whether every count was
 * met.
 */
#include "records/ButtonGroup.h"

#include "common/ByteReader.h"

void ButtonGroup::Clear()
{
    buttons.clear();
    pictureIds.clear();
    picturePositions.clear();
    allPictureIds.clear();
    backgroundPicture = -1;
    loadValue = -1;
    entryNumber = -1;
}

bool ButtonGroup::ReadFromInts(const uint8_t* bytes, size_t length)
{
    ByteReader in(bytes, length);
    auto next = [&](int32_t& v) { return in.ReadI32(v); };
    // A count can never ask for more records than the bytes left could hold.
    auto bounded = [&](int32_t count, size_t numbersPer) -> int32_t {
        // A zero or negative count reads nothing. For example, count 10 with 20 bytes left and
        // three numbers per record gives 20 / 12 = 1 record.
        if (count <= 0) return 0;
        const size_t fit = in.Remaining() / (4 * numbersPer);
        return static_cast<size_t>(count) > fit ? static_cast<int32_t>(fit) : count;
    };

    int32_t n = 0;
    if (!next(n)) return false;
    const int32_t pictures = bounded(n, 3);
    for (int32_t i = 0; i < pictures; ++i) {
        int32_t id = 0, x = 0, y = 0;
        next(id), next(x), next(y);
        pictureIds.push_back(id);
        allPictureIds.push_back(id);
        picturePositions.emplace_back(x, y);
    }
    // A count that was cut short means the entry ended early; the pictures read so far stay in the
    // lists.
    if (pictures != (n > 0 ? n : 0)) return false;

    int32_t id = 0, x = 0, y = 0;
    if (!next(id) || !next(x) || !next(y)) return false;
    backgroundPicture = id;
    allPictureIds.push_back(id);
    backgroundX = x;
    backgroundY = y;

    int32_t m = 0;
    if (!next(m)) return false;
    // Buttons stop at the end of the entry even before m of them are read, and the final
    // comparison then reports the shortfall.
    for (int32_t b = 0; b < m && !in.AtEnd(); ++b) {
        ButtonGroupRecord rec;
        bool complete = true;
        auto readList = [&](std::vector<int32_t>& pics, std::vector<Position>& pos, bool withValue) {
            int32_t k = 0;
            if (!next(k)) {
                complete = false;
                return;
            }
            const int32_t count = bounded(k, withValue ? 4 : 3);
            for (int32_t i = 0; i < count; ++i) {
                int32_t pid = 0, px = 0, py = 0;
                next(pid), next(px), next(py);
                // Each picture of the first list carries a fourth number. Each one overwrites
                // rec.value, so the button keeps the last.
                if (withValue) next(rec.value);
                pics.push_back(pid);
                allPictureIds.push_back(pid);
                pos.emplace_back(px, py);
            }
            if (count != (k > 0 ? k : 0)) complete = false;
        };
        readList(rec.picturesA, rec.positionsA, true);
        // A later list is read only while the earlier ones were complete, which keeps the reads in
        // file order.
        if (complete) readList(rec.picturesB, rec.positionsB, false);
        if (complete) {
            int32_t k = 0;
            if (!next(k)) {
                complete = false;
            } else {
                const int32_t count = bounded(k, 4);
                for (int32_t i = 0; i < count; ++i) {
                    int32_t p = 0, q = 0, r = 0, s = 0;
                    next(p), next(q), next(r), next(s);
                    // The third and fourth numbers are bottom and right.
                    rec.rectangles.push_back(plat::Rect{p, q, s, r});
                    // The rectangles also go into the group's hit region, so its hit index counts
                    // rectangles across all buttons, not buttons.
                    hitRegion.Add(p, q, s, r);
                }
                if (count != (k > 0 ? k : 0)) complete = false;
            }
        }
        if (complete) readList(rec.picturesC, rec.positionsC, false);
        // A partly read button is still kept before the failure is reported.
        buttons.push_back(std::move(rec));
        if (!complete) return false;
    }
    // A zero or negative button count is met at once.
    return m <= 0 || static_cast<int32_t>(buttons.size()) == m;
}
