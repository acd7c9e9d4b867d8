/*
 * Reads a list item with two messages, first its length and then its text.
 */
#include "item_text.h"

#include <vector>

namespace trovanda::host {

std::string ItemText(HWND control, UINT lengthMessage, UINT textMessage, int index) {
    LRESULT length = SendMessageA(control, lengthMessage, index, 0);
    if (length < 0)
        return "";
    // The extra byte keeps room for the terminator, even at length 0.
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    SendMessageA(control, textMessage, index, reinterpret_cast<LPARAM>(text.data()));
    return std::string(text.data());
}

} // namespace trovanda::host
