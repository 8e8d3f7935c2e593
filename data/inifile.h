#pragma once
#include <QString>

// Reading of the configuration file id.ini in the program folder.
namespace inifile {

constexpr int MaxValueLength = 2047;

// The program's id.ini: in the configuration folder, or in the program folder
// when only that one has it (programfolder::find).
QString path();

// Path rule on a given program file name: cut after its last separator
// (keeping a root's separator), then append "id.ini".
QString pathFor(const QString &programFile);

// One value of a section and key, read afresh from the file (UTF-8, a byte-order
// mark accepted), at most 2047 characters; the empty text when the file, the
// section or the key is missing.
QString read(const QString &file, const QString &section, const QString &key);

// "地址" and "版本" of section "服务器地址" in the program's id.ini.
QString connectionString();
QString localVersion();

// Why the program's id.ini gives no connection string, naming the path
// read: the file is missing (and which command sets the desk up), cannot be
// read, or has no "地址".
QString missingAddressMessage();

} // namespace inifile
