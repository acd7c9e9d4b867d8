#include "winsock_services.h"

// A nonzero 32-bit value, four bytes long.
void SetOutOfBandInline(DoorSocket socket) {
    DoorLong on = 1;
    setsockopt(socket, SOL_SOCKET, SO_OOBINLINE, (const char DOOR_FAR*)&on, sizeof on);
}
