// The settings store: every setting is one value in QUORVEL.INI, named Section_Key
// ("Main_DataDir", "Last_Category"). Each read and write is one call of the platform's
// initialization-file functions, in their wide form; the store keeps no values of its own. What
// the platform answered to a write is kept for the program (LastProfileWriteError) and a refused
// write is traced; the callers' results stay as they are.
//
// The file's path is UTF-8. The file may be UTF-16 with a byte-order mark, which holds a folder
// of any name, or single-byte text in the ANSI code page, as earlier versions and editors wrote
// it; the platform reads and writes either in its own form and never turns one into the other.
// Setting names and the program's texts are single-byte and pass through the ANSI code page, as
// the platform's ANSI functions passed them; paths (GetProfilePath, WriteProfilePath) are UTF-8.
#ifndef APP_SETTINGS_H
#define APP_SETTINGS_H

#include "app/settingname.h"

#ifdef _WIN32
#include <windows.h>
// The store's own GetProfileInt, not the platform's WIN.INI function of that name.
#undef GetProfileInt
#endif

// The path of the settings file (UTF-8, cut to PATH_TEXT_BYTES - 1 bytes); until it is set the
// path is the placeholder "To be initialized". The file need not exist.
void SetProfileFile(const char* path);
// Makes the settings file, empty, as UTF-16 with its byte-order mark, so that the values written
// next keep every character. Returns 1; 0 when the file exists already or cannot be made (the
// writes that follow then go to the platform as they are).
int CreateProfileFile();

// The value into `buffer`, cut to capacity - 1 characters; "" for a missing file, section or
// key. Returns 1.
int GetProfileText(const char* name, char* buffer, int capacity);
// Stores the text (an empty text leaves the key with an empty value). Returns 1, also when the
// platform refuses the write; that is kept (LastProfileWriteError) and traced as
// "Settings: cannot write <Section> <Key> to <file>: error <code>\n".
int WriteProfileText(const char* name, const char* text);
// A value that is a path: in UTF-8, whichever form the file has, cut to capacity - 1 bytes at a
// character's end; "" when missing. Returns 1.
int GetProfilePath(const char* name, char* buffer, int capacity);
// Stores a UTF-8 path as WriteProfileText stores a text. In a file of the ANSI code page a
// character that the code page lacks is lost, as the platform writes such a file. Returns 1.
int WriteProfilePath(const char* name, const char* path);
// The value as a decimal integer, 0 when missing.
int GetProfileInt(const char* name);
// Stores the decimal text of the value as WriteProfileText does. Returns 1.
int WriteProfileInt(const char* name, int value);
// What the platform answered to the last WriteProfileText or WriteProfileInt: 0 when it stored
// the value (and before any write), otherwise its error code, never 0 for a refusal.
unsigned long LastProfileWriteError();

// Splits the name into the current section and key, which the next operation uses. Returns 1.
int SplitSettingName(const char* name);
// The section and key of the name split last.
const char* CurrentSettingSection();
const char* CurrentSettingKey();

#endif
