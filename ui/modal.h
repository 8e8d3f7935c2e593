#pragma once
#include <QDialog>
#include <functional>

// The one place that shows function windows modally. The program runs their
// own modal loop; tests install a hook that drives the window and closes it.
namespace modal {

using Hook = std::function<int(QDialog *)>;

int exec(QDialog *dialog);
void setHook(Hook hook); // nullptr restores the real modal loop

// Creates a fresh window, shows it modally and destroys it when it has closed.
template <typename Window, typename... Args> int open(QWidget *parent, Args &&...args)
{
    Window window(parent, std::forward<Args>(args)...);
    return exec(&window);
}

} // namespace modal
