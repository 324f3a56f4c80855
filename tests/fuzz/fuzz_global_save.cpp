// The global save's reader on any bytes; what it accepts is written again
// and read back the same.
#include <cstddef>
#include <cstdint>

#include "save/GlobalSave.h"

namespace {

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20) || size < 1) return 0;
    // The first byte picks the game's number of global variables and whether
    // it keeps additional data; the rest is the file.
    const int32_t globals = data[0] & 0x3F;
    GlobalSave save;
    save.additionalData = (data[0] & 0x40) != 0;
    save.namedEntries = {{"a", 1}, {"b", 2}};
    GlobalSaveKeys keys;
    std::vector<ReadFlagTable> tables;
    const GlobalSaveRead read = ReadGlobalSaveBytes(data + 1, size - 1, globals, keys, save, tables);
    if (read.verdict != GlobalSaveVerdict::Accepted) return 0;
    Check(tables.size() * 4 <= size);
    Check(save.flags.size() <= 8 * size);
    Check(save.globals.size() == static_cast<size_t>(globals) + 1);

    std::vector<const ReadFlagTable*> pointers;
    for (const ReadFlagTable& t : tables) pointers.push_back(&t);
    save.launchCount -= 1;  // as the file held it
    const std::vector<uint8_t> again = WriteGlobalSaveBytes(save, pointers, keys);
    GlobalSave second = save;
    std::vector<ReadFlagTable> secondTables;
    const GlobalSaveRead reread = ReadGlobalSaveBytes(again.data(), again.size(), globals, keys, second, secondTables);
    Check(reread.verdict == GlobalSaveVerdict::Accepted);
    Check(second.globals == save.globals);
    Check(second.settings.fonts == save.settings.fonts);
    Check(secondTables.size() == tables.size());
    for (size_t t = 0; t < tables.size(); ++t) Check(secondTables[t].LargestReadLine() == tables[t].LargestReadLine());
    return 0;
}
