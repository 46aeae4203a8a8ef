// Benchmark of the Conversion page's activation on a large catalogue: 100 categories, one of
// them with 5,000 units. It runs quorvel_timed.exe, the program with the page's timing compiled
// in, which reports each activation through Trace as
//   "Activation <us> us: table <us> us, lists <us> us"
// (table: walks and lookups in the tables; lists: filling the list boxes). The figures are
// printed; nothing is asserted.
//
//   conversion_bench.exe [activations]      (under run-scenario.sh, which gives it a display)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gui/conversion_tables.h"
#include "tests/gui/harness/gui.h"

using namespace qvgui;

namespace {

const int kCategories = 100;
const int kStressUnits = 5000;
const int kUnitsPerOtherCategory = 10;

struct Split {
    long total, table, lists;
};

// The category "Stress" (ID 100) with 5,000 units, added in an order that is not their names'
// order, then 99 small categories.
void WriteStressTables(const std::string& folder) {
    std::vector<CategoryRecord> categories = {{"100", "Stress"}};
    std::vector<UnitRecord> units;
    int id = 10000;
    for (int u = 0; u < kStressUnits; u++)
        units.push_back({std::to_string(id++), "100", "unit " + std::to_string((u * 7919) % kStressUnits),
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

bool ParseSplit(const std::string& text, Split* split) {
    return sscanf(text.c_str(), "Activation %ld us: table %ld us, lists %ld us", &split->total, &split->table,
                  &split->lists) == 3;
}

std::vector<Split> Splits(const App& app) {
    std::vector<Split> splits;
    Split s;
    for (const std::string& text : app.Trace())
        if (ParseSplit(text, &s)) splits.push_back(s);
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
    long t = Median(table), l = Median(lists);
    printf("%-22s %3zu runs  activation %8ld us  table %7ld us  lists %8ld us  table/lists %5.1f%%\n", what,
           splits.size(), Median(total), t, l,
           l ? 100.0 * static_cast<double>(t) / static_cast<double>(l) : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    int activations = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    try {
        auto folder = Folder::Create(
            Fixture("")
                .Program(QV_TIMED_EXE)
                .Ini("[Main]\r\nRootDir={dir}\r\nDataDir={dir}\r\n[Last]\r\nCategory=Stress\r\n"));
        WriteStressTables(folder->Path());

        App app = App::Start(folder);
        if (app.List(1001).Count() != kStressUnits) throw Failure("the Stress category is not listed whole");
        std::vector<Split> first = Splits(app);
        app.ClearTrace();
        std::vector<long> outside;
        for (int i = 0; i < activations; i++) {
            app.Tab("Prefixes");
            LARGE_INTEGER f, a, b;
            QueryPerformanceFrequency(&f);
            QueryPerformanceCounter(&a);
            app.Tab("Conversion");
            QueryPerformanceCounter(&b);
            outside.push_back(static_cast<long>((b.QuadPart - a.QuadPart) * 1000000 / f.QuadPart));
        }
        printf("Conversion page activation: %d categories, %d units in the one listed, %d more elsewhere\n",
               kCategories, kStressUnits, (kCategories - 1) * kUnitsPerOtherCategory);
        Report("first activation", first);
        Report("later activations", Splits(app));
        printf("%-22s %3zu runs  tab click to idle %8ld us (seen by the driver)\n", "later activations",
               outside.size(), Median(outside));
        app.Exit();
    } catch (const std::exception& e) {
        fprintf(stderr, "conversion_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
