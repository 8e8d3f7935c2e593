// The grid model keeps Qt's model contract through everything a window does
// to its dataset: open, fetch page after page, append, edit, cancel, delete,
// reopen and close. Qt's own model tester checks every signal against the
// counts and data before and after, and stops the test at the first breach.
#include "testdb.h"
#include "fixtures.h"

#include "data/datasetmodel.h"
#include "data/dberror.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestDataSetModel : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;

    static void addLines(int count)
    {
        // Enough rows for several pages of the grid.
        testdb::exec(QString("insert into bill (单号, 费用, 金额) select n, '水费(住宅)', n from %1")
                         .arg(testdb::series(count)));
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
    }
    void cleanup() { session.reset(); }

    void keepsTheContractThroughAWindowsLife()
    {
        addLines(600);
        DataSet lines(deskSession()->connection);
        DataSetModel model(&lines);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

        lines.open("select id, 单号, 费用, 金额 from bill order by id");
        QCOMPARE(model.columnCount(), 4);
        const int firstPage = model.rowCount();
        QVERIFY(firstPage > 0 && firstPage < 600);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 600);
        QVERIFY(inserted.size() >= 1);
        QCOMPARE(model.data(model.index(599, 1)).toString(), QString("600"));

        // Edit a cell through the model, then take it back.
        lines.setCurrentRow(10);
        QVERIFY(model.setData(model.index(10, 2), "电费(住宅)") == false); // read-only grid
        model.setEditable(true);
        QVERIFY(model.setData(model.index(10, 2), "电费(住宅)"));
        QCOMPARE(model.data(model.index(10, 2)).toString(), QString("电费(住宅)"));
        lines.cancel();
        QCOMPARE(model.data(model.index(10, 2)).toString(), QString("水费(住宅)"));
        lines.edit();
        lines.setText("费用", "电费(住宅)");
        lines.post();
        QCOMPARE(testdb::scalar("select 费用 from bill where 单号=11"), QString("电费(住宅)"));

        // Append a row, then cancel it; append and keep one.
        lines.append();
        QCOMPARE(model.rowCount(), 601);
        lines.cancel();
        QCOMPARE(model.rowCount(), 600);
        lines.append();
        lines.setText("单号", "9999");
        lines.setText("费用", "押金(住宅)");
        lines.setText("金额", "2000");
        lines.post();
        QCOMPARE(model.rowCount(), 601);
        QCOMPARE(model.data(model.index(600, 1)).toString(), QString("9999"));

        // Delete a row in the middle: the rows after it move up.
        lines.setCurrentRow(5);
        lines.deleteCurrent();
        QCOMPARE(model.rowCount(), 600);
        QCOMPARE(model.data(model.index(5, 1)).toString(), QString("7"));
        QCOMPARE(testdb::scalar("select count(*) from bill"), QString("600"));

        // Reopen with other columns, a statement that fails, then close.
        lines.open("select 单号, 金额 from bill where 单号 < 100 order by 单号");
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.rowCount(), 98);
        try {
            lines.open("select no_such_column from bill");
            QFAIL("a failing statement opened");
        } catch (const DbError &) {
        }
        QCOMPARE(model.rowCount(), 0);
        lines.open("select 单号 from bill order by 单号");
        QCOMPARE(model.rowCount(), firstPage);
        lines.close();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
        lines.openForAppend("bill");
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.columnCount() > 0);
    }
};

QTEST_GUILESS_MAIN(TestDataSetModel)
#include "tst_data_datasetmodel.moc"
