/*
 * Turns the command line into a BbsOptions, driven by one table that ties an option's name to a
 * field and a kind of value. ParseBbsOptions walks the arguments with an ArgumentReader, finds the
 * rule for a name, and ApplyRule takes the value from the same reader and stores it. The reader's
 * position is shared state: a value must be taken before the next name is asked for. Settings are
 * stored as they are met, so a repeated option keeps its last value, and the first mistake ends
 * the walk with the earlier settings already in place.
 */
#include "bbs_options.h"

#include <charconv>
#include <sstream>

namespace trovanda::bbs {

namespace {

// Leaves value alone unless the whole text is a decimal number from low to high, both included.
// from_chars skips no blanks and takes no plus sign, so "+5" fails, as does empty text.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
    int parsed = 0;
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The end check refuses trailing text: for "80x" from_chars succeeds with 80 but stops at the
    // x. A number too big for an int comes back as a problem.
    if (problem != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

} // namespace

std::vector<std::string> SplitCommand(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    std::string word;
    // Runs of white space count as one break, so a blank command gives no words at all. Quote
    // marks are ordinary characters: a path with a blank in it becomes two words.
    while (in >> word)
        words.push_back(word);
    return words;
}

// The defaults in this text are written out by hand, so a changed initialiser in BbsOptions has to
// be repeated here.
std::string BbsUsage(const std::string& program) {
    return "usage: " + program +
           " [options]\n"
           "Serves the Trovanda door to telnet callers, or to this terminal with --console.\n"
           "\n"
           "  --door FILE             the door plug-in: libtrovan32.so (default) or libtrovan.so\n"
           "  --windows-dir DIR       where the door reads TROVAN.INI (default: the work folder)\n"
           "  --text-dir DIR          the help files TROVANS.TXT ... (default: text/ beside the "
           "program)\n"
           "  --log FILE              the host's log (default trovanda-bbs.log in the work "
           "folder;\n"
           "                          - = standard error, none = no log)\n"
           "  --work-dir DIR          where the door writes its results files (default: current)\n"
           "  --listen ADDRESS        the address to take callers on (default 127.0.0.1)\n"
           "  --port N                the telnet port (default 2323; 0 = any free port)\n"
           "  --port-file FILE        write the port listened on to FILE\n"
           "  --max-nodes N           callers at once (default 32); the door itself takes six\n"
           "  --max-per-address N     callers at once from one address (default 8)\n"
           "  --idle-limit S          a caller with no key for S seconds is let go (default 300;\n"
           "                          0 = never)\n"
           "  --idle-warning S        the warning before that, S seconds ahead (default 60)\n"
           "  --stall-limit S         a caller who takes less than 4 KB of what the board sends\n"
           "                          in S seconds is let go (default 120)\n"
           "  --console               one node on this terminal instead of telnet callers\n"
           "  --downloads DIR         where the console saves downloads (default downloads)\n"
           "  --send-command \"CMD\"    the ZModem sender (default \"sz -b\"); the file is added\n"
           "  --transfer-timeout S    the longest one transfer may take (default 600)\n"
           "  --dial-up-command \"CMD\" run for the door's DialUp setting (default: nothing runs)\n"
           "  --dial-up-timeout S     the longest the dial-up command may take (default 60)\n"
           "  --quiet                 no status lines\n"
           "  --help                  this text\n";
}

namespace {

// One option of the table: a flag, or a value of one of three kinds for one field.
struct OptionRule {
    const char* name;
    // Exactly one of the four member pointers is set, by the builder function used; ApplyRule
    // treats a rule without the first three as a number.
    bool BbsOptions::*flag = nullptr;
    std::string BbsOptions::*text = nullptr;
    std::vector<std::string> BbsOptions::*command = nullptr;
    int BbsOptions::*number = nullptr;
    int low = 0;
    int high = 0;
    bool needsProgram = false; // a command that may not be empty
};

OptionRule Flag(const char* name, bool BbsOptions::*field) {
    OptionRule rule{name};
    rule.flag = field;
    return rule;
}

OptionRule Text(const char* name, std::string BbsOptions::*field) {
    OptionRule rule{name};
    rule.text = field;
    return rule;
}

OptionRule Command(const char* name, std::vector<std::string> BbsOptions::*field,
                   bool needsProgram) {
    OptionRule rule{name};
    rule.command = field;
    rule.needsProgram = needsProgram;
    return rule;
}

OptionRule Number(const char* name, int BbsOptions::*field, int low, int high) {
    OptionRule rule{name};
    rule.number = field;
    rule.low = low;
    rule.high = high;
    return rule;
}

// A new option needs a row here and a field in BbsOptions; the parsing code changes only for a new
// kind of value.
const OptionRule kOptionRules[] = {
    Text("--door", &BbsOptions::doorFile),
    Text("--windows-dir", &BbsOptions::windowsDirectory),
    Text("--text-dir", &BbsOptions::textDirectory),
    Text("--log", &BbsOptions::logFile),
    Text("--work-dir", &BbsOptions::workDirectory),
    Text("--listen", &BbsOptions::listenAddress),
    Number("--port", &BbsOptions::port, 0, 65535),
    Text("--port-file", &BbsOptions::portFile),
    Number("--max-nodes", &BbsOptions::maxNodes, 1, 999),
    Number("--max-per-address", &BbsOptions::maxNodesPerAddress, 1, 999),
    Number("--idle-limit", &BbsOptions::idleLimitSeconds, 0, 86400),
    Number("--idle-warning", &BbsOptions::idleWarningSeconds, 0, 86400),
    Number("--stall-limit", &BbsOptions::stallLimitSeconds, 1, 86400),
    Flag("--console", &BbsOptions::console),
    Text("--downloads", &BbsOptions::downloadDirectory),
    Command("--send-command", &BbsOptions::sendCommand, true),
    Number("--transfer-timeout", &BbsOptions::transferSeconds, 1, 86400),
    Command("--dial-up-command", &BbsOptions::dialUpCommand, false),
    Number("--dial-up-timeout", &BbsOptions::dialUpSeconds, 1, 3600),
    Flag("--quiet", &BbsOptions::quiet),
};

// Names match in full, so "--max" finds nothing and gives nullptr.
const OptionRule* FindRule(const std::string& name) {
    for (const OptionRule& rule : kOptionRules) {
        if (name == rule.name)
            return &rule;
    }
    return nullptr;
}

// The arguments one at a time; a value comes as "--name=value" or as the next argument.
class ArgumentReader {
  public:
    ArgumentReader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    // Takes the next option's name; false when none is left.
    bool NextName(std::string& name) {
        // at_ starts on the program's name, so stepping before reading makes argv[1] the first
        // name.
        if (++at_ >= argc_)
            return false;
        name = argv_[at_];
        size_t equals = name.find('=');
        // Only arguments that start with -- are split; "port=1" stays whole and is reported that
        // way as unknown.
        inlineValue_ = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inlineValue_) {
            // The value is cut out before name is shortened, since both come from the same string.
            // The cut is at the first equals sign: "--log=a=b" gives "a=b", and "--log=" gives an
            // empty value.
            value_ = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        return true;
    }

    bool TakeValue(const std::string& name, std::string& into, std::string& error) {
        if (inlineValue_) {
            into = value_;
            return true;
        }
        if (at_ + 1 >= argc_) {
            error = name + " needs a value";
            return false;
        }
        // Moving at_ past the value keeps NextName from reading it as an option. The argument is
        // taken as it stands: "--log --quiet" makes --quiet the value of --log.
        into = argv_[++at_];
        return true;
    }

  private:
    int argc_;
    const char* const* argv_;
    int at_ = 0;
    bool inlineValue_ = false;
    std::string value_;
};

// Sets the rule's field from the option's value (none for a flag).
bool ApplyRule(const OptionRule& rule, ArgumentReader& reader, BbsOptions& options,
               std::string& error) {
    const std::string name = rule.name;
    // A flag returns before TakeValue, so the argument after it is read as the next option.
    if (rule.flag) {
        options.*rule.flag = true;
        return true;
    }
    std::string value;
    if (!reader.TakeValue(name, value, error))
        return false;
    if (rule.text) {
        options.*rule.text = value;
    } else if (rule.command) {
        // The new words replace the default list whole: "--send-command sz" leaves no -b behind.
        options.*rule.command = SplitCommand(value);
        if (rule.needsProgram && (options.*rule.command).empty()) {
            error = name + " needs a program";
            return false;
        }
    } else if (!ParseNumber(value, rule.low, rule.high, options.*rule.number)) {
        error = name + ": not a number from " + std::to_string(rule.low) + " to " +
                std::to_string(rule.high) + ": " + value;
        return false;
    }
    return true;
}

} // namespace

bool ParseBbsOptions(int argc, const char* const* argv, BbsOptions& options, std::string& error,
                     bool& wantsHelp) {
    wantsHelp = false;
    ArgumentReader reader(argc, argv);
    std::string name;
    while (reader.NextName(name)) {
        // Arguments count in order: "--bogus --help" stops at the unknown option, while "--help
        // --bogus" asks for help. error keeps what the caller put in it.
        if (name == "--help" || name == "-h") {
            wantsHelp = true;
            return false;
        }
        const OptionRule* rule = FindRule(name);
        if (!rule) {
            error = "unknown option " + name;
            return false;
        }
        if (!ApplyRule(*rule, reader, options, error))
            return false;
    }
    return true;
}

} // namespace trovanda::bbs
