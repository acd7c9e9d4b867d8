/*
 * Passes each completed answer line to the line reader and shows the outcome as a list entry, a
 * wait box text or nothing.
 */
#include "client_state.h"
#include "result_list.h"

static void ShowWaitText(const char DOOR_FAR* text) {
    if (clientState.waitBox != 0)
        SetDlgItemText(clientState.waitBox, kWaitText, text);
}

void AddResultLine() {
    HWND list = GetDlgItem(clientState.searchWindow, kResultList);
    DoorInt count = (DoorInt)SendMessage(list, LB_GETCOUNT, 0, 0);
    const char DOOR_FAR* text = 0;
    switch (ReadResultLine(&clientState.result, count, &text)) {
    case kResultLineSearchType:
        ShowWaitText(text);
        break;
    case kResultLineEntry:
        // Added before CountMatch runs, because that writes the count into entryText, where text
        // may point.
        SendMessage(list, LB_ADDSTRING, 0, (LPARAM)text);
        ShowWaitText(CountMatch(&clientState.result));
        break;
    default:
        break;
    }
}
