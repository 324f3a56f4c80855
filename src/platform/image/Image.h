#pragma once
// Picture files in memory: BMP, GIF, JPEG, PNG, ICO and CUR, PBM, PGM and
// PPM through the toolkit's decoders, DIB (a bitmap without its file header)
// through its BMP decoder; TGA, DDS, Radiance HDR and PFM through readers of
// our own; metafiles (a WMF with its placeable header, an EMF) drawn by the
// metafile libraries at their own size; JPEG writing.
//
// Every header is read by us before a decoder sees the file, and a size it
// gives is held against the bytes that must carry it. A metafile's size has
// no pixels behind it, so it is held against a ceiling of its own, and what
// its records may make the library draw is bounded too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image {

// Pnm stands for PBM, PGM and PPM alike.
// Wmf is a WMF with its placeable header; one without it is Unknown.
enum class FileFormat { Unknown, Bmp, Gif, Jpeg, Png, Tga, Ico, Cur, Pnm, Dib, Dds, Hdr, Pfm, Wmf, Emf };

struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    FileFormat format = FileFormat::Unknown;
};

// A decoded picture: rows top first, 4 bytes a pixel in the order blue,
// green, red, alpha (255 where the file has no alpha).
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;
};

// Pictures larger than this on either side are refused.
inline constexpr uint32_t kMaxSide = 16384;
// A metafile is drawn at the size its header claims, which its bytes do not
// back: a file of a hundred bytes may claim kMaxSide on both sides, a
// gigabyte of pixels. Its pixels are held to 8 Mi (32 MiB as decoded), room
// for a picture larger than a 3840 x 2160 screen, far past any game's.
inline constexpr uint64_t kMaxMetafilePixels = uint64_t{1} << 23;

// The format by the file's first bytes; DIB and TGA, which have no mark,
// when the bytes make a sound header of theirs.
FileFormat DetectFormat(const uint8_t* data, size_t size);
// Size and format without decoding the pixels; false when unreadable.
bool ReadImageInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool DecodeImage(const uint8_t* data, size_t size, Picture& out);

// The TGA reader on its own (uncompressed and run-length, true colour,
// grey and colour-mapped, 8 to 32 bits).
bool ReadTgaInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool DecodeTga(const uint8_t* data, size_t size, Picture& out);
// DDS: the first surface's top level, uncompressed (channels by their bit
// masks: colour, grey, alpha alone; 8 to 32 bits) or DXT1, DXT3 and DXT5.
bool ReadDdsInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool DecodeDds(const uint8_t* data, size_t size, Picture& out);
// Radiance HDR (RGBE, flat or run-length scanlines) and PFM (colour or
// grey): values clamped to 0..1, then to 8 bits.
bool ReadHdrInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool DecodeHdr(const uint8_t* data, size_t size, Picture& out);
bool ReadPfmInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool DecodePfm(const uint8_t* data, size_t size, Picture& out);

// Headers of the files the toolkit decodes, read by us first: the size,
// and true only when the bytes can hold the pixels the header promises, so
// that no size from a file makes the toolkit allocate past them. ICO and
// CUR: the first picture of the directory, the one decoded.
bool ReadIcoInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool ReadPnmInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool ReadDibInfo(const uint8_t* data, size_t size, ImageInfo& out);
// The DIB with the file header that makes it a BMP file; empty when the DIB
// is unsound.
std::vector<uint8_t> DibAsBmpFile(const uint8_t* data, size_t size);

// Metafiles, drawn at their extent in HIMETRIC (0.01 mm) taken to pixels at
// 96 dots per inch, rounded, into a black opaque picture. A placeable WMF's
// extent is its bounding box at its units per inch; an EMF's is its frame.
// A zero or negative extent, or one past kMaxSide or kMaxMetafilePixels, is
// refused, and so is a file whose records do not end inside its bytes.
bool ReadWmfInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool DecodeWmf(const uint8_t* data, size_t size, Picture& out);
bool ReadEmfInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool DecodeEmf(const uint8_t* data, size_t size, Picture& out);

// The formats of the picture loader that ordinary pictures go through
// (BMP, GIF, JPEG, ICO, CUR, placeable WMF, EMF); the texture loader reads
// its own set.
bool PictureLoaderReads(FileFormat format);

// Rows of pitch bytes, 4 bytes a pixel (blue, green, red, alpha unused).
bool EncodeJpeg(const uint8_t* bgra, uint32_t width, uint32_t height, int32_t pitch, int quality,
                std::vector<uint8_t>& out);
// The byte length of one row of an 8-bit RGB picture of that width, as the
// PNG library lays it out.
size_t PngRgbRowBytes(uint32_t width);
// Writes the bytes to the file; false when it cannot.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace image
