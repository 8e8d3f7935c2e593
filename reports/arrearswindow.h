#pragma once
#include "printing/pagemodel.h"
#include "reports/arrears.h"
#include "ui/formdialog.h"

#include <memory>

class DataSet;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

// A window of its own (no historic form; objectName "ArrearsWindow"): the owners in arrears.
// "欠费查询": owners whose property fee is paid up to a day before the chosen
// date (or not at all), the months overdue and the amount owed, narrowed by
// part of the room number and a least number of months, with their totals;
// reminder notices ("催缴通知单") for the selected owners or for all listed,
// through the preview or as one PDF. Changes nothing but the one log entry
// of the notices.
class ArrearsWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit ArrearsWindow(QWidget *parent);
    ~ArrearsWindow() override;

    // The filter of the boxes as they stand.
    arrears::Filter filter() const;

private:
    void onSearchClicked(); // 查询
    void onPrintSelectedClicked(); // 打印所选
    void onPrintAllClicked(); // 全部打印
    void onSavePdfClicked(); // 保存PDF…
    void onCloseClicked(); // 关闭
    void search();
    void showTotals(int searchNumber);
    void continueTotals(int searchNumber);
    void exportList();
    QList<arrears::Row> selectedOwners() const;
    QList<arrears::Row> allOwners();
    // The notices of these owners, laid out and logged once; empty on failure.
    bool notices(const QList<arrears::Row> &owners, printing::PageModel *model);

    DataSet *owners;
    arrears::Model *model;
    QDateEdit *dateEdit;
    QDateEdit *startEdit;
    QLineEdit *roomEdit;
    QSpinBox *monthsEdit;
    QPushButton *searchButton;
    QTableView *ownersGrid;
    QLabel *totalLabel;
    QPushButton *printSelectedButton;
    QPushButton *printAllButton;
    QPushButton *pdfButton;
    QPushButton *closeButton;
    arrears::Filter m_listed; // the filter of the list shown
    int m_searches = 0;
    std::unique_ptr<arrears::TotalsRun> m_totalsRun; // the list being added up
};
