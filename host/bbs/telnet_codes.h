// Telnet command bytes and option numbers that the BBS host's server side deals in, once each,
// with a name table so that logs and test failures print "WILL ECHO", not "251 1".
#pragma once

#include <cstdint>
#include <string>

namespace trovanda::bbs {

#define TROVANDA_TELNET_COMMANDS(X)                                                                \
    X(SE, 240)   /* end of subnegotiation */                                                       \
    X(NOP, 241)  /* no operation */                                                                \
    X(DM, 242)   /* data mark */                                                                   \
    X(BRK, 243)  /* break */                                                                       \
    X(IP, 244)   /* interrupt process */                                                           \
    X(AO, 245)   /* abort output */                                                                \
    X(AYT, 246)  /* are you there */                                                               \
    X(EC, 247)   /* erase character */                                                             \
    X(EL, 248)   /* erase line */                                                                  \
    X(GA, 249)   /* go ahead */                                                                    \
    X(SB, 250)   /* start of subnegotiation */                                                     \
    X(WILL, 251) /* sender wants to / will use an option */                                        \
    X(WONT, 252) /* sender will not use an option */                                               \
    X(DO, 253)   /* sender wants the receiver to use an option */                                  \
    X(DONT, 254) /* sender wants the receiver not to use an option */                              \
    X(IAC, 255)  /* interpret as command */

#define TROVANDA_TELNET_OPTIONS(X)                                                                 \
    X(BINARY, 0)       /* 8-bit data path */                                                       \
    X(ECHO, 1)         /* the side that WILLs it echoes what the other types */                    \
    X(SGA, 3)          /* suppress go-ahead: with ECHO, character at a time */                     \
    X(STATUS, 5)       /* option status */                                                         \
    X(TM, 6)           /* timing mark */                                                           \
    X(TTYPE, 24)       /* terminal type */                                                         \
    X(NAWS, 31)        /* window size */                                                           \
    X(TSPEED, 32)      /* terminal speed */                                                        \
    X(LFLOW, 33)       /* remote flow control */                                                   \
    X(LINEMODE, 34)    /* line mode */                                                             \
    X(XDISPLOC, 35)    /* X display location */                                                    \
    X(ENVIRON, 36)     /* old environment */                                                       \
    X(NEW_ENVIRON, 39) /* new environment */

enum TelnetCommand : uint8_t {
#define X(name, value) kTelnet##name = value,
    TROVANDA_TELNET_COMMANDS(X)
#undef X
};

enum TelnetOption : uint8_t {
#define X(name, value) kOption##name = value,
    TROVANDA_TELNET_OPTIONS(X)
#undef X
};

// "WILL", "IAC"; a byte that is no command gives its decimal value.
std::string TelnetCommandName(uint8_t command);
// "ECHO", "NAWS"; an unknown option gives its decimal value.
std::string TelnetOptionName(uint8_t option);
// "DO ECHO": a negotiation of the given verb (WILL, WONT, DO, DONT) and option.
std::string NegotiationName(uint8_t verb, uint8_t option);

} // namespace trovanda::bbs
