// Benchmark of the Conversion page's activation and category change on large catalogues: 100
// categories, one of them with 600, 5,000 or 50,000 units. It runs quorvel_timed.exe, the program
// with the page's timing compiled in, which reports each activation and category change through
// Trace as
//   "Activation <us> us: table <us> us, lists <us> us"
//   "Category change <us> us: table <us> us, lists <us> us"
//   "Unit change <us> us: table <us> us, lists <us> us"
//   "Every unit <us> us: table <us> us, lists <us> us"
// (table: walks and lookups in the tables; lists: filling the list boxes, or setting up the
// every-unit window's list; the rest of a unit change is mostly the two writes of the settings
// file, and the rest of the every-unit window's opening the conversion of each row). The
// every-unit window is also timed as the driver sees it: from Ctrl+L until the window is up and
// the program idle. The figures are printed; nothing is asserted.
//
//   conversion_bench.exe [activations]      (under run-scenario.sh, which gives it a display)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/conversion_tables.h"
#include "tests/gui/harness/gui.h"

using namespace qvgui;

namespace {

const int kCategories = 100;
const int kStressSizes[] = {600, 5000, 50000};
const int kUnitsPerOtherCategory = 10;

struct Split {
    long total, table, lists;
};

// The category "Stress" (ID 100) with that many units, added in an order that is not their
// names' order, then 99 small categories.
void WriteStressTables(const std::string& folder, int stressUnits) {
    std::vector<CategoryRecord> categories = {{"100", "Stress"}};
    std::vector<UnitRecord> units;
    int id = 10000;
    for (int u = 0; u < stressUnits; u++)
        units.push_back({std::to_string(id++), "100", "unit " + std::to_string((u * 7919) % stressUnits),
                         std::to_string(u + 1), "N"});
    for (int c = 1; c < kCategories; c++) {
        std::string catId = std::to_string(100 + c);
        categories.push_back({catId, "Category " + std::to_string(c)});
        for (int u = 0; u < kUnitsPerOtherCategory; u++)
            units.push_back(
                {std::to_string(id++), catId, "unit " + std::to_string(u), std::to_string(u + 1), "N"});
    }
    WriteCatalogue(folder, 29, categories, units);
}

// The splits of the trace lines that begin with `what`.
std::vector<Split> Splits(const App& app, const std::string& what) {
    std::vector<Split> splits;
    Split s;
    std::string format = what + " %ld us: table %ld us, lists %ld us";
    for (const std::string& text : app.Trace())
        if (sscanf(text.c_str(), format.c_str(), &s.total, &s.table, &s.lists) == 3) splits.push_back(s);
    return splits;
}

long Median(std::vector<long> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void Report(const char* what, const std::vector<Split>& splits) {
    std::vector<long> total, table, lists;
    for (const Split& s : splits) {
        total.push_back(s.total);
        table.push_back(s.table);
        lists.push_back(s.lists);
    }
    long whole = Median(total), t = Median(table), l = Median(lists);
    auto share = [whole](long part) {
        return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    };
    printf("%-22s %3zu runs  whole %8ld us  table %7ld us (%5.1f%%)  lists %8ld us (%5.1f%%)\n", what,
           splits.size(), whole, t, share(t), l, share(l));
}

// Opens the every-unit window with Ctrl+L in the source list and closes it with Esc, `runs`
// times: the times from Ctrl+L until the window is up and the program idle.
std::vector<long> TimeEveryUnitWindow(const App& app, int runs) {
    std::vector<long> times;
    const std::string ctrlL(1, 'L' - '@');
    for (int i = 0; i < runs; i++) {
        app.Focus(1001);
        LARGE_INTEGER f, a, b;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&a);
        app.Type(ctrlL);
        Window window = app.WaitDialog(IDD_EVERY_UNIT);
        app.Idle();
        QueryPerformanceCounter(&b);
        times.push_back(static_cast<long>((b.QuadPart - a.QuadPart) * 1000000 / f.QuadPart));
        app.Key(VK_ESCAPE);
        if (!window.WaitClosed()) throw Failure("the every-unit window stayed open");
    }
    return times;
}

// Starts the program on a catalogue whose remembered category has that many units, and reports
// its first activation, later activations and changes into that category.
void Measure(int stressUnits, int runs) {
    auto folder =
        Folder::Create(Fixture("")
                           .Program(QV_TIMED_EXE)
                           .Ini("[Main]\r\nRootDir={dir}\r\nDataDir={dir}\r\n[Last]\r\nCategory=Stress\r\n"));
    WriteStressTables(folder->Path(), stressUnits);

    // The largest catalogue takes the program longer to show than the driver waits by default.
    ScopedTimeout patience(120000);
    App app = App::Start(folder);
    if (app.List(1001).Count() != stressUnits) throw Failure("the Stress category is not listed whole");
    std::vector<Split> first = Splits(app, "Activation");
    app.ClearTrace();
    std::vector<long> outside;
    for (int i = 0; i < runs; i++) {
        app.Tab("Prefixes");
        LARGE_INTEGER f, a, b;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&a);
        app.Tab("Conversion");
        QueryPerformanceCounter(&b);
        outside.push_back(static_cast<long>((b.QuadPart - a.QuadPart) * 1000000 / f.QuadPart));
    }
    std::vector<Split> later = Splits(app, "Activation");
    app.ClearTrace();
    std::vector<Split> changes;
    for (int i = 0; i < runs; i++) {
        app.List(1005).Select("Category 1");
        app.ClearTrace();
        app.List(1005).Select("Stress");
        std::vector<Split> one = Splits(app, "Category change");
        changes.insert(changes.end(), one.begin(), one.end());
    }
    app.ClearTrace();
    for (int i = 0; i < runs; i++) app.List(1001).Select(i % 2 ? "unit 1" : "unit 2");
    std::vector<Split> clicks = Splits(app, "Unit change");
    app.ClearTrace();
    std::vector<long> everyUnit = TimeEveryUnitWindow(app, runs);
    printf("Conversion page: %d categories, %d units in the one listed, %d more elsewhere\n", kCategories,
           stressUnits, (kCategories - 1) * kUnitsPerOtherCategory);
    Report("first activation", first);
    Report("later activations", later);
    printf("%-22s %3zu runs  tab click to idle %8ld us (seen by the driver)\n", "later activations",
           outside.size(), Median(outside));
    Report("category change", changes);
    Report("source unit change", clicks);
    Report("every-unit window", Splits(app, "Every unit"));
    printf("%-22s %3zu runs  Ctrl+L to idle    %8ld us (seen by the driver)\n", "every-unit window",
           everyUnit.size(), Median(everyUnit));
    app.Exit();
}

} // namespace

int main(int argc, char** argv) {
    int activations = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    try {
        for (int units : kStressSizes)
            Measure(units, units > 10000 ? std::max(1, activations / 4) : activations);
    } catch (const std::exception& e) {
        fprintf(stderr, "conversion_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
