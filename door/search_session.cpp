#include "exports.h"
#include "session_steps.h"

LRESULT WINAPI TransferProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

void RunSearch(NodeSession DOOR_FAR*) {
}
