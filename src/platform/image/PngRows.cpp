// Row sizes of RGB pictures from the PNG library.
#include <png.h>

#include "platform/image/Image.h"

namespace image {

size_t PngRgbRowBytes(uint32_t width)
{
    // When the library's structure cannot be made, width times three stands in.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return static_cast<size_t>(width) * 3;
    png_infop info = png_create_info_struct(png);
    // Volatile keeps the value across the library's longjmp back to the setjmp below; an error
    // returns whatever row held, which is width times three until png_get_rowbytes sets it.
    volatile size_t row = static_cast<size_t>(width) * 3;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return row;
    }
    if (info && width > 0 && width <= PNG_USER_WIDTH_MAX) {
        png_set_IHDR(png, info, width, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        row = png_get_rowbytes(png, info);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return row;
}

} // namespace image
