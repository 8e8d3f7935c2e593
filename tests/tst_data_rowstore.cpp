// Rows kept packed: every value comes back as it went in, at the edges of
// the short forms (integers in one to eight bytes, whole amounts, short and
// long texts, rows of many cells).
#include "fixtures.h"

#include "data/keptmemory.h"
#include "data/rowstore.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTest>
#include <bit>

#include <cmath>
#include <limits>

class TestRowStore : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture::resetProcess(); }

    void valuesComeBackAsStored()
    {
        const qint64 min = std::numeric_limits<qint64>::min(), max = std::numeric_limits<qint64>::max();
        QVector<QVariant> row;
        for (qint64 v : {qint64(0), qint64(1), qint64(-1), qint64(127), qint64(128), qint64(-128), qint64(-129),
                         qint64(32767), qint64(32768), qint64(-32769), qint64(2147483647), qint64(2147483648),
                         qint64(-2147483649), qint64(1) << 55, -(qint64(1) << 55), max, min})
            row << QVariant(v);
        for (double v : {0.0, 1.0, -1.0, 300.0, 2147483647.0, -2147483648.0, 2147483648.0, 0.1, 1235.5, 1e300,
                         -4.9e-324, std::numeric_limits<double>::infinity()})
            row << QVariant(v);
        row << QVariant() << QString() << QString("房") << QString("长").repeated(85) /* 255 bytes */
            << QString("x").repeated(255) << QString("y").repeated(256) << QString("z").repeated(70000);
        RowStore store;
        store.append(row);
        store.append(row);
        for (int r = 0; r < 2; ++r) {
            const QVector<QVariant> back = store.row(r, int(row.size()));
            for (int c = 0; c < row.size(); ++c) {
                QCOMPARE(back[c].metaType(), row[c].metaType());
                QCOMPARE(back[c], row[c]);
                QCOMPARE(store.cell(r, c), row[c]);
            }
        }
        // Minus zero keeps its sign.
        store.append({QVariant(-0.0)});
        QVERIFY(std::signbit(store.cell(2, 0).toDouble()));
    }

    // Amounts are mostly whole cents and kept in a few bytes as such: every
    // double comes back to the bit, cents or not.
    void doublesComeBackToTheBit()
    {
        QList<double> values = {26.72,
                                0.29,
                                -0.01,
                                0.3,
                                0.1 + 0.2,
                                1.005,
                                4.35,
                                123456789012.34,
                                -99999999999.99,
                                9999999999999.99,
                                1e13 + 0.5,
                                0.001,
                                1e-300,
                                -4.9e-324};
        QRandomGenerator random(20261214);
        for (int i = 0; i < 100000; ++i) {
            const auto cents = qint64(random.bounded(2000000000)) - 1000000000;
            quint64 bits = random.generate64();
            if ((bits >> 52 & 0x7ff) == 0x7ff) // no infinities or NaNs
                bits &= ~(quint64(1) << 62);
            values << double(cents) / 100 << random.generateDouble() * 1e6 << std::bit_cast<double>(bits);
        }
        RowStore store;
        for (double v : values)
            store.append({QVariant(v)});
        for (int r = 0; r < values.size(); ++r) {
            const QVariant back = store.cell(r, 0);
            QCOMPARE(back.metaType().id(), int(QMetaType::Double));
            QCOMPARE(std::bit_cast<quint64>(back.toDouble()), std::bit_cast<quint64>(values[r]));
        }
    }

    // A column's repeating short texts are kept once as words, up to 16 per
    // column; its other texts, and long ones, as they are. Every cell comes
    // back to the letter, also after rows are replaced and removed.
    void repeatedShortTextsKeptOnce()
    {
        // Two fee names alike in length and in their first nine bytes.
        const QStringList fees = {"物业费(住宅)", "物业费(商业)", "水费(住宅)", "电费", "押金", "垃圾清运费", "装修卡"};
        RowStore store;
        QList<QVector<QVariant>> rows;
        for (int i = 0; i < 3000; ++i) {
            QVector<QVariant> row{QVariant(qint64(i)), fees[i % fees.size()],
                                  QString("业主%1").arg(i), // distinct: 16 words, then as they are
                                  i % 7 ? QVariant(QString("现金")) : QVariant(), QString("长").repeated(20 + i % 3)};
            rows << row;
            store.append(row);
        }
        QCOMPARE(store.wordCount(), 7 + 16 + 1); // fees, the first 16 owners, 现金 (60 bytes of 长 are no word)
        store.replace(5, {QVariant(qint64(-5)), QString("新费用"), QString("业主甲"), QString("银行卡"), QString()});
        rows[5] = {QVariant(qint64(-5)), QString("新费用"), QString("业主甲"), QString("银行卡"), QString()};
        store.remove(7);
        rows.removeAt(7);
        QCOMPARE(store.size(), int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                QCOMPARE(store.cell(r, c), rows[r][c]);
        RowStore moved = std::move(store);
        QCOMPARE(moved.cell(1, 1), QVariant(fees[1]));
        moved.clear();
        QCOMPARE(moved.wordCount(), 0);
        moved.append({QString("电费")});
        QCOMPARE(moved.cell(0, 0), QVariant(QString("电费")));
    }

    // Date-times are kept in a short form; whatever only looks like one
    // stays text. Either way the text comes back to the letter.
    void wallClockTextsComeBackToTheLetter()
    {
        QStringList texts = {"2024-02-29 23:59:59", "0001-01-01 00:00:00", "9999-12-31 23:59:59", "2000-02-29 12:00:00",
                             "1900-02-28 00:00:01", "2025-02-30 00:00:00", "2023-02-29 10:00:00", "2025-13-01 00:00:00",
                             "2025-09-12 24:00:00", "2025-09-12 10:60:00", "2025-09-12T10:00:00", "0000-01-01 00:00:00",
                             "-025-09-12 10:00:00", "2025-09-12 10:00:0x", "2025-09-12 10:00",    "2025-09-12",
                             "1900-02-29 00:00:00", "2100-02-29 00:00:00", "2025-04-31 08:00:00", "2025-00-10 08:00:00",
                             "2025-06-00 08:00:00"};
        for (QDate day(1899, 12, 25); day <= QDate(2101, 1, 5); day = day.addDays(1))
            texts << day.toString("yyyy-MM-dd") + " 13:07:59";
        RowStore store;
        for (const QString &text : texts)
            store.append({QVariant(text), QVariant(qint64(1))});
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(store.cell(i, 0), QVariant(texts[i]));
            QCOMPARE(store.cell(i, 1), QVariant(qint64(1)));
        }
    }

    void rowsOfManyCells_data()
    {
        QTest::addColumn<int>("cells");
        for (int n : {0, 1, 254, 255, 256, 300})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void rowsOfManyCells()
    {
        QFETCH(int, cells);
        QVector<QVariant> row;
        for (int i = 0; i < cells; ++i)
            row << QVariant(qint64(i * 1000 - 7));
        RowStore store;
        store.append(row);
        store.append({QVariant(QString("next"))});
        QCOMPARE(store.row(0, cells), row);
        QCOMPARE(store.cell(0, cells), QVariant()); // past the stored cells
        QCOMPARE(store.cell(1, 0), QVariant(QString("next")));
    }

    // Editing rows in place: a row replaced by a shorter or longer one, or
    // removed, at the start, in the middle and at the end; the others keep
    // their values and places.
    void replaceAndRemove_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("row");
        for (const char *op : {"replace shorter", "replace longer", "replace with nulls", "remove"})
            for (int row : {0, 2, 4})
                QTest::newRow(qPrintable(QString("%1, row %2").arg(op).arg(row))) << QString(op) << row;
    }
    void replaceAndRemove()
    {
        QFETCH(QString, operation);
        QFETCH(int, row);
        RowStore store;
        QList<QVector<QVariant>> reference;
        for (int i = 0; i < 5; ++i) {
            const QVector<QVariant> r{qint64(i), QString("业主%1").arg(i), 12.5 * i,
                                      QString("2026-01-0%1 08:00:00").arg(i + 1)};
            store.append(r);
            reference << r;
        }
        if (operation == "remove") {
            store.remove(row);
            reference.removeAt(row);
        } else {
            QVector<QVariant> r{qint64(-row), QString("x"), 0.1, QVariant()};
            if (operation == "replace longer")
                r = {qint64(1) << 40, QString(300, QChar(0x4e1a)), 1e300, QString("2099-12-31 23:59:59")};
            if (operation == "replace with nulls")
                r = {QVariant(), QVariant(), QVariant(), QVariant()};
            store.replace(row, r);
            reference[row] = r;
        }
        QCOMPARE(store.size(), reference.size());
        for (int i = 0; i < reference.size(); ++i)
            QCOMPARE(store.row(i, 4), reference[i]);
    }

    // Rows replaced again and again leave their old bytes behind until the
    // store packs itself: what it holds afterwards is what it held before.
    void compactionKeepsEveryRow()
    {
        RowStore store;
        QList<QVector<QVariant>> reference;
        for (int i = 0; i < 100; ++i) {
            const QVector<QVariant> r{qint64(i), QString("第%1行").arg(i)};
            store.append(r);
            reference << r;
        }
        const QString big(4000, QChar('a'));
        for (int round = 0; round < 600; ++round) { // well past a megabyte of replaced rows
            const int row = (round * 37) % int(reference.size());
            reference[row] = {qint64(round), big + QString::number(round)};
            store.replace(row, reference[row]);
            if (round % 50 == 0) {
                store.remove(round % store.size());
                reference.removeAt(round % reference.size());
            }
        }
        QCOMPARE(store.size(), reference.size());
        for (int i = 0; i < reference.size(); ++i)
            QCOMPARE(store.row(i, 2), reference[i]);
    }

    // A long list's row places outgrow the heap and are remapped as they
    // grow: every row is still where it was, after removals and a move too.
    void longListsKeepEveryRowInPlace()
    {
        constexpr int Rows = 600000;
        RowStore store;
        for (int i = 0; i < Rows; ++i) {
            store.beginRow(2);
            store.addInteger(i);
            store.addText("x", 1);
            store.endRow();
        }
        store.remove(0);
        store.remove(Rows / 2);
        RowStore moved(std::move(store));
        QCOMPARE(moved.size(), Rows - 2);
        QCOMPARE(store.size(), 0);
        for (int row = 0; row < moved.size(); row += 997) {
            const qint64 expected = row + 1 + (row >= Rows / 2 ? 1 : 0);
            QCOMPARE(moved.cell(row, 0), QVariant(expected));
        }
        QCOMPARE(moved.cell(moved.size() - 1, 0), QVariant(qint64(Rows - 1)));
        moved.clear();
        QCOMPARE(moved.size(), 0);
        moved.append({QVariant(qint64(7))});
        QCOMPARE(moved.cell(0, 0), QVariant(qint64(7)));
    }

    // A closed store's big blocks are kept for the next one, still holding
    // the old rows' bytes: the next store's rows read back as stored; what
    // is kept stays under its bound and goes back to the system on its own.
    void keptBlocksServeTheNextStore()
    {
        keptmemory::giveBackAll();
        const QByteArray old(60000, 'o');
        {
            RowStore first;
            for (int i = 0; i < 1500; ++i) { // about 90 MB: more than is ever kept
                first.beginRow(1);
                first.addText(old.constData(), old.size());
                first.endRow();
            }
        }
        const std::size_t kept = keptmemory::keptBytes();
        QVERIFY(kept > 0);
        QCOMPARE(kept, keptmemory::MostKeptBytes);

        RowStore next;
        constexpr int Rows = 300000;
        for (int i = 0; i < Rows; ++i) {
            next.beginRow(3);
            next.addInteger(i);
            next.addNull();
            next.addText("新", 3);
            next.endRow();
        }
        QVERIFY(keptmemory::keptBytes() < kept); // it took some of them
        for (int row = 0; row < Rows; row += 7) {
            QCOMPARE(next.cell(row, 0), QVariant(qint64(row)));
            QVERIFY(next.cell(row, 1).isNull());
            QCOMPARE(next.cell(row, 2), QVariant(QStringLiteral("新")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(keptmemory::keptBytes(), std::size_t(0), keptmemory::KeepForMs * 3);
    }

    // Random appends, replacements and removals against a plain copy.
    void randomOperationsMatchAReferenceCopy()
    {
        QRandomGenerator random(20261213);
        RowStore store;
        QList<QVector<QVariant>> reference;
        auto randomRow = [&] {
            QVector<QVariant> r(3);
            for (QVariant &cell : r) {
                switch (random.bounded(5)) {
                case 0:
                    cell = QVariant();
                    break;
                case 1:
                    cell = qint64(random.generate64()) >> random.bounded(64);
                    break;
                case 2:
                    cell = double(random.bounded(1000000)) / 100;
                    break;
                case 3:
                    cell = QString(int(random.bounded(600)), QChar(0x4e00 + int(random.bounded(500))));
                    break;
                default:
                    cell = QString("2026-%1-15 12:30:00").arg(1 + random.bounded(12), 2, 10, QChar('0'));
                }
            }
            return r;
        };
        for (int step = 0; step < 20000; ++step) {
            const int op = reference.isEmpty() ? 0 : int(random.bounded(3));
            if (op == 0) {
                reference << randomRow();
                store.append(reference.last());
            } else if (op == 1) {
                const int row = int(random.bounded(reference.size()));
                reference[row] = randomRow();
                store.replace(row, reference[row]);
            } else {
                const int row = int(random.bounded(reference.size()));
                reference.removeAt(row);
                store.remove(row);
            }
            if (step % 997 == 0 || step == 19999) {
                QCOMPARE(store.size(), reference.size());
                for (int i = 0; i < reference.size(); ++i)
                    QCOMPARE(store.row(i, 3), reference[i]);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestRowStore)
#include "tst_data_rowstore.moc"
