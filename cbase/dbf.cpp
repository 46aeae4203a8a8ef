// The table file: header parsing and validation, record I/O, locks, and field values.
#include "cbase/dbf.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cbase/bytes.h"

namespace cbase {

// The batch mark (header bytes 24..27) is the count its batch starts from XOR this tag.
constexpr uint32_t kBatchTag = 0x48435442;

namespace {

std::string Hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
    return b;
}

} // namespace

bool Dbf::NeedsMemo() const {
    if (Version() == 0xF5 || (IsVfp() && (header_[28] & kDbfFlagMemo))) return true;
    for (const FieldDesc& f : fields_)
        if (IsMemoType(f.type)) return true;
    return false;
}

// One field descriptor (32 bytes at d), its field starting at offset in the record.
static Status ParseDescriptor(const uint8_t* d, bool vfp, size_t index, uint32_t offset, const File& file,
                              FieldDesc* out) {
    FieldDesc& f = *out;
    char nm[12] = {};
    std::memcpy(nm, d, 11);
    f.name = AsciiUpper(TrimText(nm, std::strlen(nm)));
    f.type = static_cast<char>(std::toupper(d[11]));
    f.len = d[16];
    f.dec = d[17];
    uint8_t flags = d[18];
    f.offset = offset;
    if (f.name.empty()) return Fail(CB_E_DATA, file, "field " + std::to_string(index + 1) + " has no name");
    const FieldType* type = FindFieldType(f.type);
    if (type == nullptr)
        return Fail(CB_E_DATA, file, "field " + f.name + " has the unknown type " + Hex2(d[11]));
    if (f.len == 0) return Fail(CB_E_DATA, file, "field " + f.name + " has length 0");
    if (type->length && f.len != type->length)
        return Fail(CB_E_DATA, file,
                    "field " + f.name + " of type " + f.type + " has length " + std::to_string(f.len));
    if (IsMemoType(f.type) && f.len != 4 && f.len != 10)
        return Fail(CB_E_DATA, file, "memo field " + f.name + " has length " + std::to_string(f.len));
    f.nullable = vfp && (flags & 0x02) != 0;
    f.binary = (flags & 0x04) != 0;
    return Ok();
}

// The version, count and lengths of the 32-byte header, against the file's size.
Status Dbf::ReadFixedHeader(uint64_t size, bool creating) {
    if (size < 32 + 32 + 1) return Fail(CB_E_DATA, file_, "the file is too short to be a table");
    CB_TRY(file_.ReadExact(0, header_, 32, "the header"));
    if (header_[0] == 0x00 && creating) header_[0] = 0x30;
    uint8_t v = header_[0];
    if (v == 0x00)
        return Fail(CB_E_DATA, file_, "the creation of this table did not finish (version byte 0x00)");
    if (v == 0x83 || v == 0x8B || v == 0xCB)
        return Fail(CB_E_UNSUPPORTED, file_, "dBASE tables with .DBT memo files are not supported");
    if (v != 0x03 && v != 0x30 && v != 0x31 && v != 0x32 && v != 0xF5)
        return Fail(CB_E_DATA, file_, "not a FoxPro table (version byte " + Hex2(v) + ")");
    count_ = Get32(header_ + 4);
    headerLength_ = Get16(header_ + 8);
    recordLength_ = Get16(header_ + 10);
    if (headerLength_ < 32 + 32 + 1 || headerLength_ > size)
        return Fail(CB_E_DATA, file_,
                    "the header length " + std::to_string(headerLength_) + " does not fit the file");
    if (recordLength_ < 2)
        return Fail(CB_E_DATA, file_, "the record length " + std::to_string(recordLength_) + " is too small");
    return Ok();
}

// The field descriptors of the whole header hdr; *end receives the record length they need.
Status Dbf::ReadDescriptors(const std::vector<uint8_t>& hdr, uint32_t* end) {
    fields_.clear();
    fieldFlags_.clear();
    nullFlags_ = -1;
    uint32_t offset = 1;
    // Descriptors run until the 0x0D terminator or the end of the header (a damaged terminator
    // is tolerated when the header length says where the descriptors end).
    for (size_t pos = 32; pos + 32 <= headerLength_ - 1 && hdr[pos] != 0x0D; pos += 32) {
        const uint8_t* d = hdr.data() + pos;
        if (fields_.size() >= kMaxFields + 1)
            return Fail(CB_E_DATA, file_, "the header describes more than 255 fields");
        FieldDesc f;
        CB_TRY(ParseDescriptor(d, IsVfp(), fields_.size(), offset, file_, &f));
        if (f.type == '0') nullFlags_ = static_cast<int>(fields_.size());
        offset += f.len;
        fields_.push_back(f);
        fieldFlags_.push_back(d[18]);
    }
    if (fields_.empty()) return Fail(CB_E_DATA, file_, "the header describes no fields");
    CB_TRY(CheckHeaderLength(hdr));
    *end = offset;
    return Ok();
}

// The header length must be where the descriptors say the records start: just after the 0x0D
// terminator, and after the 263-byte backlink in Visual FoxPro. A length that is off by a byte
// would read every field of every record shifted, so it is refused. Some dBASE-era writers put
// a NUL after the terminator; that one byte is accepted, since no record starts with a NUL.
Status Dbf::CheckHeaderLength(const std::vector<uint8_t>& hdr) const {
    uint32_t term = 32 + 32 * static_cast<uint32_t>(fields_.size());
    uint32_t want = term + 1 + (IsVfp() ? 263 : 0);
    if (headerLength_ == want) return Ok();
    if (!IsVfp() && headerLength_ == want + 1 && hdr[want] == 0x00) return Ok();
    return Fail(CB_E_DATA, file_,
                "the header length " + std::to_string(headerLength_) + " does not match its " +
                    std::to_string(fields_.size()) + " field descriptors, which end the header at " +
                    std::to_string(want));
}

// _NullFlags bits: for each field in order, a varlength bit for V/Q, then a null bit. Without
// _NullFlags no field is nullable.
void Dbf::AssignNullBits() {
    if (nullFlags_ < 0) {
        for (FieldDesc& f : fields_) f.nullable = false;
        return;
    }
    int bit = 0;
    int limit = fields_[nullFlags_].len * 8;
    for (FieldDesc& f : fields_) {
        if (f.type == '0') continue;
        if (f.type == 'V' || f.type == 'Q') f.varLenBit = bit < limit ? bit++ : -1;
        if (f.nullable) f.nullBit = bit < limit ? bit++ : -1;
    }
}

// Opening, step by step:
//   1. The file, for reading when it cannot be opened for writing.
//   2. ReadFixedHeader, then ReadDescriptors from the whole header.
//   3. The backlink to the database container (VFP), kept for the long field names.
//   4. The fields against the record length, AssignNullBits, and the count against the size.
Status Dbf::Open(const cb_file_hooks* hooks, const std::string& path, bool readOnly, bool creating) {
    Status st = file_.Open(hooks, path, readOnly ? CB_OPEN_READ : CB_OPEN_WRITE);
    if (!st.ok() && !readOnly && OpenForReading(st)) {
        // A read-only file still opens for reading; a later write reports that it is read-only.
        st = file_.Open(hooks, path, CB_OPEN_READ);
    }
    CB_TRY(st);
    uint64_t size = 0;
    CB_TRY(file_.Size(&size));
    CB_TRY(ReadFixedHeader(size, creating));
    std::vector<uint8_t> hdr(headerLength_);
    CB_TRY(file_.ReadExact(0, hdr.data(), hdr.size(), "the header"));
    uint32_t offset = 0;
    CB_TRY(ReadDescriptors(hdr, &offset));
    hooks_ = hooks;
    path_ = path;
    longNamesLoaded_ = false;
    longNames_.clear();
    backlink_.clear();
    size_t link = 32 + 32 * fields_.size() + 1;
    if (IsVfp() && link + 263 <= headerLength_) {
        for (size_t i = link; i < link + 263 && hdr[i] != 0; ++i) backlink_ += static_cast<char>(hdr[i]);
    }
    if (offset > recordLength_)
        return Fail(CB_E_DATA, file_,
                    "the fields need records of " + std::to_string(offset) + " bytes, the header gives " +
                        std::to_string(recordLength_));
    AssignNullBits();
    uint64_t need = headerLength_ + static_cast<uint64_t>(count_) * recordLength_;
    // The size was read before the count: another process may have appended in between (its
    // record reaches the file before its count), so the size is read again before it is damage.
    if (need > size) CB_TRY(file_.Size(&size));
    CB_TRY(AdoptCount(count_, size));
    scratch_.assign(recordLength_ + 1, 0);
    cache_.Invalidate();
    return Ok();
}

// A disk may write an append's header before its record, so a power cut can leave a count one
// past the records the file holds: an interrupted append, whose record never was. The table
// then holds the records the file holds, and the next writer lowers the count to them. A count
// further past the file is damage.
Status Dbf::AdoptCount(uint32_t n, uint64_t size) {
    uint64_t need = headerLength_ + static_cast<uint64_t>(n) * recordLength_;
    uint64_t whole = size > headerLength_ ? (size - headerLength_) / recordLength_ : 0;
    if (need > size && whole + 1 != n)
        return Fail(CB_E_DATA, file_,
                    "the header counts " + std::to_string(n) + " records but the file holds only " +
                        std::to_string(whole));
    count_ = need > size ? n - 1 : n;
    JudgeTail(size);
    return Ok();
}

uint32_t Dbf::Generation() const { return Get32(header_ + 16); }
uint32_t Dbf::ChangeCount() const { return Get32(header_ + 20); }

// Eight bytes in place, the generation and the change counter: dying here leaves either or
// both moved, which only makes readers look again.
Status Dbf::BumpGeneration() {
    uint8_t g[8];
    Put32(g, Generation() + 1);
    Put32(g + 4, ChangeCount() + 1);
    CB_TRY(cache_.Write(16, g, sizeof g));
    std::memcpy(header_ + 16, g, sizeof g);
    return Ok();
}

// Four bytes in place: dying here leaves the old counter or the new one.
Status Dbf::BumpChangeCount() {
    uint8_t c[4];
    Put32(c, ChangeCount() + 1);
    CB_TRY(cache_.Write(20, c, sizeof c));
    std::memcpy(header_ + 20, c, sizeof c);
    return Ok();
}

Status Dbf::SetGeneration(uint32_t gen, uint32_t changeCount) {
    uint8_t g[8];
    Put32(g, gen);
    Put32(g + 4, changeCount);
    CB_TRY(cache_.Write(16, g, sizeof g));
    std::memcpy(header_ + 16, g, sizeof g);
    return Ok();
}

// Past the counted records: nothing or the 0x1A marker (clean); up to one record and its marker
// (an append that died before its count: a leftover); more (damage). A header that counts one
// record more than the table holds is an append whose record never reached the file (kShort).
void Dbf::JudgeTail(uint64_t size) {
    size_ = size;
    uint64_t end = headerLength_ + static_cast<uint64_t>(count_) * recordLength_;
    if (Get32(header_ + 4) == count_ + 1)
        tail_ = Tail::kShort;
    else if (BatchMarked())
        tail_ = Tail::kBatch;
    else if (size <= end + 1)
        tail_ = Tail::kClean;
    else if (size <= end + recordLength_ + 1)
        tail_ = Tail::kLeftover;
    else
        tail_ = Tail::kDamaged;
}

Status Dbf::RefreshTail() {
    uint64_t size = 0;
    CB_TRY(file_.Size(&size));
    JudgeTail(size);
    return Ok();
}

// Dying here leaves the leftover (the cut not made) or the records alone (the marker not
// written, which readers allow).
// An interrupted batch: the cut first, then (synced apart, so that no power cut clears the mark
// and leaves the records) the mark cleared; dying in between leaves the mark, which the next
// writer clears with nothing left to cut.
// A count one past the records: the cut of the partial record and the lower count, in either
// order (each alone leaves the same two cases).
Status Dbf::ClearLeftover() {
    if (tail_ != Tail::kLeftover && tail_ != Tail::kBatch && tail_ != Tail::kShort) return Ok();
    uint64_t end = headerLength_ + static_cast<uint64_t>(count_) * recordLength_;
    if (size_ > end + 1 || tail_ != Tail::kBatch) {
        CB_TRY(file_.Truncate(end));
        uint8_t eof = 0x1A;
        CB_TRY(cache_.Write(end, &eof, 1));
    }
    cache_.Invalidate();
    if (tail_ == Tail::kBatch) {
        CB_TRY(SyncWrites());
        uint8_t zero[4] = {};
        CB_TRY(cache_.Write(24, zero, 4));
        std::memcpy(header_ + 24, zero, 4);
    }
    if (tail_ == Tail::kShort) {
        uint8_t c[4];
        Put32(c, count_);
        CB_TRY(cache_.Write(4, c, 4));
        std::memcpy(header_ + 4, c, 4);
    }
    if (size_ > end + 1) size_ = end + 1;
    tail_ = Tail::kClean;
    return Ok();
}

Status Dbf::ReadLeftover(uint8_t* rec, bool* whole) {
    uint64_t at = RecordOffset(count_ + 1);
    *whole = tail_ == Tail::kLeftover && size_ >= at + recordLength_;
    if (!*whole) return Ok();
    return file_.ReadExact(at, rec, recordLength_, "the record past the count");
}

// Four bytes in place: dying here leaves the leftover as it was, which the next writer judges
// again.
Status Dbf::CountLeftover() {
    uint8_t c[4];
    Put32(c, count_ + 1);
    CB_TRY(cache_.Write(4, c, 4));
    std::memcpy(header_ + 4, c, 4);
    ++count_;
    cache_.Invalidate();
    JudgeTail(size_);
    return Ok();
}

bool Dbf::BatchMarked() const { return Get32(header_ + 24) == (count_ ^ kBatchTag); }

Status Dbf::ClearInterruptedBatch() {
    if (!BatchMarked()) return Ok();
    CB_TRY(RefreshTail());
    return ClearLeftover();
}

Status Dbf::RefuseDamagedTail() const {
    if (tail_ != Tail::kDamaged) return Ok();
    uint64_t end = headerLength_ + static_cast<uint64_t>(count_) * recordLength_;
    return Fail(CB_E_DATA, file_,
                "the header counts " + std::to_string(count_) + " records but the file holds " +
                    std::to_string((size_ - end) / recordLength_) +
                    " more; the count is damaged, and writing could overwrite records");
}

Status Dbf::HeaderProblems(std::vector<std::string>* problems, const std::string& leftover) {
    uint64_t size = 0;
    CB_TRY(file_.Size(&size));
    uint8_t h[32];
    CB_TRY(file_.ReadExact(0, h, 32, "the header"));
    uint32_t count = Get32(h + 4);
    uint64_t end = headerLength_ + static_cast<uint64_t>(count) * recordLength_;
    if (Get32(h + 24) == (count ^ kBatchTag)) {
        if (size > end + 1)
            problems->push_back(file_.Name() + ": " + std::to_string(size - end) +
                                " bytes follow the last record: an interrupted batch of appends; the next "
                                "writer's open removes it");
    } else if (end > size && (size - headerLength_) / recordLength_ + 1 == count) {
        problems->push_back(file_.Name() + ": the header counts " + std::to_string(count) +
                            " records but the file ends after " + std::to_string(count - 1) +
                            ": an interrupted append, whose record never reached the file; the next "
                            "writer's open lowers the count");
    } else if (end > size) {
        problems->push_back(file_.Name() + ": the header counts " + std::to_string(count) +
                            " records but the file ends after " +
                            std::to_string((size - headerLength_) / recordLength_));
    } else if (size > end + recordLength_ + 1) {
        problems->push_back(
            file_.Name() + ": " + std::to_string(size - end) +
            " bytes follow the last counted record, more than one record: the record count is damaged");
    } else if (size > end + 1 && !leftover.empty()) {
        problems->push_back(file_.Name() + ": " + leftover);
    } else if (size > end + 1) {
        problems->push_back(file_.Name() + ": " + std::to_string(size - end) +
                            " bytes of an interrupted append follow the last record (not damage: the next "
                            "writer to open the table or a reindex clears them)");
    } else if (size == end + 1) {
        uint8_t eof = 0;
        CB_TRY(file_.ReadExact(end, &eof, 1, "the end marker"));
        if (eof != 0x1A)
            problems->push_back(file_.Name() + ": the byte after the last record is not the 0x1A end marker");
    }
    uint8_t term = 0;
    CB_TRY(file_.ReadExact(32 + 32 * fields_.size(), &term, 1, "the header terminator"));
    if (term != 0x0D)
        problems->push_back(file_.Name() + ": the header terminator is " + Hex2(term) + ", not 0x0D");
    return Ok();
}

int Dbf::FindField(const std::string& upperName) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (!(fieldFlags_[i] & 0x01) && fields_[i].name == upperName) return static_cast<int>(i);
    return -1;
}

FieldResolver Dbf::Resolver() const {
    return [this](const std::string& name) -> const FieldDesc* {
        std::string u = AsciiUpper(name);
        int i = FindField(u);
        if (i < 0 && !backlink_.empty()) {
            LoadLongNames();
            for (size_t k = 0; k < longNames_.size() && i < 0; ++k)
                if (!longNames_[k].empty() && longNames_[k] == u) i = static_cast<int>(k);
        }
        if (i < 0 && u.size() > 10) i = FindField(u.substr(0, 10));
        return i < 0 ? nullptr : &fields_[i];
    };
}

// A database container is itself a table: a "Table" record names each table, and its "Field"
// records (whose PARENTID is the table's OBJECTID) give the long names of its fields in field
// order. Anything unexpected leaves the long names empty; names then fall back to cutting.
void Dbf::LoadLongNames() const {
    longNamesLoaded_ = true;
    std::string link = backlink_;
    for (char& c : link)
        if (c == '\\') c = '/';
    size_t cut = path_.find_last_of("/\\");
    std::string dir = cut == std::string::npos ? "" : path_.substr(0, cut + 1);
    size_t slash = link.find_last_of('/');
    std::string head = slash == std::string::npos ? "" : link.substr(0, slash + 1);
    std::string tail = link.substr(head.size()), lower = AsciiLower(tail);
    Dbf dbc;
    bool opened = false;
    for (const std::string& n : {tail, AsciiUpper(tail), lower})
        if (!opened) opened = dbc.Open(hooks_, dir + head + n, true).ok();
    if (!opened || dbc.Count() > 100000) return;
    int fId = dbc.FindField("OBJECTID"), fParent = dbc.FindField("PARENTID"),
        fType = dbc.FindField("OBJECTTYPE"), fName = dbc.FindField("OBJECTNAME");
    if (fId < 0 || fParent < 0 || fType < 0 || fName < 0) return;
    std::string base = BaseName(path_);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    base = AsciiUpper(base);
    std::vector<uint8_t> rec(dbc.RecordLength());
    std::string id, parent, type, obj, tableId;
    std::vector<std::string> names;
    for (uint32_t r = 1; r <= dbc.Count(); ++r) {
        if (!dbc.ReadRecord(r, rec.data()).ok()) return;
        if (rec[0] == '*') continue;
        RecordView view{rec.data(), rec.size(), dbc.NullFlags()};
        FieldText(dbc.fields_[fId], view, id);
        FieldText(dbc.fields_[fParent], view, parent);
        FieldText(dbc.fields_[fType], view, type);
        FieldText(dbc.fields_[fName], view, obj);
        type = AsciiUpper(TrimText(type.data(), type.size()));
        obj = AsciiUpper(TrimText(obj.data(), obj.size()));
        if (type == "TABLE" && obj == base && tableId.empty())
            tableId = id;
        else if (type == "FIELD" && !tableId.empty() && parent == tableId)
            names.push_back(obj);
    }
    // The names go to the fields in order, system fields (_NullFlags) aside.
    std::vector<std::string> byField(fields_.size());
    size_t k = 0;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if ((fieldFlags_[i] & 0x01) || fields_[i].type == '0') continue;
        if (k >= names.size()) return;
        byField[i] = names[k++];
    }
    if (k == names.size()) longNames_.swap(byField);
}

void Dbf::BlankRecord(uint8_t* rec) const {
    std::memset(rec, ' ', recordLength_);
    for (const FieldDesc& f : fields_)
        if (BlankIsZeros(f)) std::memset(rec + f.offset, 0, f.len);
}

bool Dbf::ReadFromRun(uint32_t recno, uint8_t* out) const {
    if (run_.empty() || recno <= runFrom_) return false;
    std::memcpy(out, run_.data() + static_cast<size_t>(recno - runFrom_ - 1) * recordLength_, recordLength_);
    return true;
}

// A record begins with its deletion flag, ' ' or '*'. Any other first byte is read again
// through the file functions: a file cut under its view by another program reads as zeros up to
// the end of the page the cut fell in, where the file functions tell the record is gone.
Status Dbf::CheckFlag(uint32_t recno, uint8_t* out) {
    if (out[0] == ' ' || out[0] == '*') return Ok();
    return file_.ReadExactUnmapped(RecordOffset(recno), out, recordLength_, "the record");
}

Status Dbf::ReadRecord(uint32_t recno, uint8_t* out) {
    if (ReadFromRun(recno, out)) return Ok();
    CB_TRY(cache_.Read(RecordOffset(recno), out, recordLength_, "the record"));
    return CheckFlag(recno, out);
}

Status Dbf::RereadRecord(uint32_t recno, uint8_t* out) {
    if (ReadFromRun(recno, out)) return Ok();
    cache_.Invalidate();
    CB_TRY(file_.ReadExact(RecordOffset(recno), out, recordLength_, "the record"));
    return CheckFlag(recno, out);
}

Status Dbf::ReadRecordFresh(uint32_t recno, uint8_t* out) {
    if (ReadFromRun(recno, out)) return Ok();
    CB_TRY(file_.ReadExact(RecordOffset(recno), out, recordLength_, "the record"));
    return CheckFlag(recno, out);
}

// Dying during this write leaves the record partly old, partly new; nothing else changes.
Status Dbf::WriteRecord(uint32_t recno, const uint8_t* rec) {
    return cache_.Write(RecordOffset(recno), rec, recordLength_);
}

Status Dbf::RefreshCount() {
    // A pending run is this handle's own: the header lock keeps every other writer out.
    if (!run_.empty()) return Ok();
    // the count at 4, the index generation at 16, the change counter at 20, the batch mark at 24
    uint8_t h[24];
    CB_TRY(file_.ReadExact(4, h, sizeof h, "the record count"));
    std::memcpy(header_ + 16, h + 12, 12);
    const uint8_t* c = h;
    uint32_t n = Get32(c);
    // A count one past the records stays so until a writer appends or lowers it: the size is
    // looked at again each time.
    if (n != Get32(header_ + 4) || tail_ == Tail::kShort) {
        uint64_t size = 0;
        CB_TRY(file_.Size(&size));
        uint8_t was[4];
        std::memcpy(was, header_ + 4, 4);
        std::memcpy(header_ + 4, c, 4);
        Status st = AdoptCount(n, size);
        if (!st.ok()) {
            std::memcpy(header_ + 4, was, 4);
            return st;
        }
        cache_.Invalidate();
    }
    return Ok();
}

Status Dbf::Revalidate() {
    uint8_t h[8];
    CB_TRY(file_.ReadExact(0, h, 8, "the header"));
    if (std::memcmp(h + 1, header_ + 1, 7) == 0) return Ok();
    std::memcpy(header_ + 1, h + 1, 3);
    cache_.Invalidate();
    return RefreshCount();
}

// Order matters for a crash: the record and its 0x1A go first, past the counted records, so
// dying before the count is written leaves the table exactly as it was (the extra bytes are not
// records). Only the header write of the date, count and change counter makes the record part
// of the table.
Status Dbf::AppendRecord(const uint8_t* rec) {
    if (count_ >= 0x3FFFFFFFu) return Fail(CB_E_WRITE, file_, "the table cannot hold more records");
    uint64_t end = RecordOffset(count_ + 1) + recordLength_;
    if (end + 1 > 0x7FFFFFFFull - count_ - 2)
        return Fail(CB_E_WRITE, file_, "the table would grow into its lock area near 2 GB");
    std::memcpy(scratch_.data(), rec, recordLength_);
    scratch_[recordLength_] = 0x1A;
    CB_TRY(cache_.Write(RecordOffset(count_ + 1), scratch_.data(), scratch_.size()));
    // The record whole on the disk before the count takes it in, when writes are synced apart.
    CB_TRY(SyncWrites());
    // Bytes 1 to 23 in one write: the date, the new count and the change counter move, the
    // bytes between them are written as they stand.
    uint8_t hdr[23];
    std::memcpy(hdr, header_ + 1, sizeof hdr);
    TodayYmd(hdr);
    Put32(hdr + 3, count_ + 1);
    Put32(hdr + 19, ChangeCount() + 1);
    CB_TRY(cache_.Write(1, hdr, sizeof hdr));
    std::memcpy(header_ + 1, hdr, sizeof hdr);
    ++count_;
    if (size_ < end + 1) size_ = end + 1;
    tail_ = Tail::kClean;
    return Ok();
}

Status Dbf::AppendToRun(const uint8_t* rec) {
    if (count_ >= 0x3FFFFFFFu) return Fail(CB_E_WRITE, file_, "the table cannot hold more records");
    uint64_t end = RecordOffset(count_ + 1) + recordLength_;
    if (end + 1 > 0x7FFFFFFFull - count_ - 2)
        return Fail(CB_E_WRITE, file_, "the table would grow into its lock area near 2 GB");
    if (run_.empty()) runFrom_ = count_;
    run_.insert(run_.end(), rec, rec + recordLength_);
    ++count_;
    return Ok();
}

// Where it dies: before the mark, nothing changed; after it, before the last header write, the
// mark matches the count and the records past it are the batch's, which the next writer cuts
// off (the batch wholly absent); after it, the batch is wholly there.
Status Dbf::WriteRun() {
    if (run_.empty()) return Ok();
    constexpr size_t kChunk = 256 * 1024;
    uint32_t n = count_ - runFrom_;
    std::memcpy(reserved24_, header_ + 24, 4);
    uint8_t mark[4];
    Put32(mark, runFrom_ ^ kBatchTag);
    Status st = cache_.Write(24, mark, 4);
    if (st.ok()) {
        marked_ = true;
        std::memcpy(header_ + 24, mark, 4);
        // The mark on the disk before any record past the count, and the records before the
        // count: a disk that wrote them back in another order would leave records past the
        // count that no mark explains, or a count past the records.
        st = SyncWrites();
    }
    run_.push_back(0x1A);
    uint64_t at = RecordOffset(runFrom_ + 1);
    for (size_t done = 0; st.ok() && done < run_.size(); done += kChunk)
        st = cache_.Write(at + done, run_.data() + done, std::min(kChunk, run_.size() - done));
    run_.pop_back();
    if (st.ok()) st = SyncWrites();
    if (st.ok()) {
        // Bytes 1 to 27 in one write: the date, the count and the change counter move, the mark
        // goes, the bytes between them are written as they stand.
        uint8_t hdr[27];
        std::memcpy(hdr, header_ + 1, sizeof hdr);
        TodayYmd(hdr);
        Put32(hdr + 3, count_);
        Put32(hdr + 19, ChangeCount() + n);
        std::memcpy(hdr + 23, reserved24_, 4);
        st = cache_.Write(1, hdr, sizeof hdr);
        if (st.ok()) {
            std::memcpy(header_ + 1, hdr, sizeof hdr);
            marked_ = false;
        }
    }
    if (!st.ok()) {
        UndoAppend(runFrom_);
        return st;
    }
    run_.clear();
    uint64_t end = RecordOffset(count_ + 1);
    if (size_ < end + 1) size_ = end + 1;
    tail_ = Tail::kClean;
    return Ok();
}

// Dying after the new next value is written but before the record is appended skips one
// value, which autoincrement fields allow.
Status Dbf::TakeAutoincrement(uint8_t* rec) {
    for (size_t i = 0; i < fields_.size(); ++i) {
        if ((fieldFlags_[i] & 0x0C) != 0x0C || fields_[i].type != 'I') continue;
        uint64_t at = 32 + 32 * i + 19;
        uint8_t d[5];
        CB_TRY(file_.ReadExact(at, d, 5, "a field descriptor"));
        uint32_t next = Get32(d);
        uint8_t step = d[4] ? d[4] : 1;
        Put32(rec + fields_[i].offset, next);
        SetFieldNull(fields_[i], RecordEdit{rec, recordLength_, NullFlags()}, false);
        uint8_t n[4];
        Put32(n, next + step);
        CB_TRY(cache_.Write(at, n, 4));
    }
    return Ok();
}

// Dying here leaves either the appended record still counted (the index may then lack its
// keys, which the check reports) or the old count with extra bytes after the records, which
// readers ignore and the next append overwrites.
void Dbf::UndoAppend(uint32_t count) {
    if (!run_.empty() && count >= runFrom_) {
        run_.resize(static_cast<size_t>(count - runFrom_) * recordLength_);
        count_ = count;
        return;
    }
    run_.clear();
    if (marked_ && cache_.Write(24, reserved24_, 4).ok()) {
        std::memcpy(header_ + 24, reserved24_, 4);
        marked_ = false;
    }
    if (!run_.empty()) {
        count_ = runFrom_;
        run_.clear();
    }
    uint8_t c[4];
    Put32(c, count);
    if (cache_.Write(4, c, 4).ok()) {
        Put32(header_ + 4, count);
        count_ = count;
    }
    uint64_t end = headerLength_ + static_cast<uint64_t>(count_) * recordLength_;
    uint8_t eof = 0x1A;
    if (file_.Truncate(end).ok()) cache_.Write(end, &eof, 1);
    cache_.Invalidate();
}

// Three bytes in place: dying here leaves the old date or the new one.
Status Dbf::WriteDate() {
    uint8_t ymd[3];
    TodayYmd(ymd);
    if (std::memcmp(ymd, header_ + 1, 3) == 0) return Ok();
    CB_TRY(cache_.Write(1, ymd, 3));
    std::memcpy(header_ + 1, ymd, 3);
    return Ok();
}

// One byte in place: dying here leaves the flag as it was or as it should be.
Status Dbf::SetCdxFlag(bool on) {
    uint8_t f = static_cast<uint8_t>(on ? header_[28] | kDbfFlagCdx : header_[28] & ~kDbfFlagCdx);
    if (f == header_[28]) return Ok();
    CB_TRY(cache_.Write(28, &f, 1));
    header_[28] = f;
    return Ok();
}

// The header lock nests: a step that takes it while its caller holds it (a read looked at again
// under the lock that checks an empty tag) only counts, since a Windows handle that locks a
// range it holds waits for itself. A joined range that still holds the header's byte (the table
// released first) serves again without a call.
Status Dbf::LockHeader(bool wait) {
    if (headerDepth_ > 0 || joined_) {
        ++headerDepth_;
        return Ok();
    }
    CB_TRY(file_.Lock(HeaderLockOffset(), 1, wait));
    headerLocked_ = HeaderLockOffset();
    headerDepth_ = 1;
    return Ok();
}
Status Dbf::UnlockHeader() {
    if (headerDepth_ > 1) {
        --headerDepth_;
        return Ok();
    }
    headerDepth_ = 0;
    return joined_ ? ReleaseJoined() : file_.Unlock(headerLocked_, 1);
}
Status Dbf::LockRecord(uint32_t recno, bool wait) {
    CB_TRY(file_.Lock(RecordLockOffset(recno), 1, wait));
    recordLocked_ = RecordLockOffset(recno);
    return Ok();
}
Status Dbf::UnlockRecord(uint32_t) { return file_.Unlock(recordLocked_, 1); }

namespace {

// The range FoxPro locks for a whole table, which covers every record's lock and ends right
// before the header's lock (a structural index) or starts right after it (none).
void TableLockRange(bool cdx, uint64_t* offset, uint64_t* length) {
    *offset = cdx ? 0x77FFFFFFull : 0x40000001ull;
    *length = cdx ? 0x07FFFFFFull : 0x3FFFFFFDull;
}

} // namespace

Status Dbf::LockTable(bool wait) {
    // The joined range kept for the header still covers the table's.
    if (joined_) {
        tableHeld_ = true;
        return Ok();
    }
    uint64_t offset = 0, length = 0;
    TableLockRange(HasCdxFlag(), &offset, &length);
    CB_TRY(file_.Lock(offset, length, wait));
    tableLocked_ = offset;
    tableLockLength_ = length;
    tableHeld_ = true;
    return Ok();
}
Status Dbf::UnlockTable() {
    tableHeld_ = false;
    return joined_ ? ReleaseJoined() : file_.Unlock(tableLocked_, tableLockLength_);
}

Status Dbf::LockTableAndHeader(bool wait) {
    uint64_t offset = 0, length = 0;
    TableLockRange(HasCdxFlag(), &offset, &length);
    // The header's byte follows the table's range, or comes right before it.
    if (!HasCdxFlag()) --offset;
    ++length;
    CB_TRY(file_.Lock(offset, length, wait));
    tableLocked_ = offset;
    tableLockLength_ = length;
    tableHeld_ = joined_ = true;
    headerDepth_ = 1;
    return Ok();
}

// A joined range goes only once neither of its locks is held.
Status Dbf::ReleaseJoined() {
    if (tableHeld_ || headerDepth_ > 0) return Ok();
    joined_ = false;
    return file_.Unlock(tableLocked_, tableLockLength_);
}

namespace {

// A new table's field name: 1 to 10 letters, digits or _, not starting with a digit, and not one
// that an earlier field has (names: those so far, upper case).
Status NewFieldName(const FIELD4INFO& fi, const std::string& table, std::vector<std::string>* names,
                    std::string* out) {
    std::string nm = fi.name ? AsciiUpper(fi.name) : "";
    bool ok =
        !nm.empty() && nm.size() <= 10 && (std::isalpha(static_cast<unsigned char>(nm[0])) || nm[0] == '_');
    for (char c : nm)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') ok = false;
    if (!ok)
        return Fail(CB_E_PARAM, table,
                    "\"" + std::string(fi.name ? fi.name : "") + "\" is not a valid field name");
    for (const std::string& o : *names)
        if (o == nm) return Fail(CB_E_PARAM, table, "the field name " + nm + " is given twice");
    names->push_back(nm);
    *out = nm;
    return Ok();
}

// A new table's field as its type settles it: the length the type fixes or the caller's within
// its range, the decimals likewise, and the binary flag (see FieldType).
Status NewFieldShape(const FIELD4INFO& fi, const std::string& nm, const std::string& table, int* len,
                     int* dec, uint8_t* flags) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(fi.type)));
    const FieldType* t = FindFieldType(letter);
    if (t == nullptr || t->maxLength == 0)
        return Fail(CB_E_PARAM, table,
                    "field " + nm + " has the unsupported type '" + std::string(1, fi.type) + "'");
    *len = t->newLength ? t->newLength : fi.len;
    if (*len < 1 || *len > t->maxLength)
        return Fail(CB_E_PARAM, table,
                    std::string(t->kind) + " " + nm + " needs a length of 1 to " +
                        std::to_string(t->maxLength));
    *dec = t->decimals >= 0 ? t->decimals : fi.dec;
    // A number of its own length keeps room for a digit and the point beside its decimals.
    bool roomy = t->length != 0 || *dec == 0 || *dec <= *len - 2;
    if (*dec < 0 || *dec > t->maxDecimals || !roomy)
        return Fail(CB_E_PARAM, table,
                    std::string(t->kind) + " " + nm + " cannot have " + std::to_string(*dec) + " decimals");
    *flags = t->binary ? 0x04 : 0;
    return Ok();
}

// One field descriptor of a new table, at d, its field starting at *offset (moved past it).
Status NewDescriptor(const FIELD4INFO& fi, const std::string& table, std::vector<std::string>* names,
                     uint8_t* d, uint32_t* offset) {
    std::string nm;
    CB_TRY(NewFieldName(fi, table, names, &nm));
    int len = 0, dec = 0;
    uint8_t flags = 0;
    CB_TRY(NewFieldShape(fi, nm, table, &len, &dec, &flags));
    std::memcpy(d, nm.data(), nm.size());
    d[11] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(fi.type)));
    Put32(d + 12, *offset);
    d[16] = static_cast<uint8_t>(len);
    d[17] = static_cast<uint8_t>(dec);
    d[18] = flags;
    *offset += static_cast<uint32_t>(len);
    if (*offset > kMaxRecordLength)
        return Fail(CB_E_PARAM, table, "the record would be longer than 65,500 bytes");
    return Ok();
}

} // namespace

// A new table is written in one piece, still without its version byte; dying before
// FinishCreate leaves a file that the next open refuses, so the caller simply creates it again.
//   1. Each field's descriptor (NewDescriptor: its name, then its type's rules).
//   2. The fixed header: no records, today's date, the lengths, the flags, the code page.
//   3. The terminator and the end-of-file marker; the file written and closed (synced).
Status Dbf::Create(const cb_file_hooks* hooks, const std::string& path, const FIELD4INFO* fields, int nFields,
                   bool withCdx, bool sync) {
    std::string name = BaseName(path);
    if (fields == nullptr || nFields < 1 || nFields > kMaxFields)
        return Fail(CB_E_PARAM, name, "a table needs 1 to 255 fields");
    std::vector<uint8_t> hdr(32 + 32 * static_cast<size_t>(nFields) + 1 + 263, 0);
    uint32_t offset = 1;
    bool memo = false;
    std::vector<std::string> names;
    for (int i = 0; i < nFields; ++i) {
        CB_TRY(NewDescriptor(fields[i], name, &names, hdr.data() + 32 + 32 * i, &offset));
        memo = memo || IsMemoType(static_cast<char>(hdr[32 + 32 * i + 11]));
    }
    hdr[0] = 0x00; // FinishCreate writes 0x30
    TodayYmd(hdr.data() + 1);
    Put32(hdr.data() + 4, 0);
    Put16(hdr.data() + 8, static_cast<uint32_t>(hdr.size()));
    Put16(hdr.data() + 10, offset);
    hdr[28] = static_cast<uint8_t>((withCdx ? kDbfFlagCdx : 0) | (memo ? kDbfFlagMemo : 0));
    hdr[29] = 0x03; // Windows ANSI (1252)
    hdr[32 + 32 * nFields] = 0x0D;
    hdr.push_back(0x1A);
    File f(CB_PART_TABLE);
    CB_TRY(f.Open(hooks, path, CB_OPEN_CREATE));
    CB_TRY(f.Write(0, hdr.data(), hdr.size()));
    return f.CloseNew(sync);
}

Status Dbf::FinishCreate() {
    uint8_t v = 0x30;
    CB_TRY(cache_.Write(0, &v, 1));
    header_[0] = v;
    return Ok();
}

void TodayYmd(uint8_t out[3]) {
    // Every append writes the date: the calendar conversion runs once a second at most.
    static thread_local std::time_t last = -1;
    static thread_local uint8_t ymd[3];
    std::time_t t = std::time(nullptr);
    if (t != last) {
        std::tm tm = {};
#ifdef _WIN32
        localtime_s(&tm, &t);
#else
        localtime_r(&t, &tm);
#endif
        ymd[0] = static_cast<uint8_t>(tm.tm_year % 100);
        ymd[1] = static_cast<uint8_t>(tm.tm_mon + 1);
        ymd[2] = static_cast<uint8_t>(tm.tm_mday);
        last = t;
    }
    std::memcpy(out, ymd, 3);
}

} // namespace cbase
