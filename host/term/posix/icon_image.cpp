/*
 * Walks the icon's directory, decodes each entry whose byte range lies inside the data, and keeps
 * the widest result. Each candidate is turned from bottom-up palette or blue-green-red rows plus a
 * one-bit mask into top-down RGBA. The caller's pixels are assigned only at the end, so a failed
 * call leaves them as they were.
 */
#include "icon_image.h"

#include <cstdint>

namespace trovanda::term {

namespace {

uint32_t Read16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
uint32_t Read32(const unsigned char* p) {
    // The top byte is widened first: shifted as an int, a value of 128 or more would overflow.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool DecodeImage(const unsigned char* image, size_t size, IconPixels& pixels) {
    if (size < 40 || Read32(image) < 40)
        return false;
    uint32_t header = Read32(image);
    int width = static_cast<int>(Read32(image + 4));
    int height = static_cast<int>(Read32(image + 8)) / 2; // the colour rows, then the mask's
    uint32_t bits = Read16(image + 14);
    // PNG data ends here: its bytes 4 to 7 read as a width far above 256.
    if (width <= 0 || width > 256 || height <= 0 || height > 256 || Read32(image + 16) != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    // A stored count of 0 means a full palette, so 4 bits give 16 entries.
    uint32_t colours = bits <= 8 ? (Read32(image + 32) ? Read32(image + 32) : 1u << bits) : 0;
    if (colours > 256)
        return false;
    size_t paletteAt = header, pixelsAt = paletteAt + colours * 4;
    // Rows are padded to four bytes: 17 pixels at 4 bits are 68 bits, so 12 bytes.
    size_t rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t maskRow = ((static_cast<size_t>(width) + 31) / 32) * 4;
    size_t maskAt = pixelsAt + rowBytes * height;
    // The mask lies last, so this one bound also covers the palette and colour rows read below.
    if (maskAt + maskRow * height > size)
        return false;
    pixels.width = width;
    pixels.height = height;
    pixels.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = image + pixelsAt + rowBytes * (height - 1 - y); // bottom-up
        const unsigned char* mask = image + maskAt + maskRow * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            unsigned char* out = &pixels.rgba[(static_cast<size_t>(y) * width + x) * 4];
            unsigned char alpha = (mask[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
            if (bits <= 8) {
                // The leftmost pixel has the highest bits: at 4 bits, x = 3 takes byte 1, shift 0.
                uint32_t index =
                    (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
                if (index >= colours)
                    index = 0;
                const unsigned char* entry = image + paletteAt + index * 4; // blue, green, red
                out[0] = entry[2], out[1] = entry[1], out[2] = entry[0], out[3] = alpha;
            } else {
                const unsigned char* p = row + x * (bits / 8);
                out[0] = p[2], out[1] = p[1], out[2] = p[0];
                out[3] = bits == 32 ? p[3] : alpha;
            }
        }
    }
    return true;
}

} // namespace

bool DecodeIcon(const unsigned char* data, size_t size, IconPixels& pixels) {
    if (!data || size < 6 || Read16(data) != 0 || Read16(data + 2) != 1)
        return false;
    size_t count = Read16(data + 4);
    if (6 + count * 16 > size)
        return false;
    IconPixels best;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = data + 6 + i * 16;
        size_t length = Read32(entry + 8), offset = Read32(entry + 12);
        // Subtracting avoids a sum that could wrap; a bad entry is passed over and the rest still
        // tried.
        if (offset > size || length > size - offset)
            continue;
        IconPixels candidate;
        // Between equal widths the earlier entry stays.
        if (DecodeImage(data + offset, length, candidate) && candidate.width > best.width)
            best = std::move(candidate);
    }
    if (best.width == 0)
        return false;
    pixels = std::move(best);
    return true;
}

} // namespace trovanda::term
