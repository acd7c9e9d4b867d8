/*
 * Keeps one slot per known variable and turns the arguments of set, unset and show into changes
 * and message texts. The constructor fills slots_ from a static table; from then on the slots hold
 * the session's state and the table holds the rules: type, range, choices and whether a variable
 * may be unset. Command text is cut by FirstWord or SplitWords, names are looked up by Find
 * without regard to case, and Set finishes its checks before it writes to a slot. Force writes
 * without those checks. IsSet, Value and Number treat an unknown name like an unset variable.
 */
#include "archie/variables.h"

#include <charconv>
#include <strings.h>

namespace trovanda::archie {

namespace {

using T = VariableType;

// The variables a user can see and change, in alphabetical order as `show` lists them.
const std::vector<VariableSpec>& Specs() {
    // Slots keep pointers to these elements, so the table must live as long as the program and
    // must not change once built. The two numbers are an inclusive range and matter for numeric
    // variables only; the last flag makes Unset refuse.
    static const std::vector<VariableSpec> table = {
        {"autologout", T::Numeric, "60", true, {}, 1, 300, true},
        {"compress", T::String, "none", true, {"none", "compress"}, 0, 0, true},
        {"encode", T::String, "none", true, {"none", "uuencode"}, 0, 0, true},
        {"language", T::String, "english", true, {"english"}, 0, 0, true},
        {"mailto", T::String, "", false, {}, 0, 0, false},
        {"match_domain", T::String, "", false, {}, 0, 0, false},
        {"match_path", T::String, "", false, {}, 0, 0, false},
        {"max_split_size", T::Numeric, "51200", true, {}, 1024, 2147483647, true},
        {"maxhits", T::Numeric, "100", true, {}, 0, 1000, true},
        {"maxhitspm", T::Numeric, "100", true, {}, 0, 1000, true},
        {"maxmatch", T::Numeric, "100", true, {}, 0, 1000, true},
        {"output_format",
         T::String,
         "verbose",
         true,
         {"verbose", "terse", "machine", "silent"},
         0,
         0,
         true},
        {"pager", T::Boolean, "", false, {}, 0, 0, false},
        {"prompt", T::String, "archie> ", true, {}, 0, 0, true},
        {"search",
         T::String,
         "sub",
         true,
         {"exact", "regex", "sub", "subcase", "exact_regex", "exact_sub", "exact_subcase"},
         0,
         0,
         true},
        {"server", T::String, "localhost", true, {}, 0, 0, true},
        {"sortby",
         T::String,
         "none",
         true,
         {"none", "filename", "hostname", "size", "time", "rnone", "rfilename", "rhostname",
          "rsize", "rtime", "nothing", "rnothing"},
         0,
         0,
         true},
        {"status", T::Boolean, "1", true, {}, 0, 0, false},
        {"term", T::String, "dumb 24 80", true, {}, 0, 0, true},
    };
    return table;
}

std::string_view TypeName(VariableType type) {
    switch (type) {
    case T::Boolean:
        return "boolean";
    case T::Numeric:
        return "numeric";
    case T::String:
        return "string";
    }
    return "string";
}

// The sizes are compared first because strncasecmp is bounded by one length: without that, "max"
// would match "maxhits". Views need not end in a null byte.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The first word and the rest of the line after the blanks that follow it.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view text) {
    // Both results are views into the caller's text. Blanks inside the rest are kept, those around
    // it dropped: "  prompt  my host " gives "prompt" and "my host". A blank line gives an empty
    // word.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t')
        ++end;
    std::string_view rest = text.substr(end);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.remove_suffix(1);
    return {text.substr(i, end - i), rest};
}

} // namespace

std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    for (;;) {
        auto [word, rest] = FirstWord(line);
        // An empty word means that nothing but blanks was left; any other word shortens the line,
        // so the loop ends.
        if (word.empty())
            return words;
        words.emplace_back(word);
        line = rest;
    }
}

Variables::Variables() {
    for (const VariableSpec& spec : Specs())
        slots_.push_back(Slot{&spec, spec.setByDefault, std::string(spec.defaultValue)});
}

Variables::Slot* Variables::Find(std::string_view name) {
    // The returned pointer stays good because slots_ grows in the constructor only.
    for (Slot& slot : slots_)
        if (SameText(slot.spec->name, name))
            return &slot;
    return nullptr;
}

const Variables::Slot* Variables::Find(std::string_view name) const {
    // The cast is sound because the other Find changes nothing, and the result becomes const again
    // here.
    return const_cast<Variables*>(this)->Find(name);
}

std::string Variables::Set(std::string_view arguments) {
    auto [name, value] = FirstWord(arguments);
    if (name.empty())
        return "# `set' requires at least one argument.\n";
    Slot* slot = Find(name);
    if (!slot)
        return "# `" + std::string(name) + "' is not a known variable.\n";
    const VariableSpec& spec = *slot->spec;
    switch (spec.type) {
    case T::Boolean:
        // A boolean is switched on by its bare name and off through Unset, so "set pager on" is
        // refused.
        if (!value.empty())
            return "# boolean variables do not take arguments.\n";
        slot->isSet = true;
        slot->value = "1";
        return {};
    case T::Numeric: {
        // The value may still hold inner blanks; "10 20" is turned down here, before any parsing.
        if (value.empty() || SplitWords(value).size() != 1)
            return "# `numeric' variables require a single argument.\n";
        long number = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // On overflow from_chars leaves number at 0, which could pass as valid. A value just
        // outside the nearer limit brings up the range message instead: for maxhits, twenty nines
        // become 1001.
        if (error == std::errc::result_out_of_range)
            number = value.front() == '-' ? spec.minimum - 1 : spec.maximum + 1;
        else if (error != std::errc() || end != value.data() + value.size())
            return "# Value must be an integer.\n";
        if (number < spec.minimum || number > spec.maximum)
            return "# Value must be in the range [" + std::to_string(spec.minimum) + "," +
                   std::to_string(spec.maximum) + "].\n";
        slot->isSet = true;
        // Storing the parsed number drops leading zeros, so "007" is kept as "7".
        slot->value = std::to_string(number);
        return {};
    }
    case T::String:
        if (value.empty())
            return "# `string' variables require an argument.\n";
        if (!spec.choices.empty()) {
            for (std::string_view choice : spec.choices)
                if (SameText(choice, value)) {
                    slot->isSet = true;
                    // The table's spelling is stored, not the user's: "set search SUB" stores
                    // "sub", so readers can compare exactly.
                    slot->value = std::string(choice);
                    return {};
                }
            return "# `" + std::string(value) + "' is not a valid value, `help set " +
                   std::string(spec.name) + "' for a list.\n";
        }
        slot->isSet = true;
        slot->value = std::string(value);
        // FirstWord has trimmed the value, so a blank typed after the prompt is lost and is put
        // back here: "host>" becomes "host> ".
        if (spec.name == "prompt" && !value.empty() && value.back() != ' ')
            slot->value += ' ';
        return {};
    }
    return {};
}

std::string Variables::Unset(std::string_view arguments) {
    auto [name, rest] = FirstWord(arguments);
    if (name.empty())
        return "# `unset' requires at least one argument.\n";
    Slot* slot = Find(name);
    if (!slot)
        return "# `" + std::string(name) + "' is not a known variable in `interactive' mode.\n";
    if (slot->spec->mustHaveValue)
        return "# `" + std::string(slot->spec->name) +
               "' cannot be unset -- it must always have a value.\n";
    // The variable ends up without a value; the default from the table does not come back.
    slot->isSet = false;
    slot->value.clear();
    return {};
}

std::string Variables::ShowSlot(const Slot& slot) const {
    const std::string name(slot.spec->name);
    const std::string type(TypeName(slot.spec->type));
    if (!slot.isSet)
        return "# `" + name + "' (type " + type + ") is not set.\n";
    if (slot.spec->type == T::Boolean)
        return "# `" + name + "' (type boolean) is set.\n";
    return "# `" + name + "' (type " + type + ") has the value `" + slot.value + "'.\n";
}

std::string Variables::ShowOne(std::string_view name) const {
    const Slot* slot = Find(name);
    return slot ? ShowSlot(*slot) : std::string();
}

std::string Variables::Show(std::string_view arguments) const {
    std::string out;
    const std::vector<std::string> names = SplitWords(arguments);
    if (names.empty()) {
        for (const Slot& slot : slots_)
            out += ShowSlot(slot);
        return out;
    }
    // An unknown name gets its own line and the remaining names are still shown; a name given
    // twice is shown twice.
    for (const std::string& name : names) {
        const Slot* slot = Find(name);
        out += slot ? ShowSlot(*slot) : "# `" + name + "' is not a known variable.\n";
    }
    return out;
}

bool Variables::IsSet(std::string_view name) const {
    const Slot* slot = Find(name);
    return slot && slot->isSet;
}

std::string Variables::Value(std::string_view name) const {
    const Slot* slot = Find(name);
    return slot && slot->isSet ? slot->value : std::string();
}

// Gives 0 when the variable is unset or unknown or its text does not start with a number, since
// from_chars then leaves n alone.
long Variables::Number(std::string_view name) const {
    long n = 0;
    const std::string text = Value(name);
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

void Variables::Force(std::string_view name, std::string value) {
    if (Slot* slot = Find(name)) {
        // An empty value unsets a boolean, while other types count as set even when empty. This
        // has to be worked out before the value is moved away. Unknown names are ignored.
        slot->isSet = slot->spec->type != T::Boolean || !value.empty();
        slot->value = std::move(value);
    }
}

} // namespace trovanda::archie
