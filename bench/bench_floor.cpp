// The in-process floor: the cases' work on a sorted vector and on ordered maps in memory.
#include "bench_cases.h"

#include <algorithm>
#include <cstring>

namespace bench {

namespace {

// The record with the ID in the ID-ordered vector (const or not), or nullptr.
template <class V> auto FindById(V& byId, const std::string& id) -> decltype(&byId[0]) {
    auto it = std::lower_bound(byId.begin(), byId.end(), id, [](const Unit& u, const std::string& k) {
        return std::strcmp(u.id, k.c_str()) < 0;
    });
    return it != byId.end() && id == it->id ? &*it : nullptr;
}

void TouchUnit(const Unit& u) {
    benchmark::DoNotOptimize(u.id);
    benchmark::DoNotOptimize(u.name);
    benchmark::DoNotOptimize(u.qty);
    benchmark::DoNotOptimize(u.hide);
}

bool InCategory(const std::string& nameKey, const std::string& cat) {
    return nameKey.compare(0, cat.size(), cat) == 0;
}

// Looks up each ID of the sequence in turn with find (pointer to the record or nullptr).
template <class Find> void LookupLoop(benchmark::State& state, Find find) {
    state.SetLabel(kFloorLabel);
    const std::vector<std::string>& ids = LookupIds();
    size_t i = 0, found = 0;
    for (auto _ : state) {
        if (const Unit* u = find(ids[i++ % ids.size()])) {
            benchmark::DoNotOptimize(u->name);
            ++found;
        }
    }
    if (found != i) state.SkipWithError("an ID was not found");
    state.SetItemsProcessed(static_cast<int64_t>(i));
}

// Gives each ID of the sequence in turn a fresh QTYSTRING through find.
template <class Find> void ChangeLoop(benchmark::State& state, Find find) {
    state.SetLabel(kFloorLabel);
    const std::vector<std::string>& ids = LookupIds();
    size_t i = 0;
    for (auto _ : state) {
        Unit* u = find(ids[i++ % ids.size()]);
        if (!u) return state.SkipWithError("ID not found");
        std::string qty = FreshQty();
        std::memcpy(u->qty, qty.c_str(), sizeof u->qty);
    }
}

// Walks one category per run with walk(key), which returns the rows it read.
template <class Walk> void WalkLoop(benchmark::State& state, Walk walk) {
    state.SetLabel(kFloorLabel);
    int cat = 0;
    int64_t rows = 0;
    for (auto _ : state) rows += walk(CategoryKey(cat++));
    state.SetItemsProcessed(rows);
}

// Runs append on a fresh copy of the floor structure made while the clock is stopped.
template <class T, class Append> void AppendLoop(benchmark::State& state, const T& base, Append append) {
    state.SetLabel(kFloorLabel);
    for (auto _ : state) {
        state.PauseTiming();
        {
            T work = base;
            state.ResumeTiming();
            append(work);
            benchmark::DoNotOptimize(work);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    CountAppends(state, kAppends);
}

} // namespace

// ---- The sorted vector ----

void Vector_PointLookup(benchmark::State& state) {
    const std::vector<Unit>& byId = FloorVectors().byId;
    LookupLoop(state, [&](const std::string& id) { return FindById(byId, id); });
}

void Vector_CategoryWalk(benchmark::State& state) {
    const SortedVectors& v = FloorVectors();
    WalkLoop(state, [&](const std::string& key) {
        auto it = std::lower_bound(
            v.byName.begin(), v.byName.end(), key,
            [](const std::pair<std::string, uint32_t>& e, const std::string& k) { return e.first < k; });
        int64_t rows = 0;
        for (; it != v.byName.end() && InCategory(it->first, key); ++it, ++rows)
            TouchUnit(v.byId[it->second]);
        return rows;
    });
}

// The new IDs sort after the table's, so the records go on the end; their keys are sorted and
// merged into the name order.
void Vector_Append10k(benchmark::State& state) {
    AppendLoop(state, FloorVectors(), [](SortedVectors& v) {
        size_t oldNames = v.byName.size();
        for (int i = 0; i < kAppends; ++i) {
            v.byId.push_back(AppendedUnit(i));
            v.byName.emplace_back(NameKey(v.byId.back()), static_cast<uint32_t>(v.byId.size() - 1));
        }
        std::sort(v.byName.begin() + static_cast<std::ptrdiff_t>(oldNames), v.byName.end());
        std::inplace_merge(v.byName.begin(), v.byName.begin() + static_cast<std::ptrdiff_t>(oldNames),
                           v.byName.end());
    });
}

void Vector_ChangeAndFlush(benchmark::State& state) {
    std::vector<Unit> byId = FloorVectors().byId;
    ChangeLoop(state, [&](const std::string& id) { return FindById(byId, id); });
}

// ---- The ordered maps ----

void Map_PointLookup(benchmark::State& state) {
    const OrderedMaps& m = FloorMaps();
    LookupLoop(state, [&](const std::string& id) -> const Unit* {
        auto it = m.byId.find(id);
        return it == m.byId.end() ? nullptr : &it->second;
    });
}

void Map_CategoryWalk(benchmark::State& state) {
    const OrderedMaps& m = FloorMaps();
    WalkLoop(state, [&](const std::string& key) {
        int64_t rows = 0;
        for (auto it = m.byName.lower_bound(key); it != m.byName.end() && InCategory(it->first, key); ++it) {
            auto rec = m.byId.find(it->second);
            if (rec == m.byId.end()) continue;
            TouchUnit(rec->second);
            ++rows;
        }
        return rows;
    });
}

void Map_Append10k(benchmark::State& state) {
    AppendLoop(state, FloorMaps(), [](OrderedMaps& m) {
        for (int i = 0; i < kAppends; ++i) {
            Unit u = AppendedUnit(i);
            m.byName.emplace(NameKey(u), u.id);
            m.byId.emplace(u.id, u);
        }
    });
}

void Map_ChangeAndFlush(benchmark::State& state) {
    OrderedMaps m = FloorMaps();
    ChangeLoop(state, [&](const std::string& id) -> Unit* {
        auto it = m.byId.find(id);
        return it == m.byId.end() ? nullptr : &it->second;
    });
}

} // namespace bench
