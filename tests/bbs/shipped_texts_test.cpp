// What the host ships for sysops and callers: the sample TROVAN.INI sets every key the door reads
// to the door's own default (DefaultServer aside), so a sysop who edits one line changes only that
// line; and the four help files the help menu names are there and fit a 80 x 25 screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "configuration.h"
#include "configuration_cases.h"
#include "trovanda_platform.h"

namespace {

namespace fs = std::filesystem;

const fs::path kShipped = fs::path(TROVANDA_SOURCE_DIR) / "host" / "bbs";

// Reads TROVAN.INI from folder (empty = a folder without one) into a copy of the door's record.
DoorConfig ReadFrom(const fs::path& folder) {
    PlatformSetWindowsDirectory(folder.c_str());
    ReadConfiguration();
    PlatformSetWindowsDirectory(nullptr);
    return doorConfig;
}

std::set<std::string> KeysOf(const fs::path& ini) {
    std::set<std::string> keys;
    std::ifstream in(ini);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';' || line[0] == '[')
            continue;
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            keys.insert(line.substr(0, equals));
    }
    return keys;
}

TEST(ShippedTexts, SampleIniSetsEveryKeyToTheDoorsDefault) {
    char pattern[] = "/tmp/trovanda-sample-ini-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path empty = fs::path(pattern) / "empty", sample = fs::path(pattern) / "sample";
    fs::create_directories(empty);
    fs::create_directories(sample);
    fs::copy_file(kShipped / "sample" / "TROVAN.INI", sample / "TROVAN.INI");

    DoorConfig defaults = ReadFrom(empty);
    DoorConfig fromSample = ReadFrom(sample);
    NamedValues expected = DescribeConfiguration(defaults),
                actual = DescribeConfiguration(fromSample);
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].first != "DefaultServer") {
            EXPECT_EQ(actual[i].second, expected[i].second) << "key " << expected[i].first;
        }
    }
    EXPECT_STREQ(fromSample.defaultServer, "127.0.0.1:2300");
    EXPECT_STRNE(defaults.defaultServer, fromSample.defaultServer);

    const std::set<std::string> everyKey = {
        "DefaultServer", "Server",      "Domain",      "Path",         "Method",     "Sort",
        "Find",          "Search",      "Help",        "Back",         "Exact",      "Sub",
        "Subcase",       "Regex",       "ExactSub",    "ExactSubcase", "ExactRegex", "none",
        "hostname",      "time",        "size",        "filename",     "rhostname",  "rtime",
        "rsize",         "rfilename",   "ServerKey",   "DomainKey",    "PathKey",    "MethodKey",
        "SortKey",       "FindKey",     "SearchKey",   "HelpKey",      "BackKey",    "DialUp",
        "ProxyAddress",  "ProxyPrompt", "ProxyPrefix", "HelpLine",     "GetByZ",     "LogFile",
        "PleaseWait"};
    EXPECT_EQ(KeysOf(sample / "TROVAN.INI"), everyKey);
    fs::remove_all(pattern);
}

TEST(ShippedTexts, HelpFilesOfTheHelpMenuFitTheScreen) {
    for (const char* name : {"TROVANS.TXT", "TROVAND.TXT", "TROVANP.TXT", "TROVANM.TXT"}) {
        SCOPED_TRACE(name);
        std::ifstream in(kShipped / "text" / name);
        ASSERT_TRUE(in.good());
        std::string line;
        int lines = 0;
        while (std::getline(in, line)) {
            ++lines;
            EXPECT_LE(line.size(), 79u) << line;
        }
        EXPECT_GT(lines, 5);
        EXPECT_LE(lines, 22) << "with the pause prompt the file must fit one 25-line screen";
    }
}

} // namespace
