#pragma once
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Places a fixed-size dialog in the middle of the screen (not over its
// parent, which may still be hidden at start-up).
inline void centreOnScreen(QWidget *window)
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}
