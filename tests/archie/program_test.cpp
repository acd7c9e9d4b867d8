// The trovanda-archie program itself: serve on a port it picks and names, and the stdio mode
// on pipes.
#include "archie_client.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace trovanda::archie::test {
namespace {

const std::string program = TROVANDA_ARCHIE_PROGRAM;
const std::string historic = TROVANDA_SOURCE_DIR "/archie/sample/historic-1994.ls-lR";

TEST(Program, ServePicksAPortAndNamesItFirst) {
    ChildProcess server({program, "serve", "--port", "0", "--index", historic});
    ASSERT_TRUE(server.readUntil("\n", std::chrono::seconds(10))) << server.output();
    const int port = std::stoi(server.output());
    ASSERT_GT(port, 0);
    ArchieClient client(static_cast<uint16_t>(port));
    client.login();
    EXPECT_EQ(hitsOf(client.command("find requiem")).size(), 3u);
    client.send("quit\n");
    EXPECT_TRUE(client.waitForClose());
    EXPECT_NE(client.take().find("# Bye."), std::string::npos);
}

TEST(Program, StdioModeRunsTheSameDialogueOnPipes) {
    const auto log = std::filesystem::path(::testing::TempDir()) / "archie-stdio.log";
    std::filesystem::remove(log);
    ChildProcess session({program, "stdio", "--index", historic, "--log", log.string()});
    ASSERT_TRUE(session.readUntil("login: ", std::chrono::seconds(10))) << session.output();
    session.write("archie\n");
    ASSERT_TRUE(session.readUntil("archie> ", std::chrono::seconds(5))) << session.output();
    session.write("set sortby size\nfind requiem\nquit\n");
    ASSERT_TRUE(session.readToEnd(std::chrono::seconds(5))) << session.output();
    EXPECT_EQ(session.wait(std::chrono::seconds(5)), 0);
    const std::string& out = session.output();
    EXPECT_NE(out.find("# `search' (type string) has the value `sub'.\narchie> "),
              std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos) << "no telnet line ends on a pipe";
    EXPECT_EQ(hitsOf(out), (std::vector<std::string>{"ftp.uni-bremen.de:requiem.tar.gz",
                                                     "ftp.uwp.edu:requiem.au.Z",
                                                     "ftp.uni-oldenburg.de:REQUIEM"}));
    EXPECT_NE(out.find("# Bye.\n"), std::string::npos);
    EXPECT_EQ(readLines(log.string()),
              (std::vector<std::string>{"login archie\\n", "command set sortby size\\n",
                                        "command find requiem\\n", "command quit\\n"}));
}

TEST(Program, ListTreeThenServeItsListing) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "archie-program-tree";
    fs::remove_all(dir);
    fs::create_directories(dir / "tree" / "pub");
    std::ofstream(dir / "tree" / "pub" / "zterm-09.hqx") << "x";
    const std::string listing = (dir / "listing").string();
    {
        ChildProcess lister({program, "list-tree", (dir / "tree").string(), "--host",
                             "ftp.made-up.example", "--updated", "1994-02-15 17:07", "--output",
                             listing});
        EXPECT_EQ(lister.wait(std::chrono::seconds(10)), 0);
    }
    ChildProcess finder({program, "find", "--index", listing, "zterm"});
    ASSERT_TRUE(finder.readToEnd(std::chrono::seconds(10)));
    EXPECT_EQ(hitsOf(finder.output()), std::vector<std::string>{"ftp.made-up.example:zterm-09.hqx"})
        << finder.output();
    EXPECT_NE(finder.output().find("Last updated 17:07 15 Feb 1994"), std::string::npos);
    fs::remove_all(dir);
}

} // namespace
} // namespace trovanda::archie::test
