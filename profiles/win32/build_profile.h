// Widths and pointer form of the 32-bit build profile (trovan32 and the client). Door, client and
// protocol include "build_profile.h" and CMake puts one profile folder on the include path: the
// 16-bit profile (trovan) lives beside this one, so the portable code carries no #ifdef.
#pragma once

#include <stdint.h>

typedef int32_t DoorInt;  // the build's natural integer: flags, counters, handles kept as numbers
typedef int32_t DoorLong; // values that keep 32 bits in every build (frame codes, ParseDecimal)
typedef int32_t DoorFile; // run-time file handle, -1 = none

#define DOOR_INT_MAX INT32_MAX // the largest DoorInt

// Answer buffers of HostAskYesNo, HostCarrierLost and HostKeyWaiting; only the first byte is read.
#define DOOR_HOST_ANSWER_SIZE 8

// Each slot's buffer of results text (search_session.cpp): written to the results file whole and
// at the capture's end. Six slots take 96 KB, as large as the layer's read-ahead of one socket, so
// that a 20 MB answer costs one write per 66 received blocks.
#define DOOR_RESULTS_BUFFER_SIZE 16384

#define DOOR_FAR // data pointers are plain in the 32-bit build
