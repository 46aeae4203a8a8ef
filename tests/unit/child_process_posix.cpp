// Child processes on POSIX systems: posix_spawn of this executable (/proc/self/exe).
#include "child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

// Starts all children before waiting for the first, so they run side by side, then collects exit
// codes in argument order; each child inherits environ.
extern char** environ;

namespace cbtest {

std::vector<int> RunChildren(const std::vector<std::vector<std::string>>& args) {
    char self[PATH_MAX] = {};
    // readlink adds no terminating NUL, so the zeroed buffer keeps its last byte free.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::vector<pid_t> pids(args.size(), -1);
    for (size_t i = 0; i < args.size() && n > 0; ++i) {
        std::vector<char*> argv{self};
        for (const std::string& a : args[i]) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) == 0) pids[i] = pid;
    }
    std::vector<int> codes(args.size(), -1);
    for (size_t i = 0; i < pids.size(); ++i) {
        int status = 0;
        // Given -1, waitpid would reap whichever child ended, so slots that never started are
        // skipped.
        if (pids[i] > 0 && waitpid(pids[i], &status, 0) == pids[i] && WIFEXITED(status))
            codes[i] = WEXITSTATUS(status);
    }
    return codes;
}

} // namespace cbtest
