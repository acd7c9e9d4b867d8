// The TCP listener: one session per connection, each on a thread of its own, each answering
// from the index that was live when it started (live_index.h).
#pragma once

#include "archie/command_log.h"
#include "archie/live_index.h"
#include "archie/site_settings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <string>

namespace trovanda::archie {

class TcpServer {
  public:
    // Binds and listens; throws std::runtime_error when it cannot. Port 0 picks a free port.
    TcpServer(const LiveIndex& index, const SiteSettings& site, const std::string& address,
              uint16_t port, CommandLog* log, size_t maxSessions);
    // Stops and waits for the sessions to end.
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    uint16_t port() const { return port_; }

    // Accepts connections until `stop` becomes true (looked at every 200 ms) or stop() is
    // called.
    void Run(const std::atomic<bool>& stop);
    void Run() { Run(stopped_); }

    // Ends run() and every session (as if its client had gone), and waits up to `timeout` for
    // the session threads to finish. Safe to call from any thread, more than once.
    void Stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    size_t activeSessions() const { return sessions_; }

  private:
    void Serve(int socket, unsigned number);

    const LiveIndex& index_;
    const SiteSettings& site_;
    CommandLog* log_;
    size_t maxSessions_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<size_t> sessions_{0};
    std::atomic<bool> stopped_{false};
    int stopPipe_[2] = {-1, -1}; // readable once stop() is called; every session polls it
    std::mutex mutex_;
    std::condition_variable sessionEnded_;
    unsigned nextNumber_ = 1;
};

} // namespace trovanda::archie
