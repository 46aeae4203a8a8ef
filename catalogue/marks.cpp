#include "catalogue/marks.h"

#include "catalogue/tables.h"

#include <cstring>

namespace {

bool ReadMarks(CTable* table, unsigned long (&marks)[CB_CHANGE_MARKS]) {
    return table && table->m_pData && d4change_marks(table->m_pData, marks) == CB_SUCCESS;
}

} // namespace

void CListedMarks::Read(CTable* categories, CTable* units) {
    m_bKnown = ReadMarks(categories, m_marks[0]) && ReadMarks(units, m_marks[1]);
}

bool CListedMarks::Same(const CListedMarks& other) const {
    return m_bKnown && other.m_bKnown && std::memcmp(m_marks, other.m_marks, sizeof m_marks) == 0;
}
