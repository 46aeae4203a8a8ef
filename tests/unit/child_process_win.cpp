// Child processes on Windows: CreateProcessA of this executable (GetModuleFileNameA).
#include "child_process.h"

#include <windows.h>

namespace cbtest {

namespace {

// One argument quoted for the command line (the tests' arguments hold no quotes).
std::string Quoted(const std::string& a) { return "\"" + a + "\""; }

} // namespace

std::vector<int> RunChildren(const std::vector<std::vector<std::string>>& args) {
    char self[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::vector<PROCESS_INFORMATION> procs(args.size(), PROCESS_INFORMATION{});
    std::vector<bool> started(args.size(), false);
    // A path too long for the buffer is cut and n comes back as MAX_PATH, so no child starts then
    // and every code stays -1.
    for (size_t i = 0; i < args.size() && n > 0 && n < MAX_PATH; ++i) {
        std::string cmd = Quoted(self);
        for (const std::string& a : args[i]) cmd += " " + Quoted(a);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        // CreateProcessA may write into the command line, hence the mutable buffer of a local
        // string. The quoted path in front becomes the child's argv[0].
        started[i] =
            CreateProcessA(self, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &procs[i]) != 0;
    }
    std::vector<int> codes(args.size(), -1);
    for (size_t i = 0; i < procs.size(); ++i) {
        if (!started[i]) continue;
        DWORD code = 0;
        if (WaitForSingleObject(procs[i].hProcess, INFINITE) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(procs[i].hProcess, &code))
            codes[i] = static_cast<int>(code);
        // Each successful start hands over two handles, and both must be closed even when the wait
        // or the exit code query fails.
        CloseHandle(procs[i].hThread);
        CloseHandle(procs[i].hProcess);
    }
    return codes;
}

} // namespace cbtest
