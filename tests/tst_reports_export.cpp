// "导出到Excel…" on the grids: every row of the grid's result (more than it
// has fetched), its shown columns in displayed order with their titles,
// typed, to .xlsx or CSV, read back and compared cell by cell with the grid;
// the daily report's lines and summary; cancel and failure leave no file.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "admin/operatorswindow.h"
#include "admin/ownerswindow.h"
#include "charge/frontdeskwindow.h"
#include "data/clock.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/datasetexport.h"
#include "data/datasetmodel.h"
#include "data/sheetwriter.h"
#include "ui/grid.h"
#include "ui/gridexport.h"
#include "reports/voucherlookupwindow.h"
#include "reports/dailyreportwindow.h"
#include "reports/logwindow.h"
#include "reports/chargedetailswindow.h"
#include "reports/refunddetailswindow.h"
#include "reports/receivableswindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

constexpr int Rows = 600; // more than a grid fetches at first (256)

// Unrefunded lines 1..Rows: Chinese fee names (one with a comma and quotes),
// decimals, due dates with and without a time of day, some without one.
void addBillLines()
{
    const bool pg = testdb::engine() == Engine::Postgres;
    const QString due = pg ? QStringLiteral("timestamp '2025-01-01 08:30:05' + n * interval '1 day' - "
                                            "(case when n % 5 = 0 then interval '8 hours 30 minutes 5 seconds' "
                                            "else interval '0' end)")
                           : QStringLiteral("datetime('2025-01-01 08:30:05', '+' || n || ' days', "
                                            "case when n % 5 = 0 then '-30605 seconds' else '+0 seconds' end)");
    testdb::exec(QStringLiteral("insert into bill (单号, 费用, 金额, 单价, 截止日期) select n, "
                                "case when n % 3 = 0 then '物业费(住宅)' else '水费,\"商业\"' end, "
                                "cast(n || '.35' as numeric), n, case when n % 7 = 0 then NULL else %1 end from %2")
                     .arg(due, testdb::series(Rows)));
    testdb::exec("insert into bill (单号, 费用, 金额, 是否退费) values (9999, '押金(住宅)', 5, '是')");
}

// The grid's cells of the shown columns in displayed order, as the
// workbook reader gives them: type and the text the grid shows.
QList<QStringList> expectedCells(QTableView *view, bool csv)
{
    auto *model = qobject_cast<DataSetModel *>(view->model());
    while (model->canFetchMore({}))
        model->fetchMore({});
    const QHeaderView *header = view->horizontalHeader();
    QList<int> shown;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            shown << header->logicalIndex(visual);
    QList<QStringList> rows;
    QStringList titles;
    for (int c : shown)
        titles << (csv ? "" : "s:") + model->headerData(c, Qt::Horizontal).toString();
    rows << titles;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c : shown) {
            const QString text = model->index(r, c).data().toString();
            if (csv) {
                cells << text;
                continue;
            }
            if (text.isEmpty()) {
                cells << "-";
                continue;
            }
            switch (model->dataSet()->kindAt(c)) {
            case schema::Kind::Integer:
            case schema::Kind::Decimal:
                cells << "n:" + text;
                break;
            case schema::Kind::DateTime:
                cells << "d:" + (text.size() == 10 ? text + " 00:00:00" : text);
                break;
            case schema::Kind::Text:
                cells << "s:" + text;
                break;
            }
        }
        rows << cells;
    }
    return rows;
}

// Answers the export's file dialog with a path, recording the proposed name.
void saveAs(UiScript &ui, const QString &path, QString *proposed = nullptr, QStringList *filters = nullptr)
{
    ui.onWindow("exportFileDialog", [=](QDialog *d) {
        auto *files = qobject_cast<QFileDialog *>(d);
        QVERIFY(files);
        QCOMPARE(files->acceptMode(), QFileDialog::AcceptSave);
        if (proposed)
            *proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
        if (filters)
            *filters = files->nameFilters();
        control<QLineEdit>(files, "fileNameEdit")->setText(path);
        d->accept(); // QFileDialog::accept, as the Save button does
    });
}

QAction *action(QTableView *view, const QString &text)
{
    for (QAction *a : view->actions())
        if (a->text() == text)
            return a;
    qFatal("%s offers no %s", qPrintable(view->objectName()), qPrintable(text));
}

QStringList files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// Cancels the export's progress dialog once it shows `at` rows done,
// noting which files the folder held at that moment.
class CancelAt : public QObject
{
public:
    CancelAt(int at, QString folder) : m_at(at), m_folder(std::move(folder)) { qApp->installEventFilter(this); }
    ~CancelAt() override { qApp->removeEventFilter(this); }
    QStringList filesWhenCancelled;
    bool cancelled = false;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *dialog = qobject_cast<QProgressDialog *>(object);
        if (event->type() == QEvent::Show && dialog && dialog->objectName() == "exportProgress" && !m_watching) {
            m_watching = true;
            auto *bar = dialog->findChild<QProgressBar *>();
            connect(bar, &QProgressBar::valueChanged, dialog, [this, dialog](int value) {
                if (value < m_at || cancelled)
                    return;
                filesWhenCancelled = files(m_folder);
                cancelled = true;
                dialog->cancel();
            });
        }
        return false;
    }

private:
    int m_at;
    QString m_folder;
    bool m_watching = false;
};

// Message boxes that do not come from the client's prompt (the file
// dialog's own "replace?" question): noted and closed, so that a test fails
// on them instead of waiting.
class ForeignBoxes : public QObject
{
public:
    ForeignBoxes() { qApp->installEventFilter(this); }
    ~ForeignBoxes() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(object);
        if (box && event->type() == QEvent::Show) {
            texts << box->text();
            QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

// The log with a few entries, in a shown log window.
void addLogEntries(int count)
{
    testdb::exec(
        QStringLiteral("insert into log (content, datetime) select '登录 ' || n, '2025-09-12 08:00:00' from %1")
            .arg(testdb::series(count)));
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    QTemporaryDir folder;

    // Four lines charged on 2025-09-12 by three methods, one line the next
    // day, a refund.
    static void dailyFixture()
    {
        const qint64 li = addOwner("李四", "1-1-101");
        const qint64 wang = addOwner("王五", "2-1-101", "60");
        const qint64 cash = addVoucher(li, "2025-09-12 08:30:05", "1235.5", "现金", "张三");
        addLine(cash, "物业费(住宅)", "1.5", "1200");
        addLine(cash, "水费(住宅)", "3.5", "35.5");
        const qint64 card = addVoucher(wang, "2025-09-12 23:59:59", "80.1", "银行卡", "李会计");
        addLine(card, "电费(商业)", "0.8", "80.1");
        const qint64 qr = addVoucher(wang, "2025-09-12 12:00:00", "20", "二维码", "张三");
        addLine(qr, "装修证卡工本费", "20", "20");
        addLine(addVoucher(li, "2025-09-13 00:00:00", "7", "现金", "张三"), "水费(住宅)", "7", "7");
        testdb::exec("insert into tuifei (操作人,日期,用户id,金额,退费方式) values ('张三','2025-09-12 "
                     "09:00:00',1,12.3,'现金')");
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        appclock::pin(QDateTime(QDate(2025, 9, 12), QTime(10, 0)));
    }
    void cleanup() { session.reset(); }

    // Every grid of every list window offers the export in its context menu
    // and on Ctrl+E; the daily report's grid offers the report as well.
    void everyGridOffersTheExport()
    {
        QList<std::pair<QString, std::shared_ptr<QWidget>>> windows = {
            {"TForm4", std::make_shared<FrontDeskWindow>(nullptr)},
            {"TForm22", std::make_shared<VoucherLookupWindow>(nullptr)},
            {"TForm16", std::make_shared<DailyReportWindow>(nullptr)},
            {"TForm21", std::make_shared<ChargeDetailsWindow>(nullptr)},
            {"TForm19", std::make_shared<RefundDetailsWindow>(nullptr)},
            {"Tfyingshou", std::make_shared<ReceivablesWindow>(nullptr)},
            {"Tflog", std::make_shared<LogWindow>(nullptr)},
            {"TForm15", std::make_shared<OwnersWindow>(nullptr)},
            {"TForm20", std::make_shared<OperatorsWindow>(nullptr)},
        };
        for (const auto &[name, window] : windows) {
            const QList<QTableView *> grids = window->findChildren<QTableView *>();
            QVERIFY2(!grids.isEmpty(), qPrintable(name));
            for (QTableView *view : grids) {
                const QString where = name + "." + view->objectName();
                QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
                QStringList texts;
                for (QAction *a : view->actions())
                    texts << a->text();
                QCOMPARE(texts, name == "TForm16" ? QStringList({"导出到Excel…", "导出日报到Excel…"})
                                                  : QStringList({"导出到Excel…"}));
                QAction *exportAction = action(view, "导出到Excel…");
                QVERIFY2(exportAction->shortcut() == QKeySequence("Ctrl+E"), qPrintable(where));
                QCOMPARE(exportAction->shortcutContext(), Qt::WidgetShortcut);
            }
        }
        QCOMPARE(windows[3].second->findChildren<QTableView *>().size(), 3); // charge details: three grids
    }

    // The receivables list of 600 lines, 256 fetched: all of them written,
    // the shown columns in the order the operator moved them to, typed.
    void receivablesWriteEveryRowAsShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("xlsx by Ctrl+E") << "应收.xlsx" << true;
        QTest::newRow("csv from the context menu") << "应收.csv" << false;
        QTest::newRow("no suffix: xlsx") << "应收" << false;
    }
    void receivablesWriteEveryRowAsShown()
    {
        QFETCH(QString, name);
        QFETCH(bool, byKey);
        addBillLines();
        ReceivablesWindow w(nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTableView *view = control<QTableView>(&w, "dbgrd1");
        auto *rows = control<DataSet>(&w, "qry1");
        QCOMPARE(rows->fetchedCount(), DataSet::PageRows);
        // 金额 moved to the front, id hidden.
        view->horizontalHeader()->moveSection(3, 0);
        view->setColumnHidden(0, true);

        UiScript ui;
        QString proposed;
        QStringList filters;
        QTemporaryDir own;
        const QString path = own.filePath(name);
        saveAs(ui, path, &proposed, &filters);
        if (byKey) {
            w.activateWindow();
            view->setFocus();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
        } else {
            action(view, "导出到Excel…")->trigger();
        }
        QCOMPARE(ui.windowsOpened, QStringList({"exportFileDialog"}));
        QCOMPARE(proposed, QString("应收查询_2025-09-12.xlsx"));
        QCOMPARE(filters, QStringList({"Excel 工作簿 (*.xlsx)", "CSV 文件,UTF-8 (*.csv)"}));
        const QString written = name.contains('.') ? path : path + ".xlsx";
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].caption, QString("导出到Excel"));
        QCOMPARE(ui.messages[0].icon, QMessageBox::Information);
        QCOMPARE(ui.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(ui.messages[0].text, QString("已导出 %1 行到\n%2").arg(Rows).arg(written));
        // The grid was not read to its end by the export.
        QCOMPARE(rows->fetchedCount(), DataSet::PageRows);
        QCOMPARE(files(own.path()), QStringList({QFileInfo(written).fileName()}));

        const bool csv = written.endsWith(".csv");
        const QList<QStringList> expected = expectedCells(view, csv);
        QCOMPARE(expected.size(), Rows + 1);
        QCOMPARE(expected[0], csv ? QStringList({"金额", "单号", "费用", "单价", "截止日期", "是否退费"})
                                  : QStringList({"s:金额", "s:单号", "s:费用", "s:单价", "s:截止日期", "s:是否退费"}));
        // A line of each kind of cell, as the grid shows it.
        QCOMPARE(expected[5],
                 csv ? QStringList({"5.35", "5", "水费,\"商业\"", "5", "2025-01-06", ""})
                     : QStringList({"n:5.35", "n:5", "s:水费,\"商业\"", "n:5", "d:2025-01-06 00:00:00", "-"}));
        QCOMPARE(expected[7], csv ? QStringList({"7.35", "7", "水费,\"商业\"", "7", "", ""})
                                  : QStringList({"n:7.35", "n:7", "s:水费,\"商业\"", "n:7", "-", "-"}));
        QCOMPARE(expected[600],
                 csv ? QStringList({"600.35", "600", "物业费(住宅)", "600", "2026-08-24", ""})
                     : QStringList({"n:600.35", "n:600", "s:物业费(住宅)", "n:600", "d:2026-08-24 00:00:00", "-"}));
        QCOMPARE(expected[1][4], csv ? QString("2025-01-02 08:30:05") : QString("d:2025-01-02 08:30:05"));
        QList<QStringList> actual;
        if (csv) {
            actual = readCsv(written);
        } else {
            const Workbook book = readXlsx(written);
            QCOMPARE(book.sheetNames, QStringList({"应收查询"}));
            actual = book.sheets.value("应收查询");
        }
        QCOMPARE(actual.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(actual[r], expected[r]);
    }

    // The log of 600 entries cancelled after its first 256 rows: the file
    // was being written, and afterwards nothing is left under any name.
    void cancelLeavesNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << "日志.xlsx";
        QTest::newRow("csv") << "日志.csv";
    }
    void cancelLeavesNoFile()
    {
        QFETCH(QString, name);
        testdb::exec(QStringLiteral("insert into log (content, datetime) select '登录 ' || n, '2025-09-12 08:00:00' "
                                    "from %1")
                         .arg(testdb::series(Rows)));
        LogWindow w(nullptr);
        w.show();
        QTemporaryDir own;
        UiScript ui;
        saveAs(ui, own.filePath(name));
        CancelAt cancel(DataSetExport::ProgressStep, own.path());
        action(control<QTableView>(&w, "dbgrd1"), "导出到Excel…")->trigger();
        QVERIFY(cancel.cancelled);
        QCOMPARE(cancel.filesWhenCancelled, QStringList({"." + name + ".part"}));
        QCOMPARE(files(own.path()), QStringList());
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.shown().join('\n')));
    }

    // A file that cannot be written: the standard error box, naming the file
    // and why, no file.
    void failureIsShownAndLeavesNoFile()
    {
        testdb::exec("insert into log (content, datetime) values ('登录', '2025-09-12 08:00:00')");
        LogWindow w(nullptr);
        w.show();
        QTemporaryDir own;
        const QString gone = own.filePath("gone");
        QVERIFY(QDir().mkpath(gone));
        UiScript ui;
        ui.onWindow("exportFileDialog", [&](QDialog *d) {
            control<QLineEdit>(d, "fileNameEdit")->setText(gone + "/日志.xlsx");
            d->accept();
            QDir(gone).removeRecursively(); // the folder vanishes before the file is written
        });
        action(control<QTableView>(&w, "dbgrd1"), "导出到Excel…")->trigger();
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].caption, QString("错误"));
        QCOMPARE(ui.messages[0].icon, QMessageBox::Critical);
        QCOMPARE(ui.messages[0].text, "无法写入文件 " + gone + "/日志.xlsx:文件夹不存在");
        QCOMPARE(files(own.path()), QStringList());
    }

    // A folder the desk may not write in, or a read-only volume: a file's
    // error, naming the file and the system's reason, never a sentence about
    // the database (whose words "read-only" the system's text contains).
    void unwritableFolderIsTheFilesFault_data()
    {
        QTest::addColumn<bool>("readOnlyVolume");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder without write permission") << false << "没有写入权限";
        QTest::newRow("read-only volume") << true << "所在的磁盘是只读的";
    }
    void unwritableFolderIsTheFilesFault()
    {
        QFETCH(bool, readOnlyVolume);
        QFETCH(QString, reason);
        addLogEntries(3);
        LogWindow w(nullptr);
        w.show();
        QTemporaryDir own;
        QVERIFY(QFile::setPermissions(own.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ExeGroup | QFile::ExeOther));
        const QString target = own.filePath("导出");
        QVERIFY(QDir().mkpath(target));
        std::function<void()> unmount = [] {};
        if (readOnlyVolume) {
            if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", target}) != 0)
                QSKIP("mounting a file system needs root");
            unmount = [&] { QProcess::execute("umount", {target}); };
        } else {
            QVERIFY(
                QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        }
        const auto cleanUp = qScopeGuard([&] { unmount(); });
        UiScript ui;
        saveAs(ui, target + "/日志.xlsx");
        {
            fixture::AsUnprivileged desk; // root may write anywhere; a desk's user may not
            action(control<QTableView>(&w, "dbgrd1"), "导出到Excel…")->trigger();
        }
        QCOMPARE(ui.shown(), QStringList({"错误|无法写入文件 " + target + "/日志.xlsx:" + reason}));
        QCOMPARE(ui.messages[0].icon, QMessageBox::Critical);
        QCOMPARE(files(target), QStringList());
    }

    // The question before replacing a file is about the name written, after
    // the extension was added: No shows the dialog again and leaves the file,
    // Yes replaces it. The file dialog itself asks nothing.
    void replacingIsAskedAboutTheNameWritten_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("replace");
        QTest::newRow("a dot in the name, No") << "日志.2025.xlsx"
                                               << "日志.2025" << false;
        QTest::newRow("a dot in the name, Yes") << "日志.2025.xlsx"
                                                << "日志.2025" << true;
        QTest::newRow("no extension, No") << "日志.xlsx"
                                          << "日志" << false;
        QTest::newRow("csv, Yes") << "日志.csv"
                                  << "日志.csv" << true;
    }
    void replacingIsAskedAboutTheNameWritten()
    {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(bool, replace);
        addLogEntries(3);
        LogWindow w(nullptr);
        w.show();
        QTemporaryDir own;
        const QString path = own.filePath(existing);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the desk's own file");
        }
        UiScript ui;
        ForeignBoxes foreign;
        saveAs(ui, own.filePath(typed));
        ui.answer(replace ? QMessageBox::Yes : QMessageBox::No);
        action(control<QTableView>(&w, "dbgrd1"), "导出到Excel…")->trigger();
        QCOMPARE(foreign.texts, QStringList());
        QCOMPARE(ui.messages.size(), replace ? 2 : 1);
        QCOMPARE(ui.messages[0].text, path + " 已经存在。\n要替换它吗?");
        QCOMPARE(ui.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        if (replace) {
            QCOMPARE(ui.windowsOpened, QStringList({"exportFileDialog"}));
            QCOMPARE(ui.messages[1].text, QString("已导出 3 行到\n%1").arg(path));
            QVERIFY(contentOf(path) != "the desk's own file");
        } else {
            // Asked again; the second dialog was closed without a name.
            QCOMPARE(ui.windowsOpened, QStringList({"exportFileDialog", "exportFileDialog"}));
            QCOMPARE(contentOf(path), QByteArray("the desk's own file"));
        }
        QCOMPARE(files(own.path()), QStringList({existing}));
    }

    // Typing the database file's name: no question about the database, the
    // workbook goes beside it under NAME.xlsx and the database stays whole.
    void theDatabaseFileNameIsNotAskedAbout()
    {
        if (testdb::engine() != Engine::Sqlite)
            QSKIP("the database is a file on SQLite only");
        addLogEntries(3);
        LogWindow w(nullptr);
        w.show();
        const QString database = session->connectionString.mid(QString("sqlite:").size());
        const qint64 size = QFileInfo(database).size();
        UiScript ui;
        ForeignBoxes foreign;
        saveAs(ui, database);
        action(control<QTableView>(&w, "dbgrd1"), "导出到Excel…")->trigger();
        QCOMPARE(foreign.texts, QStringList());
        QCOMPARE(ui.shown(), QStringList({"导出到Excel|已导出 3 行到\n" + database + ".xlsx"}));
        QCOMPARE(QFileInfo(database).size(), size);
        QCOMPARE(testdb::scalar("select count(*) from log"), QString("3"));
        QFile::remove(database + ".xlsx");
    }

    // A database whose file name ends in .csv: an export under that name is
    // refused and the dialog shown again; the database stays as it was.
    void theDatabaseFileIsNeverReplaced()
    {
        if (testdb::engine() != Engine::Sqlite)
            QSKIP("the database is a file on SQLite only");
        QTemporaryDir own;
        const QString database = own.filePath("账目.csv");
        Connection accounts("accounts");
        accounts.open("sqlite:" + database, Connection::MissingFile::Create);
        accounts.exec("create table log (content text, datetime text)");
        accounts.exec("insert into log values ('登录', '2025-09-12 08:00:00')");
        DataSet rows(accounts);
        rows.open("select * from log");
        QTableView view;
        grid::bind(&view, &rows);
        view.show();
        const qint64 size = QFileInfo(database).size();
        UiScript ui;
        ForeignBoxes foreign;
        saveAs(ui, database);
        gridexport::exportGrid(&view, "账目", "账目");
        QCOMPARE(foreign.texts, QStringList());
        QCOMPARE(ui.shown(),
                 QStringList({"提示信息|" + database + " 是数据库的文件,不能导出到这里。请换一个文件名。"}));
        QCOMPARE(ui.windowsOpened, QStringList({"exportFileDialog", "exportFileDialog"}));
        QCOMPARE(QFileInfo(database).size(), size);
        DataSet again(accounts);
        again.open("select content from log");
        QCOMPARE(again.asText("content"), QString("登录"));
    }

    // The daily report: its lines as the grid shows them, and a summary
    // sheet with the date range and the figures of the totals line.
    void dailyReportWritesLinesAndSummary()
    {
        dailyFixture();
        DailyReportWindow w(nullptr);
        w.show();
        QTableView *view = control<QTableView>(&w, "dbgrd1");

        // Exported at once, before the window has added its totals up.
        UiScript ui;
        QString proposed;
        const QString path = folder.filePath("日报.xlsx");
        saveAs(ui, path, &proposed);
        action(view, "导出日报到Excel…")->trigger();
        const QString line = control<QLabel>(&w, "lbl2")->text();
        QCOMPARE(line, QString("现金合计:1235.50银行卡:80.10二维码合计:20.00 其中退费:12.30  总合计:1335.60"));
        QCOMPARE(proposed, QString("报表统计日报_2025-09-12.xlsx"));
        QCOMPARE(ui.shown(), QStringList({"导出到Excel|已导出 4 行到\n" + path}));

        const Workbook book = readXlsx(path);
        QCOMPARE(book.sheetNames, QStringList({"收费明细", "汇总"}));
        const QList<QStringList> lines = book.sheets.value("收费明细");
        QCOMPARE(lines, expectedCells(view, false));
        QCOMPARE(lines[0].first(), QString("s:收费日期")); // id is hidden

        // The summary: every figure of the totals line, the date range, the
        // balance and the fee kinds.
        const QRegularExpression figures(
            "现金合计:(\\S+)银行卡:(\\S+)二维码合计:(\\S+) 其中退费:(\\S+)  总合计:(\\S+)");
        const QRegularExpressionMatch m = figures.match(line);
        QVERIFY(m.hasMatch());
        auto n = [](const QString &text) { return "n:" + QString::number(text.toDouble()); };
        const QList<QStringList> summary = book.sheets.value("汇总");
        QList<QStringList> expected = {
            {"s:项目", "s:内容"},
            {"s:开始日期", "d:2025-09-12 00:00:00"},
            {"s:结束日期", "d:2025-09-12 00:00:00"},
            {"s:现金合计", n(m.captured(1))},
            {"s:银行卡", n(m.captured(2))},
            {"s:二维码合计", n(m.captured(3))},
            {"s:其中退费", n(m.captured(4))},
            {"s:总合计", n(m.captured(5))},
            {"s:结余", n("1323.30")},
        };
        QCOMPARE(summary.mid(0, expected.size()), expected);
        QCOMPARE(summary.size(), expected.size() + 11);
        QCOMPARE(summary.value(expected.size() + 0), QStringList({"s:水费(住宅)", "n:35.5"}));
        QCOMPARE(summary.value(expected.size() + 3), QStringList({"s:电费(商业)", "n:80.1"}));
        QCOMPARE(summary.value(expected.size() + 4), QStringList({"s:物业费(住宅)", "n:1200"}));
        QCOMPARE(summary.value(expected.size() + 9), QStringList({"s:装修证卡工本费", "n:20"}));
        QCOMPARE(summary.value(expected.size() + 10), QStringList({"s:证卡押金", "n:0"}));
    }

    // As CSV: the lines, an empty line, the summary's name, the summary
    // with its figures as the totals line writes them.
    void dailyReportAsCsv()
    {
        dailyFixture();
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        const QString path = folder.filePath("日报.csv");
        saveAs(ui, path);
        action(control<QTableView>(&w, "dbgrd1"), "导出日报到Excel…")->trigger();
        QCOMPARE(ui.shown(), QStringList({"导出到Excel|已导出 4 行到\n" + path}));
        const QList<QStringList> rows = readCsv(path);
        QList<QStringList> expected = expectedCells(control<QTableView>(&w, "dbgrd1"), true);
        expected << QStringList() << QStringList({"汇总"}) << QStringList({"项目", "内容"})
                 << QStringList({"开始日期", "2025-09-12"}) << QStringList({"结束日期", "2025-09-12"})
                 << QStringList({"现金合计", "1235.50"}) << QStringList({"银行卡", "80.10"})
                 << QStringList({"二维码合计", "20.00"}) << QStringList({"其中退费", "12.30"})
                 << QStringList({"总合计", "1335.60"}) << QStringList({"结余", "1323.30"});
        QCOMPARE(rows.mid(0, expected.size()), expected);
        QCOMPARE(rows.size(), expected.size() + 11);
        QCOMPARE(rows.last(), QStringList({"证卡押金", "0.00"}));
    }

    // A dataset that holds all of its rows is written from them without a
    // second statement: rows added to a table opened for adding (whose
    // statement gives none), and a result read to its end.
    void heldRowsAreWrittenAsHeld()
    {
        DataSet added(deskSession()->connection);
        added.openForAppend("log");
        for (const QString &text : {QString("登录"), QString("退出,再见")}) {
            added.append();
            added.setText("content", text);
            added.setText("datetime", "2025-09-12 08:00:00");
            added.post();
        }
        QVERIFY(!added.hasMoreRows());
        const QString path = folder.filePath("held.csv");
        {
            DataSetExport rows(added, {{added.fieldIndex("datetime"), "时间"}, {added.fieldIndex("content"), "内容"}});
            QVERIFY(!rows.streams());
            QCOMPARE(rows.count(), 2);
            SheetWriter writer(path);
            QCOMPARE(rows.write(writer, "日志"), 2);
            writer.finish();
        }
        QCOMPARE(readCsv(path),
                 QList<QStringList>(
                     {{"时间", "内容"}, {"2025-09-12 08:00:00", "登录"}, {"2025-09-12 08:00:00", "退出,再见"}}));

        DataSet read(deskSession()->connection);
        read.open("select content from log order by content");
        QCOMPARE(read.recordCount(), 2);
        while (read.hasMoreRows())
            read.fetchMore();
        testdb::exec("delete from log");
        DataSetExport rows(read, {{0, "内容"}});
        QVERIFY(!rows.streams());
        QCOMPARE(rows.count(), 2);
    }

    // A CSV export of a list still being read takes its cells past the
    // driver: every kind of cell reads as the grid shows it, and the file is
    // the one the same rows give once held (written value by value).
    void streamedCsvCellsReadAsShown_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("amount with a fraction") << "金额"
                                                << "12.5"
                                                << "12.5";
        QTest::newRow("whole amount") << "金额"
                                      << "1341.00"
                                      << "1341";
        QTest::newRow("negative amount") << "金额"
                                         << "-7.35"
                                         << "-7.35";
        QTest::newRow("zero") << "金额"
                              << "0"
                              << "0";
        QTest::newRow("large amount") << "金额"
                                      << "123456789012.34"
                                      << "123456789012.34";
        QTest::newRow("small price") << "单价"
                                     << "0.0001"
                                     << "0.0001";
        QTest::newRow("tiny price") << "单价"
                                    << "0.00001"
                                    << "1e-05";
        QTest::newRow("integer") << "单号"
                                 << "42"
                                 << "42";
        QTest::newRow("text with comma and quotes") << "费用"
                                                    << "'水费,\"商业\"'"
                                                    << "水费,\"商业\"";
        QTest::newRow("text with a line break") << "费用"
                                                << "'第一行\n第二行'"
                                                << "第一行\n第二行";
        QTest::newRow("date at midnight") << "截止日期"
                                          << "'2025-01-06 00:00:00'"
                                          << "2025-01-06";
        QTest::newRow("date and time") << "截止日期"
                                       << "'2025-01-06 08:30:05'"
                                       << "2025-01-06 08:30:05";
        QTest::newRow("no date") << "截止日期"
                                 << "NULL"
                                 << "";
    }
    void streamedCsvCellsReadAsShown()
    {
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        testdb::exec(QString("insert into bill (id,单号,费用,金额,单价,截止日期) values "
                             "(1,7,'水费(住宅)',5.5,3.5,'2025-01-02 08:30:05')"));
        testdb::exec(QString("update bill set %1=%2 where id=1").arg(column, stored));
        testdb::exec(QString("insert into bill (id,单号,费用,金额,单价) select n+1,n,'电费(商业)',n*1.25,0.8 from %1")
                         .arg(testdb::series(300)));
        const QString sql = "select id,单号,费用,金额,单价,截止日期 from bill order by id";
        DataSet rows(deskSession()->connection);
        rows.open(sql);
        QList<DataSetExport::Column> columns;
        for (const QString &name : QStringList{"截止日期", "金额", "单价", "费用", "单号"})
            columns << DataSetExport::Column{rows.fieldIndex(name), name};
        const QString streamed = folder.filePath("streamed.csv");
        {
            DataSetExport exporter(rows, columns);
            QVERIFY(exporter.streams());
            SheetWriter writer(streamed);
            QCOMPARE(exporter.write(writer, "应收"), 301);
            writer.finish();
        }
        const QList<QStringList> cells = readCsv(streamed);
        QCOMPARE(cells.size(), 302);
        QCOMPARE(cells[0], QStringList({"截止日期", "金额", "单价", "费用", "单号"}));
        QCOMPARE(cells[1][cells[0].indexOf(column)], shown);
        QCOMPARE(cells[301], QStringList({"", "375", "0.8", "电费(商业)", "300"}));

        while (rows.hasMoreRows())
            rows.fetchMore();
        const QString held = folder.filePath("held.csv");
        {
            DataSetExport exporter(rows, columns);
            QVERIFY(!exporter.streams());
            SheetWriter writer(held);
            QCOMPARE(exporter.write(writer, "应收"), 301);
            writer.finish();
        }
        QCOMPARE(contentOf(streamed), contentOf(held));
    }

    // A grid with an edit not yet saved writes what it shows, the edit
    // included, and saves nothing.
    void unsavedEditIsWrittenAsShown()
    {
        for (int i = 1; i <= 300; ++i)
            addOwner(QString("业主%1").arg(i), QString("1-%1").arg(i));
        OwnersWindow w(nullptr);
        w.show();
        auto *rows = control<DataSet>(&w, "qry1");
        QVERIFY(rows->hasMoreRows());
        rows->setCurrentRow(1);
        rows->edit();
        rows->setText("姓名", "改过的名字");
        UiScript ui;
        const QString path = folder.filePath("业主.csv");
        saveAs(ui, path);
        action(control<QTableView>(&w, "dbgrd1"), "导出到Excel…")->trigger();
        QCOMPARE(ui.shown(), QStringList({"导出到Excel|已导出 300 行到\n" + path}));
        const QList<QStringList> actual = readCsv(path);
        QCOMPARE(actual, expectedCells(control<QTableView>(&w, "dbgrd1"), true));
        QVERIFY(actual[2].contains("改过的名字"));
        QCOMPARE(testdb::scalar("select count(*) from yonghu where 姓名 = '改过的名字'"), QString("0"));
    }
};

QTEST_MAIN(TestExport)
#include "tst_reports_export.moc"
