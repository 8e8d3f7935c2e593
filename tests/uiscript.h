#pragma once
// Answers the client's message boxes and drives its modal windows in tests,
// without timers: every box is recorded with its text, caption, icon and
// buttons and answered from a queue; every modal window is handed to the
// driver registered for its objectName, then closed if the driver left it open.
#include "ui/modal.h"
#include "ui/prompt.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QStringList>
#include <functional>

class UiScript
{
public:
    UiScript();
    ~UiScript();

    // Answers for the next message boxes, in order; without one a box is
    // answered with OK, or with No when it asks Yes/No.
    void answer(QMessageBox::StandardButton button);
    QList<prompt::Request> messages;
    // "caption|text" of each box shown, for short assertions.
    QStringList shown() const;

    // The driver of a modal window, by objectName. It runs after the window
    // has been shown; the window is closed afterwards if it is still open.
    using Driver = std::function<void(QDialog *)>;
    void onWindow(const QString &objectName, Driver driver);
    QStringList windowsOpened;

private:
    QList<QMessageBox::StandardButton> m_answers;
    QMap<QString, QList<Driver>> m_drivers;
};
