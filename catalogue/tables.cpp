#include "catalogue/tables.h"

#include "catalogue/schema.h"

CTable::CTable(CODE4* code4, const char* path)
    : m_pData(code4 ? d4open(code4, path) : nullptr), m_pCode4(code4), m_strPath(path) {}

void CTable::SelectTag(const char* name) {
    if (!m_pData) return;
    d4tag_select(m_pData, d4tag(m_pData, name));
}

void CTable::RestoreTag(TAG4* tag) {
    if (m_pData) d4tag_select(m_pData, tag);
}

const char* CTable::GetField(const char* name) {
    FIELD4* field = m_pData ? d4field(m_pData, name) : nullptr;
    const char* text = field ? f4memo_str(field) : nullptr;
    return text ? text : "";
}

void CTable::SetField(const char* name, const char* text) {
    FIELD4* field = m_pData ? d4field(m_pData, name) : nullptr;
    if (field) f4assign(field, text ? text : "");
}

namespace {

// ASCII only, whatever the C runtime's locale.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

bool SameIgnoringCase(const char* a, const char* b, bool ignoreBlanks) {
    for (;; a++, b++) {
        if (ignoreBlanks) {
            while (*a == ' ') a++;
            while (*b == ' ') b++;
        }
        if (!*a || !*b) return *a == *b;
        if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
    }
}

bool CTable::HasField(const char* name) const {
    if (!m_pData || !name) return false;
    int count = d4num_fields(m_pData);
    for (int j = 1; j <= count; j++) {
        const char* fieldName = f4name(d4field_j(m_pData, j));
        if (fieldName && SameIgnoringCase(fieldName, name)) return true;
    }
    return false;
}

bool CUnitTable::HasScaleFields() const {
    return HasField(schema::kUnitOffset.name) && HasField(schema::kUnitReciprocal.name);
}

void CUnitTable::LoadFields() {
    m_strId = GetField("ID");
    m_strCategory = GetField("CATEGORY");
    m_strCatId = GetField("CATID");
    m_strName = GetField("NAME");
    m_strQtyString = GetField("QTYSTRING");
    m_strHide = GetField("HIDE");
    if (HasScaleFields()) {
        m_strOffset = GetField(schema::kUnitOffset.name);
        m_strReciprocal = GetField(schema::kUnitReciprocal.name);
    }
}

void CUnitTable::StoreFields() {
    SetField("ID", m_strId);
    SetField("CATEGORY", m_strCategory);
    SetField("CATID", m_strCatId);
    SetField("NAME", m_strName);
    SetField("QTYSTRING", m_strQtyString);
    SetField("HIDE", m_strHide);
    if (HasScaleFields()) {
        SetField(schema::kUnitOffset.name, m_strOffset);
        SetField(schema::kUnitReciprocal.name, m_strReciprocal);
    }
}

void CCategoryTable::LoadFields() {
    m_strId = GetField("ID");
    m_strName = GetField("NAME");
}

void CCategoryTable::StoreFields() {
    SetField("ID", m_strId);
    SetField("NAME", m_strName);
}
