#pragma once
// A decoded picture, shared through the archive's picture cache by id.
//
// Planes hold 3 bytes a pixel (blue, green, red; an alpha value is the first
// byte of its triple) in rows of 3 x width + width mod 4 bytes, the top row
// first. The key pictures of clickable maps hold one key byte a pixel in their
// colour plane, and a picture of kind 'c' holds an undecoded image file there.
//
// Picture blobs, told by their first byte:
//   'a'  the engine's own: byte 1 unused, then 20 header values in the number
//        packing below, then two side blocks (skipped), the alpha block when
//        the flags have bit 4, then the colour block. Values 0, 1, 6, 10, 13
//        and 17 are width, colour length, alpha length, flags, height and
//        side length; the others are not used.
//   'b'  a 4-byte length N, most significant byte first, and an image file of
//        N bytes (BMP, GIF, JPEG...), decoded here into a 24-bit colour plane.
//   'c'  the same layout; the file is kept undecoded for the texture loader.
//
// Number packing of the 'a' header (radix R, terminator T, zero marker Z):
// a value is one digit byte d0 taken whatever it is, then bytes up to and
// including T: each R counts k up, any other byte sets the digit d1 (the last
// one wins). Z stands for 0 as either digit. The value is (R k + d1) R + d0.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/GrowBuffer.h"
#include "platform/Rect.h"

inline constexpr uint8_t kPictureRadix = 233;
inline constexpr uint8_t kPictureTerminator = 239;
inline constexpr uint8_t kPictureZero = 251;

// The flag bits of an 'a' picture.
inline constexpr uint8_t kPictureLoadAlpha = 2;
inline constexpr uint8_t kPictureHasAlpha = 4;

// The byte length of one plane row: 3 bytes a pixel, padded to 4.
inline int64_t PictureRowLength(int64_t width) { return 3 * width + width % 4; }

class CPicture {
public:
    CPicture() = default;
    virtual ~CPicture() = default;
    // A copy would share nothing the caller expects it to: copy deliberately
    // with Assign or CopyFrom.
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    // CopyFrom, then one more reference.
    virtual CPicture& Assign(const CPicture& other);
    // Deep copy of everything but the reference count and the marker bytes.
    void CopyFrom(const CPicture& other);
    // The plane becomes exactly n bytes copied from source.
    static void AssignBuffer(GrowBuffer& plane, const uint8_t* source, int32_t n);
    // Fills both planes from the blocks when the flags ask for alpha (1);
    // otherwise only the colour plane (0). Each block holds its length's bytes.
    int LoadPlanes(const uint8_t* alphaBlock, const uint8_t* colourBlock);
    // An empty picture of w x h pixels at (x, y) for composing at run time:
    // flags 0, both planes the padded size, colour and alpha zero.
    void AllocateBuffers(int32_t x, int32_t y, int32_t w, int32_t h);
    // Copies rect of this picture into destination's (0, 0), colour and alpha;
    // where this picture has no alpha the destination gets opaque alpha.
    // Only rows and columns inside both pictures' planes are touched.
    void CopyPictureRect(CPicture& destination, const plat::Rect& rect) const;
    // The reverse: the whole of source (rect's size) into rect of this picture.
    void CopyPictureRectAlpha(const CPicture& source, const plat::Rect& rect);

    int32_t height = 0, width = 0;
    int32_t colourLength = 0, alphaLength = 0;
    int32_t sideLength = 0;
    plat::Rect rect;
    GrowBuffer alphaPlane{1}, colourPlane{1};
    int32_t id = -1;
    int32_t x = 0, y = 0;
    int32_t referenceCount = 0;
    uint8_t flags = 0;
    uint8_t radixMarker = kPictureRadix, terminatorMarker = kPictureTerminator, zeroMarker = kPictureZero;
    // Set to 1 by the save-restore code on the pictures it rebuilds.
    int32_t restoreMarks[2] = {};
    int32_t holdsImageFile = 0;
};

// A new picture with its marker bytes set.
std::unique_ptr<CPicture> NewPicture();

// Decodes a blob into the picture by its first byte. Returns where the blocks
// begin (P for 'a', 5 for 'b' and 'c', 0 for any other first byte, which
// decodes nothing), or -1 when an 'a' blob is damaged: then the picture is
// left empty. A 'b' file that cannot be decoded throws ScriptException with
// "COM, Picture load errer.[n]"; the picture is left empty.
int32_t DecodePicture(CPicture& picture, const uint8_t* blob, size_t length);
// The 'a' kind on its own (the blob's first byte is not looked at).
int32_t DecodePackedPicture(CPicture& picture, const uint8_t* blob, size_t length);

// One packed value read at *at; false when the blob ends before its
// terminator. *at moves behind the terminator.
bool ReadPackedValue(const uint8_t* blob, size_t length, size_t& at, const CPicture& markers, uint32_t& value);
