#pragma once
#include <QFileDialog>
#include <memory>

// Every file dialog of the client is set up here. Its icons and types come
// from the file names alone: no file is opened to guess its type. Opening
// and closing the database file (or its -wal/-shm) would drop the SQLite
// locks this process holds on it, after which another program may delete the
// write-ahead log this desk still writes into.
namespace filedialog {

// A file dialog showing `folder`, its provider in place before the folder is
// listed: the dialog starts on the file system's root and moves to the folder
// only afterwards, because its model starts reading at once.
std::unique_ptr<QFileDialog> create(QWidget *parent, const QString &caption, const QString &folder,
                                    const QString &filter);

} // namespace filedialog
