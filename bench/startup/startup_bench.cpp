// startup_bench: the time from process start until the main window is visible and idle, for
// the program on the shipped catalogue, for an empty five-page sheet, for that sheet with the
// Conversion page's controls (empty, without code) and for that sheet with the first screen's
// lists (the same controls, the same list contents and selections, read from a text file instead
// of the tables), in turn, under the same Wine in one run; and the working set of each once it
// is idle. The goals compare the program with the empty sheet and with the first screen's
// yardstick; the sheet with the controls tells how much of the difference the controls
// themselves cost.
//
//   startup_bench PROGRAM-FOLDER MINIMAL.exe [ROUNDS]
//
// PROGRAM-FOLDER holds quorvel.exe with its DLL, tables and files; its settings file is written
// here as a fresh install has it (Length, kilometer to mile). MINIMAL.exe's folder holds
// lists.txt, the first screen's list items (scripts/bench-startup.sh writes it from the tables). Each start
// is timed from just before CreateProcess until the process waits for input with its queue empty, its first
// paint done (WaitForInputIdle), a visible sheet with its tab control exists, and the program's thread has
// answered a message sent to it (it waits in the sheet's loop, nothing pending). The first start of each is a
// warm-up and is not counted; the figures are medians, and the ratios are given both of the medians and as
// the median of each round's ratio.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Start {
    double ms = 0;
    SIZE_T workingSet = 0;
    SIZE_T peakWorkingSet = 0;
};

struct Found {
    DWORD pid;
    HWND sheet;
};

BOOL CALLBACK FindSheet(HWND hwnd, LPARAM lParam) {
    auto* found = reinterpret_cast<Found*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != found->pid || !IsWindowVisible(hwnd)) return TRUE;
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    HWND tab = FindWindowExA(hwnd, nullptr, "SysTabControl32", nullptr);
    if (std::string(cls) == "#32770" && tab && IsWindowVisible(tab)) {
        found->sheet = hwnd;
        return FALSE;
    }
    return TRUE;
}

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool Launch(const std::string& exe, const std::string& folder, Start* result, const char* args = "") {
    std::string cmd = "\"" + exe + "\"" + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    double t0 = Now();
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                        &pi)) {
        std::fprintf(stderr, "startup_bench: cannot start %s\n", exe.c_str());
        return false;
    }
    WaitForInputIdle(pi.hProcess, 20000);
    Found found = {pi.dwProcessId, nullptr};
    for (double waited = 0; !found.sheet && waited < 20000; waited = Now() - t0) {
        EnumWindows(FindSheet, reinterpret_cast<LPARAM>(&found));
        if (!found.sheet) Sleep(1);
    }
    DWORD_PTR answer = 0;
    bool ok =
        found.sheet && SendMessageTimeoutA(found.sheet, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer) != 0;
    result->ms = Now() - t0;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory)) {
        result->workingSet = memory.WorkingSetSize;
        result->peakWorkingSet = memory.PeakWorkingSetSize;
    }
    if (found.sheet) PostMessageA(found.sheet, WM_COMMAND, IDCANCEL, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        ok = false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (!ok) std::fprintf(stderr, "startup_bench: %s showed no idle sheet\n", exe.c_str());
    return ok;
}

std::string WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
        std::replace(path.begin(), path.end(), '/', '\\');
    }
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

// One kind of start, and what its timed starts gave.
struct Case {
    const char* name;
    std::string exe;
    std::string folder;
    const char* args;
    std::vector<double> ms;
    std::vector<SIZE_T> workingSet;
    std::vector<SIZE_T> peak;
};

template <typename T> T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of the ratios of starts made one after the other in the same round: a load on the
// machine that comes and goes weighs on both starts of a round alike.
double MedianRatio(const std::vector<double>& over, const std::vector<double>& under) {
    std::vector<double> ratios;
    for (size_t i = 0; i < over.size() && i < under.size(); ++i)
        if (under[i] > 0) ratios.push_back(over[i] / under[i]);
    return ratios.empty() ? 0.0 : Median(ratios);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench PROGRAM-FOLDER MINIMAL.exe [ROUNDS]\n");
        return 2;
    }
    std::string folder = WindowsPath(argv[1]);
    std::string program = folder + "\\quorvel.exe";
    std::string minimal = WindowsPath(argv[2]);
    std::string minimalFolder = minimal.substr(0, minimal.find_last_of('\\'));
    int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;

    std::string ini = folder + "\\QUORVEL.INI";
    std::string root = folder + "\\";
    WritePrivateProfileStringA("Main", "RootDir", root.c_str(), ini.c_str());
    WritePrivateProfileStringA("Main", "DataDir", root.c_str(), ini.c_str());
    // The first screen's selections, which the yardstick makes too.
    const char *category = "Length", *source = "kilometer", *target = "mile";
    WritePrivateProfileStringA("Last", "Category", category, ini.c_str());
    WritePrivateProfileStringA("Last", (std::string(category) + "_Source").c_str(), source, ini.c_str());
    WritePrivateProfileStringA("Last", (std::string(category) + "_Target").c_str(), target, ini.c_str());
    std::string lists =
        std::string(" --lists lists.txt \"") + category + "\" \"" + source + "\" \"" + target + "\"";

    Case cases[] = {{"quorvel, shipped catalogue", program, folder, "", {}, {}, {}},
                    {"empty five-page sheet", minimal, minimalFolder, "", {}, {}, {}},
                    {"sheet, Conversion controls", minimal, minimalFolder, " --controls", {}, {}, {}},
                    {"sheet, first screen's lists", minimal, minimalFolder, lists.c_str(), {}, {}, {}}};
    Start start;
    for (Case& c : cases)
        if (!Launch(c.exe, c.folder, &start, c.args)) return 1;
    for (int i = 0; i < rounds; ++i)
        for (Case& c : cases) {
            if (!Launch(c.exe, c.folder, &start, c.args)) return 1;
            c.ms.push_back(start.ms);
            c.workingSet.push_back(start.workingSet);
            c.peak.push_back(start.peakWorkingSet);
        }
    std::printf("\nstart-up until the sheet is visible and idle (median of %d starts each, under Wine)\n",
                rounds);
    std::printf("%-28s %10s %10s %10s %14s %14s\n", "case", "median ms", "min ms", "max ms", "working set",
                "peak");
    for (const Case& c : cases)
        std::printf("%-28s %10.1f %10.1f %10.1f %11lu KB %11lu KB\n", c.name, Median(c.ms),
                    *std::min_element(c.ms.begin(), c.ms.end()), *std::max_element(c.ms.begin(), c.ms.end()),
                    static_cast<unsigned long>(Median(c.workingSet) / 1024),
                    static_cast<unsigned long>(Median(c.peak) / 1024));
    double p = Median(cases[0].ms), m = Median(cases[1].ms), withControls = Median(cases[2].ms),
           firstScreen = Median(cases[3].ms);
    std::printf(
        "ratio (quorvel / empty sheet): %.2f (goal: at most 1.20); median of the rounds' ratios %.2f\n",
        m > 0 ? p / m : 0.0, MedianRatio(cases[0].ms, cases[1].ms));
    std::printf(
        "ratio (quorvel / sheet with the Conversion controls): %.2f; median of the rounds' ratios %.2f\n",
        withControls > 0 ? p / withControls : 0.0, MedianRatio(cases[0].ms, cases[2].ms));
    std::printf("ratio (quorvel / sheet with the first screen's lists): %.2f (goal: at most 1.10); median "
                "of the rounds' ratios %.2f\n",
                firstScreen > 0 ? p / firstScreen : 0.0, MedianRatio(cases[0].ms, cases[3].ms));
    return 0;
}
