// Rows kept packed: every value comes back as it went in, at the edges of
// the short forms (integers in one to eight bytes, whole amounts, short and
// long texts, rows of many cells).
#include "fixtures.h"

#include "data/rowstore.h"

#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestRowStore)
#include "tst_data_rowstore.moc"
