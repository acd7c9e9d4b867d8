// ReadConfiguration against TROVAN.INI files in a temporary Windows directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "configuration.h"
#include "configuration_cases.h"
#include "trovanda_platform.h"

namespace {

// Appends blanks until text is width characters long: "My [S]erver" (11 characters) at width 24
// gets 13 of them. width must not be smaller than the text, because the unsigned subtraction would
// wrap to a huge count and the string constructor would throw.
std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// Linear search by field name, where the first match wins. An unknown name is recorded as a
// non-fatal failure and gives an empty string, so the caller goes on and its remaining comparisons
// still run.
std::string Value(const NamedValues& values, const std::string& name) {
    for (const auto& [key, value] : values)
        if (key == name)
            return value;
    ADD_FAILURE() << "no field " << name;
    return {};
}

// Looks a case up by its exact name. The result refers to an element of what IniCases() hands out,
// so that list must outlive the call. A misspelt name throws, which ends the test as failed
// instead of letting it check the wrong file.
const IniCase& Case(const std::string& name) {
    for (const IniCase& c : IniCases())
        if (name == c.name)
            return c;
    throw std::runtime_error("no case " + name);
}

// Gives each test its own directory and a zeroed doorConfig. doorConfig is a global that
// ReadConfiguration fills, so without the reset the result of one test would depend on the tests
// run before it.
class ConfigurationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place.
        char pattern[] = "/tmp/trovanda-configuration-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        PlatformSetWindowsDirectory(directory_.c_str());
        std::memset(&doorConfig, 0, sizeof doorConfig); // as before the first session start
    }
    void TearDown() override {
        PlatformSetWindowsDirectory(nullptr);
        std::filesystem::remove_all(directory_);
    }
    // Writes the file, reads it into doorConfig and returns the record as name and value pairs. A
    // null text stands for "no file". doorConfig is deliberately not cleared here, so two calls in
    // one test show what a second read keeps from the first. EXPECT is used because ASSERT cannot
    // return from a function that has a result.
    NamedValues Read(const char* text) {
        EXPECT_TRUE(WriteConfigurationFile(directory_, text));
        ReadConfiguration();
        return DescribeConfiguration(doorConfig);
    }
    std::string directory_;
};

// The order must match that of DescribeConfiguration, since the first test compares by position.
// The six item labels are given already padded to 24, one more than the longest of them, "Search
// only [D]omain(s)" with 23 characters. menuKeys repeats the nine hot keys in menu order, and
// helpKeys holds five of them.
const NamedValues kDefaults = {
    {"DefaultServer", "archie.rutgers.edu"},
    {"Server", "Archie [S]erver         "},
    {"Domain", "Search only [D]omain(s) "},
    {"Path", "Search only [P]ath(s)   "},
    {"Method", "[M]ethod                "},
    {"Sort", "S[O]rt Result by        "},
    {"Find", "[F]ind what             "},
    {"Search", "Search [N]ow!"},
    {"Help", "[H]elp"},
    {"Back", "[B]ack"},
    {"Exact", "exact"},
    {"Sub", "substring"},
    {"Subcase", "substring, case sensitive"},
    {"Regex", "regular expression"},
    {"ExactSub", "first exact, then substring"},
    {"ExactSubcase", "first exact, then substr/case"},
    {"ExactRegex", "first exact, then regular expression"},
    {"none", "none"},
    {"hostname", "hostname"},
    {"time", "time, latest first"},
    {"size", "size, largest first"},
    {"filename", "filename"},
    {"rhostname", "hostname, reverse"},
    {"rtime", "time, oldest first"},
    {"rsize", "size, smallest first"},
    {"rfilename", "filename, reverse"},
    {"ServerKey", "S"},
    {"DomainKey", "D"},
    {"PathKey", "P"},
    {"MethodKey", "M"},
    {"SortKey", "O"},
    {"FindKey", "F"},
    {"SearchKey", "N"},
    {"HelpKey", "H"},
    {"BackKey", "B"},
    {"DialUp", ""},
    {"ProxyAddress", ""},
    {"ProxyPrompt", ""},
    {"ProxyPrefix", ""},
    {"HelpLine", "*** Show Help on: ***"},
    {"GetByZ", "Download Results (ZModem)? (Y/N) "},
    {"LogFile", ""},
    {"PleaseWait", "please wait"},
    {"menuKeys", "SDPMOFNHB"},
    {"helpKeys", "SDPMB"},
    {"proxyPort", "0"},
};

TEST_F(ConfigurationTest, WithoutFileOrSectionEveryKeyHasItsDefault) {
    for (const char* name : {"no file", "other section only"}) {
        SCOPED_TRACE(name);
        NamedValues got = Read(Case(name).text);
        // Fatal on purpose: the loop below uses one index for both lists and would run past the
        // end of kDefaults if more fields came back.
        ASSERT_EQ(got.size(), kDefaults.size());
        // Values are matched by position; the field name serves to label a failure.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(Escape(got[i].second), Escape(kDefaults[i].second)) << got[i].first;
    }
}

// What each file changes. Item labels are given as read, before padding; all six are then
// expected padded to labelWidth. Every field not listed keeps its default.
struct Expected {
    // One more than the longest of the six labels in the file's result. "Sort the whole result
    // list [O]" has 30 characters, so that case expects 31.
    size_t labelWidth;
    NamedValues changed;
};

// Field names of the labels that share one padded width. A change to one of them can alter the
// expected text of the other five.
const char* const kItemLabels[] = {"Server", "Domain", "Path", "Method", "Sort", "Find"};

bool IsItemLabel(const std::string& key) {
    for (const char* label : kItemLabels)
        if (key == label)
            return true;
    return false;
}

// Removes trailing blanks. For a text that is empty or all blanks find_last_not_of gives npos, and
// npos + 1 wraps to 0, so the result is empty.
std::string Trimmed(const std::string& text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Keys must equal the names in IniCases(), or Case() throws. Entries that repeat a default, such
// as SortKey "O", state that the file's line must not change that field. Cut values show a
// capacity less its terminator: 99 characters for DefaultServer, 49 for ProxyAddress, 39 for
// Search. A std::map is walked in name order, not in the order written here.
const std::map<std::string, Expected> kExpected = {
    {"section and keys in any case",
     {24, {{"Server", "My [S]erver"}, {"SortKey", "O"}, {"DefaultServer", "localhost:7000"}}}},
    {"empty values",
     {22, // the longest label left is "Search only [P]ath(s)"
      {{"Domain", ""},
       {"GetByZ", ""},
       {"HelpLine", ""},
       {"Exact", ""},
       {"DefaultServer", ""},
       {"PleaseWait", ""}}}},
    {"long Sort label", {31, {{"Sort", "Sort the whole result list [O]"}}}},
    {"label of 39 characters", {40, {{"Find", "The text to look for in file names: [F]"}}}},
    {"label longer than its capacity",
     {40, {{"Method", "[M]ethod of matching the search text, o"}}}},
    {"hot keys",
     {24,
      {{"ServerKey", "S"},
       {"DomainKey", "D"},
       {"PathKey", "\xe9"},
       {"MethodKey", "M"},
       {"SortKey", "7"},
       {"FindKey", "F"},
       {"SearchKey", "N"},
       {"HelpKey", "?"},
       {"BackKey", "Q"},
       {"menuKeys", "SD\xe9M7FN?Q"},
       {"helpKeys", "SD\xe9MQ"}}}},
    {"hot keys sharing a letter",
     {24,
      {{"ServerKey", "X"}, {"DomainKey", "X"}, {"menuKeys", "XXPMOFNHB"}, {"helpKeys", "XXPMB"}}}},
    {"proxy with port",
     {24,
      {{"ProxyAddress", "localhost"},
       {"proxyPort", "2000"},
       {"ProxyPrompt", "host?"},
       {"ProxyPrefix", "open "}}}},
    // Without a proxy the prompt and prefix in the file are not read.
    {"no proxy keeps the proxy settings", {24, {{"ProxyPrompt", ""}, {"ProxyPrefix", ""}}}},
    {"proxy without port", {24, {{"ProxyAddress", "localhost"}, {"proxyPort", "23"}}}},
    {"proxy with colon and no digits", {24, {{"ProxyAddress", "localhost"}, {"proxyPort", "0"}}}},
    {"proxy port beyond 16 bits", {24, {{"ProxyAddress", "localhost"}, {"proxyPort", "4464"}}}},
    {"proxy port after blanks", {24, {{"ProxyAddress", "127.0.0.1"}, {"proxyPort", "2323"}}}},
    {"proxy with two colons", {24, {{"ProxyAddress", "localhost"}, {"proxyPort", "21"}}}},
    {"values longer than their capacity",
     {24,
      {{"DefaultServer", "localhost.0123456789.0123456789.0123456789.0123456789.0123456789."
                         "0123456789.0123456789.0123456789.0"},
       {"ProxyAddress", "proxy.0123456789.0123456789.0123456789.0123456789"},
       {"proxyPort", "23"}, // the ":2000" lay beyond the 49 characters kept
       {"Search", "Search [N]ow, and then wait for the ans"},
       {"ExactRegex", "first exact, then regular expression (slo"},
       {"HelpKey", "H"}}}},
    {"blanks, comments and repeated keys",
     {24, {{"Search", "Go [N]ow"}, {"Help", "[H]elp"}, {"Back", "First"}}}},
    {"quoted values",
     {24,
      {{"GetByZ", "Fetch the list? "},
       {"Server", "  Server [S]"}, // the blanks inside the quotes are kept
       {"Back", "[B]ye"},
       {"time", "\"unbalanced"}}}},
    {"CR LF line ends",
     {24, {{"Server", "Dos [S]erver"}, {"LogFile", "trace.log"}, {"DialUp", "rasdial isp"}}}},
};

TEST_F(ConfigurationTest, FilesGiveTheirValuesAndDefaultsForTheRest) {
    for (const auto& [name, expectation] : kExpected) {
        SCOPED_TRACE(name);
        // SetUp clears the record once per test, not per case. Without this, "proxy without port"
        // would leave port 23 behind, and "quoted values", next in name order, expects 0.
        std::memset(&doorConfig, 0, sizeof doorConfig);
        NamedValues got = Read(Case(name).text);
        for (const auto& [key, defaultValue] : kDefaults) {
            // The padding to 24 in kDefaults is taken off first, because the width depends on the
            // case. With the long Sort label, "[F]ind what" (11 characters) needs 20 blanks to
            // reach 31.
            std::string expected = IsItemLabel(key) ? Trimmed(defaultValue) : defaultValue;
            for (const auto& [changedKey, value] : expectation.changed)
                if (changedKey == key)
                    expected = value;
            // Padding comes after the change is applied, so both changed and default labels get
            // the width of this case.
            if (IsItemLabel(key))
                expected = Padded(expected, expectation.labelWidth);
            // Both sides are escaped so that a byte such as \xe9 or a trailing blank stays
            // readable in a failure message.
            EXPECT_EQ(Escape(Value(got, key)), Escape(expected)) << key;
        }
    }
}

// A hot key is read into a two-byte buffer. Windows (as Wine shows) cuts a quoted value before it
// drops the quotes: "g" gives g and its closing quote, cut to g, then the last character goes as
// if it were the quote, leaving nothing, so the default key. An unbalanced quote is kept.
TEST_F(ConfigurationTest, QuotedHotKeysAreCutAsWindowsCutsThem) {
    NamedValues got = Read(Case("quoted hot keys").text);
    EXPECT_EQ(Value(got, "SearchKey"), "N");
    EXPECT_EQ(Value(got, "HelpKey"), "H");
    EXPECT_EQ(Value(got, "BackKey"), "\"");
    // The key list is built from the keys as finally read, so the lone quote of BackKey appears in
    // it as the last character.
    EXPECT_EQ(Value(got, "menuKeys"), "SDPMOFNH\"");
}

// The longest label the buffer accepts, 39 characters, raises the common width to 40. All six
// labels must then have that length with the terminator still fitting, so an off-by-one in the
// padding shows here.
TEST_F(ConfigurationTest, EveryPaddedItemLabelFillsItsBufferExactly) {
    Read(Case("label of 39 characters").text);
    for (const char* label : {doorConfig.serverLabel, doorConfig.domainLabel, doorConfig.pathLabel,
                              doorConfig.methodLabel, doorConfig.sortLabel, doorConfig.findLabel})
        EXPECT_EQ(std::strlen(label), size_t{kItemLabelSize - 1}) << '"' << label << '"';
}

TEST_F(ConfigurationTest, ReadWithoutProxyKeepsTheLastProxySettings) {
    Read(Case("proxy with port").text);
    // The record is not cleared between the two reads, which is the point of the test: the address
    // becomes empty, while prompt, prefix and port stay as the first file set them.
    NamedValues got = Read(Case("no proxy keeps the proxy settings").text);
    EXPECT_EQ(Value(got, "ProxyAddress"), "");
    EXPECT_EQ(Value(got, "ProxyPrompt"), "host?");
    EXPECT_EQ(Value(got, "ProxyPrefix"), "open ");
    EXPECT_EQ(Value(got, "proxyPort"), "2000");
}

// The same path is rewritten and then read without a file, so an answer kept from an earlier
// reading would fail the second or third line.
TEST_F(ConfigurationTest, ChangedFileTakesEffectAtTheNextRead) {
    EXPECT_EQ(Value(Read("[TROVANDA]\nBack=One\n"), "Back"), "One");
    EXPECT_EQ(Value(Read("[TROVANDA]\nBack=Two\n"), "Back"), "Two");
    EXPECT_EQ(Value(Read(nullptr), "Back"), "[B]ack");
}

TEST(ParseDecimal, BlanksThenDigitsUpToTheFirstOtherCharacter) {
    struct Row {
        const char* text;
        // Results wrap modulo 2^32: 2147483648 becomes the lowest 32-bit value and 4294967297
        // becomes 1. That lowest value is written as -2147483647 - 1 because 2147483648 itself
        // does not fit a 32-bit int literal.
        DoorLong value;
    };
    const Row rows[] = {
        {"  123a", 123},
        {"", 0},
        {"a12", 0},
        {"2000", 2000},
        {"007", 7},
        {"-5", 0},
        {"+5", 0},
        {"\t5", 0},
        {"12 34", 12},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"4294967296", 0},
        {"4294967297", 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseDecimal(row.text), row.value) << '"' << row.text << '"';
}

} // namespace
