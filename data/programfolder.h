#pragma once
#include <QString>

// The program folder: where the program's own files lie. The folder of the
// running executable, unless a test has set one of its own (several test
// programs run from one build folder).
//
// The host's own files (id.ini, report templates that replace the shipped
// ones) are looked up first in the configuration folder, then in the program
// folder. An add-on installed in /opt/NAME keeps its host's configuration in
// /etc/opt/NAME (the file-system hierarchy's rule for /opt): that is the
// configuration folder of a program in PREFIX/opt/NAME, PREFIX/etc/opt/NAME.
// Anywhere else (a build folder) it is the program folder itself.
namespace programfolder {

QString path();
// An empty folder goes back to the executable's.
void set(const QString &folder);

// The configuration folder of a program folder (above).
QString configFolderOf(const QString &programFolder);
QString configPath();

// A host file by name: the configuration folder's if it exists there, else
// the program folder's if it exists there, else the configuration folder's
// path (where it should be made).
QString find(const QString &fileName);

} // namespace programfolder
