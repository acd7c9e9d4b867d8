// Telnet command and option codes (RFC 854, 855 and the option RFCs), once each, with names
// for logs and test failures.
#pragma once

#include <cstdint>
#include <string>

namespace trovanda::archie::telnet {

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

#define TROVANDA_TELNET_OPTIONS(X)                                                                 \
    X(BINARY, 0)          /* RFC 856 */                                                            \
    X(ECHO, 1)            /* RFC 857 */                                                            \
    X(SGA, 3)             /* suppress go ahead, RFC 858 */                                         \
    X(STATUS, 5)          /* RFC 859 */                                                            \
    X(TIMING_MARK, 6)     /* RFC 860 */                                                            \
    X(LOGOUT, 18)         /* RFC 727 */                                                            \
    X(TTYPE, 24)          /* terminal type, RFC 1091 */                                            \
    X(EOR, 25)            /* RFC 885 */                                                            \
    X(NAWS, 31)           /* window size, RFC 1073 */                                              \
    X(TSPEED, 32)         /* RFC 1079 */                                                           \
    X(LFLOW, 33)          /* RFC 1372 */                                                           \
    X(LINEMODE, 34)       /* RFC 1184 */                                                           \
    X(XDISPLOC, 35)       /* RFC 1096 */                                                           \
    X(OLD_ENVIRON, 36)    /* RFC 1408 */                                                           \
    X(AUTHENTICATION, 37) /* RFC 2941 */                                                           \
    X(ENCRYPT, 38)        /* RFC 2946 */                                                           \
    X(NEW_ENVIRON, 39)    /* RFC 1572 */

enum Command : uint8_t {
#define X(name, code) name = code,
    TROVANDA_TELNET_COMMANDS(X)
#undef X
};

enum Option : uint8_t {
#define X(name, code) OPT_##name = code,
    TROVANDA_TELNET_OPTIONS(X)
#undef X
};

constexpr uint8_t TTYPE_IS = 0;   // subnegotiation: terminal type follows
constexpr uint8_t TTYPE_SEND = 1; // subnegotiation: send your terminal type

// "DO", "WILL", ...; the number for an unknown code.
std::string commandName(uint8_t code);
// "ECHO", "NAWS", "TIMING-MARK", ...; the number for an unknown option.
std::string optionName(uint8_t code);

} // namespace trovanda::archie::telnet
