/*
 * Reads a window's text and class name through the ANSI calls into fixed buffers; a failed call
 * gives an empty string.
 */
#include "window_text.h"

#include <cctype>

namespace trovanda::host {

std::string WindowText(HWND window) {
    char text[1024];
    int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

std::string LowerClassName(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    std::string lower;
    // tolower needs a value in unsigned char range; a negative char would be undefined behaviour.
    for (const char* c = name; *c; ++c)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return lower;
}

} // namespace trovanda::host
