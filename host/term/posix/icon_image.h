// A Windows .ico file's largest image as the RGBA pixels a window manager shows for a window.
#pragma once

#include <cstddef>
#include <vector>

namespace trovanda::term {

struct IconPixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba; // width * height * 4, top row first
};

// Reads the uncompressed (BMP) images of 1, 4, 8, 24 or 32 bits per pixel; PNG-compressed
// images are skipped. Every offset is checked against size. Returns false when no image fits.
bool DecodeIcon(const unsigned char* data, size_t size, IconPixels& pixels);

} // namespace trovanda::term
