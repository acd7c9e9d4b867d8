#include "configuration.h"

DoorConfig doorConfig;

void ReadConfiguration() {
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

void PadLabel(char DOOR_FAR* text, DoorInt width) {
    DoorInt length = 0;
    while (text[length])
        ++length;
    while (length < width)
        text[length++] = ' ';
    text[length] = 0;
}
