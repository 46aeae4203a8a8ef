// Field values: the table of field types, the display text of a stored value, a text stored the
// way its type wants it, and memo pointers. The layout of each type is in field.h.
#include "cbase/field.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cbase/keys.h"

namespace cbase {

namespace {

// Every letter a header may hold. d4create makes C N F D L M I B Y T.
constexpr FieldType kFieldTypes[] = {
    // letter, length, binary, newLength, maxLength, decimals, maxDecimals, kind
    {'C', 0, false, 0, 254, 0, 0, "character field"}, // 1 to 254 characters
    {'N', 0, false, 0, 20, -1, 18, "numeric field"},  // up to 20 characters, 18 decimals
    {'F', 0, false, 0, 20, -1, 18, "numeric field"},  // as N
    {'D', 8, false, 8, 8, 0, 0, "date field"},        // YYYYMMDD
    {'L', 1, false, 1, 1, 0, 0, "logical field"},     // one letter
    {'M', 0, false, 4, 4, 0, 0, "memo field"},        // a block: 4 bytes (VFP) or 10 digits
    {'I', 4, true, 4, 4, 0, 0, "integer field"},      // int32
    {'B', 8, true, 8, 8, -1, 18, "double field"},     // double, shown with its decimals
    {'Y', 8, true, 8, 8, 4, 4, "currency field"},     // ten-thousandths
    {'T', 8, true, 8, 8, 0, 0, "datetime field"},     // day and milliseconds
    {'V', 0, false, 0, 0, 0, 0, "varchar field"},     // read, never created
    {'Q', 0, false, 0, 0, 0, 0, "varbinary field"},   // read, never created
    {'G', 0, false, 0, 0, 0, 0, "general field"},     // memo types: read, never created
    {'P', 0, false, 0, 0, 0, 0, "picture field"},     // likewise
    {'W', 0, false, 0, 0, 0, 0, "blob field"},        // likewise
    {'0', 0, true, 0, 0, 0, 0, "null flags field"},   // _NullFlags
};

// The digits of a text, for dates and datetimes typed with or without separators.
std::string Digits(const char* text) {
    std::string d;
    for (const char* p = text; *p; ++p)
        if (*p >= '0' && *p <= '9') d += *p;
    return d;
}

// A field that lies within the record.
bool Inside(const FieldDesc& f, size_t recordLength) {
    return static_cast<size_t>(f.offset) + f.len <= recordLength;
}

} // namespace

const FieldType* FindFieldType(char letter) {
    for (const FieldType& t : kFieldTypes)
        if (t.letter == letter) return &t;
    return nullptr;
}

bool BlankIsZeros(const FieldDesc& f) {
    if (IsMemoType(f.type)) return f.len == 4;
    const FieldType* t = FindFieldType(f.type);
    return t != nullptr && t->binary;
}

void SetNullFlagBit(const RecordEdit& r, int bit, bool on) {
    long at = r.rec ? NullFlagByte(r.nullFlags, r.len, bit) : -1;
    if (at < 0) return;
    uint8_t m = static_cast<uint8_t>(1u << (bit % 8));
    r.rec[at] = static_cast<uint8_t>(on ? r.rec[at] | m : r.rec[at] & ~m);
}

std::string TrimText(const char* p, size_t n) {
    size_t b = 0, e = n;
    while (b < e && (p[b] == ' ' || p[b] == '\0')) ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0')) --e;
    return std::string(p + b, e - b);
}

// ---- Display text ----

namespace {

void DoubleText(const FieldDesc& f, const uint8_t* p, std::string& out) {
    double v = DoubleValue(p);
    if (!std::isfinite(v)) return;
    char buf[64];
    if (std::fabs(v) >= 1e18)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.*f", f.dec, v);
    out = buf;
}

void CurrencyText(const uint8_t* p, std::string& out) {
    int64_t v = CurrencyValue(p);
    uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", v < 0 ? "-" : "",
                  static_cast<unsigned long long>(a / 10000), static_cast<unsigned long long>(a % 10000));
    out = buf;
}

// YYYYMMDDhhmmss; empty for a day outside the years 1 to 9999 or a time past the day.
void DateTimeText(const uint8_t* p, std::string& out) {
    int32_t jd = DateTimeDay(p);
    uint32_t ms = DateTimeMilliseconds(p);
    if (jd <= 0 || jd > 5373484 || ms >= 86400000u) return;
    int y, m, d;
    CivilFromJulian(jd, &y, &m, &d);
    uint32_t s = ms / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02u%02u%02u", y, m, d, s / 3600, s / 60 % 60, s % 60);
    out = buf;
}

} // namespace

void FieldText(const FieldDesc& f, const RecordView& r, std::string& out) {
    out.clear();
    if (r.rec == nullptr || !Inside(f, r.len) || FieldNull(f, r)) return;
    const uint8_t* p = r.rec + f.offset;
    const char* c = reinterpret_cast<const char*>(p);
    switch (f.type) {
    case 'C': out.assign(c, f.len); return;
    case 'V':
    case 'Q': out.assign(c, VarLength(f, r)); return;
    case 'N':
    case 'F': out = TrimText(c, f.len); return;
    case 'D':
        out = TrimText(c, f.len);
        if (out.size() != 8) out.clear();
        return;
    case 'L':
        if (LogicalTrue(p[0]))
            out = "T";
        else if (LogicalFalse(p[0]))
            out = "F";
        return;
    case 'I': out = std::to_string(IntegerValue(p)); return;
    case 'B': DoubleText(f, p, out); return;
    case 'Y': CurrencyText(p, out); return;
    case 'T': DateTimeText(p, out); return;
    default: return;
    }
}

// ---- Assigning text to a field, one type at a time ----

namespace {

// Character and varlength text: cut or padded with blanks; a shorter varlength value keeps its
// length in the last byte and sets its varlength bit.
void AssignText(const FieldDesc& f, const RecordEdit& r, const char* text, size_t tl) {
    uint8_t* p = r.rec + f.offset;
    size_t n = tl < f.len ? tl : f.len;
    std::memcpy(p, text, n);
    std::memset(p + n, ' ', f.len - n);
    if (f.type != 'C' && f.varLenBit >= 0) {
        bool shorter = n < f.len;
        if (shorter) p[f.len - 1] = static_cast<uint8_t>(n);
        SetNullFlagBit(r, f.varLenBit, shorter);
    }
}

// Numbers right-aligned with their decimals, '*' when too wide, blank when not a number.
void AssignNumber(const FieldDesc& f, uint8_t* p, const char* text, size_t tl) {
    std::memset(p, ' ', f.len);
    std::string t = TrimText(text, tl);
    if (t.empty()) return;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || !std::isfinite(v)) return;
    if (v == 0) v = 0; // no "-0"
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, "%*.*f", static_cast<int>(f.len), static_cast<int>(f.dec), v);
    if (n < 0 || n > f.len)
        std::memset(p, '*', f.len);
    else
        std::memcpy(p, buf, f.len);
}

void AssignDate(uint8_t* p, const char* text) {
    std::string d = Digits(text);
    if (d.size() == 8)
        std::memcpy(p, d.data(), 8);
    else
        std::memset(p, ' ', 8);
}

void AssignLogical(uint8_t* p, const char* text) {
    const char* q = text;
    while (*q == ' ') ++q;
    p[0] = LogicalTrue(static_cast<uint8_t>(*q)) ? 'T' : LogicalFalse(static_cast<uint8_t>(*q)) ? 'F' : ' ';
}

void AssignInteger(uint8_t* p, const char* text) {
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    Put32(p, static_cast<uint32_t>(static_cast<int32_t>(v)));
}

void AssignDouble(uint8_t* p, const char* text) {
    double v = std::strtod(text, nullptr);
    std::memcpy(p, &v, 8);
}

// Currency: a 64-bit count of ten-thousandths.
void AssignCurrency(uint8_t* p, const char* text) {
    double v = std::strtod(text, nullptr) * 10000.0;
    int64_t i = std::isfinite(v) && std::fabs(v) < 9.2e18 ? static_cast<int64_t>(std::llround(v)) : 0;
    Put32(p, static_cast<uint32_t>(static_cast<uint64_t>(i)));
    Put32(p + 4, static_cast<uint32_t>(static_cast<uint64_t>(i) >> 32));
}

// A datetime from the digits of YYYYMMDD[hh[mm[ss]]]: its day number and milliseconds, zeros
// when the date is not one; a time out of range counts as midnight.
void AssignDateTime(uint8_t* p, const char* text) {
    std::string d = Digits(text);
    uint32_t jd = 0, ms = 0;
    if (d.size() >= 8) {
        int y = std::atoi(d.substr(0, 4).c_str()), m = std::atoi(d.substr(4, 2).c_str()),
            dd = std::atoi(d.substr(6, 2).c_str());
        if (m >= 1 && m <= 12 && dd >= 1 && dd <= 31) {
            jd = static_cast<uint32_t>(JulianDay(y, m, dd));
            int h = d.size() >= 10 ? std::atoi(d.substr(8, 2).c_str()) : 0;
            int mi = d.size() >= 12 ? std::atoi(d.substr(10, 2).c_str()) : 0;
            int s = d.size() >= 14 ? std::atoi(d.substr(12, 2).c_str()) : 0;
            if (h < 24 && mi < 60 && s < 60) ms = static_cast<uint32_t>((h * 3600 + mi * 60 + s) * 1000);
        }
    }
    Put32(p, jd);
    Put32(p + 4, ms);
}

} // namespace

void FieldAssign(const FieldDesc& f, const RecordEdit& r, const char* text) {
    if (r.rec == nullptr || !Inside(f, r.len)) return;
    uint8_t* p = r.rec + f.offset;
    if (text == nullptr) text = "";
    SetFieldNull(f, r, false);
    switch (f.type) {
    case 'C':
    case 'V':
    case 'Q': AssignText(f, r, text, std::strlen(text)); return;
    case 'N':
    case 'F': AssignNumber(f, p, text, std::strlen(text)); return;
    case 'D': AssignDate(p, text); return;
    case 'L': AssignLogical(p, text); return;
    case 'I': AssignInteger(p, text); return;
    case 'B': AssignDouble(p, text); return;
    case 'Y': AssignCurrency(p, text); return;
    case 'T': AssignDateTime(p, text); return;
    default: return;
    }
}

// ---- Memo pointers ----

uint32_t MemoBlock(const FieldDesc& f, const uint8_t* rec) {
    const uint8_t* p = rec + f.offset;
    if (f.len == 4) return Get32(p);
    if (f.len != 10) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
        if (p[i] == ' ') continue;
        if (p[i] < '0' || p[i] > '9') return 0;
        v = v * 10 + (p[i] - '0');
        if (v > 0xFFFFFFFFull) return 0;
    }
    return static_cast<uint32_t>(v);
}

void SetMemoBlock(const FieldDesc& f, uint8_t* rec, uint32_t block) {
    uint8_t* p = rec + f.offset;
    if (f.len == 4) {
        Put32(p, block);
    } else if (f.len == 10) {
        std::memset(p, ' ', 10);
        if (block != 0) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%10lu", static_cast<unsigned long>(block));
            std::memcpy(p, buf, 10);
        }
    }
}

} // namespace cbase
