// A cashier's shift close without windows: which charges and refunds belong
// to the shift, the exact differences stored and printed on the slip (read
// back from the PDF), counted amounts refused, and two desks of the same
// operator closing at the same moment (two processes: exactly one close).
#include "testdb.h"
#include "fixtures.h"

#include "charge/shiftclose.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/textutil.h"
#include "printing/pagepainter.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Operator name used by default for every charge, refund and earlier close. An event text with a
// fifth field overrides it for charges and refunds only.
const QString Cashier = QStringLiteral("收费员");

// Returns a moment on the same fixed day that stamp writes, so at("18:00:00") and
// stamp("18:00:00") name the same instant in the two forms the code compares.
QDateTime at(const QString &time)
{
    return QDateTime(QDate(2026, 3, 12), QTime::fromString(time, QStringLiteral("HH:mm:ss")));
}
// Text form of a time on that day, as inserted into the tables and as expected back in
// Shift::start and Shift::end.
QString stamp(const QString &time)
{
    return QStringLiteral("2026-03-12 ") + time;
}

// "方式 收费 退费 实点 差额" of each stored method row, amounts as "0.00".
QStringList storedRows(qint64 closeId)
{
    // Reads the stored method rows of one close through the desk session's connection. Columns 1
    // to 4 pass through Money::fixed2, so a stored 300 compares as "300.00".
    DataSet rows(deskSession()->connection);
    rows.open(shiftclose::methodsStatement(closeId));
    QStringList all;
    for (int row = 0; row < rows.recordCount(); ++row) {
        QStringList cells{rows.textAt(row, 0)};
        for (int c = 1; c < 5; ++c)
            cells << shiftclose::Money::fromValue(rows.valueAt(row, c)).fixed2();
        all << cells.join(QLatin1Char(' '));
    }
    return all;
}

// A desk in a process of its own: reads the operator's shift, says
// "ready", waits for "go" on its input, closes the shift and says what
// happened.
int deskMain(int argc, char **argv)
{
    // Without this variable the process is not a desk, and -1 tells main to run the tests instead.
    // Only the children started by twoDesksCloseAtOnce get it set.
    const QString connectionString = qEnvironmentVariable("VELMORA_SHIFT_DESK");
    if (connectionString.isEmpty())
        return -1;
    QCoreApplication app(argc, argv);
    try {
        Connection connection(QStringLiteral("desk"));
        connection.open(connectionString);
        // The shift is loaded before "ready" is sent, so both desks hold the same unclosed shift
        // before either of them closes it. That is the race the parent test sets up.
        const shiftclose::Shift shift = shiftclose::load(connection, Cashier, QDateTime::currentDateTime());
        // stdout is a pipe to the parent, so without the flush "ready" could stay buffered and the
        // parent's waitForReadyRead would time out.
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        // Blocks until the parent writes "go", which it sends to both desks only after both have
        // said "ready".
        std::getline(std::cin, line);
        // Counts exactly the single 10 cash charge the parent made, and puts the desk's number in
        // the remark.
        const shiftclose::Outcome outcome =
            shiftclose::close(connection, shift, {{QStringLiteral("现金"), QStringLiteral("10")}},
                              QStringLiteral("desk %1").arg(qEnvironmentVariable("VELMORA_SHIFT_DESK_NAME")),
                              QDateTime::currentDateTime());
        // A positive id means the close was stored; otherwise the refusal text is printed. The
        // parent sorts these answers, so "refused" comes before "stored".
        if (outcome.id > 0)
            std::printf("stored %lld\n", outcome.id);
        else
            std::printf("refused %s\n", qPrintable(outcome.refusal));
        // A refused close still exits 0, because only a DbError exits 1. The parent requires 0
        // from both desks.
        return 0;
    } catch (const DbError &e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
}

} // namespace

class TestShiftClose : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Id of the owner created in init; every charge and refund row is booked against it.
    qint64 owner = 0;

    void charge(const QString &time, const QString &amount, const QString &method, const QString &who = Cashier)
    {
        fixture::addVoucher(owner, stamp(time), amount, method, who);
    }
    void refund(const QString &time, const QString &amount, const QString &method, const QString &who = Cashier)
    {
        // Refunds are inserted straight into tuifei. The amount goes in unquoted as a number, and
        // every text value goes through textutil::quote.
        testdb::exec(
            QStringLiteral("insert into tuifei (操作人, 日期, 用户id, 金额, 退费方式) values (%1, %2, %3, %4, %5)")
                .arg(textutil::quote(who), textutil::quote(stamp(time)), QString::number(owner), amount,
                     textutil::quote(method)));
    }

private slots:
    void init()
    {
        // Each test function gets a fresh process state, its own database session and one owner.
        // cleanup drops the session again.
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        owner = fixture::addOwner(QStringLiteral("张三"), QStringLiteral("1-101"));
    }
    void cleanup() { session.reset(); }

    // Each case: what happened (one event per text: "charge TIME AMOUNT
    // METHOD [OPERATOR]", "refund …", "close TIME" for an earlier close of
    // the cashier), what was counted, and what is stored and printed.
    void shifts_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("counted"); // METHOD=TEXT
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("rows"); // 方式 收费 退费 实点 差额
        QTest::addColumn<QString>("difference");

        // With no earlier close and no charges, the expected start equals the end. All five
        // standard methods are still stored with zero rows.
        QTest::newRow("no charges") << QStringList() << QStringList() << stamp("18:00:00")
                                    << QStringList{"现金 0.00 0.00 0.00 0.00", "银行卡 0.00 0.00 0.00 0.00",
                                                   "二维码 0.00 0.00 0.00 0.00", "微信 0.00 0.00 0.00 0.00",
                                                   "支付宝 0.00 0.00 0.00 0.00"}
                                    << "0.00";
        // Difference is counted minus (charges minus refunds). Cash: 130.35-(150.35-20)=0; card
        // 310-300=10; 二维码 88-88.8=-0.80; 支付宝 0-(0-5.5)=5.50; 挂账 66.61-66.60=0.01. The total is
        // 14.71. 挂账 gets a row only because it was charged, and the start is the first charge.
        QTest::newRow("several methods, above, equal and below")
            << QStringList{"charge 09:15:00 100.10 现金", "charge 10:00:00 50.25 现金", "charge 11:30:00 300 银行卡",
                           "charge 12:00:00 88.8 二维码", "refund 13:00:00 20 现金",    "refund 14:00:00 5.5 支付宝",
                           "charge 15:00:00 66.6 挂账"}
            << QStringList{"现金=130.35", "银行卡=310", "二维码=88", "支付宝=0", "挂账=66.61"} << stamp("09:15:00")
            << QStringList{"现金 150.35 20.00 130.35 0.00", "银行卡 300.00 0.00 310.00 10.00",
                           "二维码 88.80 0.00 88.00 -0.80", "微信 0.00 0.00 0.00 0.00",
                           "支付宝 0.00 5.50 0.00 5.50",    "挂账 66.60 0.00 66.61 0.01"}
            << "14.71";
        // The earlier close at 09:00 sets the start. The 08:00 charge and also the 5 charged
        // exactly at 09:00 are left out of the 2500 charged. The 2000 refund is counted in this
        // shift even though its charge fell in the one before.
        QTest::newRow("a deposit charged in the shift before, refunded in this one")
            << QStringList{"charge 08:00:00 2000 现金", "close 09:00:00", "charge 09:00:00 5 现金",
                           "refund 10:00:00 2000 现金", "charge 11:00:00 2500 现金"}
            << QStringList{"现金=500"} << stamp("09:00:00")
            << QStringList{"现金 2500.00 2000.00 500.00 0.00", "银行卡 0.00 0.00 0.00 0.00",
                           "二维码 0.00 0.00 0.00 0.00", "微信 0.00 0.00 0.00 0.00", "支付宝 0.00 0.00 0.00 0.00"}
            << "0.00";
        // Both of 张三's entries are excluded. The 19:00 charge lies after the 18:00 end and shows
        // up only in the next shift, checked at the end of shifts(). Cash: 9.99-10=-0.01.
        QTest::newRow("another operator's charges and refunds are not counted")
            << QStringList{"charge 09:00:00 10 现金", "charge 09:30:00 999 现金 张三", "refund 10:00:00 7 现金 张三",
                           "charge 19:00:00 40 现金"}
            << QStringList{"现金=9.99"} << stamp("09:00:00")
            << QStringList{"现金 10.00 0.00 9.99 -0.01", "银行卡 0.00 0.00 0.00 0.00", "二维码 0.00 0.00 0.00 0.00",
                           "微信 0.00 0.00 0.00 0.00", "支付宝 0.00 0.00 0.00 0.00"}
            << "-0.01";
        // The four charges must sum to exactly 1.10. The counted 0.004 on an uncharged method is
        // accepted and stored and shown as 0.00.
        QTest::newRow("exact decimals") << QStringList{"charge 09:00:00 0.1 现金", "charge 09:01:00 0.2 现金",
                                                       "charge 09:02:00 0.1 现金", "charge 09:03:00 0.7 现金"}
                                        << QStringList{"现金=1.1", "银行卡=0.004"} << stamp("09:00:00")
                                        << QStringList{"现金 1.10 0.00 1.10 0.00", "银行卡 0.00 0.00 0.00 0.00",
                                                       "二维码 0.00 0.00 0.00 0.00", "微信 0.00 0.00 0.00 0.00",
                                                       "支付宝 0.00 0.00 0.00 0.00"}
                                        << "0.00";
    }
    void shifts()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, counted);
        QFETCH(QString, start);
        QFETCH(QStringList, rows);
        QFETCH(QString, difference);
        for (const QString &event : events) {
            const QStringList p = event.split(QLatin1Char(' '));
            // The fifth field, when present, names the operator; otherwise the cashier is used.
            // Any event that is neither charge nor refund is taken as "close TIME".
            const QString who = p.value(4, Cashier);
            if (p[0] == "charge")
                charge(p[1], p[2], p[3], who);
            else if (p[0] == "refund")
                refund(p[1], p[2], p[3], who);
            else
                testdb::exec(
                    QStringLiteral("insert into jiaoban (操作人, 开始时间, 结束时间, 结账时间) values (%1, %2, %3, %3)")
                        .arg(textutil::quote(Cashier), textutil::quote(stamp("07:00:00")),
                             textutil::quote(stamp(p[1]))));
        }
        Connection &connection = deskSession()->connection;
        const shiftclose::Shift shift = shiftclose::load(connection, Cashier, at("18:00:00"));
        QCOMPARE(shift.start, start);
        QCOMPARE(shift.end, stamp("18:00:00"));
        QMap<QString, QString> amounts;
        // Each "METHOD=TEXT" is split at the first '='. Methods absent here count as "0" below.
        for (const QString &c : counted)
            amounts.insert(c.section('=', 0, 0), c.section('=', 1));
        // The window shows the same differences before anything is stored.
        shiftclose::Money shown;
        for (const shiftclose::MethodFigures &figures : shift.methods)
            shown += shiftclose::difference(figures, amounts.value(figures.method, "0"));
        QCOMPARE(shown.fixed2(), difference);

        const QString logBefore = testdb::scalar("select count(*) from log");
        const shiftclose::Outcome outcome =
            shiftclose::close(connection, shift, amounts, QStringLiteral("  抽屉钥匙已交  "), at("18:00:00"));
        QCOMPARE(outcome.refusal, QString());
        QVERIFY(outcome.id > 0);
        QCOMPARE(storedRows(outcome.id), rows);
        QCOMPARE(testdb::column("select 操作人 || '|' || 备注 from jiaoban where id = " + QString::number(outcome.id)),
                 QStringList{Cashier + "|抽屉钥匙已交"});
        // The stored start goes through wallClock so it compares in the same text form as
        // Shift::start.
        QCOMPARE(textutil::wallClock(
                     testdb::scalar("select 开始时间 from jiaoban where id = " + QString::number(outcome.id))),
                 start);
        // A close must add exactly one log entry, and that entry carries the total difference.
        QCOMPARE(QString::number(testdb::scalar("select count(*) from log").toInt() - logBefore.toInt()), "1");
        QVERIFY(testdb::scalar("select content from log where content like '%交班结账%'")
                    .contains("差额合计 " + difference));

        // The slip: every row and the total difference, read back from the PDF.
        QTemporaryDir folder;
        const QString path = folder.filePath("slip.pdf");
        QString error;
        QVERIFY2(printing::exportPdf(shiftclose::slip(connection, outcome.id), path, &error), qPrintable(error));
        // The -layout option keeps each table row on one text line. That lets each expected row
        // match as its cells separated by whitespace, on a line of their own.
        const QString text = fixture::pdfText(path, {"-layout"});
        QVERIFY2(text.contains("交班结账单"), qPrintable(text));
        QVERIFY2(text.contains(QString("%1 至 %2").arg(start, stamp("18:00:00"))), qPrintable(text));
        QVERIFY2(text.contains("差额合计:" + difference + " 元"), qPrintable(text));
        QVERIFY2(text.contains("交班人签字") && text.contains("主管签字"), qPrintable(text));
        for (const QString &row : rows) {
            const QStringList cells = row.split(' ');
            // MultilineOption makes ^ and $ match at each line of the extracted text rather than
            // only at its ends.
            QRegularExpression line("^\\s*" + cells.join("\\s+") + "\\s*$", QRegularExpression::MultilineOption);
            QVERIFY2(line.match(text).hasMatch(), qPrintable(row + " not in:\n" + text));
        }

        // The next shift starts where this one ended.
        const shiftclose::Shift next = shiftclose::load(connection, Cashier, at("20:00:00"));
        QCOMPARE(next.start, stamp("18:00:00"));
        QVERIFY(next.afterPreviousClose);
        QCOMPARE(next.charges().fixed2(), events.contains("charge 19:00:00 40 现金") ? "40.00" : "0.00");
    }

    void countedAmountRefused_data()
    {
        QTest::addColumn<QString>("counted");
        // Each text is refused: a sign, two points, a unit, empty, an exponent, and 13 digits
        // before the point. The text also names the row.
        for (const char *text : {"-5", "1.2.3", "12元", "", "1e3", "1234567890123"})
            QTest::newRow(text) << QString(text);
    }
    void countedAmountRefused()
    {
        QFETCH(QString, counted);
        charge("09:00:00", "10", "现金");
        Connection &connection = deskSession()->connection;
        const shiftclose::Shift shift = shiftclose::load(connection, Cashier, at("18:00:00"));
        const shiftclose::Outcome outcome =
            shiftclose::close(connection, shift, {{"现金", "10"}, {"银行卡", counted}}, QString(), at("18:00:00"));
        QCOMPARE(outcome.id, 0);
        QCOMPARE(outcome.refusal, "“实点金额(银行卡)”应为不带正负号的数字(只有数字和一个小数点),小数点前最多12位");
        // A refused amount leaves no close row and no detail rows behind.
        QCOMPARE(testdb::scalar("select count(*) from jiaoban"), "0");
        QCOMPARE(testdb::scalar("select count(*) from jiaobanmx"), "0");
    }

    void closedMeanwhileStoresNothing()
    {
        // The window was opened, then the same operator closed the shift on another desk.
        charge("09:00:00", "10", "现金");
        Connection &connection = deskSession()->connection;
        // This shift is loaded first and kept as a stale copy, while a later copy of the same
        // shift is closed at 17:30.
        const shiftclose::Shift shift = shiftclose::load(connection, Cashier, at("17:00:00"));
        const shiftclose::Shift other = shiftclose::load(connection, Cashier, at("17:30:00"));
        QVERIFY(shiftclose::close(connection, other, {{"现金", "10"}}, QString(), at("17:30:00")).id > 0);
        const QString log = testdb::scalar("select count(*) from log");
        const shiftclose::Outcome outcome =
            shiftclose::close(connection, shift, {{"现金", "10"}}, QString(), at("18:00:00"));
        QCOMPARE(outcome.id, 0);
        QCOMPARE(outcome.refusal, shiftclose::overlapText());
        QCOMPARE(testdb::scalar("select count(*) from jiaoban"), "1");
        // No detail rows may be left pointing at a close that is not stored.
        QCOMPARE(testdb::scalar("select count(*) from jiaobanmx where 交班id not in (select id from jiaoban)"), "0");
        QCOMPARE(testdb::scalar("select count(*) from log"), log);
    }

    void twoDesksCloseAtOnce()
    {
        charge("09:00:00", "10", "现金");
        QList<QProcess *> desks;
        for (int i = 0; i < 2; ++i) {
            auto *desk = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Setting this variable makes the child, which is this same test binary, run deskMain
            // against the test database instead of the tests.
            env.insert("VELMORA_SHIFT_DESK", session->connectionString);
            env.insert("VELMORA_SHIFT_DESK_NAME", QString::number(i));
            desk->setProcessEnvironment(env);
            desk->start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(desk->waitForStarted(10000));
            desks << desk;
        }
        // Both have read the shift before either closes it.
        for (QProcess *desk : desks) {
            QVERIFY(desk->waitForReadyRead(30000));
            QCOMPARE(desk->readLine().trimmed(), QByteArray("ready"));
        }
        // Both desks are released together, so their closes race on the same shift.
        for (QProcess *desk : desks)
            desk->write("go\n");
        QStringList answers;
        for (QProcess *desk : desks) {
            QVERIFY(desk->waitForFinished(60000));
            answers << QString::fromUtf8(desk->readAllStandardOutput()).trimmed();
            QCOMPARE(desk->exitCode(), 0);
        }
        // Sorting puts "refused …" before "stored …" whichever desk won.
        answers.sort();
        QVERIFY2(answers[0] == "refused " + shiftclose::overlapText(), qPrintable(answers.join('\n')));
        QVERIFY2(answers[1].startsWith("stored "), qPrintable(answers.join('\n')));
        QCOMPARE(testdb::scalar("select count(*) from jiaoban"), "1");
        QCOMPARE(testdb::scalar("select id from jiaoban"), answers[1].section(' ', 1));
        // The single stored close has the five standard method rows, since only cash was charged.
        QCOMPARE(testdb::scalar("select count(*) from jiaobanmx"), "5");
        QCOMPARE(testdb::scalar("select count(*) from log where content like '%交班结账%'"), "1");
    }
};

int main(int argc, char **argv)
{
    // A desk child returns deskMain's exit code; -1 means this run is the test runner.
    const int desk = deskMain(argc, argv);
    if (desk >= 0)
        return desk;
    // The desks use QCoreApplication, but the test runner needs a QGuiApplication for the slip's
    // PDF.
    QGuiApplication app(argc, argv); // the slip's PDF needs fonts
    TestShiftClose test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_charge_shiftclose.moc"
