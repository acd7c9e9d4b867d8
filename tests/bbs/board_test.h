// The fixture of the tests of the whole trovanda-bbs program: a scratch folder with a folder of
// listings, the local Archie server and the board, each started by the test; at its end every
// caller still connected is hung up and the board must end cleanly.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bbs_peers.h"
#include "telnet_test_client.h"

namespace trovanda::test {

class BoardTest : public ::testing::Test {
  protected:
    static constexpr char kMenuEnd[] = "Search [N]ow!   [H]elp   [B]ack";

    void SetUp() override {
        if (BbsServer::Program().empty())
            GTEST_SKIP() << "trovanda-bbs was not built";
        if (ArchieServer::Program().empty())
            GTEST_SKIP() << "trovanda-archie was not built (the archie folder is needed)";
        ASSERT_FALSE(scratch_.path().empty());
        std::filesystem::create_directories(listings());
    }
    void TearDown() override {
        if (bbs_.pid() > 0) {
            EXPECT_EQ(bbs_.Stop(), 0) << bbs_.log();
        }
    }
    // The folder the Archie server indexes.
    std::filesystem::path listings() const { return scratch_.path() / "index"; }
    // Six made-up FTP hosts, host K holding "treasure-K.tar.gz" and "common.txt".
    void WriteSixHosts() {
        for (int k = 1; k <= 6; ++k) {
            std::string host = "ftp" + std::to_string(k) + ".trovanda.example";
            WriteListing(listings() / (host + ".ls-lR"), host,
                         {"treasure-" + std::to_string(k) + ".tar.gz", "common.txt"});
        }
    }
    void StartArchie(const std::vector<std::string>& faults = {}) {
        std::string error;
        ASSERT_TRUE(archie_.Start(listings(), faults, error)) << error;
    }
    void StartBbs(const std::vector<std::string>& arguments = {}) {
        std::string error;
        ASSERT_TRUE(bbs_.Start(scratch_.path() / "bbs", archie_.address(), arguments, error))
            << error;
    }
    // A caller who connects (from the loopback address from, when given) and waits for the menu.
    std::unique_ptr<TelnetTestClient> CallerAtMenu(const char* from = nullptr) {
        auto caller = std::make_unique<TelnetTestClient>();
        EXPECT_TRUE(caller->Connect(bbs_.port(), from));
        EXPECT_TRUE(caller->WaitFor(kMenuEnd, std::chrono::seconds(10))) << caller->screen();
        return caller;
    }

    ScratchFolder scratch_;
    ArchieServer archie_;
    BbsServer bbs_;
};

} // namespace trovanda::test
