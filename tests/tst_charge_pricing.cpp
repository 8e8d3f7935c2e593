// Pricing of fee lines, the month count, the due date and the refusals of the
// fee line dialog and the charge, without a database or a window.
#include "fixtures.h"
#include "charge/pricing.h"
#include "charge/voucher.h"

#include <QMap>
#include <QTest>
#include <cfenv>

namespace {
// The fee items of the tests. The deposits' prices differ from the fixed
// amounts on purpose.
QMap<QString, QString> items()
{
    // proposal() looks prices up in a fresh copy of this table. A row's "missing" item is removed
    // from that copy first. The deposit prices 1800 and 4500 never match the deposit amounts the
    // rows expect, 2000 and 5000, so a passing row shows the amount was not built from the price.
    return {{"物业费(住宅)", "1.5"}, {"物业费(商业)", "3"}, {"垃圾清理费", "0.5"},   {"押金(住宅)", "1800"},
            {"押金(商业)", "4500"},  {"水费(住宅)", "3.5"}, {"装修证卡工本费", "20"}};
}
} // namespace

// Each checking slot has a _data slot of the same name; QTest runs the checking slot once per row
// and fetches the columns in the order they were added.
class TestPricing : public QObject
{
    Q_OBJECT
private slots:
    void proposal_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("months");
        QTest::addColumn<double>("area");
        QTest::addColumn<QString>("missing"); // an item the table lacks in this case
        QTest::addColumn<bool>("showMonths");
        QTest::addColumn<QString>("unitPrice"); // "<kept>": not touched
        QTest::addColumn<QString>("amount");
        // Only whether a due date is proposed; proposal() compares the date itself against one
        // fixed date.
        QTest::addColumn<bool>("dueDate");
        QTest::addColumn<QString>("error");

        const QString kept = "<kept>";
        // 75.75 makes most products end in a 5 at the third decimal, so these rows show how the
        // amount is rounded: 75.75 × 1.5 × 1 = 113.625 gives 113.63, and 3 months give 340.875,
        // which becomes 340.88.
        const double a = 75.75;
        QTest::newRow("residential 1 month") << "物业费(住宅)"
                                             << "1个月" << a << "" << true << "1.5"
                                             << "113.63" << true << "";
        QTest::newRow("residential 3 months") << "物业费(住宅)"
                                              << "3个月" << a << "" << true << "1.5"
                                              << "340.88" << true << "";
        QTest::newRow("residential 9 months") << "物业费(住宅)"
                                              << "9个月" << a << "" << true << "1.5"
                                              << "1022.63" << true << "";
        QTest::newRow("residential 10 months") << "物业费(住宅)"
                                               << "10个月" << a << "" << true << "1.5"
                                               << "1136.25" << true << "";
        QTest::newRow("residential 11 months") << "物业费(住宅)"
                                               << "11个月" << a << "" << true << "1.5"
                                               << "1249.88" << true << "";
        // 75.75 × 1.5 × 12 = 1363.5, expected without a trailing zero, so amounts are not padded
        // to two decimals.
        QTest::newRow("residential 12 months") << "物业费(住宅)"
                                               << "12个月" << a << "" << true << "1.5"
                                               << "1363.5" << true << "";
        QTest::newRow("commercial 12 months") << "物业费(商业)"
                                              << "12个月" << 80.0 << "" << true << "3"
                                              << "2880" << true << "";
        // 33.335 × 3 × 2 = 200.01, but 33.335 has no exact binary form, so this row catches
        // rounding that drifts at the last decimal.
        QTest::newRow("commercial 2 months") << "物业费(商业)"
                                             << "2个月" << 33.335 << "" << true << "3"
                                             << "200.01" << true << "";
        // For this item showMonths is false and the months play no part: 75.75 × 0.5 = 37.875
        // gives 37.88, and the next row gets 100 × 0.5 = 50 with 3 months.
        QTest::newRow("rubbish fee") << "垃圾清理费"
                                     << "12个月" << a << "" << false << "0.5"
                                     << "37.88" << true << "";
        QTest::newRow("rubbish fee ignores months") << "垃圾清理费"
                                                    << "3个月" << 100.0 << "" << false << "0.5"
                                                    << "50" << true << "";
        // Deposits get a fixed amount whatever the area and months, 2000 here and 5000 for the
        // commercial one, while the unit price still comes from the table.
        QTest::newRow("residential deposit") << "押金(住宅)"
                                             << "12个月" << a << "" << false << "1800"
                                             << "2000" << true << "";
        QTest::newRow("commercial deposit") << "押金(商业)"
                                            << "12个月" << a << "" << false << "4500"
                                            << "5000" << true << "";
        // Items without a pricing rule get their unit price but an empty amount, so the amount
        // must be typed.
        QTest::newRow("other item: typed by hand") << "水费(住宅)"
                                                   << "12个月" << a << "" << false << "3.5"
                                                   << "" << true << "";
        QTest::newRow("card fee: typed by hand") << "装修证卡工本费"
                                                 << "1个月" << a << "" << false << "20"
                                                 << "" << true << "";
        // The placeholder is not in the table, so its unit price is 0 and no amount is proposed.
        QTest::newRow("placeholder") << "请选择费用"
                                     << "12个月" << a << "" << false << "0"
                                     << "" << true << "";
        // With blanks around the name, the lookup with the text as typed misses, so the unit price
        // is 0 and the amount stays untouched, though showMonths still recognises a property fee.
        QTest::newRow("padded property fee") << " 物业费(住宅) "
                                             << "12个月" << a << "" << true << "0" << kept << true << "";
        // The amount 37.875 is the unrounded product of 75.75 and the 0.5 found under the trimmed
        // name, while the as-typed lookup misses and gives a unit price of 0.
        QTest::newRow("padded rubbish fee keeps the product") << " 垃圾清理费 "
                                                              << "12个月" << a << "" << false << "0"
                                                              << "37.875" << true << "";
        QTest::newRow("padded deposit") << "押金(商业) "
                                        << "12个月" << a << "" << false << "0"
                                        << "5000" << true << "";
        // The missing column removes this very item from the table copy, so the lookup fails: unit
        // price 0 and amount untouched.
        QTest::newRow("property fee missing from the items")
            << "物业费(商业)"
            << "12个月" << a << "物业费(商业)" << true << "0" << kept << true << "";
        // A missing rubbish-fee price gives an amount of 0 rather than an untouched one.
        QTest::newRow("rubbish fee missing from the items") << "垃圾清理费"
                                                            << "12个月" << a << "垃圾清理费" << false << "0"
                                                            << "0" << true << "";
        // The month count reads only the first characters (see monthCount_data), so "abc" is
        // judged by "a" and the error quotes just that; no amount is proposed, and no due date.
        QTest::newRow("months not a number")
            << "物业费(住宅)"
            << "abc" << a << "" << true << "1.5" << kept << false << "“a”不是有效的整数";
        QTest::newRow("months empty") << "物业费(住宅)"
                                      << "" << a << "" << true << "1.5" << kept << false << "“”不是有效的整数";
        // Zero area yields an amount of 0, not an error.
        QTest::newRow("no area") << "物业费(住宅)"
                                 << "12个月" << 0.0 << "" << true << "1.5"
                                 << "0" << true << "";
    }
    void proposal()
    {
        QFETCH(QString, item);
        QFETCH(QString, months);
        QFETCH(double, area);
        QFETCH(QString, missing);
        QFETCH(bool, showMonths);
        QFETCH(QString, unitPrice);
        QFETCH(QString, amount);
        QFETCH(bool, dueDate);
        QFETCH(QString, error);

        // A fresh copy per row, so removing one row's missing item cannot affect later rows.
        QMap<QString, QString> table = items();
        table.remove(missing);
        // Every name the callback is asked for, in order, for the check on the last lookup below.
        QStringList asked;
        // A fixed time makes the due date 2027-05-20, 365 days on, with no leap day in between.
        const QDateTime now(QDate(2026, 5, 20), QTime(15, 30));
        const pricing::Proposal p = pricing::propose(item, months, area, now, [&](const QString &name) {
            asked << name;
            // Returning nullopt reports an item absent from the table; nullPriceFailsThePricing
            // covers an entry that is present but null.
            return table.contains(name) ? std::optional<QString>(table.value(name)) : std::nullopt;
        });
        QCOMPARE(p.showMonths, showMonths);
        // value_or turns an absent optional into "<kept>", so one string column covers both "set"
        // and "left alone".
        QCOMPARE(p.unitPrice.value_or("<kept>"), unitPrice);
        QCOMPARE(p.amount.value_or("<kept>"), amount);
        QCOMPARE(p.dueDate.has_value(), dueDate);
        if (dueDate)
            QCOMPARE(*p.dueDate, QDate(2027, 5, 20));
        QCOMPARE(p.error, error);
        // The price is looked up with the text as typed; other items first by the trimmed name.
        QCOMPARE(asked.last(), item);
        // Rounding leaves the floating-point environment alone.
        QCOMPARE(std::fegetround(), FE_TONEAREST);
    }

    void nullPriceFailsThePricing()
    {
        // The lookup finds the item but returns a null string: the unit price becomes that empty
        // string, nothing else is proposed, and an error is set instead.
        const pricing::Proposal p = pricing::propose("物业费(住宅)", "12个月", 75.75, QDateTime::currentDateTime(),
                                                     [](const QString &) { return std::optional<QString>(QString()); });
        QCOMPARE(p.unitPrice.value_or("<kept>"), QString());
        QVERIFY(!p.amount);
        QVERIFY(!p.dueDate);
        QVERIFY(!p.error.isEmpty());
    }

    void monthCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("months"); // -1: not a number
        // addRow formats the row name itself; these twelve rows cover the texts 1个月 to 12个月.
        for (int m = 1; m <= 12; ++m)
            QTest::addRow("%d个月", m) << QString("%1个月").arg(m) << m;
        QTest::newRow("typed digits") << "6" << 6;
        // Texts of up to three characters yield their first character and longer ones their first
        // two: "12个" gives 1, "12个月 " gives 12, "6" gives 6, and "个月" gives "个", which is not a
        // number.
        QTest::newRow("three characters take one") << "12个" << 1;
        QTest::newRow("longer texts take two") << "12个月 " << 12;
        QTest::newRow("no digits") << "个月" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void monthCount()
    {
        QFETCH(QString, text);
        QFETCH(int, months);
        QCOMPARE(pricing::monthCount(text).value_or(-1), months);
    }

    void dueDateIs365DaysAhead_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("due");
        // 2027-03-01 plus 365 days is 2028-02-29 because 2028's leap day lies in between; adding
        // one calendar year would give 2028-03-01 instead.
        QTest::newRow("into a leap year") << QDateTime(QDate(2027, 3, 1), QTime(9, 0)) << QDate(2028, 2, 29);
        QTest::newRow("ordinary year") << QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59)) << QDate(2027, 12, 12);
        // From 2028-02-29, with no leap day ahead, 365 days reach 2029-02-28; the next row spans
        // the leap year 2028 and so ends a day short, on 2028-12-30.
        QTest::newRow("from a leap day") << QDateTime(QDate(2028, 2, 29), QTime(0, 0)) << QDate(2029, 2, 28);
        QTest::newRow("across a leap day") << QDateTime(QDate(2027, 12, 31), QTime(8, 0)) << QDate(2028, 12, 30);
    }
    void dueDateIs365DaysAhead()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDate, due);
        // Only the date is compared, so even 23:59:59 does not push the result on a day.
        QCOMPARE(pricing::dueDate(now), due);
    }

    void lineRefusals_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // The amount is judged by its trimmed text, not its value: "0", empty and blanks are
        // refused, while "0.00" passes.
        QTest::newRow("amount 0") << "水费(住宅)"
                                  << "0"
                                  << "费用不能为0";
        QTest::newRow("amount 0 with blanks") << "水费(住宅)"
                                              << " 0 "
                                              << "费用不能为0";
        QTest::newRow("amount empty") << "水费(住宅)"
                                      << ""
                                      << "费用不能为0";
        QTest::newRow("amount blanks") << "水费(住宅)"
                                       << "  "
                                       << "费用不能为0";
        // The amount is checked before the item, so a placeholder item with amount 0 gets the
        // amount message.
        QTest::newRow("amount before item") << "请选择费用"
                                            << "0"
                                            << "费用不能为0";
        QTest::newRow("placeholder item") << "请选择费用"
                                          << "12"
                                          << "请正确选择费用";
        // The item is trimmed of blanks and tabs before it is compared with the placeholder, and
        // an empty or blank item counts as not chosen.
        QTest::newRow("padded placeholder") << " 请选择费用\t"
                                            << "12"
                                            << "请正确选择费用";
        QTest::newRow("empty item") << ""
                                    << "12"
                                    << "请正确选择费用";
        QTest::newRow("blank item") << "   "
                                    << "12"
                                    << "请正确选择费用";
        QTest::newRow("0.00 passes") << "水费(住宅)"
                                     << "0.00"
                                     << "";
        QTest::newRow("amount passes") << "水费(住宅)"
                                       << "35"
                                       << "";
    }
    void lineRefusals()
    {
        QFETCH(QString, item);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        QCOMPARE(pricing::lineRefusal(item, amount), message);
    }

    void chargeRefusals_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // The charge checks the method before the amount, the reverse of the fee line order, so a
        // placeholder method with amount 0 gets the method message.
        QTest::newRow("placeholder method first") << "请选择收费方式"
                                                  << "0"
                                                  << "请选择收费方式";
        QTest::newRow("padded placeholder") << " 请选择收费方式 "
                                            << "100"
                                            << "请选择收费方式";
        QTest::newRow("amount 0") << "现金"
                                  << "0"
                                  << "收费不能为0";
        QTest::newRow("amount 0 with blanks") << "现金"
                                              << " 0 "
                                              << "收费不能为0";
        QTest::newRow("amount empty") << "现金"
                                      << ""
                                      << "收费不能为0";
        QTest::newRow("amount blanks") << "现金"
                                       << "   "
                                       << "收费不能为0";
        QTest::newRow("0.00 passes") << "现金"
                                     << "0.00"
                                     << "";
        // Only the placeholder method is refused: an empty method, or one not in the list, passes.
        QTest::newRow("empty method passes") << ""
                                             << "12"
                                             << "";
        QTest::newRow("method not in the list passes") << "支票"
                                                       << "12"
                                                       << "";
    }
    void chargeRefusals()
    {
        QFETCH(QString, method);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        QCOMPARE(Voucher::chargeRefusal(method, amount), message);
    }

    void keyFilter()
    {
        // Digits and the decimal point are accepted, and so is QChar(8), backspace, so typed text
        // can be erased.
        for (QChar c : QString("0123456789."))
            QVERIFY(pricing::acceptsKey(c));
        QVERIFY(pricing::acceptsKey(QChar(8)));
        // Refused: letters, signs, comma, space, the e of exponent notation, a CJK character and a
        // full-width digit; a failure prints the offending character.
        for (QChar c : QString("a-+, e元１"))
            QVERIFY2(!pricing::acceptsKey(c), qPrintable(QString(c)));
    }
};

// Only a QCoreApplication is created, since nothing here opens a widget.
QTEST_GUILESS_MAIN(TestPricing)
#include "tst_charge_pricing.moc"
