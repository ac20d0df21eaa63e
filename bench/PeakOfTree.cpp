// Runs a command and prints the largest peak resident size (KiB) of any process of its tree:
// the command and every process it starts, however deep, since this process becomes the reaper
// of its orphans. Wine starts a custom action server as a grandchild that outlives no one, so the
// peak of the process that ran the DLL is among those counted. The command's exit status is this
// program's.
//
//   linemender_peak_of_tree COMMAND [ARG...]
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// How long processes of the tree may outlive the command before they are no longer waited for.
constexpr unsigned kStragglerSeconds = 60;

void StopWaiting(int) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("prctl");
        return 2;
    }
    const pid_t command = fork();
    if (command == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    struct sigaction action {};
    action.sa_handler = StopWaiting;
    sigaction(SIGALRM, &action, nullptr);  // no SA_RESTART: the alarm ends a blocked wait
    long peakKiB = 0;
    int commandStatus = 0;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t reaped = wait4(-1, &status, 0, &usage);
        if (reaped < 0) break;  // no process of the tree is left, or the stragglers took too long
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
        if (reaped == command) {
            commandStatus = status;
            alarm(kStragglerSeconds);
        }
    }
    std::printf("%ld\n", peakKiB);
    return WIFEXITED(commandStatus) ? WEXITSTATUS(commandStatus) : 1;
}
