// What the site's administrator sets for every session (login dialogue, message of the day,
// defaults, fault switches), as the 3.x sites did in /etc and ~archie/.archierc.
#pragma once

#include "archie/fault_switches.h"

#include <chrono>
#include <string>

namespace trovanda::archie {

enum class LastLoginLine {
    None,            // no "Last login" line
    AfterLogin,      // where login(1) prints it: after the login, before the message of the day
    WithLoginPrompt, // in the same block as "login: " (for tests of a client's login detection)
};

struct SiteSettings {
    // Sent before the first "login: ", in the same block. It must not contain "ast ".
    std::string banner = "\nTrovanda UNIX (archie)\n\n";
    bool login = true;        // false: straight to the message of the day
    bool askPassword = false; // "Password: " after "login: archie" (an empty answer is right)
    LastLoginLine lastLogin = LastLoginLine::None;
    std::string lastLoginText = "Last login: Sat Apr  2 11:09:27 1994 from localhost\n";
    std::string motd =
        "\nWelcome to the Trovanda archie server. This server holds the listings of the\n"
        "anonymous FTP sites named by \"list\"; type \"help\" for the commands.\n\n";
    std::string prompt = "archie> ";
    std::string search = "sub";
    long maxhits = 100;
    std::chrono::milliseconds negotiationTimeout{1000};
    std::chrono::milliseconds promptGap{0};
    // The whole login dialogue, as login(1)'s 60 s: a client not logged in by then is let go.
    std::chrono::milliseconds loginTimeout{60000};
    // The longest one pattern of a regular-expression find may search (bounded_search.h).
    std::chrono::milliseconds searchTimeLimit{10000};
    FaultSwitches faults;
};

} // namespace trovanda::archie
