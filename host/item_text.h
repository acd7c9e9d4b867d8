// The text of one item of a list box or combo box, as the host programs read the client's lists.
#pragma once

#include <string>

#include <windows.h>

namespace trovanda::host {

// lengthMessage and textMessage are the control's pair (LB_GETTEXTLEN and LB_GETTEXT, or
// CB_GETLBTEXTLEN and CB_GETLBTEXT); empty when the control has no item at index.
std::string ItemText(HWND control, UINT lengthMessage, UINT textMessage, int index);

} // namespace trovanda::host
