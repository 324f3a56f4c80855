/*
 * Converts text between CP932, other code pages and UTF-8 through iconv, keeping one converter per
 * direction and thread, and one per code page name for CodePageToUtf8. Converter::Run feeds the
 * input through a fixed 512-byte chunk and appends what each iconv call produced. On an
 * undecodable unit it appends the replacement and skips past that unit, so a conversion never
 * stops early.
 */
#include "platform/sys/Cp932.h"

#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>

namespace {

// The number of bytes a UTF-8 character takes, read from its lead byte; a stray continuation byte
// or an invalid lead counts as 1, so it is skipped alone. For example, 0xE3 gives 3.
size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// One converter per direction and thread; iconv_open is costly.
class Converter {
public:
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Run(std::string_view in, std::string_view replacement, bool utf8Source)
    {
        std::string out;
        // When iconv_open failed, the input comes back unconverted.
        if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
        // Clears any shift state left by an earlier call on this thread's converter.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char chunk[512];
        while (srcLeft > 0) {
            char* dst = chunk;
            size_t dstLeft = sizeof chunk;
            const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(chunk, static_cast<size_t>(dst - chunk));
            if (r == static_cast<size_t>(-1)) {
                // E2BIG only means the chunk is full; its bytes are already appended, so the loop
                // goes on with an empty chunk.
                if (errno == E2BIG) continue;
                // EILSEQ or EINVAL: skip the bad unit and mark it.
                out.append(replacement);
                const size_t step = utf8Source ? Utf8SequenceLength(static_cast<unsigned char>(*src)) : 1;
                // The skip is clamped to what remains, so a truncated sequence at the end cannot
                // step past the input.
                const size_t skip = step < srcLeft ? step : srcLeft;
                src += skip;
                srcLeft -= skip;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* dst = chunk;
        size_t dstLeft = sizeof chunk;
        // Flushes any closing shift sequence into the chunk.
        iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(chunk, static_cast<size_t>(dst - chunk));
        return out;
    }

private:
    iconv_t cd;
};

} // namespace

std::string Cp932ToUtf8(std::string_view cp932)
{
    thread_local Converter conv("UTF-8", "CP932");
    return conv.Run(cp932, "\xEF\xBF\xBD", false);
}

std::string Utf8ToCp932(std::string_view utf8)
{
    thread_local Converter conv("CP932", "UTF-8");
    return conv.Run(utf8, "?", true);
}

std::string CodePageToUtf8(std::string_view bytes, const char* codePage)
{
    thread_local std::map<std::string, std::unique_ptr<Converter>> converters;
    std::unique_ptr<Converter>& conv = converters[codePage];
    if (!conv) conv = std::make_unique<Converter>("UTF-8", codePage);
    return conv->Run(bytes, "\xEF\xBF\xBD", false);
}
