#pragma once
// Writers of archive folders for tests and the sample game: the LZSS packer,
// packed files with their masked digit header, index records, the title's
// configuration file "Arc00.dat" with its settings record, data files, table
// entries and scrambled movies.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveKeys.h"

namespace support {

using Bytes = std::vector<uint8_t>;

// Greedy LZSS with hash chains; any decoder that starts from a cleared ring
// unpacks it to the input.
Bytes LzssPack(const uint8_t* data, size_t size);
inline Bytes LzssPack(const Bytes& data) { return LzssPack(data.data(), data.size()); }

// Eight digit bytes of a value below 10^8, each XOR-ed with the mask.
void AppendMaskedDigits(Bytes& out, uint32_t value, uint8_t mask);
// Header (unpacked size, packed size) and the LZSS data.
Bytes PackedFile(const Bytes& data, uint8_t mask = ArchiveKeys{}.digitMask);

struct IndexRecord {
    char table = 'a';
    int32_t id = 0;
    uint32_t unpackedSize = 0;
    uint32_t storedSize = 0;
    uint32_t offset = 0;
    char kind = 0;
    int32_t index = -1;
    uint8_t selector = 0;
    uint8_t flag = 0;  // written only for table 'w'
};
// 27 bytes, 28 for table 'w'.
void AppendIndexRecord(Bytes& out, const IndexRecord& record);

// Little-endian 32-bit numbers.
Bytes Ints(std::initializer_list<int32_t> values);
Bytes Ints(const std::vector<int32_t>& values);
// A two-byte layout number (hi, lo) of a value from 0 up, zero bytes as 0xFF.
void AppendLayoutNumber(std::string& out, int32_t value);

// One settings value: -1 as nothing, 0 as the restart byte, others as bytes
// of 200 and the rest.
std::string EncodeSettingValue(int32_t value);
struct SettingValue {
    std::string tag;  // with its colon, e.g. "W:"
    int32_t value;
};
// A settings record: a leading byte, then each tag and value ended by 0xC9.
std::string SettingsRecord(const std::vector<SettingValue>& values);

// "Arc00.dat": the eight configuration records and the two map images.
struct MainArchive {
    std::vector<std::string> records = std::vector<std::string>(8, std::string(" "));
    Bytes mapImages[2];
    Bytes Build(uint8_t mask = ArchiveKeys{}.digitMask) const;
};

// A whole archive folder. Entries go into the data file of their table:
// "Arc04.dat" for scripts and tables, "Arc05*.dat" by selector for pictures
// and other packed media, "Arc06.dat" for sounds and names, "Arc08.dat" for
// movies (index "Arc07.dat"), "Arc10.dat" for overrides (index "Arc09.dat").
class ArchiveFolder {
public:
    struct Options {
        int32_t id = 0;
        // The kind letter: none for an ordinary entry. A picture, animation,
        // mask or map picture of kind 'b' is written to "Arc10.dat", where
        // the reader takes it from once the game has an override index.
        char kind = 0;
        int32_t index = -1;
        uint8_t selector = 0;
        uint8_t flag = 0;
        int indexFile = 1;    // 1, 2 or 3: "Arc01.dat" .. "Arc03.dat"
        int packed = -1;      // -1: as the table is stored
        // Sizes written into the record in place of the true ones.
        int64_t storedSize = -1, unpackedSize = -1;
    };

    // Appends an entry to a table.
    void Add(char table, const Bytes& bytes, Options options);
    void Add(char table, const Bytes& bytes) { Add(table, bytes, Options{}); }
    // An override entry of table '0' replacing entry `index` of `table`.
    void AddOverride(char table, int32_t index, const Bytes& bytes);
    // A movie entry, scrambled as the archive stores it.
    void AddMovie(const Bytes& bytes);
    // Script entry of that id.
    void AddScript(int32_t id, const Bytes& compiled);

    // True when the table's entries are stored packed.
    static bool IsPackedTable(char table);
    // The entries added to a table so far: the number the next one gets.
    int32_t Count(char table) const;

    // Writes every file; the optional index files only when they have records.
    void Write(const std::string& folder) const;

    MainArchive main;
    ArchiveKeys keys;
    bool writeMovieIndex = false;
    bool writeOverrideIndex = false;

private:
    struct DataFile {
        std::string name;
        Bytes bytes;
    };
    DataFile& FileFor(char table, uint8_t selector);
    void Append(Bytes& index, DataFile& file, char table, const Bytes& bytes, const Options& options, bool packed);

    Bytes indexes_[3], movieIndex_, overrideIndex_;
    std::map<char, int32_t> counts_;
    std::vector<DataFile> files_;
};

// The smallest game that opens: title "Ostrevane", a game of 1024 x 768 and a
// start script of one text line.
ArchiveFolder MinimalGame();

} // namespace support
