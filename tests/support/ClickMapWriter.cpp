/*
 * Flattens a click-map spec into 32-bit words in the order its reader takes them: the own layer,
 * three counted lists, the button count and each button (layer, rectangle, four counted state
 * lists, seven values), a counted tail, the window rectangle and four closing values, and then
 * passes the words to Ints.
 */
#include "support/ClickMapWriter.h"

namespace support {

Bytes ClickMapEntry(const ClickMapSpec& spec)
{
    std::vector<int32_t> w{spec.ownLayer};
    const auto list = [&w](const std::vector<int32_t>& values) {
        w.push_back(static_cast<int32_t>(values.size()));
        w.insert(w.end(), values.begin(), values.end());
    };
    list(spec.extraLayers);
    list(spec.unusedList2);
    list(spec.unusedList3);
    w.push_back(static_cast<int32_t>(spec.buttons.size()));
    for (const ButtonSpec& b : spec.buttons) {
        // Both rectangles go out top, left, bottom, right, so rect {10, 20, 30, 40} is written as
        // 20, 10, 40, 30.
        w.insert(w.end(), {b.layer, b.rect[1], b.rect[0], b.rect[3], b.rect[2]});
        for (const auto& state : b.entries) {
            w.push_back(static_cast<int32_t>(state.size()));
            for (const auto& [image, key] : state) w.insert(w.end(), {image, key});
        }
        w.insert(w.end(),
                 {b.value, b.scriptId, b.snapshot, b.disabledWhileChoice, b.startSelected, b.hoverSound, b.autoCondition});
    }
    list(spec.tail);
    const auto& r = spec.windowRect;
    w.insert(w.end(), {r[1], r[0], r[3], r[2], spec.cancelValue, spec.pageUpValue, spec.pageDownValue,
                       spec.hitPictureEntry});
    return Ints(w);
}

} // namespace support
