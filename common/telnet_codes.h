// Telnet command bytes (RFC 854, 855) and option numbers, once each, with a name table so that
// logs and test failures print "WILL ECHO", not "251 1".
#pragma once

#include <cstdint>
#include <string>

namespace trovanda {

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
    X(WILL, 251) /* sender wants to enable an option on its side */                                \
    X(WONT, 252) /* sender refuses or disables an option on its side */                            \
    X(DO, 253)   /* sender asks the receiver to enable an option */                                \
    X(DONT, 254) /* sender asks the receiver to disable an option */                               \
    X(IAC, 255)  /* interpret as command */

// A '_' in a name is printed as '-': "TIMING-MARK", "NEW-ENVIRON".
#define TROVANDA_TELNET_OPTIONS(X)                                                                 \
    X(BINARY, 0)          /* 8-bit data path, RFC 856 */                                           \
    X(ECHO, 1)            /* the side that WILLs it echoes what the other types, RFC 857 */        \
    X(SGA, 3)             /* suppress go ahead: with ECHO, character at a time, RFC 858 */         \
    X(STATUS, 5)          /* option status, RFC 859 */                                             \
    X(TIMING_MARK, 6)     /* RFC 860 */                                                            \
    X(LOGOUT, 18)         /* RFC 727 */                                                            \
    X(TTYPE, 24)          /* terminal type, RFC 1091 */                                            \
    X(EOR, 25)            /* end of record, RFC 885 */                                             \
    X(NAWS, 31)           /* window size, RFC 1073 */                                              \
    X(TSPEED, 32)         /* terminal speed, RFC 1079 */                                           \
    X(LFLOW, 33)          /* remote flow control, RFC 1372 */                                      \
    X(LINEMODE, 34)       /* RFC 1184 */                                                           \
    X(XDISPLOC, 35)       /* X display location, RFC 1096 */                                       \
    X(OLD_ENVIRON, 36)    /* old environment, RFC 1408 */                                          \
    X(AUTHENTICATION, 37) /* RFC 2941 */                                                           \
    X(ENCRYPT, 38)        /* RFC 2946 */                                                           \
    X(NEW_ENVIRON, 39)    /* new environment, RFC 1572 */                                          \
    X(TROVANDA_GUI, 201)  /* the board's GUI protocol, an option of its own (gui_protocol.h) */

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

constexpr uint8_t kTtypeIs = 0;   // TTYPE subnegotiation: the terminal type follows
constexpr uint8_t kTtypeSend = 1; // TTYPE subnegotiation: send your terminal type

// "WILL", "IAC"; a byte that is no command gives its decimal value.
std::string TelnetCommandName(uint8_t command);
// "ECHO", "NAWS", "TIMING-MARK"; an unknown option gives its decimal value.
std::string TelnetOptionName(uint8_t option);
// "DO ECHO": a negotiation of the given verb (WILL, WONT, DO, DONT) and option.
std::string NegotiationName(uint8_t verb, uint8_t option);

} // namespace trovanda
