/*
 * Handles the wait box's messages: opening it resets clientState.result, control colours are
 * painted here, and FALSE leaves the rest to Windows.
 */
#include "client_state.h"
#include "ctl3d.h"
#include "wait_box.h"

INT_PTR WINAPI WAITDLGPROC(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        ResetResultState(&clientState.result);
        return TRUE;
    }
    if (IsControlColourMessage(message))
        return (INT_PTR)PaintControlColours((HDC)wParam);
    if (message == WM_SYSCOLORCHANGE)
        Ctl3dColorsChanged();
    return FALSE;
}
