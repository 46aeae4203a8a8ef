#include "catalogue/tables.h"

CTable::CTable(CODE4* code4, const char* path) : m_pData(code4 ? d4open(code4, path) : nullptr) {}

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

void CUnitTable::LoadFields() {
    m_strId = GetField("ID");
    m_strCategory = GetField("CATEGORY");
    m_strCatId = GetField("CATID");
    m_strName = GetField("NAME");
    m_strQtyString = GetField("QTYSTRING");
    m_strHide = GetField("HIDE");
}

void CUnitTable::StoreFields() {
    SetField("ID", m_strId);
    SetField("CATEGORY", m_strCategory);
    SetField("CATID", m_strCatId);
    SetField("NAME", m_strName);
    SetField("QTYSTRING", m_strQtyString);
    SetField("HIDE", m_strHide);
}

void CCategoryTable::LoadFields() {
    m_strId = GetField("ID");
    m_strName = GetField("NAME");
}

void CCategoryTable::StoreFields() {
    SetField("ID", m_strId);
    SetField("NAME", m_strName);
}
