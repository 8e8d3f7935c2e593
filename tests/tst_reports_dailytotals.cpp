// The daily report's rules without a window or database: exact amounts and
// their two-decimal texts, the statement pieces, the fifteen totals and the
// totals line, the printed variables and who may delete a voucher.
#include "fixtures.h"

#include "data/dberror.h"
#include "data/textutil.h"
#include "reports/dailyreport.h"

#include <QTest>
#include <random>

using namespace dailyreport;

using Ticks = std::array<bool, FeeKindCount>;
using FeeTexts = QMap<int, QString>;
// Registering the tick array lets QTest carry a set of ticked boxes as a data column for
// feeKindFilter.
Q_DECLARE_METATYPE(Ticks)

class TestDailyTotals : public QObject
{
    Q_OBJECT

    static Ticks ticks(std::initializer_list<int> boxes)
    {
        // Value-initialized, so every box that is not listed stays unticked.
        Ticks ticked{};
        for (int box : boxes)
            ticked[box - 1] = true;
        return ticked;
    }

private slots:
    // QTest calls init before every test function, so each test starts from the fixture's reset
    // state.
    void init() { fixture::resetProcess(); }

    // Each row gives the typed text and three expected renderings. fixed2 rounds to two places.
    // fixed2NoLead also drops the zero before the point. exactText keeps every decimal that is
    // held, without trailing zeros.
    void moneyTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("noLead");
        QTest::addColumn<QString>("exact");
        QTest::newRow("whole") << "1200"
                               << "1200.00"
                               << "1200.00"
                               << "1200";
        QTest::newRow("zero") << "0"
                              << "0.00"
                              << ".00"
                              << "0";
        QTest::newRow("half") << "0.5"
                              << "0.50"
                              << ".50"
                              << "0.5";
        QTest::newRow("leading point") << ".5"
                                       << "0.50"
                                       << ".50"
                                       << "0.5";
        // Rounding is half away from zero: 37.875 becomes 37.88, while 37.874999 is below the half
        // and becomes 37.87.
        QTest::newRow("half cent up") << "37.875"
                                      << "37.88"
                                      << "37.88"
                                      << "37.875";
        QTest::newRow("just below half") << "37.874999"
                                         << "37.87"
                                         << "37.87"
                                         << "37.874999";
        // -0.125 also rounds away from zero, to -0.13, not up towards -0.12.
        QTest::newRow("negative half away") << "-0.125"
                                            << "-0.13"
                                            << "-.13"
                                            << "-0.125";
        // A negative amount that rounds to zero prints with no sign, while exactText keeps the
        // sign.
        QTest::newRow("tiny negative") << "-0.001"
                                       << "0.00"
                                       << ".00"
                                       << "-0.001";
        QTest::newRow("blanks and sign") << "  +12.30 "
                                         << "12.30"
                                         << "12.30"
                                         << "12.3";
        QTest::newRow("exponent") << "1.5e3"
                                  << "1500.00"
                                  << "1500.00"
                                  << "1500";
        // 5e-3 is exactly half a cent, so fixed2 rounds it up to 0.01 while exactText keeps 0.005.
        QTest::newRow("small exponent") << "5e-3"
                                        << "0.01"
                                        << ".01"
                                        << "0.005";
        // Only nine decimals are kept, rounding half away: 0.0000000015 is held as 0.000000002,
        // which still fixes to 0.00.
        QTest::newRow("beyond nine decimals") << "0.0000000015"
                                              << "0.00"
                                              << ".00"
                                              << "0.000000002";
        // None of the renderings groups thousands.
        QTest::newRow("no thousands separator") << "1234567.891"
                                                << "1234567.89"
                                                << "1234567.89"
                                                << "1234567.891";
    }
    void moneyTexts()
    {
        QFETCH(QString, typed);
        const Money money = Money::fromText(typed);
        QTEST(money.fixed2(), "fixed");
        QTEST(money.fixed2NoLead(), "noLead");
        QTEST(money.exactText(), "exact");
    }

    // Each of these texts must make fromText throw DbError rather than yield zero. A comma is not
    // read as a decimal point, and an exponent needs digits on both sides of the e.
    void moneyRefusesWhatIsNoNumber_data()
    {
        QTest::addColumn<QString>("typed");
        for (const char *bad : {"", "  ", "abc", "1.2.3", "12a", "-", ".", "1e", "e5", "1,5"})
            QTest::newRow(bad) << QString::fromLatin1(bad);
    }
    void moneyRefusesWhatIsNoNumber()
    {
        QFETCH(QString, typed);
        QVERIFY_THROWS_EXCEPTION(DbError, Money::fromText(typed));
    }

    // The double the dataset layer reads stands for the decimal of its
    // 15-significant-digit text, whichever way it is converted.
    void moneyFromDoubleIsTheDecimalItStandsFor()
    {
        // A fixed seed makes every run draw the same values, so a failure repeats.
        std::mt19937_64 random(20250912);
        std::uniform_int_distribution<qint64> cents(-100000000, 100000000);
        std::uniform_int_distribution<int> thousandths(-99999, 99999);
        // The values have two or three decimals and both signs: cents reach ±1,000,000.00 and
        // thousandths reach ±99.999.
        for (int i = 0; i < 20000; ++i) {
            const double c = double(cents(random)) / 100;
            // fromDouble must give the same value as parsing the double's general text, not the
            // exact binary fraction.
            QCOMPARE(Money::fromDouble(c), Money::fromText(textutil::general(c)));
            const double m = double(thousandths(random)) / 1000;
            QCOMPARE(Money::fromDouble(m), Money::fromText(textutil::general(m)));
        }
        // In binary 0.1 + 0.2 is slightly above 0.3, but its 15-digit text is 0.3.
        QCOMPARE(Money::fromDouble(0.1 + 0.2).exactText(), QString("0.3"));
        QCOMPARE(Money::fromDouble(0.01000000000001).exactText(), QString("0.01"));
        // 1e-12 lies below the ninth decimal, so it reads as 0.
        QCOMPARE(Money::fromDouble(1e-12).exactText(), QString("0"));
        // The double nearest -2.675 is a little smaller in magnitude. Rounding the binary value
        // directly would give -2.67, but the decimal -2.675 rounds away to -2.68.
        QCOMPARE(Money::fromDouble(-2.675).fixed2(), QString("-2.68"));
        // A null QVariant reads as zero, and integer and string variants are read as their
        // numbers.
        QCOMPARE(Money::fromValue(QVariant()).fixed2(), QString("0.00"));
        QCOMPARE(Money::fromValue(QVariant(qint64(17))).fixed2(), QString("17.00"));
        QCOMPARE(Money::fromValue(QVariant(QString("3.10"))).fixed2(), QString("3.10"));
    }

    void totals_data()
    {
        // Rows of method|fee|amount; the expected totals line and fee totals
        // by box number (the others 0.00).
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("line");
        QTest::addColumn<FeeTexts>("fees");
        // Cash is 1200 + 0.5 = 1200.50. Box 5 collects 35.5 + 0.5 = 36.00 across two methods. The
        // grand total is 1200.50 + 80.25 + 35.50 = 1316.25.
        QTest::newRow("three known methods")
            << QStringList{"现金|水费(住宅)|1200", "银行卡|电费(商业)|80.25", "二维码|物业费(住宅)|35.5",
                           "现金|物业费(住宅)|0.5"}
            << "现金合计:1200.50银行卡:80.25二维码合计:35.50 其中退费:0.00  总合计:1316.25"
            << FeeTexts{{1, "1200.00"}, {4, "80.25"}, {5, "36.00"}};
        // An unknown method still adds to its fee box (box 8 gets 500 + 100 = 600). It adds to no
        // method total and not to the grand total, which stays 100.00.
        QTest::newRow("unknown method counts by fee kind only")
            << QStringList{"微信|押金(商业)|500", "现金|押金(商业)|100"}
            << "现金合计:100.00银行卡:0.00二维码合计:0.00 其中退费:0.00  总合计:100.00" << FeeTexts{{8, "600.00"}};
        // Spaces, tabs and newlines around the method and the fee are trimmed before matching.
        QTest::newRow("blanks and controls around method and fee")
            << QStringList{" 现金\t|  垃圾清理费 |20", "\n银行卡|装修证卡工本费  |15", "二维码 |证卡押金|200"}
            << "现金合计:20.00银行卡:15.00二维码合计:200.00 其中退费:0.00  总合计:235.00"
            << FeeTexts{{9, "20.00"}, {10, "15.00"}, {11, "200.00"}};
        // The ideographic space is not trimmed, so the first row's method matches nothing but its
        // fee fills box 1. Full-width parentheses make the second row's fee match no box, while
        // its cash still counts.
        QTest::newRow("ideographic space and case are not blanks")
            << QStringList{"现金\u3000|水费(住宅)|10", "现金|水费（住宅）|7"}
            << "现金合计:7.00银行卡:0.00二维码合计:0.00 其中退费:0.00  总合计:7.00" << FeeTexts{{1, "10.00"}};
        // Fees must match a box name exactly: a fee without the suffix in parentheses fills no
        // box, yet both amounts reach the bank card total.
        QTest::newRow("fee outside the eleven counts by method only")
            << QStringList{"银行卡|停车费|300", "银行卡|水费|12"}
            << "现金合计:0.00银行卡:312.00二维码合计:0.00 其中退费:0.00  总合计:312.00" << FeeTexts{};
        // The eleven amounts sum to 1 + 2 + … + 11 = 66, and each lands in its own box.
        QTest::newRow("every fee kind once")
            << QStringList{"现金|水费(住宅)|1",   "现金|水费(商业)|2",      "现金|电费(住宅)|3", "现金|电费(商业)|4",
                           "现金|物业费(住宅)|5", "现金|物业费(商业)|6",    "现金|押金(住宅)|7", "现金|押金(商业)|8",
                           "现金|垃圾清理费|9",   "现金|装修证卡工本费|10", "现金|证卡押金|11"}
            << "现金合计:66.00银行卡:0.00二维码合计:0.00 其中退费:0.00  总合计:66.00"
            << FeeTexts{{1, "1.00"}, {2, "2.00"}, {3, "3.00"}, {4, "4.00"},   {5, "5.00"},  {6, "6.00"},
                        {7, "7.00"}, {8, "8.00"}, {9, "9.00"}, {10, "10.00"}, {11, "11.00"}};
        // Negative amounts stay signed in the fee boxes and in the method and grand totals.
        QTest::newRow("negative amounts") << QStringList{"现金|押金(住宅)|-300", "现金|水费(住宅)|100"}
                                          << "现金合计:-200.00银行卡:0.00二维码合计:0.00 其中退费:0.00  总合计:-200.00"
                                          << FeeTexts{{1, "100.00"}, {7, "-300.00"}};
        // Totals add exact values and round only on output: 3 × 0.005 = 0.015 shows as 0.02.
        // Rounding each line first would give 0.03.
        QTest::newRow("halves of a cent add up before rounding")
            << QStringList{"现金|水费(住宅)|0.005", "现金|水费(住宅)|0.005", "现金|水费(住宅)|0.005"}
            << "现金合计:0.02银行卡:0.00二维码合计:0.00 其中退费:0.00  总合计:0.02" << FeeTexts{{1, "0.02"}};
        QTest::newRow("nothing listed") << QStringList{}
                                        << "现金合计:0.00银行卡:0.00二维码合计:0.00 其中退费:0.00  总合计:0.00"
                                        << FeeTexts{};
    }
    void totals()
    {
        QFETCH(QStringList, rows);
        QFETCH(FeeTexts, fees);
        Totals totals;
        for (const QString &row : rows) {
            // Splitting on '|' yields method, fee and amount, in that order.
            const QStringList parts = row.split('|');
            totals.add(parts[0], parts[1], Money::fromText(parts[2]));
        }
        QTEST(totals.line(), "line");
        // A box missing from the expected map must show 0.00. fee() takes a 0-based index, hence
        // box - 1.
        for (int box = 1; box <= FeeKindCount; ++box)
            QCOMPARE(totals.fee(box - 1).fixed2(), fees.value(box, "0.00"));
    }

    // Binary floating point drifts on amounts such as 0.10; the totals do not.
    void manyTenCentLinesAddUpExactly()
    {
        Totals totals;
        double binary = 0;
        for (int i = 0; i < 33000; ++i) {
            totals.add("现金", "水费(住宅)", Money::fromDouble(0.10));
            // 33000 × 0.015 is exactly 495, a value that a running binary sum could also miss.
            totals.add("二维码", "水费(商业)", Money::fromDouble(0.015));
            binary += 0.10;
        }
        QVERIFY(binary != 3300.0); // the fault the exact sum avoids
        QCOMPARE(totals.method(Method::Cash).exactText(), QString("3300"));
        QCOMPARE(totals.method(Method::QrCode).exactText(), QString("495"));
        // Index 1 is box 2, the fee kind that the QR code lines were booked to.
        QCOMPARE(totals.fee(1).exactText(), QString("495"));
        totals.setRefunds(Money::fromText("0.1"));
        // The grand total 3795.00 is cash plus QR code only. The refunds show in their own field
        // and are not subtracted from it.
        QCOMPARE(totals.line(), QString("现金合计:3300.00银行卡:0.00二维码合计:495.00 其中退费:0.10  总合计:3795.00"));
    }

    void variablesAndBalance_data()
    {
        QTest::addColumn<QString>("refunds");
        QTest::addColumn<QString>("jieyu");
        QTest::addColumn<QString>("tuifei");
        // The takings added below are 3000 + 15.5 + 20 = 3035.50, and jieyu is that minus the
        // refunds: 3035.50 - 100.25 = 2935.25.
        QTest::newRow("no refunds") << "0"
                                    << "3035.50"
                                    << "0.00";
        QTest::newRow("some refunds") << "100.25"
                                      << "2935.25"
                                      << "100.25";
        // The balance may go negative: 3035.50 - 3286 = -250.50.
        QTest::newRow("refunds above the takings") << "3286"
                                                   << "-250.50"
                                                   << "3286.00";
    }
    void variablesAndBalance()
    {
        QFETCH(QString, refunds);
        Totals totals;
        totals.add("现金", "物业费(住宅)", Money::fromText("3000"));
        totals.add("银行卡", "装修证卡工本费", Money::fromText("15.5"));
        totals.add("二维码", "证卡押金", Money::fromText("20"));
        totals.add("微信", "证卡押金", Money::fromText("100")); // in the fee kind, not in the takings
        totals.setRefunds(Money::fromText(refunds));
        // Exactly four name/value pairs are expected, in a fixed order: jieyu, tuifei, zhengka,
        // zhengkayajin.
        const QList<std::pair<QString, QString>> variables = reportVariables(totals);
        QCOMPARE(variables.size(), 4);
        QCOMPARE(variables[0].first, QString("jieyu"));
        QTEST(variables[0].second, "jieyu");
        QCOMPARE(variables[1].first, QString("tuifei"));
        QTEST(variables[1].second, "tuifei");
        // zhengka is the total of box 10 (15.50). zhengkayajin is box 11 and includes the unknown
        // method's 100: 20 + 100 = 120.00.
        QCOMPARE(variables[2], std::make_pair(QString("zhengka"), QString("15.50")));
        QCOMPARE(variables[3], std::make_pair(QString("zhengkayajin"), QString("120.00")));
    }

    void feeKindFilter_data()
    {
        QTest::addColumn<Ticks>("ticked");
        QTest::addColumn<QString>("filter");
        // With nothing ticked the filter is empty, so the query is left unchanged.
        QTest::newRow("none") << ticks({}) << "";
        // The clause always starts with bill.id<0 and adds one or-ed equality for each ticked fee.
        QTest::newRow("one") << ticks({5}) << " and (bill.id<0 or bill.费用='物业费(住宅)')";
        // Clauses follow a fixed box order, not the order the boxes were passed in.
        QTest::newRow("chk1 and chk11") << ticks({11, 1})
                                        << " and (bill.id<0 or bill.费用='水费(住宅)' or bill.费用='证卡押金')";
        QTest::newRow("chk10 alone") << ticks({10}) << " and (bill.id<0 or bill.费用='装修证卡工本费')";
        // The fixed order puts box 11 before box 10, after boxes 1 to 9.
        QTest::newRow("all eleven, chk11 before chk10")
            << ticks({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
            << " and (bill.id<0 or bill.费用='水费(住宅)' or bill.费用='水费(商业)' or bill.费用='电费(住宅)' or "
               "bill.费用='电费(商业)' or bill.费用='物业费(住宅)' or bill.费用='物业费(商业)' or "
               "bill.费用='押金(住宅)' or bill.费用='押金(商业)' or bill.费用='垃圾清理费' or "
               "bill.费用='证卡押金' or bill.费用='装修证卡工本费')";
    }
    void feeKindFilter()
    {
        QFETCH(Ticks, ticked);
        QTEST(dailyreport::feeKindFilter(ticked), "filter");
    }

    void searchFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::newRow("empty") << ""
                               << "";
        // Text that trims to nothing gives no clause at all.
        QTest::newRow("blanks only") << "  \t "
                                     << "";
        QTest::newRow("trimmed") << " 李 "
                                 << " and (yonghu.姓名 like '%李%' or  yonghu.房号 like '%李%' or ind.收费人员 like "
                                    "'%李%' or bill.费用 like '%李%')";
        // Each single quote is doubled so the text stays inside the SQL literal.
        QTest::newRow("quote doubled") << "O'Brien"
                                       << " and (yonghu.姓名 like '%O''Brien%' or  yonghu.房号 like '%O''Brien%' or "
                                          "ind.收费人员 like '%O''Brien%' or bill.费用 like '%O''Brien%')";
        // LIKE wildcards are not escaped, so _ and % typed by the user keep their matching
        // meaning.
        QTest::newRow("wildcards stay") << "1_%"
                                        << " and (yonghu.姓名 like '%1_%%' or  yonghu.房号 like '%1_%%' or "
                                           "ind.收费人员 like '%1_%%' or bill.费用 like '%1_%%')";
    }
    void searchFilter()
    {
        QFETCH(QString, typed);
        QTEST(dailyreport::searchFilter(typed), "filter");
    }

    void statements()
    {
        Choice choice;
        // With start and end on the same day, the range runs from 00:00:00 to 23:59:59 of that
        // day.
        choice.start = QDate(2025, 9, 12);
        choice.end = QDate(2025, 9, 12);
        choice.ticked = ticks({1, 11});
        QCOMPARE(listStatement(choice),
                 QString("select ind.id as id,ind.收费日期,yonghu.姓名,yonghu.面积,yonghu.房号,ind.收费人员,"
                         "ind.收费方式,bill.费用,bill.单价,bill.金额 from dlyndx as ind join bill as bill  on "
                         "ind.id=bill.单号 join yonghu on ind.用户id=yonghu.id where 收费日期>='2025-09-12 00:00:00' "
                         "and 收费日期<='2025-09-12 23:59:59' and (bill.id<0 or bill.费用='水费(住宅)' or "
                         "bill.费用='证卡押金')"));
        choice.end = QDate(2025, 10, 1);
        choice.search = "x";
        choice.ticked = {};
        // With no box ticked there is no fee clause, so the search clause comes straight after the
        // end of the date range.
        QVERIFY(listStatement(choice).endsWith("收费日期<='2025-10-01 23:59:59'" + dailyreport::searchFilter("x")));
        // Refunds are summed from their own table over whole days, from the start day's midnight
        // to the end day's last second.
        QCOMPARE(refundsStatement(QDate(2025, 9, 1), QDate(2025, 9, 30)),
                 QString("select sum(金额) as 金额 from tuifei where 日期>='2025-09-01 00:00:00' and "
                         "日期<='2025-09-30 23:59:59'"));
        // The id is written inside quotes.
        QCOMPARE(deleteSummaryStatement(17), QString("delete from ribaoidx where id='17'"));
        QCOMPARE(initialLine(), QString("现金合计:"));
        QCOMPARE(deletionLogText("42", "李四"), QString("删除了单号为:42的单据,用户为:李四"));
    }

    void deletionRefusal_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<bool>("listEmpty");
        QTest::addColumn<QString>("refusal");
        const QString notAdmin = "只有系统管理员可以删除单据!";
        const QString empty = "对不起,目前没有数据!不能删除";
        QTest::newRow("administrator, rows") << "系统管理员" << false << "";
        QTest::newRow("administrator, empty list") << "系统管理员" << true << empty;
        QTest::newRow("operator, rows") << "收费员" << false << notAdmin;
        // The administrator check comes first, so a non-administrator gets that refusal even when
        // the list is empty.
        QTest::newRow("operator, empty list: the right first") << "收费员" << true << notAdmin;
        // The name is compared exactly: a blank on either side, or no name at all, is refused.
        QTest::newRow("blank after") << "系统管理员 " << false << notAdmin;
        QTest::newRow("blank before") << " 系统管理员" << false << notAdmin;
        QTest::newRow("nobody") << "" << false << notAdmin;
    }
    void deletionRefusal()
    {
        QFETCH(QString, operatorName);
        QFETCH(bool, listEmpty);
        QTEST(dailyreport::deletionRefusal(operatorName, listEmpty), "refusal");
    }
};

// QTEST_MAIN builds main to run every private slot. The moc file is included below because this
// class with Q_OBJECT is declared in the .cpp.
QTEST_MAIN(TestDailyTotals)
#include "tst_reports_dailytotals.moc"
