// CPageSettings: the Conversion page's remembered choices in the settings store. A write that the
// store could not make (a read-only QUORVEL.INI, a full disk: LastProfileWriteError) is kept in
// memory instead, and reads give the kept value for the rest of the run, so that the page still
// restores what the user picked. A write that succeeds later drops the kept value: the file has it.
#ifndef CONVERSION_PAGESETTINGS_H
#define CONVERSION_PAGESETTINGS_H

#include <string>
#include <utility>
#include <vector>

class CPageSettings {
public:
    // The setting's value into `buffer`, cut to capacity - 1 characters: the value kept for it,
    // else what GetProfileText reads.
    void Read(const char* name, char* buffer, int capacity) const;
    // Writes the value through WriteProfileText. True when the store refused it and it is the
    // first refusal since this object was made, so that the user is told once.
    bool Write(const char* name, const char* value);

private:
    // The kept values by setting name; names match without regard to case, as in the file.
    std::vector<std::pair<std::string, std::string>> m_kept;
    bool m_refused = false;
};

#endif
