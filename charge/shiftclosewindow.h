#pragma once
#include "charge/shiftclose.h"
#include "ui/formdialog.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;

// The cashier's shift close (a window of this client's own, with no older form).
// "交班结账": what the system recorded for the logged-in operator since the
// operator's previous close, per payment method, a box per method for the
// counted amount, the differences and a remark; "结账" stores the close and
// prints its slip.
class ShiftCloseWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit ShiftCloseWindow(QWidget *parent = nullptr);

protected:
    void onFirstShow() override;

private:
    void loadShift();
    void showDifferences(); // after any counted amount changed
    void onCloseShiftClicked(); // 结账
    void onExitClicked(); // 关闭

    bool m_ready = false; // the shift was read: it may be closed
    bool m_missingTables = false; // a database of an earlier release
    shiftclose::Shift m_shift;
    QLabel *periodLabel;
    QList<QLineEdit *> countedEdits; // edt1 … in the order of m_shift.methods
    QList<QLabel *> differenceLabels; // lbl101 …
    QLabel *totalLabel; // lbl2
    QLineEdit *remarkEdit;
    QPushButton *closeShiftButton;
    QPushButton *exitButton;
};
