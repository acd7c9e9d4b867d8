/*
 * Joins code, separator and text through one running length that bounds the writes.
 */
#include "frame_codes.h"

DoorInt BuildFrame(char DOOR_FAR* buffer, const char DOOR_FAR* code, const char DOOR_FAR* text) {
    DoorInt length = 0;
    while (*code && length < kFrameBufferSize - 1)
        buffer[length++] = *code++;
    if (length < kFrameBufferSize - 1)
        buffer[length++] = ';';
    // After a seven-digit code and ";", at most 247 characters fit, leaving byte 255 for the zero.
    while (*text && length < kFrameBufferSize - 1)
        buffer[length++] = *text++;
    buffer[length] = 0;
    return length;
}
