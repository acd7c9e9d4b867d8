/*
 * Supplies the inputs of the configuration tests and turns the outcome into comparable text. A
 * case from the table is written to disk as TROVAN.INI, and the record read from it is flattened
 * into pairs of name and text in a fixed order. Escape then makes such a text fit for one
 * printable line. The functions share no changing state, but the file on disk stays until the next
 * write replaces or removes it.
 */
#include "configuration_cases.h"

#include <cstdio>
#include <fstream>

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its cases. Each text is a C string and therefore cannot hold a NUL byte.
const std::vector<IniCase>& IniCases() {
    static const std::vector<IniCase> cases = {
        {"no file", nullptr},
        {"other section only", "[OTHER]\nServer=Elsewhere\nServerKey=E\n"},
        {"section and keys in any case",
         "[trovanda]\nSERVER=My [S]erver\nsortkey=o\nDEFAULTSERVER=localhost:7000\n"},
        {"empty values",
         "[TROVANDA]\nDomain=\nGetByZ=\nHelpLine=\nExact=\nDefaultServer=\nPleaseWait=\n"},
        {"long Sort label", "[TROVANDA]\nSort=Sort the whole result list [O]\n"},
        {"label of 39 characters", "[TROVANDA]\nFind=The text to look for in file names: [F]\n"},
        {"label longer than its capacity",
         "[TROVANDA]\nMethod=[M]ethod of matching the search text, one of seven\n"},
        {"hot keys", "[TROVANDA]\nServerKey=\nDomainKey=  d\nPathKey=\xe9\nMethodKey=m\nSortKey=7\n"
                     "FindKey=fx\nSearchKey=Now\nHelpKey=?\nBackKey=q\n"},
        {"hot keys sharing a letter", "[TROVANDA]\nServerKey=X\nDomainKey=x\n"},
        {"proxy with port",
         "[TROVANDA]\nProxyAddress=localhost:2000\nProxyPrompt=host?\nProxyPrefix=\"open \"\n"},
        {"no proxy keeps the proxy settings",
         "[TROVANDA]\nProxyPrompt=ignored\nProxyPrefix=ignored\n"},
        {"proxy without port", "[TROVANDA]\nProxyAddress=localhost\n"},
        {"proxy with colon and no digits", "[TROVANDA]\nProxyAddress=localhost:\n"},
        {"proxy port beyond 16 bits", "[TROVANDA]\nProxyAddress=localhost:70000\n"},
        {"proxy port after blanks", "[TROVANDA]\nProxyAddress=127.0.0.1:  2323/tcp\n"},
        {"proxy with two colons", "[TROVANDA]\nProxyAddress=localhost:21:22\n"},
        {"values longer than their capacity",
         "[TROVANDA]\n"
         "DefaultServer=localhost.0123456789.0123456789.0123456789.0123456789.0123456789."
         "0123456789.0123456789.0123456789.0123456789\n"
         "ProxyAddress=proxy.0123456789.0123456789.0123456789.0123456789:2000\n"
         "Search=Search [N]ow, and then wait for the answer of the server\n"
         "ExactRegex=first exact, then regular expression (slow on big servers)\n"
         "HelpKey=help\n"},
        {"blanks, comments and repeated keys",
         "; Trovanda settings\n\n[TROVANDA]\n  Search  =  Go [N]ow  \n;Help=hidden\n"
         "Back=First\nBack=Second\n[OTHER]\nHelp=elsewhere\n"},
        {"quoted values",
         "[TROVANDA]\nGetByZ=\"Fetch the list? \"\nServer=\"  Server [S]  \"\nBack='[B]ye'\n"
         "time=\"unbalanced\n"},
        {"quoted hot keys", "[TROVANDA]\nSearchKey=\"g\"\nHelpKey=\"\"\nBackKey=\"q\n"},
        {"CR LF line ends",
         "[TROVANDA]\r\nServer=Dos [S]erver\r\nLogFile=trace.log\r\nDialUp=rasdial isp\r\n"},
    };
    return cases;
}

// proxyPort is kept in network byte order: its first byte in memory is the high byte.
static unsigned PortInHostOrder(const uint16_t& port) {
    // Going through the bytes gives the same number on little-endian and big-endian machines. Port
    // 2000 is stored as 7 and 208, and 7 * 256 + 208 is 2000 again.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&port);
    return bytes[0] * 256u + bytes[1];
}

// The pairs come in a fixed order: labels, method names, sort names, then the rest. Values are
// copied into strings, so the result does not depend on the record afterwards.
NamedValues DescribeConfiguration(const DoorConfig& c) {
    NamedValues values = {
        {"DefaultServer", c.defaultServer},
        {"Server", c.serverLabel},
        {"Domain", c.domainLabel},
        {"Path", c.pathLabel},
        {"Method", c.methodLabel},
        {"Sort", c.sortLabel},
        {"Find", c.findLabel},
        {"Search", c.searchLabel},
        {"Help", c.helpLabel},
        {"Back", c.backLabel},
    };
    // Key and value are matched by index alone, so kMethodNameKeys has to keep the order of
    // methodNames; the sort names below depend on kSortNameKeys in the same way.
    for (int i = 0; i < kMethodCount; ++i)
        values.emplace_back(kMethodNameKeys[i], c.methodNames[i]);
    for (int i = 0; i < kSortOrderCount; ++i)
        values.emplace_back(kSortNameKeys[i], c.sortNames[i]);
    // A separate list because the names from the two loops come before it. Its last three entries,
    // menuKeys, helpKeys and proxyPort, carry the names of the record's fields.
    NamedValues rest = {
        {"ServerKey", c.serverKey},
        {"DomainKey", c.domainKey},
        {"PathKey", c.pathKey},
        {"MethodKey", c.methodKey},
        {"SortKey", c.sortKey},
        {"FindKey", c.findKey},
        {"SearchKey", c.searchKey},
        {"HelpKey", c.helpKey},
        {"BackKey", c.backKey},
        {"DialUp", c.dialUp},
        {"ProxyAddress", c.proxyAddress},
        {"ProxyPrompt", c.proxyPrompt},
        {"ProxyPrefix", c.proxyPrefix},
        {"HelpLine", c.helpLine},
        {"GetByZ", c.getByZ},
        {"LogFile", c.logFile},
        {"PleaseWait", c.pleaseWait},
        {"menuKeys", c.menuKeys},
        {"helpKeys", c.helpKeys},
        {"proxyPort", std::to_string(PortInHostOrder(c.proxyPort))},
    };
    values.insert(values.end(), rest.begin(), rest.end());
    return values;
}

bool WriteConfigurationFile(const std::string& directory, const char* text) {
    std::string path = directory + "/TROVAN.INI";
    // A file left by an earlier case has to go, or its settings would be read for the case that
    // wants none. Finding no file to remove counts as success too.
    if (!text) {
        std::remove(path.c_str());
        return true;
    }
    // Binary mode keeps the line ends as the case gives them; in text mode Windows would write
    // \r\n as \r\r\n. Truncating drops what a longer earlier case left behind.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Flushing here brings out a write error while it can still be reported; the destructor would
    // close the file without telling anyone. A failed open also ends up as false, because the
    // stream stays in its failed state.
    return static_cast<bool>(file.flush());
}

std::string Escape(const std::string& text) {
    std::string out;
    // The bytes are taken as unsigned, since a negative char would be widened to int and 0xe9
    // printed as \xffffffe9.
    for (unsigned char byte : text) {
        // The backslash is escaped as well, as \x5c, so a backslash in the output always begins an
        // escape and two different texts cannot look the same.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            // An escape takes four characters and the closing NUL, since a byte never needs more
            // than two hex digits; a line feed becomes \x0a.
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        }
    }
    return out;
}
