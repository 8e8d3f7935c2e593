#pragma once
#include "ui/formdialog.h"

class DataSet;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

// The shift records (a window of this client's own, with no older form).
// "交班记录": the closes that ended between two days, one row per close with
// its totals and differences, the methods of the current close beneath, a
// totals line; the close slip reprinted (another operator's by the
// administrator only). Changes nothing.
class ShiftRecordsWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit ShiftRecordsWindow(QWidget *parent = nullptr);
    ~ShiftRecordsWindow() override;

protected:
    void onFirstShow() override;

private:
    void onSearchClicked(); // 查询
    void onReprintClicked(); // 补打交班单
    void onCloseClicked(); // 关闭
    void listCloses();
    void showMethods(); // of the current close

    bool m_missingTables = false;
    DataSet *closes;
    DataSet *methods;
    QDateEdit *startDateEdit;
    QDateEdit *endDateEdit;
    QPushButton *searchButton;
    QTableView *closesGrid;
    QTableView *methodsGrid;
    QLabel *totalLabel;
    QPushButton *reprintButton;
    QPushButton *closeButton;
};
