// The telnet command bytes and option numbers, each listed once, for the door and for the
// programs around it (the Archie server, the BBS host, the graphical terminal, the tests).
// Plain C++ with no library and no namespace, so that the door can include it as it stands.
#pragma once

// X(Name, byte, printed name): the enumerator is kTelnet##Name. RFC 854 unless noted.
#define TROVANDA_TELNET_COMMANDS(X)                                                                \
    X(Se, 240, "SE")     /* end of subnegotiation, RFC 855 */                                      \
    X(Nop, 241, "NOP")   /* no operation */                                                        \
    X(Dm, 242, "DM")     /* data mark: the end of an urgent stretch */                             \
    X(Brk, 243, "BRK")   /* break */                                                               \
    X(Ip, 244, "IP")     /* interrupt process */                                                   \
    X(Ao, 245, "AO")     /* abort output */                                                        \
    X(Ayt, 246, "AYT")   /* are you there */                                                       \
    X(Ec, 247, "EC")     /* erase character */                                                     \
    X(El, 248, "EL")     /* erase line */                                                          \
    X(Ga, 249, "GA")     /* go ahead */                                                            \
    X(Sb, 250, "SB")     /* start of subnegotiation, RFC 855 */                                    \
    X(Will, 251, "WILL") /* the sender will perform the option */                                  \
    X(Wont, 252, "WONT") /* the sender will not perform the option */                              \
    X(Do, 253, "DO")     /* the receiver is asked to perform the option */                         \
    X(Dont, 254, "DONT") /* the receiver is asked not to perform the option */                     \
    X(Iac, 255, "IAC")   /* interpret as command; doubled it is one data byte 255 */

// X(Name, number, name, short name): the enumerator is kTelnetOption##Name. The name is the one
// the option's RFC gives it, as the door's logs print it; the short name is the one the logs of
// the Archie server and the BBS host print.
#define TROVANDA_TELNET_OPTIONS(X)                                                                 \
    X(Binary, 0, "BINARY", "BINARY")                          /* 8-bit data, RFC 856 */            \
    X(Echo, 1, "ECHO", "ECHO")                                /* RFC 857 */                        \
    X(SuppressGoAhead, 3, "SUPPRESS-GO-AHEAD", "SGA")         /* no GA, RFC 858 */                 \
    X(Status, 5, "STATUS", "STATUS")                          /* RFC 859 */                        \
    X(TimingMark, 6, "TIMING-MARK", "TIMING-MARK")            /* RFC 860 */                        \
    X(Logout, 18, "LOGOUT", "LOGOUT")                         /* RFC 727 */                        \
    X(TerminalType, 24, "TERMINAL-TYPE", "TTYPE")             /* RFC 1091 */                       \
    X(EndOfRecord, 25, "END-OF-RECORD", "EOR")                /* RFC 885 */                        \
    X(WindowSize, 31, "NAWS", "NAWS")                         /* window size, RFC 1073 */          \
    X(TerminalSpeed, 32, "TSPEED", "TSPEED")                  /* RFC 1079 */                       \
    X(FlowControl, 33, "LFLOW", "LFLOW")                      /* RFC 1372 */                       \
    X(Linemode, 34, "LINEMODE", "LINEMODE")                   /* RFC 1184 */                       \
    X(XDisplay, 35, "XDISPLOC", "XDISPLOC")                   /* RFC 1096 */                       \
    X(OldEnvironment, 36, "OLD-ENVIRON", "OLD-ENVIRON")       /* RFC 1408 */                       \
    X(Authentication, 37, "AUTHENTICATION", "AUTHENTICATION") /* RFC 2941 */                       \
    X(Encrypt, 38, "ENCRYPT", "ENCRYPT")                      /* RFC 2946 */                       \
    X(NewEnvironment, 39, "NEW-ENVIRON", "NEW-ENVIRON")       /* RFC 1572 */                       \
    X(TrovandaGui, 201, "TROVANDA-GUI", "TROVANDA-GUI")       /* the board's GUI, gui_protocol.h */

enum TelnetCommandByte : unsigned char {
#define TROVANDA_TELNET_COMMAND_ID(Name, byte, name) kTelnet##Name = byte,
    TROVANDA_TELNET_COMMANDS(TROVANDA_TELNET_COMMAND_ID)
#undef TROVANDA_TELNET_COMMAND_ID
};

enum TelnetOption : unsigned char {
#define TROVANDA_TELNET_OPTION_ID(Name, number, name, shortName) kTelnetOption##Name = number,
    TROVANDA_TELNET_OPTIONS(TROVANDA_TELNET_OPTION_ID)
#undef TROVANDA_TELNET_OPTION_ID
};

// The first byte of a TERMINAL-TYPE subnegotiation (RFC 1091).
enum TelnetTerminalTypeCode : unsigned char {
    kTelnetTerminalTypeIs = 0,   // here is my terminal type
    kTelnetTerminalTypeSend = 1, // send your terminal type
};

// "WILL", "IAC"; 0 for a byte that is no command.
inline const char* TelnetCommandText(int command) {
    switch (command) {
#define TROVANDA_TELNET_COMMAND_TEXT(Name, byte, name)                                             \
    case byte:                                                                                     \
        return name;
        TROVANDA_TELNET_COMMANDS(TROVANDA_TELNET_COMMAND_TEXT)
#undef TROVANDA_TELNET_COMMAND_TEXT
    }
    return 0;
}

// The option's name ("SUPPRESS-GO-AHEAD", "NAWS"), or with shortName 1 its short name ("SGA",
// "NAWS"); 0 for an option without a name.
inline const char* TelnetOptionText(int option, int shortName = 0) {
    switch (option) {
#define TROVANDA_TELNET_OPTION_TEXT(Name, number, name, shortText)                                 \
    case number:                                                                                   \
        return shortName ? shortText : name;
        TROVANDA_TELNET_OPTIONS(TROVANDA_TELNET_OPTION_TEXT)
#undef TROVANDA_TELNET_OPTION_TEXT
    }
    return 0;
}
