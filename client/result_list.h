// The result list (result_list.cpp).
#pragma once

// Adds the answer line the result reading has just completed to the list, as an ftp:// address.
void AddResultLine();
