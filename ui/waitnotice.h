#pragma once
#include "data/serverwait.h"

#include <QString>

// What the operator sees while the desk waits for the database server
// (serverwait): past a second, the wait cursor and a note in the status bar
// of the active main window (or of the first visible one), and the windows
// are repainted every few tens of milliseconds; when the statement ends the
// cursor and the status bar are as they were. Nothing else runs meanwhile: no
// timer, click or key can start a second statement on the busy connection.
namespace waitnotice {

QString note(); // "正在等待数据库服务器…"

// What the hook does, one phase at a time (tests call it too).
void show(serverwait::Phase phase);

// Registers show() as the hook of serverwait.
void install();

} // namespace waitnotice
