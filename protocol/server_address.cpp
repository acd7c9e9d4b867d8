/*
 * Splits a "name:port" text in place and reads the port as decimal digits.
 */
#include "server_address.h"

#include <stdint.h>

DoorLong CutPortFromName(char DOOR_FAR* name) {
    for (DoorInt i = 0; name[i]; ++i) {
        if (name[i] == ':') {
            name[i] = 0;
            // For "host:" no digits follow the colon, so the result is 0, not kTelnetPort.
            return ParseDecimal(name + i + 1);
        }
    }
    return kTelnetPort;
}

DoorLong ParseDecimal(const char DOOR_FAR* text) {
    while (*text == ' ')
        ++text;
    uint32_t value = 0; // wraps like the 32-bit value it stands for
    while (*text >= '0' && *text <= '9') {
        value = value * 10u + (uint32_t)(*text - '0');
        ++text;
    }
    return (DoorLong)value;
}
