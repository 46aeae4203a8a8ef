// The integrity check: the table's header, every tag against the keys its records give, and
// every memo a record refers to.
#include "cbase/table.h"

#include <cstring>

namespace cbase {

namespace {

// A tag that is not unique against the entries its records give: a merge of both sorted
// lists finds the extra and the missing entries; an extra and a missing entry of one record
// mean the tag holds a stale key.
void CompareEntries(const CdxTag& tag, const std::string& label, uint32_t count, const CdxEntries& actual,
                    const CdxEntries& expected, std::vector<std::string>* problems) {
    size_t kl = tag.tree.keyLen;
    std::vector<size_t> extra, missing;
    size_t i = 0, j = 0;
    while (i < actual.Count() || j < expected.Count()) {
        int c;
        if (i == actual.Count())
            c = 1;
        else if (j == expected.Count())
            c = -1;
        else {
            c = std::memcmp(actual.Key(i), expected.Key(j), kl);
            if (c == 0)
                c = actual.recnos[i] < expected.recnos[j]   ? -1
                    : actual.recnos[i] > expected.recnos[j] ? 1
                                                            : 0;
        }
        if (c == 0) {
            ++i;
            ++j;
        } else if (c < 0) {
            extra.push_back(i++);
        } else {
            missing.push_back(j++);
        }
    }
    std::vector<char> missingUsed(missing.size(), 0);
    for (size_t e : extra) {
        uint32_t r = actual.recnos[e];
        bool paired = false;
        for (size_t m = 0; m < missing.size() && !paired; ++m) {
            if (missingUsed[m] || expected.recnos[missing[m]] != r) continue;
            missingUsed[m] = 1;
            paired = true;
            problems->push_back(label + "record " + std::to_string(r) + " is under the key " +
                                KeyText(tag, actual.Key(e)) + " but its key is " +
                                KeyText(tag, expected.Key(missing[m])));
        }
        if (!paired && r >= 1 && r <= count)
            problems->push_back(label + "an entry for record " + std::to_string(r) + " under the key " +
                                KeyText(tag, actual.Key(e)) + " should not be there");
    }
    for (size_t m = 0; m < missing.size(); ++m)
        if (!missingUsed[m])
            problems->push_back(label + "record " + std::to_string(expected.recnos[missing[m]]) +
                                " is missing (key " + KeyText(tag, expected.Key(missing[m])) + ")");
}

// A unique tag's expected keys that it does not hold.
void ReportMissingUnique(const CdxTag& tag, const std::string& label, const CdxEntries& actual,
                         const CdxEntries& expected, std::vector<std::string>* problems) {
    size_t kl = tag.tree.keyLen;
    CdxEntries sortedActual = actual;
    sortedActual.Sort(true);
    size_t i = 0;
    for (size_t j = 0; j < expected.Count(); ++j) {
        while (i < sortedActual.Count() && std::memcmp(sortedActual.Key(i), expected.Key(j), kl) < 0) ++i;
        if (i == sortedActual.Count() || std::memcmp(sortedActual.Key(i), expected.Key(j), kl) != 0)
            problems->push_back(label + "the key " + KeyText(tag, expected.Key(j)) + " of record " +
                                std::to_string(expected.recnos[j]) + " is missing");
    }
}

} // namespace

// A unique tag: every key once, each under a record that gives that key.
Status Table::CheckUniqueTag(CdxTag& tag, const std::string& label, uint32_t count, const CdxEntries& actual,
                             std::vector<std::string>* problems) {
    size_t kl = tag.tree.keyLen;
    std::vector<uint8_t> key(kl);
    for (size_t i = 0; i < actual.Count(); ++i) {
        uint32_t r = actual.recnos[i];
        if (i > 0 && std::memcmp(actual.Key(i), actual.Key(i - 1), kl) == 0)
            problems->push_back(label + "the key " + KeyText(tag, actual.Key(i)) + " is there twice");
        if (r < 1 || r > count) continue;
        CB_TRY(dbf_.ReadRecord(r, old_.data()));
        bool in = false;
        CB_TRY(cdx_->RecordKey(tag, View(old_.data()), key.data(), &in));
        if (!in || std::memcmp(key.data(), actual.Key(i), kl) != 0)
            problems->push_back(label + "record " + std::to_string(r) + " is under the key " +
                                KeyText(tag, actual.Key(i)) + " but its key is " +
                                (in ? KeyText(tag, key.data()) : std::string("excluded by FOR")));
    }
    return Ok();
}

// One tag: its structure, then its entries against the keys its records give.
Status Table::CheckTagEntries(CdxTag& tag, uint32_t count, std::vector<std::string>* problems) {
    std::string label = cdx_->Name() + " tag " + tag.name + ": ";
    CdxEntries actual;
    CB_TRY(cdx_->CheckTag(tag, count, problems, &actual));
    // A tag whose keys cannot be made is not compared. One whose expressions no longer evaluate
    // over the table (a damaged expression, a field that is no longer there) is a problem:
    // every append and key change refuses until the index is rebuilt with the tag given again.
    // Another collation is not damage, only keys the engine cannot write.
    if (tag.problem == CB_E_EXPR)
        problems->push_back(label + "its keys cannot be made: " + tag.problemText +
                            "; appends are refused until the index is rebuilt with the tag given again");
    if (tag.problem) return Ok();
    CdxEntries expected;
    CB_TRY(EntriesOf(tag, &expected));
    if (!tag.Unique()) {
        actual.Sort(false);
        CompareEntries(tag, label, count, actual, expected, problems);
    } else {
        CB_TRY(CheckUniqueTag(tag, label, count, actual, problems));
        ReportMissingUnique(tag, label, actual, expected, problems);
    }
    if (actual.Count() != expected.Count())
        problems->push_back(label + "it holds " + std::to_string(actual.Count()) +
                            " entries, the records give " + std::to_string(expected.Count()));
    return Ok();
}

// Every memo a record refers to can be read.
Status Table::CheckMemos(uint32_t count, std::vector<std::string>* problems) {
    const auto& fields = dbf_.Fields();
    std::string data;
    for (uint32_t r = 1; r <= count; ++r) {
        CB_TRY(dbf_.ReadRecord(r, old_.data()));
        for (const FieldDesc& f : fields) {
            if (!IsMemoType(f.type)) continue;
            uint32_t block = MemoBlock(f, old_.data());
            if (block == 0) continue;
            Status st = fpt_->Read(block, &data);
            if (!st.ok())
                problems->push_back(fpt_->Name() + ": record " + std::to_string(r) + " field " + f.name +
                                    ": " + st.reason);
        }
    }
    return Ok();
}

// The check reads everything afresh: the header against the file, the index's directory, each
// tag (CheckTagEntries), then the memos. What each file's part of it finds is in that file.
Status Table::Check(std::vector<CheckProblem>* problems) {
    CB_TRY(WritePending());
    // Under the header and index locks no other process is midway through an append or an
    // index update, so nothing found is only another writer's progress.
    bool header = false, index = false;
    CB_TRY(LockWriters(&header, &index));
    Status st = CheckLocked(problems);
    UnlockWriters(header, index);
    return st;
}

Status Table::CheckLocked(std::vector<CheckProblem>* problems) {
    std::vector<std::string> found;
    auto in = [&](int part) {
        for (std::string& text : found) problems->push_back(CheckProblem{part, std::move(text)});
        found.clear();
    };
    dbf_.InvalidateCache();
    CB_TRY(dbf_.RefreshCount());
    std::string leftover;
    CB_TRY(dbf_.RefreshTail());
    JudgeLeftover(&leftover);
    CB_TRY(dbf_.HeaderProblems(&found, leftover));
    in(CB_PART_TABLE);
    uint32_t count = dbf_.Count();
    if (!indexProblem_.ok())
        found.push_back(indexProblem_.file + ": the structural index is not open: " + indexProblem_.reason +
                        "; its tags must be added again to rebuild it");
    if (cdx_) CB_TRY(CheckIndex(count, &found));
    in(CB_PART_INDEX);
    if (fpt_) {
        CB_TRY(fpt_->HeaderProblems(&found));
        CB_TRY(CheckMemos(count, &found));
    }
    in(CB_PART_MEMO);
    return Ok();
}

Status Table::CheckIndex(uint32_t count, std::vector<std::string>* problems) {
    CB_TRY(cdx_->Revalidate());
    // The whole index is read: in large blocks, under the index lock that keeps writers out.
    struct BulkRead {
        Cdx& cdx;
        explicit BulkRead(Cdx& c) : cdx(c) { cdx.BeginBulkRead(); }
        ~BulkRead() { cdx.EndBulkRead(); }
    } bulk(*cdx_);
    if (!cdx_->Stamp().Matches(count, dbf_.Generation()))
        problems->push_back(cdx_->Name() + ": " + OutOfStepText());
    CB_TRY(cdx_->CheckDirectory(problems));
    CB_TRY(cdx_->CheckFreeList(problems));
    for (auto& t : cdx_->Tags()) CB_TRY(CheckTagEntries(*t, count, problems));
    return Ok();
}

} // namespace cbase
