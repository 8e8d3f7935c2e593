#pragma once
// Runs the set-up tool built with the tests (VELMORA_SETUP, defined by the
// test's target) and keeps what it printed.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace setuptool {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

inline Run run(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_SETUP), arguments);
    Run result;
    if (!p.waitForFinished(120000)) {
        p.kill();
        result.err = QStringLiteral("velmora-setup did not finish");
        return result;
    }
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.out = QString::fromUtf8(p.readAllStandardOutput());
    result.err = QString::fromUtf8(p.readAllStandardError());
    return result;
}

} // namespace setuptool
