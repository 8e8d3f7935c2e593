#pragma once
#include "reports/dailyreport.h"
#include "ui/formdialog.h"

#include <array>

class DataSet;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

// "报表统计": the charge lines of a date range, narrowed by a search text and
// by fee kinds, totalled by payment method and fee kind; prints the daily
// report and lets the administrator delete a charge voucher. Each window
// keeps one summary row in ribaoidx from its creation to its closing.
class TForm16 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm16(QWidget *parent);
    ~TForm16() override;

    void done(int result) override;

protected:
    void FormShow() override;

private:
    void FormCreate();
    void FormCloseQuery();
    void btn1Click();  // 查询
    void btn11Click(); // 打印
    void btn3Click();  // 删除
    void btn2Click();  // 关闭
    void exportReport(); // the lines and the summary to a workbook
    void chushi();
    void huibao();
    void totalUp(); // the totals of the last chushi, when still to be added up
    dailyreport::Choice choice() const;

    DataSet *qry1;     // the listed charge lines
    DataSet *m_summary = nullptr; // the window's own ribaoidx row
    qint64 m_summaryId = 0;       // 0 once the row is gone
    dailyreport::Choice m_choice; // of the last run of chushi
    dailyreport::Totals m_totals; // of the last run of chushi, once added up
    bool m_totalsPending = false;

    QWidget *pnl1;
    QLabel *lbl1;
    QDateEdit *dtp1;
    QLabel *lbl11;
    QDateEdit *dtp11;
    std::array<QCheckBox *, dailyreport::FeeKindCount> chk{}; // chk1 … chk11
    QLabel *lbl3;
    QLineEdit *edt1;
    QPushButton *btn1;
    QPushButton *btn11;
    QPushButton *btn3;
    QPushButton *btn2;
    QTableView *dbgrd1;
    QWidget *pnl11;
    QLabel *lbl2;
};
