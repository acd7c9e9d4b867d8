/*
 * Text helpers on zero-terminated arrays whose capacity the caller passes in. An append finds the
 * end of the old text and leaves the rest to the copy, so cutting and terminating happen in one
 * place.
 */
#include "text_buffers.h"

#include <string.h>

DoorInt TextLength(const char DOOR_FAR* text) {
    DoorInt length = 0;
    while (text[length])
        ++length;
    return length;
}

void CopyText(char DOOR_FAR* destination, const char DOOR_FAR* text, DoorInt destinationSize) {
    // No room even for the terminator: nothing is written.
    if (destinationSize <= 0)
        return;
    DoorInt i = 0;
    while (i < destinationSize - 1 && text[i]) {
        destination[i] = text[i];
        ++i;
    }
    destination[i] = 0;
}

void AppendText(char DOOR_FAR* destination, const char DOOR_FAR* text, DoorInt destinationSize) {
    DoorInt length = 0;
    // The capacity bounds this scan too, so a destination without a terminator is left as it was.
    while (length < destinationSize && destination[length])
        ++length;
    if (length >= destinationSize)
        return;
    CopyText(destination + length, text, destinationSize - length);
}

// The relay copies every block into the results buffer and the line tail: the run-time
// library's copy, not a byte at a time.
void CopyBytes(char DOOR_FAR* destination, const char DOOR_FAR* source, DoorInt count) {
    // A negative count would turn into a huge size_t.
    if (count > 0)
        memcpy(destination, source, (size_t)count);
}

const char DOOR_FAR* FindText(const char DOOR_FAR* text, const char DOOR_FAR* pattern) {
    if (!*pattern)
        return text;
    for (; *text; ++text) {
        DoorInt i = 0;
        // The end of text differs from a pattern character still expected, so a partial match
        // stops there.
        while (pattern[i] && text[i] == pattern[i])
            ++i;
        if (!pattern[i])
            return text;
    }
    return 0;
}
