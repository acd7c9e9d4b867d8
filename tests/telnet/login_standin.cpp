// Stands in for login behind a real telnet daemon. It writes the terminal's size as `stty size`
// reports it, shows "login: ", then logs every line it receives; after each line but "quit" it
// shows the prompt "archie> ". Usage: login_standin LOGFILE
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: login_standin LOGFILE\n");
        return 2;
    }
    alarm(60); // never outlive a test that lost its way
    FILE* log = fopen(argv[1], "w");
    if (!log)
        return 1;
    setvbuf(log, nullptr, _IOLBF, 0);
    fprintf(log, "pid %d\n", (int)getpid());

    // The daemon clears the environment, so stty is named by its full path.
    FILE* size = popen("/bin/stty size", "r");
    char sizeText[64] = "";
    if (size) {
        if (!fgets(sizeText, sizeof sizeText, size))
            sizeText[0] = 0;
        pclose(size);
    }
    sizeText[strcspn(sizeText, "\r\n")] = 0;
    fprintf(log, "size %s\n", sizeText);

    fputs("login: ", stdout);
    fflush(stdout);
    char line[1024];
    while (fgets(line, sizeof line, stdin)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        fprintf(log, "line [%s]\n", text.c_str());
        if (text == "quit") {
            fputs("bye\n", stdout);
            fflush(stdout);
            // telnetd drops what is still in the terminal when its program exits: give it time to
            // pass the last line on before this program ends.
            tcdrain(STDOUT_FILENO);
            usleep(300 * 1000);
            break;
        }
        fputs("archie> ", stdout);
        fflush(stdout);
    }
    fprintf(log, "end\n");
    fclose(log);
    return 0;
}
