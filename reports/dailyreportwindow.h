#pragma once
#include "reports/dailyreport.h"
#include "ui/formdialog.h"

#include <array>

class BackgroundQuery;
class DataSet;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

// Form TForm16 (unit ubaobiao): the daily report.
// "报表统计": the charge lines of a date range, narrowed by a search text and
// by fee kinds, totalled by payment method and fee kind; prints the daily
// report and lets the administrator delete a charge voucher. Each window
// keeps one summary row in ribaoidx from its creation to its closing.
class DailyReportWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit DailyReportWindow(QWidget *parent);
    ~DailyReportWindow() override;

    void done(int result) override;

protected:
    void onFirstShow() override;

private:
    void createSummaryRow();
    void deleteSummaryRow();
    void onSearchClicked(); // 查询
    void onPrintClicked(); // 打印
    void onDeleteClicked(); // 删除
    void onCloseClicked(); // 关闭
    void exportReport(); // the lines and the summary to a workbook
    void search();
    void printReport();
    void totalUp(); // the totals of the last search, when still to be added up
    void totalsArrived(const BackgroundQuery::Results &results);
    dailyreport::Choice choice() const;

    DataSet *lines; // the listed charge lines
    DataSet *m_summary = nullptr; // the window's own ribaoidx row
    qint64 m_summaryId = 0; // 0 once the row is gone
    dailyreport::Choice m_choice; // of the last search
    dailyreport::Totals m_totals; // of the last search, once added up
    bool m_totalsPending = false;
    BackgroundQuery *m_totalsQuery = nullptr;

    QWidget *choicePanel;
    QLabel *startLabel;
    QDateEdit *startDateEdit;
    QLabel *endLabel;
    QDateEdit *endDateEdit;
    std::array<QCheckBox *, dailyreport::FeeKindCount> feeKindBoxes{}; // objects chk1 … chk11
    QLabel *searchLabel;
    QLineEdit *searchEdit;
    QPushButton *searchButton;
    QPushButton *printButton;
    QPushButton *deleteButton;
    QPushButton *closeButton;
    QTableView *linesGrid;
    QWidget *totalsPanel;
    QLabel *totalsLabel;
};
