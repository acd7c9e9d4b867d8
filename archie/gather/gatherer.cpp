/*
 * Runs the site jobs side by side on one thread through a libcurl multi handle. A job may need
 * several transfers: Prepare sets up the next one or returns false when there is none, Ended
 * receives its result, and Finish yields the SiteResult. The main loop drives the transfers,
 * passes completed ones back to their jobs, fills free places with waiting sites and reports
 * progress. At most options.jobs sites run at once, and no two of them on the same server.
 */
#include "archie/gather/gatherer.h"

#include <chrono>
#include <memory>

namespace trovanda::archie::gather {
namespace {

struct RunningSite {
    size_t index = 0; // in the sites
    std::unique_ptr<SiteJob> job;
    // Released by hand in finish, not by a destructor, so a site must pass through there before it
    // is dropped.
    CURL* easy = nullptr;
};

struct MultiHandle {
    CURLM* multi = curl_multi_init();
    ~MultiHandle() { curl_multi_cleanup(multi); }
};

// "host:port" of a URL, the scheme's port when it gives none.
std::string ServerOf(const std::string& url) {
    // The URL must contain "://"; the authority then runs to the first '/', '?' or '#', or to the
    // end.
    const size_t start = url.find("://") + 3;
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    const size_t close = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos || (close != std::string::npos && colon < close))
        authority += ":" + UrlScheme(url);
    return authority;
}

} // namespace

std::vector<SiteResult> GatherSites(const std::vector<Site>& sites, const GatherOptions& options) {
    // Sized up front and filled by index, so results keep the order of the sites whatever order
    // they finish in.
    std::vector<SiteResult> results(sites.size());
    MultiHandle handle;
    CURLM* multi = handle.multi;
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(options.jobs));
    std::vector<RunningSite> running;
    size_t next = 0, done = 0;
    uint64_t finishedBytes = 0;

    auto finish = [&](RunningSite& site) {
        results[site.index] = site.job->Finish();
        finishedBytes += results[site.index].bytes;
        ++done;
        if (options.siteDone)
            options.siteDone(results[site.index]);
        curl_easy_cleanup(site.easy);
        site.easy = nullptr;
    };
    // A site whose server (host and port, as libcurl counts connections) already has a site in
    // progress waits for it here rather than in libcurl's queue, where its time bound would run
    // while it waits.
    std::vector<bool> started(sites.size(), false);
    auto hostBusy = [&](const Site& site) {
        const std::string server = ServerOf(site.url);
        for (const RunningSite& other : running)
            if (ServerOf(other.job->site().url) == server)
                return true;
        return false;
    };
    auto startSites = [&] {
        // Waiting sites can be overtaken: with sites on servers A, A, B and two jobs, the first
        // and third start, and the second waits for the first. next stays on the earliest site not
        // yet started.
        for (size_t index = next; index < sites.size() &&
                                  running.size() < static_cast<size_t>(options.jobs);
             ++index) {
            if (started[index] || hostBusy(sites[index]))
                continue;
            started[index] = true;
            while (next < sites.size() && started[next])
                ++next;
            RunningSite site;
            site.index = index;
            site.job = MakeSiteJob(sites[site.index], options.listings);
            site.easy = curl_easy_init();
            if (!site.easy) {
                results[site.index] = {sites[site.index].name, SiteOutcome::Failed,
                                       "libcurl cannot start a transfer", 0, 0, 0};
                ++done;
                continue;
            }
            // False at this point means the job needs no transfer at all; it is finished at once
            // and takes up no place.
            if (site.job->Prepare(site.easy)) {
                curl_multi_add_handle(multi, site.easy);
                running.push_back(std::move(site));
            } else {
                finish(site);
            }
        }
    };
    auto report = [&] {
        if (!options.progress)
            return;
        GatherProgress progress;
        progress.done = done;
        progress.total = sites.size();
        progress.bytes = finishedBytes;
        for (const RunningSite& site : running) {
            // Finished sites are already in finishedBytes and no longer in running, so nothing is
            // counted twice.
            progress.bytes += site.job->bytes();
            progress.running.emplace_back(site.job->site().name, site.job->entries());
        }
        options.progress(progress);
    };

    startSites();
    auto lastReport = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    // An empty list means no site is left: startSites passes over a site only while another one is
    // running.
    while (!running.empty()) {
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // Both values are copied first because the message does not survive
            // curl_multi_remove_handle.
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, easy);
            for (size_t i = 0; i < running.size(); ++i) {
                if (running[i].easy != easy)
                    continue;
                running[i].job->Ended(easy, code);
                // A job with more to fetch keeps its handle and its place, so its server stays
                // taken until the whole site is done.
                if (running[i].job->Prepare(easy)) {
                    curl_multi_add_handle(multi, easy);
                } else {
                    // Must come before the erase, as finish works on the element itself; the break
                    // then leaves the loop whose indexes have shifted.
                    finish(running[i]);
                    running.erase(running.begin() + static_cast<long>(i));
                }
                break;
            }
        }
        startSites();
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport >= std::chrono::milliseconds(200)) {
            report();
            lastReport = now;
        }
        // Sleeps until there is network activity or 200 ms have passed, which keeps progress
        // moving during quiet transfers without a busy loop.
        if (!running.empty())
            curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    return results;
}

} // namespace trovanda::archie::gather
