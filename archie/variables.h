// The session variables of the Archie telnet client and the messages of set, unset and show.
// Every message text is the 3.x client's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie {

enum class VariableType { Boolean, Numeric, String };

struct VariableSpec {
    std::string_view name;
    VariableType type;
    std::string_view defaultValue; // the value at the start of a session ("1" for a set boolean)
    bool setByDefault;             // whether the variable is set at the start of a session
    std::vector<std::string_view> choices; // string: the valid values (empty: any text)
    long minimum = 0, maximum = 0;         // numeric range
    bool mustHaveValue = false;            // cannot be unset
};

class Variables {
  public:
    Variables();

    // "set <rest>": the rest of the command line after "set". The empty text means success.
    std::string Set(std::string_view arguments);
    std::string Unset(std::string_view arguments);
    // "show [names]": one line per variable (all when no name is given).
    std::string Show(std::string_view arguments) const;
    std::string ShowOne(std::string_view name) const; // "" for an unknown name

    bool IsSet(std::string_view name) const;
    std::string Value(std::string_view name) const; // "" when unset
    long Number(std::string_view name) const;
    // For the site's defaults and the terminal negotiation; no checks.
    void Force(std::string_view name, std::string value);

  private:
    struct Slot {
        const VariableSpec* spec;
        bool isSet;
        std::string value;
    };
    Slot* Find(std::string_view name);
    const Slot* Find(std::string_view name) const;
    std::string ShowSlot(const Slot& slot) const;

    std::vector<Slot> slots_;
};

// Splits a command line at blanks and tabs.
std::vector<std::string> SplitWords(std::string_view line);

} // namespace trovanda::archie
