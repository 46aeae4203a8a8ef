#include "conversion/pagesettings.h"

#include "app/settings.h"

#include <cstdio>

namespace {

typedef std::vector<std::pair<std::string, std::string>> Kept;

Kept::const_iterator FindKept(const Kept& kept, const char* name) {
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (lstrcmpiA(it->first.c_str(), name) == 0) return it;
    return kept.end();
}

} // namespace

void CPageSettings::Read(const char* name, char* buffer, int capacity) const {
    auto kept = FindKept(m_kept, name);
    if (kept == m_kept.end()) {
        GetProfileText(name, buffer, capacity);
    } else if (buffer && capacity > 0) {
        snprintf(buffer, static_cast<size_t>(capacity), "%s", kept->second.c_str());
    }
}

bool CPageSettings::Write(const char* name, const char* value) {
    if (!value) value = "";
    WriteProfileText(name, value);
    auto kept = FindKept(m_kept, name);
    if (LastProfileWriteError() == 0) {
        if (kept != m_kept.end()) m_kept.erase(kept);
        return false;
    }
    if (kept != m_kept.end())
        m_kept[static_cast<size_t>(kept - m_kept.begin())].second = value;
    else
        m_kept.emplace_back(name, value);
    bool first = !m_refused;
    m_refused = true;
    return first;
}
