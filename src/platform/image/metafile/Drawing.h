#pragma once
// The drawing of metafiles: a player of our own plays the records of a
// placeable WMF or an EMF onto a device context of our own (GdiDevice.h),
// which draws them with the toolkit's painter into black pixels of the
// picture's size. The drawing program (DrawingProgram.cpp) runs it within
// limits of time and memory; the tests and the fuzz target run it in their
// own process.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"

namespace image::metafile {

// How a file was played: drawn; refused, the file being unsound; refused
// because memory for its drawing could not be had; or refused because
// drawing it would hold more than the player's bounds allow
// (GdiDevice::PastBound), the bound it would pass given where asked for.
enum class Played { kDrawn, kRefused, kOutOfMemory, kPastBound };

// The file played into bgra: info.width x info.height pixels, rows top
// first, 4 bytes a pixel (blue, green, red, 255), black where nothing is
// drawn. info is what the header reading gave for the file.
Played PlayMetafile(FileFormat format, const uint8_t* data, size_t size, const ImageInfo& info, uint8_t* bgra,
                    DrawingBound* bound = nullptr);
// The same into a picture of its own.
bool DrawWmf(const uint8_t* data, size_t size, Picture& out);
bool DrawEmf(const uint8_t* data, size_t size, Picture& out);
// The players themselves, onto a canvas of Format_RGB32 of the file's size,
// black.
Played PlayWmf(const uint8_t* data, size_t size, QImage& canvas, DrawingBound* bound = nullptr);
Played PlayEmf(const uint8_t* data, size_t size, QImage& canvas, DrawingBound* bound = nullptr);

// Text needs the toolkit's fonts, and they need its application. Where
// there is none when a picture first draws text, make() is asked for one
// (the drawing program makes its application only then, so that a picture
// without text costs none); without an application text is left out.
void SetApplicationMaker(bool (*make)());
// Whether text can be drawn: an application is there, or make() made one.
bool ApplicationForText();

// A WMF font's face name, narrow characters in the code page of the font's
// character set.
std::u16string FaceName(const std::string& bytes, uint8_t charSet);

} // namespace image::metafile
