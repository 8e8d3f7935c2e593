// The engines' cell texts read as numbers and date-times: a decimal comes
// out as the nearest double whichever way it is read.
#include "fixtures.h"

#include "data/cellvalue.h"
#include "data/rowstore.h"

#include <QRandomGenerator>
#include <QTest>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// Each test starts from fixture::resetProcess; decimal parses a text as a cell of the Decimal
// kind.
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
        // Accepted: digits with an optional point at either end, a leading minus, or an exponent.
        // Refused: empty text, a lone point or minus, two points, a plus sign, letters, leading
        // blanks.
        QTest::newRow("whole") << QByteArray("1620") << true << 1620.0;
        QTest::newRow("cents") << QByteArray("1620.35") << true << 1620.35;
        QTest::newRow("negative") << QByteArray("-12.5") << true << -12.5;
        QTest::newRow("point at the end") << QByteArray("7.") << true << 7.0;
        QTest::newRow("point first") << QByteArray(".25") << true << 0.25;
        QTest::newRow("fifteen digits") << QByteArray("1234567890.12345") << true << 1234567890.12345;
        // Sixteen significant digits, one more than a double always keeps, so the reading must
        // still round to the nearest double.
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
        // The value is compared only for accepted texts.
        QCOMPARE(parsed.is == cellvalue::ParsedText::Is::Decimal, number);
        if (number)
            QCOMPARE(parsed.decimal, value);
    }

    // Amounts of every shape, against the standard library's correctly
    // rounded reading, bit for bit (a sign of zero included), whether read
    // as a value or stored in a grid's rows and read back from there.
    void decimalsReadAsTheNearestDouble()
    {
        // Both signs of zero are included; memcmp below tells -0.0 from 0.0, which == would not.
        const QList<QByteArray> shapes = {"-0.00",
                                          "0.00",
                                          "-0",
                                          "0",
                                          "0.5",
                                          "-0.05",
                                          "26.72",
                                          "165.00",
                                          "90071992547409.9",
                                          "999999999999999",
                                          "-21474836.48",
                                          "21474836.47",
                                          "4.35",
                                          "1.005"};
        // A fixed seed makes the 200000 random texts the same on every run.
        QRandomGenerator random(20261213);
        // One text in four is negative, with 0 to 13 whole digits; a fraction is added two times
        // in three, and always when there are no whole digits.
        const auto randomDecimal = [&random] {
            QByteArray text;
            if (random.bounded(4) == 0)
                text += '-';
            const int whole = int(random.bounded(14));
            for (int d = 0; d < whole; ++d)
                text += char('0' + random.bounded(10));
            if (random.bounded(3) != 0 || whole == 0) {
                text += '.';
                // The upper bound is exclusive: 13 whole digits allow 0 to 2 decimals, so at most
                // 15 digits in all. No whole digits force 1 to 15 decimals, so "." or "-." never
                // comes out.
                const int decimals = int(random.bounded(whole == 0 ? 1 : 0, 16 - std::min(whole, 14)));
                for (int d = 0; d < decimals; ++d)
                    text += char('0' + random.bounded(10));
            }
            return text;
        };
        RowStore store;
        for (int i = 0; i < 200000 + shapes.size(); ++i) {
            const QByteArray text = i < shapes.size() ? shapes[i] : randomDecimal();
            double expected = 0;
            // from_chars is the reference: a text is valid only when it parses without error and
            // is consumed to its end.
            const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), expected);
            const bool valid = error == std::errc() && end == text.constData() + text.size();
            const cellvalue::ParsedText parsed = decimal(text);
            QVERIFY2((parsed.is == cellvalue::ParsedText::Is::Decimal) == valid, text.constData());
            if (valid)
                QVERIFY2(std::memcmp(&parsed.decimal, &expected, sizeof expected) == 0, text.constData());
            // Each text also goes through a one-cell row of the store: a valid decimal must come
            // back as a Double with the same bits, anything else as the original text.
            store.beginRow(1);
            cellvalue::storeText(store, text.constData(), text.size(), schema::Kind::Decimal);
            store.endRow();
            const QVariant back = store.cell(store.size() - 1, 0);
            if (valid) {
                const double stored = back.toDouble();
                QVERIFY2(back.metaType().id() == QMetaType::Double, text.constData());
                QVERIFY2(std::memcmp(&stored, &expected, sizeof expected) == 0, text.constData());
            } else {
                QCOMPARE(back, QVariant(QString::fromLatin1(text)));
            }
        }
    }

    // Integers as the engine writes them, and what only looks like one.
    void integersStoredAsTheyRead()
    {
        // Includes one past the largest qint64, a plus sign, a decimal point, an exponent, blanks
        // and trailing letters, which look like integers but may not parse as one.
        QList<QByteArray> texts = {"0",
                                   "-0",
                                   "7",
                                   "-7",
                                   "007",
                                   "123456789012345678",
                                   "-123456789012345678",
                                   "9223372036854775807",
                                   "-9223372036854775808",
                                   "9223372036854775808",
                                   "+1",
                                   "1.0",
                                   "1e3",
                                   "",
                                   "-",
                                   " 1",
                                   "12a"};
        QRandomGenerator random(20261214);
        for (int i = 0; i < 100000; ++i)
            texts << QByteArray::number(qint64(random.generate64()) >> random.bounded(64));
        RowStore store;
        for (const QByteArray &text : texts) {
            store.beginRow(1);
            cellvalue::storeText(store, text.constData(), text.size(), schema::Kind::Integer);
            store.endRow();
            const QVariant back = store.cell(store.size() - 1, 0);
            const cellvalue::ParsedText parsed =
                cellvalue::parseText(text.constData(), text.size(), schema::Kind::Integer);
            // The expectation comes from parseText, so storing and parsing must agree on every
            // text.
            if (parsed.is == cellvalue::ParsedText::Is::Integer)
                QCOMPARE(back, QVariant(parsed.integer));
            else
                QCOMPARE(back, QVariant(QString::fromLatin1(text)));
        }
        // Index 5 is the 18-digit text and index 8 the smallest qint64, pinning two values
        // independently of parseText.
        QCOMPARE(store.cell(5, 0), QVariant(qint64(123456789012345678)));
        QCOMPARE(store.cell(8, 0), QVariant(std::numeric_limits<qint64>::min()));
    }
};

QTEST_GUILESS_MAIN(TestCellValue)
#include "tst_data_cellvalue.moc"
