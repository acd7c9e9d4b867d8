#include "exports.h"
#include "frame_codes.h"

LRESULT WINAPI POWERBBS_DLLGUI(HWND, DoorLong DOOR_FAR* firstCode, DoorLong DOOR_FAR* lastCode,
                               DoorLong) {
    *firstCode = kFirstFrameCode;
    *lastCode = kLastFrameCode;
    return 0;
}

LRESULT WINAPI POWERBBS_FRAME(HWND, DoorLong, LPSTR, DoorLong) {
    return 0;
}
