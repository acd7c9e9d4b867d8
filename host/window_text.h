// A window's text and class name, as the host programs read the client's windows.
#pragma once

#include <string>

#include <windows.h>

namespace trovanda::host {

// The window's text, up to 1023 characters.
std::string WindowText(HWND window);

// The window's class name in lower case ("button", "combobox", ...): the system may report
// its classes in either case.
std::string LowerClassName(HWND window);

} // namespace trovanda::host
