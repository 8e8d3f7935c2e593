// The engines' cell texts read as numbers and date-times: a decimal comes
// out as the nearest double whichever way it is read.
#include "fixtures.h"

#include "data/cellvalue.h"

#include <QRandomGenerator>
#include <QTest>

#include <charconv>
#include <cmath>
#include <cstring>

class TestCellValue : public QObject
{
    Q_OBJECT

    static cellvalue::ParsedText decimal(const QByteArray &text)
    {
        return cellvalue::parseText(text.constData(), text.size(), schema::Kind::Decimal);
    }

private slots:
    void init() { fixture::resetProcess(); }

    void decimalTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << QByteArray("1620") << true << 1620.0;
        QTest::newRow("cents") << QByteArray("1620.35") << true << 1620.35;
        QTest::newRow("negative") << QByteArray("-12.5") << true << -12.5;
        QTest::newRow("point at the end") << QByteArray("7.") << true << 7.0;
        QTest::newRow("point first") << QByteArray(".25") << true << 0.25;
        QTest::newRow("fifteen digits") << QByteArray("1234567890.12345") << true << 1234567890.12345;
        QTest::newRow("sixteen digits") << QByteArray("0.1000000000000001") << true << 0.1000000000000001;
        QTest::newRow("exponent") << QByteArray("1.5e3") << true << 1500.0;
        QTest::newRow("empty") << QByteArray("") << false << 0.0;
        QTest::newRow("point alone") << QByteArray(".") << false << 0.0;
        QTest::newRow("minus alone") << QByteArray("-") << false << 0.0;
        QTest::newRow("two points") << QByteArray("1.2.3") << false << 0.0;
        QTest::newRow("plus sign") << QByteArray("+5") << false << 0.0;
        QTest::newRow("word") << QByteArray("abc") << false << 0.0;
        QTest::newRow("space") << QByteArray(" 5") << false << 0.0;
    }
    void decimalTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        const cellvalue::ParsedText parsed = decimal(text);
        QCOMPARE(parsed.is == cellvalue::ParsedText::Is::Decimal, number);
        if (number)
            QCOMPARE(parsed.decimal, value);
    }

    // Amounts of every shape, against the standard library's correctly
    // rounded reading, bit for bit (a sign of zero included).
    void decimalsReadAsTheNearestDouble()
    {
        QRandomGenerator random(20261213);
        for (int i = 0; i < 200000; ++i) {
            QByteArray text;
            if (random.bounded(4) == 0)
                text += '-';
            const int whole = int(random.bounded(14));
            for (int d = 0; d < whole; ++d)
                text += char('0' + random.bounded(10));
            if (random.bounded(3) != 0 || whole == 0) {
                text += '.';
                const int decimals = int(random.bounded(whole == 0 ? 1 : 0, 16 - std::min(whole, 14)));
                for (int d = 0; d < decimals; ++d)
                    text += char('0' + random.bounded(10));
            }
            double expected = 0;
            const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), expected);
            const bool valid = error == std::errc() && end == text.constData() + text.size();
            const cellvalue::ParsedText parsed = decimal(text);
            QVERIFY2((parsed.is == cellvalue::ParsedText::Is::Decimal) == valid, text.constData());
            if (valid)
                QVERIFY2(std::memcmp(&parsed.decimal, &expected, sizeof expected) == 0, text.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestCellValue)
#include "tst_data_cellvalue.moc"
