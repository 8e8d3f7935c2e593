#pragma once
#include <QString>

// The program folder: where id.ini, a relative SQLite file and the report
// templates that replace the shipped ones are found. The folder of the
// running executable, unless a test has set one of its own (several test
// programs run from one build folder).
namespace programfolder {

QString path();
// An empty folder goes back to the executable's.
void set(const QString &folder);

} // namespace programfolder
