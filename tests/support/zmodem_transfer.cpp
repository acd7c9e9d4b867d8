#include "zmodem_transfer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "child_process.h"

namespace trovanda::test {

bool ZmodemAvailable() {
    return MissingPrograms({"sz", "rz", "timeout"}).empty();
}

ZmodemResult TransferByZmodem(const std::string& file, const std::string& receiveDirectory,
                              std::chrono::seconds limit) {
    ZmodemResult result;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        result.message = "socketpair failed";
        return result;
    }
    std::string seconds = std::to_string(limit.count());
    // Each program has one end of the pair as its standard input and output.
    ChildProcess sender({"timeout", seconds, "sz", "-q", "-b", file}, {.stdio = pair[0]});
    ChildProcess receiver({"timeout", seconds, "rz", "-q", "-b", "-y"},
                          {.stdio = pair[1], .workingDirectory = receiveDirectory});
    close(pair[0]);
    close(pair[1]);
    // timeout(1) ends each within the limit; the wait allows it a little more, then kills it.
    auto deadline = std::chrono::steady_clock::now() + limit + std::chrono::seconds(5);
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    int sent = sender.Wait(left());
    int received = receiver.Wait(left());
    if (sent == -1)
        sender.Stop(std::chrono::milliseconds(0));
    if (received == -1)
        receiver.Stop(std::chrono::milliseconds(0));
    result.ok = sent == 0 && received == 0;
    if (!result.ok)
        result.message =
            "sz ended with " + std::to_string(sent) + ", rz with " + std::to_string(received);
    return result;
}

} // namespace trovanda::test
