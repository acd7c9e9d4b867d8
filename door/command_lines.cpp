/*
 * Joins before, value and after into one C string cut to fit lineSize, dropping CR and LF from
 * value so that it cannot end the line early.
 */
#include "command_lines.h"

#include "telnet_codes.h"

static DoorInt AppendRaw(char DOOR_FAR* line, DoorInt length, DoorInt lineSize,
                         const char DOOR_FAR* text) {
    while (*text && length < lineSize - 1)
        line[length++] = *text++;
    return length;
}

DoorInt BuildCommandLine(char DOOR_FAR* line, DoorInt lineSize, const char DOOR_FAR* before,
                         const char DOOR_FAR* value, const char DOOR_FAR* after) {
    if (lineSize <= 0)
        return 0;
    DoorInt length = AppendRaw(line, 0, lineSize, before);
    for (; *value; ++value) {
        unsigned char byte = (unsigned char)*value;
        if (byte == '\r' || byte == '\n')
            continue;
        // A doubled 255 goes in whole or not at all: with one place left before the terminator,
        // the value ends there.
        DoorInt needed = byte == kTelnetIac ? 2 : 1;
        if (length + needed > lineSize - 1)
            break;
        line[length++] = (char)byte;
        if (byte == kTelnetIac)
            line[length++] = (char)byte;
    }
    length = AppendRaw(line, length, lineSize, after);
    line[length] = 0;
    return length;
}
