/*
 * Runs the Qt event loop with a Tkvddm object and a plain, maximised main window alive throughout.
 */
#include "data/data.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Tkvddm dataModule;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora专用管理系统"));
    window.showMaximized();
    return app.exec();
}
