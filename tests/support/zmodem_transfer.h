// A ZModem transfer with lrzsz between two programs of this machine: sz sends a file, rz on the
// other end of a socket pair receives it into a directory. Both are bounded with timeout(1) and
// killed if they outlive the limit.
#pragma once

#include <chrono>
#include <string>

namespace trovanda::test {

// True when sz, rz and timeout are installed.
bool ZmodemAvailable();

struct ZmodemResult {
    bool ok = false;     // both programs ended with status 0
    std::string message; // what went wrong, when not ok
};

// Sends file with "sz -b" to "rz -b -y" running in receiveDirectory.
ZmodemResult TransferByZmodem(const std::string& file, const std::string& receiveDirectory,
                              std::chrono::seconds limit = std::chrono::seconds(30));

} // namespace trovanda::test
