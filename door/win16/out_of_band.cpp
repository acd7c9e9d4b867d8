#include "winsock_services.h"

// The 16-bit value -1, two bytes long.
void SetOutOfBandInline(DoorSocket socket) {
    DoorInt on = -1;
    setsockopt(socket, SOL_SOCKET, SO_OOBINLINE, (const char DOOR_FAR*)&on, sizeof on);
}
