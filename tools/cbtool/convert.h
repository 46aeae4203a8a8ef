// cbtool convert: a conversion from the command line over the catalogue tables, found and
// computed as the Conversion page finds and computes it.
// Portable: no platform header.
#ifndef TOOLS_CBTOOL_CONVERT_H
#define TOOLS_CBTOOL_CONVERT_H

#include <string>
#include <vector>

// The order in which a sorted list of the program lists two names: < 0 when a comes first.
// Letters compare without case and without accents, after digits, which come after the other
// characters; hyphens and apostrophes count only between names that are otherwise equal (the
// name with fewer of them first). Names that differ only in case compare equal.
int CompareListNames(const std::string& a, const std::string& b);

// Text between the tables, which hold Windows-1252, and the command prompt. On Windows the
// console takes the tables' bytes as they are; elsewhere a terminal speaks UTF-8, so an
// argument that is UTF-8 of characters Windows-1252 has becomes those bytes (anything else is
// taken as it is), and what is shown is written as UTF-8.
std::string FromTerminal(const std::string& text);
std::string ToTerminal(const std::string& text);

// The value of the settings file's key as the platform's initialization-file functions read
// it: the first section of that name, then the first key of that name in it, both compared
// without case, the blanks around the value cut and one pair of quotes around it taken off.
// False when the text holds no such key.
bool ReadIniValue(const std::string& text, const std::string& section, const std::string& key,
                  std::string* value);
// The value as the platform reads an integer setting: leading blanks, a sign, then decimal
// digits, or hexadecimal after 0x, octal after 0o, binary after 0b, up to the first character
// that is none of them; 0 without digits.
int IniInteger(const std::string& value);

// The command: args are QUANTITY FROM [TO] and the options --data FOLDER, --digits N and
// --category NAME. Prints the result or the listing on standard output and what went wrong on
// standard error; returns the exit code (0 done, 1 a unit or a table that cannot be converted
// with or read, 2 wrong usage, a quantity that is no number, a name no unit or more than one
// has).
int ConvertCommand(const std::vector<std::string>& args);

#endif
