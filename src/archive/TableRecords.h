#pragma once
// Records filled from the archive's configuration tables.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// One number table of a 'q' entry: rows of `columns` numbers each, read by
// the table-lookup command by table index, row and column.
struct NestedRecord {
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<std::vector<int32_t>> values;
};

// What a layout entry ('f') gives one compositor layer.
struct LayerLayout {
    int32_t id = -1;
    // Entry 0 is the no-picture entry; the layout's ids follow it.
    std::vector<int32_t> pictureIds{-1};
    // Picture id to the number of times it was placed on the layer.
    std::map<int32_t, int32_t> placementCounts;
    std::map<int32_t, int32_t> secondPictureMap;
    // Positions in the compositor's animation-data list ('p' entries).
    std::vector<int32_t> clipIndexes;
    // Movie entries ('y').
    std::vector<int32_t> movieIds;
    // Per key: its point, its level and its fourth value.
    std::map<int32_t, std::pair<int32_t, int32_t>> keyPoints;
    std::map<int32_t, int32_t> levels;
    std::map<int32_t, int32_t> fourthValues;
    int32_t layoutExclusion = 0;
    int32_t toneFlag = 0;
    // Image index to the picture shown in its place.
    std::map<int32_t, int32_t> alternativePictures;
};
