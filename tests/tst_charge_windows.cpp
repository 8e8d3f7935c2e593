// Fee collection through its windows on both engines: the front desk search,
// the charge voucher from opening to charge or discard, and the fee line
// dialog's pricing, key filter and checks.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "charge/frontdeskwindow.h"
#include "charge/chargevoucherwindow.h"
#include "charge/voucher.h"
#include "charge/feelinewindow.h"
#include "data/clock.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/dberror.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using fixture::addOwner;
using fixture::doubleClickRow;
using fixture::gridColumn;
using fixture::paidUntil;

namespace {

// Types the text and presses Return in the search box instead of clicking btn3, as an operator
// does. searchByRoomNumber checks that btn3 is the default button.
void search(FrontDeskWindow &desk, const QString &text)
{
    fixture::control<QLineEdit>(&desk, "edt1")->setText(text);
    QTest::keyClick(fixture::control<QLineEdit>(&desk, "edt1"), Qt::Key_Return);
}

// Picks a fee item and a month count as the operator does, by typing into the boxes.
void chooseFee(FeeLineWindow *dialog, const QString &item, const QString &months = QString())
{
    // cbb1 takes the fee item and cbb2 the month count. When no months are given, cbb2 keeps what
    // the dialog chose, which is 12个月 when it opens.
    fixture::control<QComboBox>(dialog, "cbb1")->setCurrentText(item);
    if (!months.isEmpty())
        fixture::control<QComboBox>(dialog, "cbb2")->setCurrentText(months);
}

} // namespace

// Each test gets a fresh session and UI script in init. The windows run modally, so every check on
// an open window happens inside a driver registered before that window opens.
class TestFeeCollection : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Holds the drivers for the windows to come and records what they showed. It is reset in
    // cleanup before the session.
    std::unique_ptr<UiScript> ui;

    // A charge voucher window for the owner, driven by `driver` while it is open.
    void openVoucher(const QString &ownerId, UiScript::Driver driver)
    {
        // Registered before the window opens, because modal::open returns only after the window
        // has closed.
        ui->onWindow("TForm10", std::move(driver));
        // The voucher window takes its owner from here. The front desk's double-click sets the
        // same value, as fullCharge checks.
        shared.selectedOwnerId = ownerId;
        modal::open<ChargeVoucherWindow>(nullptr);
    }
    // Adds one line through the fee line dialog of an open voucher window.
    void addFee(ChargeVoucherWindow *voucher, UiScript::Driver driver)
    {
        // The fee dialog opens from the voucher window's btn1, so its driver runs nested inside
        // the voucher window's driver.
        ui->onWindow("TForm14", std::move(driver));
        fixture::control<QPushButton>(voucher, "btn1")->click();
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        shared.currentOperator = "收费员";
        shared.chargePermission = "是"; // the front desk is for those who may charge
        // The pinned time becomes the stored charge date in fullCharge.
        appclock::pin(QDateTime(QDate(2027, 3, 1), QTime(9, 15, 30)));
    }
    void cleanup()
    {
        appclock::pin(QDateTime());
        ui.reset();
        session.reset();
    }

    // From the room number to a charged voucher in the database.
    void fullCharge()
    {
        const QString owner = addOwner("张三", "1-101", "75.75", "2026-12-31");
        addOwner("李四", "2-101", "80");
        FrontDeskWindow desk;
        // The front desk writes its log entry while it is being constructed, before it is shown.
        QCOMPARE(testdb::column("select content from log"), QStringList({"收费员,进行了进入了物业收费的界面!的操作!"}));
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        // The blanks are trimmed, and "1-1" matches 1-101 only, not 2-101. Column 3 of the grid is
        // the room.
        search(desk, " 1-1 ");
        QCOMPARE(gridColumn(fixture::control<QTableView>(&desk, "dbgrd1"), 3), QStringList({"1-101"}));

        QString voucherId;
        ui->onWindow("TForm10", [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            QCOMPARE(w->windowTitle(), QString("物业收费"));
            QCOMPARE(fixture::control<QLabel>(w, "lbl411")->text(), QString("张三"));
            QCOMPARE(fixture::control<QLabel>(w, "lbl4112")->text(), QString("75.75"));
            // A new voucher starts with a total of 0 in lbl4111 and an amount of 0. The method box
            // shows a placeholder that is not one of its three items.
            QCOMPARE(fixture::control<QLabel>(w, "lbl4111")->text(), QString("0"));
            QCOMPARE(fixture::control<QLineEdit>(w, "edt1")->text(), QString("0"));
            QCOMPARE(fixture::control<QComboBox>(w, "cbb1")->currentText(), QString("请选择收费方式"));
            QStringList methods;
            for (int i = 0; i < fixture::control<QComboBox>(w, "cbb1")->count(); ++i)
                methods << fixture::control<QComboBox>(w, "cbb1")->itemText(i);
            QCOMPARE(methods, QStringList({"现金", "银行卡", "二维码"}));
            // The voucher row exists as soon as the window opens, before any line is added.
            voucherId = w->voucher().id();
            QCOMPARE(testdb::column("select id from dlyndx"), QStringList({voucherId}));

            addFee(w, [&](QDialog *f) {
                auto *dialog = static_cast<FeeLineWindow *>(f);
                // shared.currentVoucherId already names this voucher when the fee dialog opens.
                QCOMPARE(shared.currentVoucherId, voucherId);
                chooseFee(dialog, "物业费(住宅)", "1个月");
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edtdanjia")->text(), QString("1.5"));
                // The property fee is priced from the owner's 75.75, the unit price 1.5 and the
                // month count: 75.75 × 1.5 × 1 = 113.625, shown rounded to 113.63.
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("113.63"));
                QCOMPARE(fixture::control<QDateEdit>(dialog, "dtp1")->date(), QDate(2028, 2, 29));
                fixture::control<QPushButton>(dialog, "btn11")->click();
                // A successful btn11 closes the dialog.
                QVERIFY(!dialog->isVisible());
            });
            QCOMPARE(fixture::control<QLabel>(w, "lbl4111")->text(), QString("113.63"));
            QCOMPARE(paidUntil(owner), QString("2026-12-31")); // written by the charge only
            fixture::control<QLineEdit>(w, "edt1")->setText("5"); // a typed amount gives way to the new total
            addFee(w, [&](QDialog *f) {
                auto *dialog = static_cast<FeeLineWindow *>(f);
                chooseFee(dialog, "押金(住宅)");
                // A deposit comes with a fixed amount of 2000, and is stored with the same 2000 as
                // its unit price.
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("2000"));
                fixture::control<QPushButton>(dialog, "btn11")->click();
            });
            // 113.63 + 2000 = 2113.63. This total also replaced the 5 typed into the amount box.
            QCOMPARE(fixture::control<QLabel>(w, "lbl4111")->text(), QString("2113.63"));
            QCOMPARE(fixture::control<QLineEdit>(w, "edt1")->text(), QString("2113.63"));
            QCOMPARE(fixture::control<QTableView>(w, "dbgrd1")->model()->rowCount(), 2);

            // Method and amount are typed with blanks. The method is stored as typed, " 现金 ", and
            // the charged amount need not equal the total: 2113.6 is charged against 2113.63.
            fixture::control<QComboBox>(w, "cbb1")->setEditText(" 现金 ");
            fixture::control<QLineEdit>(w, "edt1")->setText(" 2113.6 ");
            // The receipt shows a charged voucher, already in the log: a desk
            // that dies with the receipt open leaves the charge recorded.
            ui->onWindow("reportPreview", [&](QDialog *) {
                QCOMPARE(testdb::scalar("select 状态 from dlyndx"), QString("1"));
                QCOMPARE(testdb::column("select content from log").size(), 2);
                QVERIFY(w->isVisible());
            });
            fixture::control<QPushButton>(w, "btn11")->click();
            QVERIFY(!w->isVisible());
        });
        // Double-clicking the found owner opens the voucher window modally. All of the driver
        // above runs before this returns.
        doubleClickRow(fixture::control<QTableView>(&desk, "dbgrd1"), 0);
        // Only the first three names are compared, because the receipt preview follows them.
        QCOMPARE(ui->windowsOpened.mid(0, 3), QStringList({"TForm10", "TForm14", "TForm14"}));
        QCOMPARE(shared.selectedOwnerId, owner);
        QCOMPARE(ui->messages.size(), 0);

        DataSet row(deskSession()->connection);
        row.open("select * from dlyndx");
        QCOMPARE(row.recordCount(), 1);
        QCOMPARE(row.asText("id"), voucherId);
        QCOMPARE(row.asText("用户id"), owner);
        QCOMPARE(row.asText("状态"), QString("1"));
        // The charge date is the clock pinned in init, not the real time of the click.
        QCOMPARE(row.asDateTime("收费日期"), QDateTime(QDate(2027, 3, 1), QTime(9, 15, 30)));
        QCOMPARE(row.asFloat("收费金额"), 2113.6);
        QCOMPARE(row.asText("收费方式"), QString(" 现金 "));
        QCOMPARE(row.asText("收费人员"), QString("收费员"));

        DataSet lines(deskSession()->connection);
        lines.open("select * from bill order by id");
        QCOMPARE(lines.recordCount(), 2);
        QCOMPARE(lines.asText("单号"), voucherId);
        QCOMPARE(lines.asText("费用"), QString("物业费(住宅)"));
        QCOMPARE(lines.asFloat("金额"), 113.63);
        QCOMPARE(lines.asFloat("单价"), 1.5);
        // A due date is stored at midnight. The deposit line below has none.
        QCOMPARE(lines.asDateTime("截止日期"), QDateTime(QDate(2028, 2, 29), QTime(0, 0)));
        lines.next();
        QCOMPARE(lines.asText("费用"), QString("押金(住宅)"));
        QCOMPARE(lines.asFloat("金额"), 2000.0);
        QCOMPARE(lines.asFloat("单价"), 2000.0);
        QVERIFY(lines.isNull("截止日期"));
        // Only now does the owner's paid-until date move, to the property line's due date.
        QCOMPARE(paidUntil(owner), QString("2028-02-29")); // written by the charge

        // Two entries in all, one for opening the front desk and one for the charge. Opening the
        // voucher and adding lines wrote none.
        QCOMPARE(
            testdb::column("select content from log order by datetime"),
            QStringList({"收费员,进行了进入了物业收费的界面!的操作!", "收费员,进行了进行了物业费的收取:张三的操作!"}));
        // The front desk shows what it showed.
        QCOMPARE(fixture::control<QLineEdit>(&desk, "edt1")->text(), QString(" 1-1 "));
        // After the charge, the front desk still holds its search text and its one row.
        QCOMPARE(gridColumn(fixture::control<QTableView>(&desk, "dbgrd1"), 3), QStringList({"1-101"}));
    }

    // A disk that fills up just when a write commits: the row is changed in
    // memory, and only writing the journal at the commit fails. A client
    // that reads the first row of "insert … returning" and stops never sees
    // that failure and shows a line the database does not hold; this one
    // says so and shows nothing. The charge is refused the same way.
    void diskFullAtCommitIsReported()
    {
        if (testdb::engine() != Engine::Sqlite)
            QSKIP("the file size limit stands in for a full disk under SQLite's journal");
        // No file of this process may grow while `write` runs; the
        // write-ahead log starts empty, so its first frame must grow it.
        auto withFullDisk = [](const std::function<void()> &write) {
            // The write-ahead log is truncated first, so the next commit must grow it from zero,
            // which the limit below forbids.
            testdb::exec("PRAGMA wal_checkpoint(TRUNCATE)");
            struct rlimit before;
            getrlimit(RLIMIT_FSIZE, &before);
            // SIGXFSZ is ignored while the limit holds, so a write past the limit fails with an
            // error instead of ending the process.
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit none = before;
            // A soft limit of 0 forbids any file growth. The hard limit is left as it was, so the
            // soft one can be raised back afterwards.
            none.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &none);
            write();
            // The limit is restored before the handler, the reverse of the order they were set.
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, previousHandler);
        };
        const QString owner = addOwner("张三", "1-101", "75.75", "2026-12-31");
        QString voucherId;
        openVoucher(owner, [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            voucherId = w->voucher().id();
            addFee(w, [&](QDialog *f) {
                chooseFee(static_cast<FeeLineWindow *>(f), "水费(住宅)");
                fixture::control<QLineEdit>(f, "edt1")->setText("35");
                // Only the dialog's btn11 runs under the limit. Choosing the item and typing the
                // amount happen before it.
                withFullDisk([&] { fixture::control<QPushButton>(f, "btn11")->click(); });
            });
            // One critical box, no line in the database and none in the grid: the window does not
            // show a line whose commit was lost.
            QCOMPARE(ui->messages.size(), 1);
            QCOMPARE(ui->messages[0].icon, QMessageBox::Critical);
            QCOMPARE(fixture::lines(), 0);
            QCOMPARE(fixture::control<QTableView>(w, "dbgrd1")->model()->rowCount(), 0);

            // Once the limit is lifted the same line goes in, so the failed attempt did not block
            // the next one.
            addFee(w, [](QDialog *f) {
                chooseFee(static_cast<FeeLineWindow *>(f), "水费(住宅)");
                fixture::control<QLineEdit>(f, "edt1")->setText("35");
                fixture::control<QPushButton>(f, "btn11")->click();
            });
            QCOMPARE(fixture::lines(), 1);
            fixture::control<QComboBox>(w, "cbb1")->setEditText("现金");
            // The charge's commit must also grow the log, so it fails the same way. The window
            // stays up and the voucher row keeps a null 状态.
            withFullDisk([&] { fixture::control<QPushButton>(w, "btn11")->click(); });
            QCOMPARE(ui->messages.size(), 2);
            QCOMPARE(ui->messages[1].icon, QMessageBox::Critical);
            QVERIFY(w->isVisible());
            QVERIFY(!w->voucher().isCharged());
            QCOMPARE(testdb::column("select 状态 from dlyndx where id=" + voucherId), QStringList({"<null>"}));
        });
        // No receipt was shown, and no log entry was written for either failed write.
        QVERIFY(!ui->windowsOpened.contains("reportPreview"));
        QCOMPARE(testdb::column("select content from log"), QStringList());
        QCOMPARE(fixture::vouchers(), 0); // never charged, so its close discarded it
    }

    // A full database refuses the charge: the operator is told, the voucher
    // stays open and intact, and no receipt or log entry follows. Then a
    // voucher cannot be created at all, and nothing is left of the attempt.
    void fullDatabaseRefusesChargeAndVoucher()
    {
        if (testdb::engine() != Engine::Sqlite)
            QSKIP("a page limit is SQLite's way to fill the disk");
        const QString owner = addOwner("张三", "1-101", "75.75", "2026-12-31");
        QString voucherId;
        openVoucher(owner, [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            voucherId = w->voucher().id();
            addFee(w, [](QDialog *f) {
                auto *dialog = static_cast<FeeLineWindow *>(f);
                chooseFee(dialog, "水费(住宅)");
                fixture::control<QLineEdit>(dialog, "edt1")->setText("35");
                fixture::control<QPushButton>(dialog, "btn11")->click();
            });
            // No page may be added: a method text longer than a page needs one.
            testdb::exec("PRAGMA max_page_count = " + testdb::scalar("PRAGMA page_count"));
            fixture::control<QComboBox>(w, "cbb1")->setEditText(QString(6000, QChar(u'现')));
            fixture::control<QPushButton>(w, "btn11")->click();
            QCOMPARE(ui->messages.size(), 1);
            // The critical box carries the database's own wording, checked here only for "full".
            QVERIFY2(ui->messages[0].text.contains("full"), qPrintable(ui->messages[0].text));
            QCOMPARE(ui->messages[0].icon, QMessageBox::Critical);
            QVERIFY(w->isVisible());
            QVERIFY(!w->voucher().isCharged());
            QCOMPARE(testdb::column("select 状态 from dlyndx where id=" + voucherId), QStringList({"<null>"}));
            // Neither the status nor the method was written: the charge writes all or nothing.
            QCOMPARE(testdb::column("select 收费方式 from dlyndx where id=" + voucherId), QStringList({"<null>"}));
            // The line added before the page limit is still there.
            QCOMPARE(fixture::lines(), 1);
        });
        QVERIFY(!ui->windowsOpened.contains("reportPreview"));
        QCOMPARE(testdb::column("select content from log"), QStringList());

        // Vouchers of another owner until not one more fits: then no voucher
        // can be created, and a failed creation leaves no row behind. (At the
        // rule: a voucher window would first sweep these open vouchers away as
        // a dead desk's leftovers.)
        const QString other = addOwner("李四", "2-101", "80");
        // Counted first, so the check below can show the loop added vouchers before the database
        // filled up.
        const int before = fixture::vouchers();
        bool full = false;
        // At most 10000 bare inserts, stopping at the first DbError. The page limit set above
        // still holds, so the table fills up.
        for (int i = 0; i < 10000 && !full; ++i) {
            try {
                testdb::exec("insert into dlyndx (用户id) values (" + other + ")");
            } catch (const DbError &) {
                full = true;
            }
        }
        QVERIFY(full);
        const int filled = fixture::vouchers();
        QVERIFY(filled > before);
        DataSet ownerRow(deskSession()->connection);
        Voucher voucher(deskSession()->connection, ownerRow);
        voucher.loadOwner(owner);
        QString refusal;
        try {
            // Called directly rather than through a window, so its DbError reaches the test and
            // its message can be checked.
            voucher.create();
        } catch (const DbError &error) {
            refusal = error.message();
        }
        QVERIFY2(refusal.contains("full"), qPrintable(refusal));
        // A failed create leaves the voucher without an id and writes no row for this owner. The
        // voucher count stays at what the loop left.
        QVERIFY(voucher.id().isEmpty());
        QCOMPARE(fixture::vouchers(), filled);
        QCOMPARE(testdb::scalar("select count(*) from dlyndx where 用户id=" + owner), QString("0"));
    }

    // One charge from the double-click on the owner to the closed receipt,
    // counted in the server's statement log: one statement per read or
    // written row, no statement preparing or dropping another, no second
    // connection.
    void oneChargeSendsFewStatements()
    {
        if (testdb::engine() != Engine::Postgres)
            QSKIP("the statement log is PostgreSQL's");
        const QString owner = addOwner("张三", "1-101", "75.75", "2026-12-31");
        FrontDeskWindow desk;
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        search(desk, "1-101");
        // The backend id of this session. Only server log lines tagged with it are counted below.
        const QString backend = testdb::scalar("select pg_backend_pid()");
        QFile log(QDir(qEnvironmentVariable("VELMORA_PG_DIR")).filePath("server.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Reading starts at the current end of the file, so earlier server output is skipped.
        log.seek(log.size());
        // A SET of log_statement applies to this session only. start marks where its statements
        // begin in the file.
        testdb::exec("set log_statement = 'all'");
        const qint64 start = log.size();

        ui->onWindow("TForm10", [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            addFee(w, [](QDialog *f) {
                chooseFee(static_cast<FeeLineWindow *>(f), "物业费(住宅)", "12个月");
                fixture::control<QPushButton>(f, "btn11")->click();
            });
            fixture::control<QComboBox>(w, "cbb1")->setEditText("现金");
            fixture::control<QPushButton>(w, "btn11")->click();
        });
        doubleClickRow(fixture::control<QTableView>(&desk, "dbgrd1"), 0);
        // Logging is turned off right after the window closes. This SET is itself logged and is
        // removed from the list below.
        testdb::exec("set log_statement = 'none'");
        QCOMPARE(testdb::scalar("select count(*) from dlyndx where 状态='1'"), QString("1"));
        QVERIFY(ui->windowsOpened.contains("reportPreview"));

        log.seek(start);
        QStringList statements;
        const QString mark = "[" + backend + "] LOG:  ";
        // PostgreSQL logs simple queries as "statement: " and prepared ones as "execute ". Other
        // lines from this backend are ignored.
        for (const QString &line : QString::fromUtf8(log.readAll()).split('\n')) {
            const qsizetype at = line.indexOf(mark);
            if (at < 0)
                continue;
            const QString what = line.mid(at + mark.size());
            if (what.startsWith("statement: ") || what.startsWith("execute "))
                statements << what;
        }
        // The last one is the test's own "set log_statement".
        QVERIFY(!statements.isEmpty());
        statements.removeLast();
        // At most 18 statements for opening the voucher, adding one line and charging. The full
        // list is printed when the bound is passed.
        QVERIFY2(statements.size() <= 18, qPrintable(statements.join("\n")));
        for (const QString &s : statements) {
            QVERIFY2(!s.contains("DEALLOCATE", Qt::CaseInsensitive), qPrintable(s));
            QVERIFY2(!s.contains("where 1=0"), qPrintable(s));
        }
        QCOMPARE(deskSession()->connection.database().connectionName(), QString("kvddm.con1"));
    }

    void searchByRoomNumber_data()
    {
        // The typed text is trimmed and matched as a part of the room, as a pattern in which % and
        // _ keep their wildcard meaning.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rooms");
        QTest::newRow("part of the number") << "-10" << QStringList({"1-101", "1-102"});
        // The tab and blanks around "02" are trimmed, and "02" is then found only in 1-102.
        QTest::newRow("blanks and tab around") << "\t 02 " << QStringList({"1-102"});
        // The single quote is searched as a plain character and finds O'A-1 without breaking the
        // query.
        QTest::newRow("single quote") << "'A" << QStringList({"O'A-1"});
        // % alone matches every room.
        QTest::newRow("percent lists all") << "%" << QStringList({"1-101", "1-102", "2-201", "O'A-1"});
        // "1_1" finds "1-1" in 1-101 and 1-102. 2-201 has no "1", any character, "1" in it.
        QTest::newRow("underscore is a wildcard") << "1_1" << QStringList({"1-101", "1-102"});
        QTest::newRow("nothing found") << "9-9" << QStringList();
    }
    void searchByRoomNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rooms);
        // Four owners for every row, one of them with a quote in its room.
        for (const char *room : {"1-101", "1-102", "2-201", "O'A-1"})
            addOwner(QString("业主") + room, room, "60");
        FrontDeskWindow desk;
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        QCOMPARE(QApplication::focusWidget(), fixture::control<QLineEdit>(&desk, "edt1"));
        QVERIFY(fixture::control<QPushButton>(&desk, "btn3")->isDefault());
        search(desk, typed);
        QStringList got = gridColumn(fixture::control<QTableView>(&desk, "dbgrd1"), 3);
        // Sorted, because the order of the found rows is not part of the check.
        got.sort();
        QCOMPARE(got, rooms);
        // Every column of the owner, the id hidden, the name wide, all centred.
        QCOMPARE(fixture::control<QTableView>(&desk, "dbgrd1")->model()->columnCount(), 6);
        QCOMPARE(fixture::control<QTableView>(&desk, "dbgrd1")->model()->headerData(0, Qt::Horizontal).toString(),
                 QString("编号"));
        QVERIFY(fixture::control<QTableView>(&desk, "dbgrd1")->isColumnHidden(0));
        QCOMPARE(fixture::control<QTableView>(&desk, "dbgrd1")->columnWidth(1), 250);
        // The alignment is checked only when there is a row to carry it.
        if (!rooms.isEmpty())
            QCOMPARE(fixture::control<QTableView>(&desk, "dbgrd1")
                         ->model()
                         ->index(0, 3)
                         .data(Qt::TextAlignmentRole)
                         .value<Qt::Alignment>(),
                     Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(ui->messages.size(), 0);
    }

    void blankSearchAndEmptyListDoNothing()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        FrontDeskWindow desk;
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        // Values that no empty search, empty double-click or refund click may overwrite. They are
        // checked after the steps below.
        shared.selectedOwnerId = "unchanged";
        shared.refundOwnerId = -7;
        fixture::control<QPushButton>(&desk, "btn3")->click(); // nothing typed
        QCOMPARE(fixture::control<QTableView>(&desk, "dbgrd1")->model()->rowCount(), 0);
        // Emits the grid's doubleClicked signal with an invalid index, as on an empty list. No
        // voucher window may open.
        fixture::control<QTableView>(&desk, "dbgrd1")->doubleClicked(QModelIndex());
        // The refund button, with no row to take an owner from.
        fixture::control<QPushButton>(&desk, "btn1")->click();
        search(desk, "1-101");
        QCOMPARE(fixture::control<QTableView>(&desk, "dbgrd1")->model()->rowCount(), 1);
        search(desk, " \t "); // blanks only: the list stays
        QCOMPARE(fixture::control<QTableView>(&desk, "dbgrd1")->model()->rowCount(), 1);
        // A search that finds nothing empties the list, unlike a blank one.
        search(desk, "none");
        QCOMPARE(fixture::control<QTableView>(&desk, "dbgrd1")->model()->rowCount(), 0);
        fixture::control<QTableView>(&desk, "dbgrd1")->doubleClicked(QModelIndex());
        fixture::control<QPushButton>(&desk, "btn1")->click();
        QCOMPARE(ui->windowsOpened, QStringList());
        QCOMPARE(shared.selectedOwnerId, QString("unchanged"));
        QCOMPARE(shared.refundOwnerId, -7);
        QCOMPARE(ui->messages.size(), 0);

        // The refund button keeps the owner of the current row for the refund dialog.
        search(desk, "1-101");
        fixture::control<QPushButton>(&desk, "btn1")->click();
        QCOMPARE(shared.refundOwnerId, owner.toInt());
    }

    void openAndCloseLeavesNothing()
    {
        const QString owner = addOwner("张三", "1-101", "75.75", "2026-12-31");
        openVoucher(owner, [&](QDialog *d) {
            QCOMPARE(fixture::vouchers(), 1);
            // btn2 closes the window, and the voucher created when it opened is removed with it.
            fixture::control<QPushButton>(d, "btn2")->click();
        });
        QCOMPARE(fixture::vouchers(), 0);
        QCOMPARE(fixture::lines(), 0);

        // With lines, closed by its close box: the lines go; the owner's date was never touched.
        openVoucher(owner, [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            addFee(w, [](QDialog *f) {
                // A property fee at the default 12 months, which carries a due date, then a water
                // fee without one.
                chooseFee(static_cast<FeeLineWindow *>(f), "物业费(住宅)");
                fixture::control<QPushButton>(f, "btn11")->click();
            });
            addFee(w, [](QDialog *f) {
                auto *dialog = static_cast<FeeLineWindow *>(f);
                chooseFee(dialog, "水费(住宅)");
                fixture::control<QLineEdit>(dialog, "edt1")->setText("35");
                fixture::control<QPushButton>(dialog, "btn11")->click();
            });
            QCOMPARE(fixture::lines(), 2);
            QCOMPARE(paidUntil(owner), QString("2026-12-31")); // written by the charge only
            w->close();
        });
        QCOMPARE(fixture::vouchers(), 0);
        QCOMPARE(fixture::lines(), 0);
        QCOMPARE(paidUntil(owner), QString("2026-12-31"));
        QCOMPARE(ui->messages.size(), 0);
        // Opening and discarding a voucher leaves no log entry.
        QCOMPARE(testdb::column("select content from log"), QStringList());
    }

    // Escape is no way out of a voucher being drawn up (it would discard it
    // without a word), nor of the fee dialog or the front desk.
    void escapeKeepsWindowsOpen()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        FrontDeskWindow desk;
        desk.show();
        QTest::keyClick(&desk, Qt::Key_Escape);
        QVERIFY(desk.isVisible());
        openVoucher(owner, [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            addFee(w, [](QDialog *f) {
                chooseFee(static_cast<FeeLineWindow *>(f), "水费(住宅)");
                // Escape in the fee dialog, with an item chosen and no amount yet. The dialog
                // stays up and is confirmed normally afterwards.
                QTest::keyClick(f, Qt::Key_Escape);
                QVERIFY(f->isVisible());
                fixture::control<QLineEdit>(f, "edt1")->setText("35");
                fixture::control<QPushButton>(f, "btn11")->click();
            });
            QTest::keyClick(w, Qt::Key_Escape);
            QVERIFY(w->isVisible());
            // Escape neither discarded the voucher nor its one line.
            QCOMPARE(fixture::vouchers(), 1);
            QCOMPARE(fixture::lines(), 1);
        });
        QCOMPARE(ui->messages.size(), 0);
    }

    // The three checks of the charge in their order; only the exact 0 is refused.
    void chargeChecks()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        openVoucher(owner, [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            fixture::control<QPushButton>(w, "btn11")
                ->click(); // placeholder method and amount 0: the method comes first
            fixture::control<QComboBox>(w, "cbb1")->setCurrentIndex(1);
            QCOMPARE(fixture::control<QComboBox>(w, "cbb1")->currentText(), QString("银行卡"));
            // Blanks around 0 are trimmed, so " 0 " is refused as zero.
            fixture::control<QLineEdit>(w, "edt1")->setText(" 0 ");
            fixture::control<QPushButton>(w, "btn11")->click();
            // A blank amount counts as 0 too.
            fixture::control<QLineEdit>(w, "edt1")->setText("   ");
            fixture::control<QPushButton>(w, "btn11")->click();
            // The placeholder, even typed with blanks around it, still counts as no method.
            fixture::control<QComboBox>(w, "cbb1")->setEditText(" 请选择收费方式 ");
            fixture::control<QLineEdit>(w, "edt1")->setText("12");
            fixture::control<QPushButton>(w, "btn11")->click();
            QVERIFY(w->isVisible());
            QCOMPARE(testdb::scalar("select 状态 from dlyndx"), QString("<null>"));
            fixture::control<QComboBox>(w, "cbb1")->setEditText("二维码");
            // "0.00" is not the exact 0, so it passes and is charged. The stored amount is then 0,
            // not null.
            fixture::control<QLineEdit>(w, "edt1")->setText("0.00");
            fixture::control<QPushButton>(w, "btn11")->click();
            QVERIFY(!w->isVisible());
        });
        // Four prompts, one for each refused click, in that order. The fifth click charges.
        QCOMPARE(ui->shown(), QStringList({"提示信息|请选择收费方式", "提示信息|收费不能为0", "提示信息|收费不能为0",
                                           "提示信息|请选择收费方式"}));
        for (const prompt::Request &r : ui->messages) {
            QCOMPARE(r.icon, QMessageBox::Warning);
            QCOMPARE(r.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        QCOMPARE(testdb::scalar("select 状态 from dlyndx"), QString("1"));
        QCOMPARE(testdb::scalar("select 收费方式 from dlyndx"), QString("二维码"));
        DataSet row(deskSession()->connection);
        row.open("select * from dlyndx");
        QCOMPARE(row.asFloat("收费金额"), 0.0);
        QVERIFY(!row.isNull("收费金额"));
    }

    void notANumberAmountIsRefusedWithNothingWritten()
    {
        const QString owner = addOwner("张三", "1-101", "75.75", "2026-12-31");
        openVoucher(owner, [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            addFee(w, [&](QDialog *f) {
                auto *dialog = static_cast<FeeLineWindow *>(f);
                chooseFee(dialog, "物业费(住宅)");
                fixture::control<QLineEdit>(dialog, "edt1")->clear();
                QTest::keyClicks(fixture::control<QLineEdit>(dialog, "edt1"),
                                 "1.2.3"); // the key filter lets it through
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("1.2.3"));
                // The refusal comes before any write, so neither a line nor the owner's date
                // changes. btn12 then cancels the dialog.
                fixture::control<QPushButton>(dialog, "btn11")->click();
                QVERIFY(dialog->isVisible());
                QCOMPARE(fixture::lines(), 0);
                QCOMPARE(paidUntil(owner), QString("2026-12-31"));
                fixture::control<QPushButton>(dialog, "btn12")->click();
            });
            QCOMPARE(fixture::control<QLabel>(w, "lbl4111")->text(), QString("0"));
            // The charge refuses a broken amount and leaves the voucher open.
            fixture::control<QComboBox>(w, "cbb1")->setEditText("现金");
            // Two points in the charge amount. The charge refuses this with a warning and writes
            // no status.
            fixture::control<QLineEdit>(w, "edt1")->setText("12..5");
            fixture::control<QPushButton>(w, "btn11")->click();
            QVERIFY(w->isVisible());
            QCOMPARE(testdb::scalar("select 状态 from dlyndx"), QString("<null>"));
        });
        // Warnings that name the box by its label, not the error box with a column name.
        QCOMPARE(ui->messages.size(), 2);
        QCOMPARE(ui->messages[0].caption, QString("提示信息"));
        QCOMPARE(ui->messages[0].icon, QMessageBox::Warning);
        QVERIFY(ui->messages[0].text.contains("费用金额"));
        QCOMPARE(ui->messages[1].caption, QString("提示信息"));
        QCOMPARE(ui->messages[1].icon, QMessageBox::Warning);
        // The first warning names the fee dialog's amount box, the second the charge's amount box.
        QVERIFY(ui->messages[1].text.contains("收费金额"));
        // Never charged, so the close discarded it.
        QCOMPARE(fixture::vouchers(), 0);
        QCOMPARE(paidUntil(owner), QString("2026-12-31"));
        QCOMPARE(testdb::column("select content from log"), QStringList());
    }

    void deletingLines()
    {
        const QString owner = addOwner("张三", "1-101", "75.75", "2026-12-31");
        openVoucher(owner, [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            fixture::control<QPushButton>(w, "btn12")->click(); // no lines: nothing happens
            addFee(w, [](QDialog *f) {
                auto *dialog = static_cast<FeeLineWindow *>(f);
                chooseFee(dialog, "垃圾清理费");
                // The rubbish clearing fee comes with an amount of 37.88 already filled in.
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("37.88"));
                fixture::control<QPushButton>(dialog, "btn11")->click();
            });
            addFee(w, [](QDialog *f) {
                chooseFee(static_cast<FeeLineWindow *>(f), "物业费(住宅)", "12个月");
                fixture::control<QPushButton>(f, "btn11")->click();
            });
            // 37.88 + 75.75 × 1.5 × 12 = 37.88 + 1363.5 = 1401.38.
            QCOMPARE(fixture::control<QLabel>(w, "lbl4111")->text(), QString("1401.38"));
            QCOMPARE(paidUntil(owner), QString("2026-12-31")); // written by the charge only
            // The property fee is the second row.
            fixture::control<QTableView>(w, "dbgrd1")->selectRow(1);
            // Deleting the property line brings the total back to 37.88. The owner's date, which
            // lines never write, stays as it was.
            fixture::control<QPushButton>(w, "btn12")->click();
            QCOMPARE(fixture::control<QLabel>(w, "lbl4111")->text(), QString("37.88"));
            QCOMPARE(paidUntil(owner), QString("2026-12-31"));
            QCOMPARE(gridColumn(fixture::control<QTableView>(w, "dbgrd1"), 2), QStringList({"垃圾清理费"}));
            // A typed amount is replaced by the total even when the fee dialog is cancelled: the
            // 99 becomes 37.88.
            fixture::control<QLineEdit>(w, "edt1")->setText("99");
            addFee(w, [](QDialog *f) { fixture::control<QPushButton>(f, "btn12")->click(); }); // cancelled
            QCOMPARE(fixture::control<QLineEdit>(w, "edt1")->text(), QString("37.88"));
            // btn12 again takes the one line left, and the total and the amount both drop to "0".
            fixture::control<QPushButton>(w, "btn12")->click();
            QCOMPARE(fixture::control<QLabel>(w, "lbl4111")->text(), QString("0"));
            QCOMPARE(fixture::control<QLineEdit>(w, "edt1")->text(), QString("0"));
            QCOMPARE(fixture::lines(), 0);
        });
        QCOMPARE(ui->messages.size(), 0);
    }

    void methodChangeMovesFocusToAmount()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        openVoucher(owner, [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            fixture::control<QComboBox>(w, "cbb1")->setFocus();
            QCOMPARE(w->focusWidget(), fixture::control<QComboBox>(w, "cbb1"));
            // Any key in the method box, here A, moves the focus to the amount. So does choosing
            // an item by index.
            QTest::keyClick(fixture::control<QComboBox>(w, "cbb1"), Qt::Key_A);
            QCOMPARE(w->focusWidget(), fixture::control<QLineEdit>(w, "edt1"));
            fixture::control<QComboBox>(w, "cbb1")->setFocus();
            fixture::control<QComboBox>(w, "cbb1")->setCurrentIndex(2);
            QCOMPARE(w->focusWidget(), fixture::control<QLineEdit>(w, "edt1"));
        });
    }

    void feeDialogLayoutAndItems()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        openVoucher(owner, [&](QDialog *d) {
            addFee(static_cast<ChargeVoucherWindow *>(d), [&](QDialog *f) {
                auto *dialog = static_cast<FeeLineWindow *>(f);
                QCOMPARE(dialog->windowTitle(), QString("费用选择"));
                QCOMPARE(fixture::control<QComboBox>(dialog, "cbb1")->currentText(), QString("请选择费用"));
                QStringList items;
                for (int i = 0; i < fixture::control<QComboBox>(dialog, "cbb1")->count(); ++i)
                    items << fixture::control<QComboBox>(dialog, "cbb1")->itemText(i);
                // The items are the 票种 column of piao, in the order the query returns them.
                QCOMPARE(items, testdb::column("select 票种 from piao"));
                QStringList months;
                for (int i = 0; i < fixture::control<QComboBox>(dialog, "cbb2")->count(); ++i)
                    months << fixture::control<QComboBox>(dialog, "cbb2")->itemText(i);
                QCOMPARE(months, QStringList({"1个月", "2个月", "3个月", "4个月", "5个月", "6个月", "7个月", "8个月",
                                              "9个月", "10个月", "11个月", "12个月"}));
                // The dialog opens on 12个月, with the unit price and the amount at 0 and the
                // placeholder item shown.
                QCOMPARE(fixture::control<QComboBox>(dialog, "cbb2")->currentText(), QString("12个月"));
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edtdanjia")->text(), QString("0"));
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("0"));
                QVERIFY(fixture::control<QComboBox>(dialog, "cbb2")->isVisible());
                QVERIFY(fixture::control<QDateEdit>(dialog, "dtp1")->isVisible());

                // Another item: months hidden, amount typed by hand, focus on it.
                chooseFee(dialog, "水费(住宅)");
                // A water fee hides the months and the due date, together with their labels.
                QVERIFY(!fixture::control<QComboBox>(dialog, "cbb2")->isVisible());
                QVERIFY(!fixture::control<QLabel>(dialog, "lbl111")->isVisible());
                QVERIFY(!fixture::control<QDateEdit>(dialog, "dtp1")->isVisible());
                QVERIFY(!fixture::control<QLabel>(dialog, "lbl1111")->isVisible());
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edtdanjia")->text(), QString("3.5"));
                // The amount is emptied for typing and gets the focus. The unit price 3.5 comes
                // with the item.
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString());
                QCOMPARE(dialog->focusWidget(), fixture::control<QLineEdit>(dialog, "edt1"));

                // The key filter: digits, points and Backspace only, in both edits.
                QTest::keyClicks(fixture::control<QLineEdit>(dialog, "edt1"), "1a2,.b3-");
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("12.3"));
                QTest::keyClick(fixture::control<QLineEdit>(dialog, "edt1"), Qt::Key_Backspace);
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("12."));
                fixture::control<QLineEdit>(dialog, "edtdanjia")->clear();
                // A second point is let through, so "x4..5" leaves "4..5". Whether the number is
                // well formed is checked later, on confirm.
                QTest::keyClicks(fixture::control<QLineEdit>(dialog, "edtdanjia"), "x4..5");
                // A key event with key code 0 and a full-width text is dropped as well.
                QKeyEvent wide(QEvent::KeyPress, 0, Qt::NoModifier, "元");
                QApplication::sendEvent(fixture::control<QLineEdit>(dialog, "edtdanjia"), &wide);
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edtdanjia")->text(), QString("4..5"));

                // A property fee shows the months again; changing them reprices.
                chooseFee(dialog, "物业费(住宅)");
                QVERIFY(fixture::control<QComboBox>(dialog, "cbb2")->isVisible());
                QVERIFY(fixture::control<QDateEdit>(dialog, "dtp1")->isVisible());
                // Back on the property fee, the amount is repriced at 12 months: 75.75 × 1.5 × 12
                // = 1363.5.
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("1363.5"));
                fixture::control<QDateEdit>(dialog, "dtp1")->setDate(QDate(2030, 1, 1));
                fixture::control<QComboBox>(dialog, "cbb2")->setCurrentText("3个月");
                // At 3 months: 75.75 × 1.5 × 3 = 340.875, shown 340.88. The due date is recomputed
                // as well, replacing the typed 2030-01-01.
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("340.88"));
                QCOMPARE(fixture::control<QDateEdit>(dialog, "dtp1")->date(), QDate(2028, 2, 29));
                fixture::control<QComboBox>(dialog, "cbb2")
                    ->setCurrentText("x个月"); // not a number: the error box, the amount stays
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("340.88"));
                fixture::control<QPushButton>(dialog, "btn12")->click();
            });
        });
        // The one message is the error box from "x个月".
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages[0].caption, prompt::errorCaption());
        QCOMPARE(fixture::lines(), 0);
    }

    // The four checks of "确定", in their order; the dialog stays open.
    void feeDialogChecks()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        openVoucher(owner, [&](QDialog *d) {
            addFee(static_cast<ChargeVoucherWindow *>(d), [&](QDialog *f) {
                auto *dialog = static_cast<FeeLineWindow *>(f);
                fixture::control<QPushButton>(dialog, "btn11")
                    ->click(); // amount "0" and the placeholder item: the amount first
                fixture::control<QComboBox>(dialog, "cbb1")->setCurrentText("水费(住宅)");
                fixture::control<QPushButton>(dialog, "btn11")->click(); // amount emptied by the item change
                // Blanks around 0 are trimmed, so " 0 " counts as zero.
                fixture::control<QLineEdit>(dialog, "edt1")->setText(" 0 ");
                fixture::control<QPushButton>(dialog, "btn11")->click();
                // The placeholder item with a good amount fails the item check.
                fixture::control<QComboBox>(dialog, "cbb1")->setCurrentText("请选择费用");
                fixture::control<QLineEdit>(dialog, "edt1")->setText("35");
                fixture::control<QPushButton>(dialog, "btn11")->click();
                // An empty item fails the item check too.
                fixture::control<QComboBox>(dialog, "cbb1")->setCurrentText("");
                fixture::control<QLineEdit>(dialog, "edt1")->setText("35");
                fixture::control<QPushButton>(dialog, "btn11")->click();
                QVERIFY(dialog->isVisible());
                QCOMPARE(fixture::lines(), 0);
                fixture::control<QComboBox>(dialog, "cbb1")->setCurrentText("水费(住宅)");
                fixture::control<QLineEdit>(dialog, "edt1")->setText("0.00");
                // "0.00" is accepted because it is not the exact 0. Return in the amount box
                // confirms just as btn11 does.
                QTest::keyClick(fixture::control<QLineEdit>(dialog, "edt1"), Qt::Key_Return); // Enter confirms
                QVERIFY(!dialog->isVisible());
            });
        });
        // Three amount refusals, then two item refusals, one for each click.
        QCOMPARE(ui->shown(), QStringList({"提示信息|费用不能为0", "提示信息|费用不能为0", "提示信息|费用不能为0",
                                           "提示信息|请正确选择费用", "提示信息|请正确选择费用"}));
        for (const prompt::Request &r : ui->messages)
            QCOMPARE(r.icon, QMessageBox::Warning);
        // The voucher was discarded on close, the line with it; but it had been written.
        QCOMPARE(fixture::lines(), 0);
    }

    void feeLineWritesTextsAsTyped()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        openVoucher(owner, [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            addFee(w, [&](QDialog *f) {
                auto *dialog = static_cast<FeeLineWindow *>(f);
                chooseFee(dialog, "押金(商业)");
                // A deposit fills the amount and the unit price with the same 5000.
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edt1")->text(), QString("5000"));
                QCOMPARE(fixture::control<QLineEdit>(dialog, "edtdanjia")->text(), QString("5000"));
                fixture::control<QLineEdit>(dialog, "edt1")->setText("4999.5");
                // Both are overridden by hand, and the line stores the typed values rather than
                // the priced ones.
                fixture::control<QLineEdit>(dialog, "edtdanjia")->setText("12.25");
                fixture::control<QPushButton>(dialog, "btn11")->click();
            });
            DataSet line(deskSession()->connection);
            line.open("select * from bill");
            QCOMPARE(line.recordCount(), 1);
            QCOMPARE(line.asText("单号"), w->voucher().id());
            QCOMPARE(line.asText("费用"), QString("押金(商业)"));
            QCOMPARE(line.asFloat("金额"), 4999.5);
            QCOMPARE(line.asFloat("单价"), 12.25);
            QVERIFY(line.isNull("截止日期"));
            QCOMPARE(paidUntil(owner), QString()); // no due date, no owner change
            // The voucher total follows the typed amount.
            QCOMPARE(fixture::control<QLabel>(w, "lbl4111")->text(), QString("4999.5"));
        });
    }
};

// QTEST_MAIN, because the windows need a widget application.
QTEST_MAIN(TestFeeCollection)
#include "tst_charge_windows.moc"
