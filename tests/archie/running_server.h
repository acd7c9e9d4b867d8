// trovanda-archie's telnet server in the test's own process, on a free loopback port, with an
// index of the given listings and the given settings; stopped (its sessions ended) by the
// destructor.
#pragma once

#include "archie/command_log.h"
#include "archie/tcp_server.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trovanda::archie::test {

class InProcessServer {
  public:
    // logPath empty: no command log.
    InProcessServer(const std::vector<std::string>& listings, SiteSettings site,
                    const std::string& logPath);
    ~InProcessServer();
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    uint16_t port() const { return server_->port(); }
    // Waits until no session is running; false after the timeout.
    bool SessionsEnd(std::chrono::milliseconds timeout) const;

  private:
    LiveIndex index_;
    SiteSettings site_;
    std::unique_ptr<CommandLog> log_;
    std::unique_ptr<TcpServer> server_;
    std::thread thread_;
};

} // namespace trovanda::archie::test
