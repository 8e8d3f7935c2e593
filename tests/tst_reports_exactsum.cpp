// Adding amounts exactly, and the general number text of an exact decimal.
#include "data/textutil.h"
#include "reports/exactsum.h"

#include <QTest>
#include <sqlite3.h>

// QtTest cases for ExactSum, textutil::generalDecimal and the SQLite functions exact_sum and
// exact_sums that exactsum::installOn adds to a connection. Each data slot's rows are read by
// column name through QFETCH in the slot of the same name.
class TestExactSum : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the doubles added in order and the text the sum must read as. These are sums
    // of the decimals as written: 0.1 plus 0.2 reads 0.3, not the binary result of adding them.
    void addsDoublesAsTheirDecimals_data()
    {
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<QString>("sum");
        QTest::newRow("nothing") << QList<double>{} << "0";
        QTest::newRow("tenths drift in binary") << QList<double>{0.1, 0.2} << "0.3";
        // QList(10, 0.1) holds ten copies of 0.1, so the sum is 1 and the text has no decimals
        // left.
        QTest::newRow("ten tenths") << QList<double>(10, 0.1) << "1";
        QTest::newRow("a thousand cents") << QList<double>(1000, 0.01) << "10";
        QTest::newRow("whole numbers") << QList<double>{447, 447, 1341} << "2235";
        // Worked: 1234.5 + 0.125 + 392.985 = 1627.610, shown as 1627.61 with the trailing zero
        // dropped.
        QTest::newRow("mixed decimals") << QList<double>{1234.5, 0.125, 392.985} << "1627.61";
        QTest::newRow("negative back to zero") << QList<double>{12.35, -12.35} << "0";
        QTest::newRow("below zero") << QList<double>{0.1, -0.35} << "-0.25";
        // 123456789012.345 + 0.005 = 123456789012.350, shown as 123456789012.35.
        QTest::newRow("fifteen digits") << QList<double>{123456789012.345, 0.005} << "123456789012.35";
        // After cents, an amount is tried at the sum's decimals first: one
        // too long for them at that scale is read with fewer.
        QTest::newRow("cents, then fourteen digits")
            << QList<double>{0.01, 12345678901234.0, 0.1, 7} << "12345678901241.11";
        // Amounts written with exponents still sum as decimals: 3e-7 is shown as 0.0000003, not in
        // exponent form.
        QTest::newRow("small exponent") << QList<double>{1e-7, 2e-7} << "0.0000003";
    }
    void addsDoublesAsTheirDecimals()
    {
        QFETCH(QList<double>, amounts);
        QFETCH(QString, sum);
        // A fresh ExactSum per row, so nothing carries over between rows.
        ExactSum total;
        for (double a : amounts)
            total.addDouble(a);
        // overflowed must stay false, so each expected text is an exact sum.
        QVERIFY(!total.overflowed());
        QCOMPARE(total.text(), sum);
    }

    void addsTexts_data()
    {
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("sum");
        // allNumbers says whether every addText call returned true.
        QTest::addColumn<bool>("allNumbers");
        QTest::newRow("numeric texts") << QStringList{"1234.50", "0.50", "-0.001"} << "1234.999" << true;
        // 150 + 0.2 = 150.2; the exponent letter may be in either case.
        QTest::newRow("exponent") << QStringList{"1.5e2", "2E-1"} << "150.2" << true;
        // A refused text adds nothing, so the sum stays at 12.
        QTest::newRow("not a number") << QStringList{"12", "abc"} << "12" << false;
        // A second point makes the text refused, and the sum stays at the empty sum, 0.
        QTest::newRow("two points") << QStringList{"1.2.3"} << "0" << false;
        // A whole amount brought to eighteen decimals in one multiplication,
        // to nineteen in steps, and one too long for 64 bits.
        QTest::newRow("largest 64-bit amount, 18 decimals")
            << QStringList{"0.000000000000000001", "9223372036854775807"} << "9223372036854775807.000000000000000001"
            << true;
        // Worked: -5 + 0.0000000000000000001 = -4.9999999999999999999, which needs the whole
        // amount carried to nineteen decimals.
        QTest::newRow("19 decimals") << QStringList{"0.0000000000000000001", "-5"} << "-4.9999999999999999999" << true;
        // The whole part is larger than 9223372036854775807, the 64-bit maximum, yet the sum stays
        // exact.
        QTest::newRow("beyond 64 bits") << QStringList{"0.01", "123456789012345678901234"}
                                        << "123456789012345678901234.01" << true;
    }
    void addsTexts()
    {
        QFETCH(QStringList, amounts);
        QFETCH(QString, sum);
        QFETCH(bool, allNumbers);
        ExactSum total;
        bool all = true;
        for (const QString &a : amounts)
            all = total.addText(a) && all;
        QCOMPARE(all, allNumbers);
        QCOMPARE(total.text(), sum);
    }

    void refusesWhatItCannotHoldExactly()
    {
        ExactSum huge;
        // Only the end state is checked here: 1e30 plus ten nine-decimal amounts must leave
        // overflowed set.
        huge.addText(QStringLiteral("1e30"));
        for (int i = 0; i < 10; ++i)
            huge.addText(QStringLiteral("0.000000001"));
        QVERIFY(huge.overflowed());
        ExactSum infinite;
        // Infinity has no decimal form, so one addition is enough to set overflowed.
        infinite.addDouble(std::numeric_limits<double>::infinity());
        QVERIFY(infinite.overflowed());
    }

    void generalDecimal_data()
    {
        QTest::addColumn<QString>("exact");
        QTest::addColumn<QString>("shown");
        // An empty text reads as 0.
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("zero with decimals") << "0.00"
                                            << "0";
        QTest::newRow("trailing zeros") << "1234.50"
                                        << "1234.5";
        QTest::newRow("whole with decimals") << "300.00"
                                             << "300";
        QTest::newRow("whole") << "300"
                               << "300";
        QTest::newRow("leading zeros") << "007.5"
                                       << "7.5";
        QTest::newRow("negative") << "-12.340"
                                  << "-12.34";
        // Negative zero loses its sign.
        QTest::newRow("negative zero") << "-0.00"
                                       << "0";
        // A leading point gains a 0.
        QTest::newRow("below one") << ".5"
                                   << "0.5";
        QTest::newRow("every decimal kept") << "849300000.123456789"
                                            << "849300000.123456789";
        // Sixteen digits before the point switch to exponent form with fifteen significant digits:
        // 1234567890123456 rounds to 1.23456789012346e+15.
        QTest::newRow("sixteen digits before the point") << "1234567890123456"
                                                         << "1.23456789012346e+15";
    }
    void generalDecimal()
    {
        QFETCH(QString, exact);
        QFETCH(QString, shown);
        QCOMPARE(textutil::generalDecimal(exact), shown);
    }

    // exact_sum names a failing line by the arguments after the amount, put
    // together (NULL ones left out) only for that line.
    void namesTheFailingLine()
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        // The guard closes the connection when the slot returns, including on a failed QCOMPARE.
        const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
        exactsum::installOn(db);
        // 'x1' is not numeric, so the numeric column keeps it as text, and row 2 is the failing
        // line.
        QCOMPARE(sqlite3_exec(db, "create table t (amount numeric); insert into t values (1.5), ('x1')", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        // Returns the first column of the first row, or the connection's error message when
        // preparing or stepping fails, so results and errors compare alike.
        const auto run = [db](const char *sql) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
                return QString::fromUtf8(sqlite3_errmsg(db));
            const int rc = sqlite3_step(statement);
            QString got = rc == SQLITE_ROW
                              ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)))
                              : QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(statement);
            return got;
        };
        // The NULL is left out and the other pieces join with no separator: '单号 ', 2, ' 明细 ', 7.
        QCOMPARE(run("select exact_sum(amount, '单号 ', rowid, NULL, ' 明细 ', 7) from t"),
                 QString("amount is not a number (单号 2 明细 7): \"x1\""));
        QCOMPARE(run("select exact_sum(amount, '单号 ' || rowid) from t"),
                 QString("amount is not a number (单号 2): \"x1\""));
        // With only row 1 the sum is 1.5.
        QCOMPARE(run("select exact_sum(amount) from t where rowid = 1"), QString("1.5"));
        // Without an amount argument the statement fails with this message.
        QCOMPARE(run("select exact_sum() from t"), QString("exact_sum: no amount"));
    }

    // exact_sums on an SQLite connection: one exact sum per combination of
    // keys, in the order first seen, a NULL key as '', a text that is no
    // number failing the statement with the line it names.
    void groupsInOnePass_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("groups"); // "k1|k2=sum" joined by "; ", or the error
        // An empty table gives SQL NULL, shown here as "NULL".
        QTest::newRow("no rows") << ""
                                 << "NULL";
        // 0.1 + 0.2 + '1.25' = 1.55 for 01|水费; the text '1.25' counts as a number.
        QTest::newRow("two groups, tenths exact")
            << "('01','水费',0.1),('02','电费',5),('01','水费',0.2),('01','水费','1.25')"
            << "01|水费=1.55; 02|电费=5";
        // A NULL key shows as empty, and a NULL amount adds nothing, leaving 03 at 2.
        QTest::newRow("a NULL key, a NULL amount") << "(NULL,'水费',3),('03',NULL,NULL),('03',NULL,2)"
                                                   << "|水费=3; 03|=2";
        // A group whose only amount is NULL has an empty sum.
        QTest::newRow("only NULL amounts") << "('04','押金',NULL)"
                                           << "04|押金=";
        // The pairs ab|c and a|bc stay two groups even though their keys read the same run
        // together.
        QTest::newRow("keys that differ only where they meet") << "('ab','c',1),('a','bc',2)"
                                                               << "ab|c=1; a|bc=2";
        // '1,5' is not a number, and the error names the line by its '行 ' || rowid label.
        QTest::newRow("not a number") << "('05','水费',1),('05','水费','1,5')"
                                      << "amount is not a number (行 2): \"1,5\"";
    }
    void groupsInOnePass()
    {
        QFETCH(QString, rows);
        QFETCH(QString, groups);
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
        exactsum::installOn(db);
        QString sql = "create table t (k1 text, k2 text, amount numeric);";
        // With no rows the insert is left out, since "values ;" would not parse.
        if (!rows.isEmpty())
            sql += "insert into t values " + rows + ";";
        QCOMPARE(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        QCOMPARE(
            sqlite3_prepare_v2(db, "select exact_sums(amount, '行 ' || rowid, k1, k2) from t", -1, &statement, nullptr),
            SQLITE_OK);
        const int rc = sqlite3_step(statement);
        QString got;
        // Any result other than SQLITE_ROW counts as the error case, so the connection's message
        // is compared.
        if (rc != SQLITE_ROW) {
            got = QString::fromUtf8(sqlite3_errmsg(db));
        } else if (sqlite3_column_type(statement, 0) == SQLITE_NULL) {
            got = "NULL";
        } else {
            QStringList shown;
            const auto text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            // parseGroups reads the returned text back into groups, each shown as its keys joined
            // by '|', then '=', then the sum.
            for (const exactsum::Group &group : exactsum::parseGroups(text))
                shown << group.keys.join('|') + '=' + group.sum;
            got = shown.join("; ");
        }
        sqlite3_finalize(statement);
        QCOMPARE(got, groups);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestExactSum)
#include "tst_reports_exactsum.moc"
