#include "session_steps.h"

DoorInt RunMenu(NodeSession DOOR_FAR*) {
    return 0;
}

void ShowScreenHeader(HWND) {
}
