// Widths and pointer form of the 16-bit build profile (trovan). Door, client and protocol include
// "build_profile.h" and CMake puts one profile folder on the include path, so the portable code
// carries no #ifdef. The 32-bit profile (trovan32) lives beside this one.
//
// The natural integer is 16 bits wide: every flag, counter, length and handle kept as a number.
// What keeps 32 bits says so in its type (DoorLong). trovan is built for our 32-bit and 64-bit
// platforms, not for 16-bit Windows: a far pointer (segment and offset) is the process's own
// pointer here, so DOOR_FAR is empty as in the 32-bit profile.
#pragma once

#include <stdint.h>

typedef int16_t DoorInt;  // the build's natural integer: flags, counters, handles kept as numbers
typedef int32_t DoorLong; // values that keep 32 bits in every build (frame codes, ParseDecimal)
typedef int16_t DoorFile; // run-time file handle, -1 = none

#define DOOR_INT_MAX INT16_MAX // the largest DoorInt

// Answer buffers of HostAskYesNo, HostCarrierLost and HostKeyWaiting; only the first byte is read.
#define DOOR_HOST_ANSWER_SIZE 6

// Each slot's buffer of results text (search_session.cpp): written to the results file whole and
// at the capture's end. Six slots take 24 KB, so that the library's static data (the session
// table, the configuration and these buffers) stays near 46 KB, well within the 64 KB data
// segment of a 16-bit library; door/win16/record_layout.cpp checks the sum.
#define DOOR_RESULTS_BUFFER_SIZE 4096

#define DOOR_FAR // data pointers: see above
