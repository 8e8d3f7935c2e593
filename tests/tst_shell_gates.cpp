// The main window's two checks: the version gate and the charge permission.
#include "fixtures.h"
#include "data/gates.h"

#include <QTest>

class TestGates : public QObject
{
    Q_OBJECT
private slots:
    // The rows fix the rule for mustUpdate. Spaces and tabs around either text are ignored. An
    // update is required only when the local text sorts before the database's, character by
    // character. An empty database text never sorts after anything, so it never forces one.
    void versionGate_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("mustUpdate");
        QTest::newRow("equal") << "v3.0 2025-08-19"
                               << "v3.0 2025-08-19" << false;
        QTest::newRow("older date") << "v3.0 2025-08-19"
                                    << "v3.0 2025-09-01" << true;
        QTest::newRow("newer date") << "v3.0 2025-09-01"
                                    << "v3.0 2025-08-19" << false;
        QTest::newRow("empty local") << ""
                                     << "v3.0 2025-08-19" << true;
        QTest::newRow("empty database") << "v3.0 2025-08-19"
                                        << "" << false;
        QTest::newRow("both empty") << ""
                                    << "" << false;
        QTest::newRow("blanks around both") << "  v3.0\t"
                                            << "v3.0 " << false;
        QTest::newRow("blanks only local") << "   "
                                           << "" << false;
        // Compared as text: '1' (U+0031) sorts before '9' (U+0039), so "10" is older than "9" and
        // must update.
        QTest::newRow("text, not numbers: 10 before 9") << "10"
                                                        << "9" << true;
        QTest::newRow("9 after 10") << "9"
                                    << "10" << false;
        // A text that is the beginning of a longer one sorts first, so "v3.0" is older than
        // "v3.0.1".
        QTest::newRow("beginning of a longer one") << "v3.0"
                                                   << "v3.0.1" << true;
        // 'V' is U+0056 and 'v' is U+0076, so the capital form sorts first and counts as older.
        QTest::newRow("case by code: upper before lower") << "V3"
                                                          << "v3" << true;
        // U+3000 survives the trimming, so the local text is the longer one and sorts after the
        // database's.
        QTest::newRow("ideographic space is not a blank") << "v3.0\u3000"
                                                          << "v3.0" << false;
    }
    void versionGate()
    {
        QFETCH(QString, local);
        QFETCH(QString, database);
        QFETCH(bool, mustUpdate);
        QCOMPARE(gates::mustUpdate(local, database), mustUpdate);
    }

    // mayCharge accepts only the exact text 是 once the spaces and tabs around it are dropped. NULL
    // arrives as the empty text and is refused, and so are longer texts, the ideographic space and
    // Latin words.
    void chargePermission_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("mayCharge");
        QTest::newRow("是") << "是" << true;
        QTest::newRow("blanks around") << " 是\t " << true;
        QTest::newRow("empty (NULL)") << "" << false;
        QTest::newRow("否") << "否" << false;
        QTest::newRow("longer text") << "是的" << false;
        QTest::newRow("ideographic space") << "\u3000是" << false;
        QTest::newRow("yes in Latin") << "yes" << false;
    }
    void chargePermission()
    {
        QFETCH(QString, value);
        QFETCH(bool, mayCharge);
        QCOMPARE(gates::mayCharge(value), mayCharge);
    }
};

QTEST_GUILESS_MAIN(TestGates)
#include "tst_shell_gates.moc"
