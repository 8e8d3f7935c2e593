#pragma once
#include "reports/collectionstats.h"
#include "ui/formdialog.h"

#include <QImage>

class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
namespace printing {
struct PageModel;
}
QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

// "收费统计": a chosen year's collections by month, stacked by fee kind with
// the refunds beside them, the same figures in a table beneath with a totals
// row, and the owners in arrears by building at a chosen day. Prints through
// the report preview and saves the chart as PNG or the printout as PDF.
// Changes nothing.
class CollectionStatsWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit CollectionStatsWindow(QWidget *parent);
    ~CollectionStatsWindow() override;

    // The charts as built for the figures shown; for the window's own
    // printout, and for tests reading what the chart holds.
    static QChart *collectionsChart(const collectionstats::Year &figures);
    static QChart *arrearsChart(const QList<std::pair<QString, int>> &buildings, const QDate &day);
    // The printout of what the window shows: the chart and table, then the arrears.
    printing::PageModel printout() const;
    // A saved PNG: the collections chart as the window shows it.
    QImage collectionsImage() const;

private:
    void onQueryClicked(); // 查询
    void onPrintClicked(); // 打印
    void onSaveClicked(); // 保存…
    void refresh();
    void save(const QString &path);

    class TableModel;
    TableModel *tableModel;
    QSpinBox *yearBox;
    QDateEdit *arrearsDayPicker;
    QPushButton *queryButton;
    QPushButton *printButton;
    QPushButton *saveButton;
    QPushButton *closeButton;
    QChartView *collectionsView;
    QChartView *arrearsView;
    QTableView *tableGrid;
    QLabel *arrearsLabel;
    collectionstats::Year m_figures;
    QList<std::pair<QString, int>> m_arrears;
    QDate m_arrearsDay;
};
