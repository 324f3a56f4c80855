#pragma once
// The drawing of metafiles by their libraries, as the drawing program runs
// it (DrawingProgram.cpp); the program itself bounds what it costs. Only
// that program and the tests of these readers link this code.
//
// No toolkit header is included here: the WMF library's headers define
// macros that collide with the toolkit's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"

namespace image::metafile {

// A placeable WMF drawn by libwmf into a black picture of its size.
bool DrawWmf(const uint8_t* data, size_t size, Picture& out);
// An EMF drawn through SVG into a black picture of its size; text needs the
// toolkit's fonts, which only a running application has.
bool DrawEmf(const uint8_t* data, size_t size, Picture& out);
// The SVG that DrawEmf draws, with the layout read on the way; false when
// the file is refused.
bool EmfToSvg(const uint8_t* data, size_t size, EmfLayout& layout, std::string& svg);

// Characters the converter writes into the SVG as they stand, where they
// would end the text or the attribute they are in: they are handed to it
// as the noncharacters from kFirstMask on (which are no text, and in a file
// become the replacement character) and put back by WithInnerReferencesOnly,
// whose writer escapes them.
inline constexpr char16_t kMaskedCharacters[] = u"\"&'<>]";
inline constexpr char16_t kFirstMask = 0xFDD0, kLastMask = 0xFDEF;

// The SVG read and written again with nothing in it that refers outside
// itself: a link or a url() that names anything but an element of its own
// ("#...") or, for a link, a picture carried inside it ("data:...") is left
// out, and so are document types, entities, processing instructions and
// style sheets. Masked characters are put back. False when the SVG is not
// well formed.
bool WithInnerReferencesOnly(const std::string& svg, std::string& out);

// The file played into bgra: info.width x info.height pixels, rows top
// first, 4 bytes a pixel (blue, green, red, 255), black where nothing is
// drawn. info is what the header reading gave for the file. False when the
// file is refused.
bool PlayMetafile(FileFormat format, const uint8_t* data, size_t size, const ImageInfo& info, uint8_t* bgra);

// Text needs the toolkit's fonts, and they need its application. Where
// there is none when a picture first draws text, make() is asked for one
// (the drawing program makes its application only then, so that a picture
// without text costs none); without an application text is left out.
void SetApplicationMaker(bool (*make)());
// Whether text can be drawn: an application is there, or make() made one.
bool ApplicationForText();

// A PNG file of the size given, as a picture.
bool PictureOfPng(const std::vector<uint8_t>& png, uint32_t width, uint32_t height, Picture& out);

} // namespace image::metafile
