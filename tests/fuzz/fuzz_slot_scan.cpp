// A save file as the slot scan reads it from the disk: its head (version,
// thumbnail, title, preview, date) and the lengths of its nine records. The
// scan keeps no more than the slot screen shows, whatever the file says.
// (The scan of the pages around it is ScanSlotPages, tested on its own.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ByteReader.h"
#include "save/SaveImage.h"
#include "save/SlotPage.h"

namespace {

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

const std::string& Folder()
{
    static const std::string folder = [] {
        // In memory where the machine has it: a file is written at every run.
        char shm[] = "/dev/shm/fuzz-slot-XXXXXX";
        if (::mkdtemp(shm)) return std::string(shm);
        char name[] = "/tmp/fuzz-slot-XXXXXX";
        return std::string(::mkdtemp(name) ? name : "/tmp");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    // The file is read with the version it names, so that its head is read.
    const uint32_t version = size >= 4 ? LoadU32LE(data) : 1;
    const std::string path = SlotFileName(Folder(), 0, 0);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    static std::vector<uint8_t> thumbnail;
    const SlotHead head = ReadSlotHead(path, version, thumbnail);
    Check(thumbnail.size() <= std::min<size_t>(size, kThumbnailBytes));
    Check(head.title.size() <= 1023 && head.preview.size() <= 1023);
    // A file the scan finds usable is whole.
    Check(head.state != kSlotUsable || ParseSaveImage(data, size).has_value());
    Check(head.state == kSlotUsable || thumbnail.empty());
    return 0;
}
