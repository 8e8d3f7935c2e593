#pragma once
#include <QDialog>

class QKeyEvent;
class QShowEvent;

// The base of the function windows. Escape does nothing in them: closing is
// always an act of its own (a button or the close box), never a stray key
// that could drop a voucher being drawn up. Enter on a focused button presses
// that button (not the window's default one). onFirstShow() runs once, at the window's
// first showing, before it is drawn; a window that asks for it is first
// placed in the middle of its screen (fixed-size dialogs, not over their
// parent, which may still be hidden at start-up). Maximised windows simply
// do not ask. A window larger than its screen's free area (the screen less
// the task bar) is made that size and centred at its first showing.
class DataSet;

class FormDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FormDialog(QWidget *parent = nullptr);

protected:
    virtual void onFirstShow() {}
    // A query of the window's on the desk's shared connection, named (as
    // the tests and the window's own code know it).
    DataSet *sharedQuery(const char *name);
    void setCentredOnScreen(bool centred) { m_centred = centred; }
    // Opens maximised; also sized to the screen, for desktops that ignore the state.
    void setMaximised();
    // The list windows: maximised in a sizable frame with minimise and
    // maximise buttons.
    void setSizableMaximised();

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool fitToScreen(const QRect &available);

    bool m_shown = false;
    bool m_centred = false;
};
