// Two ends of one loopback TCP connection, for tests that put a telnet link on one end and a
// test caller on the other.
#pragma once

#include <cstdint>

namespace trovanda::test {

// A listening loopback socket on a free port; the port is in *port. -1 on failure.
int ListenOnLoopback(uint16_t* port);
// Accepts one connection within timeoutMs; -1 when none came.
int AcceptWithin(int listener, int timeoutMs);

} // namespace trovanda::test
