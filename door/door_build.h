// Widths and pointer form of the 32-bit door build (trovan32). The 16-bit build (trovan) has its
// own header of this name in door/win16/, chosen by the include path: no #ifdef in the door.
#pragma once

#include <stdint.h>

typedef int32_t DoorInt;   // the build's natural integer: flags, counters, handles kept as numbers
typedef int32_t DoorLong;  // values that keep 32 bits in every build (frame codes, ParseDecimal)
typedef int32_t DoorFile;  // run-time file handle, -1 = none

#define DOOR_FAR  // data pointers are plain in the 32-bit build
