/*
 * Builds one index from all the listings, then serves it from a background thread until the
 * destructor stops the server and joins that thread.
 */
#include "running_server.h"

#include "archie/listing_parser.h"

namespace trovanda::archie::test {

InProcessServer::InProcessServer(const std::vector<std::string>& listings, SiteSettings site,
                                 const std::string& logPath)
    : site_(std::move(site)) {
    IndexBuilder builder;
    for (const std::string& listing : listings)
        LoadListings(listing, builder);
    index_.Replace(std::make_shared<const FileIndex>(builder.Build()));
    if (!logPath.empty())
        log_ = std::make_unique<CommandLog>(logPath);
    // Port 0 lets the system pick a free port, which port() then reports; the log pointer is null
    // when logPath was empty.
    server_ = std::make_unique<TcpServer>(index_, site_, "127.0.0.1", 0, log_.get(), 100);
    thread_ = std::thread([this] { server_->Run(); });
}

InProcessServer::~InProcessServer() {
    // Stop has to come before join, because the thread ends only once Run returns.
    server_->Stop();
    thread_.join();
}

bool InProcessServer::SessionsEnd(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (server_->activeSessions() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace trovanda::archie::test
