// The receipt of a charge voucher, read from the page model that the preview
// shows: bands, positions in millimetres, fonts and texts; the override
// template; and the Chinese texts arriving in a PDF.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "charge/receipt.h"
#include "data/dataset.h"
#include "data/programfolder.h"
#include "printing/pagepainter.h"
#include "printing/reportpreview.h"
#include "printing/reporttemplate.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace fixture;

// Each test starts from a fresh database session and the same three-line voucher built in init().
// Most tests read the page model the preview would paint; others drive the preview's own buttons
// through UiScript hooks.
class TestReceipt : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Ids stored by init(); tests add further vouchers for the same owner.
    qint64 owner = 0;
    qint64 voucher = 0;

    // The receipt of a stored voucher as the preview shows it.
    printing::PageModel previewOf(qint64 id, std::function<void(printing::ReportPreview *)> drive = {})
    {
        // UiScript catches windows as they open. The hook runs while the modal preview is showing,
        // so the model must be copied there, before preview() returns.
        UiScript ui;
        printing::PageModel model;
        ui.onWindow(QStringLiteral("reportPreview"), [&](QDialog *d) {
            auto *preview = qobject_cast<printing::ReportPreview *>(d);
            // A window of that name that is not a ReportPreview is ignored, leaving the model
            // empty.
            if (!preview)
                return;
            model = preview->pageModel();
            if (drive)
                drive(preview);
        });
        // The receipt is built from the voucher id, as text, over the shared desk session's
        // connection.
        printing::preview(nullptr, receipt::ofVoucher(deskSession()->connection, QString::number(id)));
        // These checks only warn; the caller's comparisons on the returned model, which may be
        // empty, then fail with clearer messages.
        if (ui.windowsOpened.value(0) != QStringLiteral("reportPreview"))
            qWarning("the preview did not open");
        if (!ui.messages.isEmpty())
            qWarning("a message box was shown: %s", qPrintable(ui.shown().join(' ')));
        return model;
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        // An empty setting puts the program folder back on its default, so an override template
        // from an earlier test cannot stay in force.
        programfolder::set(QString());
        // Only name and room are given here; the receipt rows still expect mobile 13800001111 and
        // area 85.5, so those come from addOwner.
        owner = addOwner(QStringLiteral("李四"), QStringLiteral("1-1-101"));
        // The operator overwrote the proposed 300.5 with 300.
        voucher = addVoucher(owner, QStringLiteral("2025-09-12 08:30:05"), QStringLiteral("300"),
                             QStringLiteral("微信"), QStringLiteral("张三"));
        // The line amounts 128.25 + 100 + 72.25 add up to 300.5, so a total of 300 on the receipt
        // proves it prints the voucher's charged amount, not the sum of its lines.
        addLine(voucher, QStringLiteral("物业费(住宅)"), QStringLiteral("1.5"), QStringLiteral("128.25"),
                QStringLiteral("2026-09-12"));
        // No end date is given for the deposit, so its end-date text stays empty.
        addLine(voucher, QStringLiteral("押金(住宅)"), QStringLiteral("100"), QStringLiteral("100"));
        addLine(voucher, QStringLiteral("垃圾清理费"), QStringLiteral("0.85"), QStringLiteral("72.25"));
    }
    // The folder is reset before the session goes, so a failing override test cannot leave its
    // template behind.
    void cleanup()
    {
        programfolder::set(QString());
        session.reset();
    }

    void threeLinesOnOnePage()
    {
        const printing::PageModel model = previewOf(voucher);
        // A4 in millimetres; every position in the model is in mm.
        QCOMPARE(model.paperSize, QSizeF(210, 297));
        QCOMPARE(model.pages.size(), 1);
        QVERIFY2(model.problems.isEmpty(), qPrintable(model.problems.join('\n')));
        const printing::Page &page = model.pages.first();
        QCOMPARE(bandNames(page), QStringList({"reportTitle", "masterData", "detailHeader", "detailData", "detailData",
                                               "detailData", "detailFooter"}));
        QList<double> tops;
        for (const printing::PlacedBand &b : page.bands)
            tops << b.top;
        // A 10 mm top margin, then title, master and header bands of 15, 21 and 9 mm; each line
        // band takes 13 mm (55, 68, 81), and the footer follows at 94.
        QCOMPARE(tops, QList<double>({10, 25, 46, 55, 68, 81, 94}));
        // The master band's rule and one rule under each line.
        QCOMPARE(page.lines.size(), 4);
        // The master band's rule at 44 mm runs from 12 to 196, one millimetre left of the line
        // rules.
        QCOMPARE(page.lines[0].from, QPointF(12, 44));
        QCOMPARE(page.lines[0].to, QPointF(196, 44));
        for (int i = 0; i < 3; ++i) {
            // Each line's rule lies 10 mm below its band's top: 65, 78 and 91 mm.
            QCOMPARE(page.lines[i + 1].from, QPointF(13, 65 + 13 * i));
            QCOMPARE(page.lines[i + 1].to, QPointF(197, 65 + 13 * i));
        }
    }

    void positions_data()
    {
        QTest::addColumn<QString>("band");
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("text");
        // One row per placed text: band, object name, index among repeated bands, rect in mm,
        // point size, bold and the expected text.
        auto row = [](const char *name, const char *band, const char *object, int nth, QRectF rect, double size,
                      bool bold, const QString &text) {
            QTest::newRow(name) << QString(band) << QString(object) << nth << rect << size << bold << text;
        };
        row("title", "reportTitle", "title", 0, {79, 10, 48, 11}, 20, true, "电子收款凭证");
        row("copy mark", "reportTitle", "copyMark", 0, {127, 14, 17, 6}, 10, false, "收据联");
        row("number label", "reportTitle", "numberLabel", 0, {122, 20, 22, 5}, 10, false, "收费单号:");
        row("number", "reportTitle", "number", 0, {147, 19, 35, 5}, 11, false, "<id>");
        row("operator label", "masterData", "operatorLabel", 0, {15, 26, 19, 5}, 11, false, "收费人员:");
        row("operator", "masterData", "operator", 0, {36, 26, 35, 5}, 11, false, "张三");
        row("method label", "masterData", "methodLabel", 0, {74, 26, 24, 6}, 11, false, "收费方式:");
        row("method", "masterData", "method", 0, {100, 26, 25, 5}, 11, false, "微信");
        row("date label", "masterData", "dateLabel", 0, {131, 26, 24, 6}, 11, false, "开票日期:");
        // The charge date keeps its time of day, while a line's end date shows only the date.
        row("charge date with its time", "masterData", "date", 0, {158, 26, 42, 5}, 11, false, "2025-09-12 08:30:05");
        row("customer label", "masterData", "customerLabel", 0, {15, 34, 19, 5}, 11, false, "客户姓名:");
        row("room", "masterData", "room", 0, {35, 34, 35, 5}, 11, false, "1-1-101");
        row("name", "masterData", "name", 0, {61, 34, 35, 5}, 11, false, "李四");
        row("mobile", "masterData", "mobile", 0, {95, 34, 35, 5}, 11, false, "13800001111");
        row("area label", "masterData", "areaLabel", 0, {133, 35, 24, 5}, 11, false, "面积(平米):");
        row("area", "masterData", "area", 0, {160, 35, 35, 5}, 11, false, "85.5");
        row("fee caption", "detailHeader", "feeCaption", 0, {17, 48, 28, 4}, 10, true, "费用名称");
        row("price caption", "detailHeader", "priceCaption", 0, {57, 48, 14, 4}, 10, true, "单价");
        row("area caption", "detailHeader", "areaCaption", 0, {85, 48, 14, 4}, 10, true, "面积");
        row("amount caption", "detailHeader", "amountCaption", 0, {116, 48, 28, 4}, 10, true, "实收金额(元)");
        row("end date caption", "detailHeader", "endDateCaption", 0, {156, 48, 28, 4}, 10, true, "费用终止日期");
        row("line 1 fee", "detailData", "fee", 0, {17, 57, 35, 5}, 10, false, "物业费(住宅)");
        row("line 1 price", "detailData", "price", 0, {56, 57, 29, 5}, 10, false, "1.5");
        // The area column repeats the owner's area on every line, at 11 pt, while the other line
        // texts are 10 pt.
        row("line 1 owner's area", "detailData", "area", 0, {84, 57, 35, 5}, 11, false, "85.5");
        row("line 1 amount", "detailData", "amount", 0, {115, 57, 29, 5}, 10, false, "128.25");
        row("line 1 end date without time", "detailData", "endDate", 0, {155, 57, 35, 5}, 10, false, "2026-09-12");
        row("line 2 fee", "detailData", "fee", 1, {17, 70, 35, 5}, 10, false, "押金(住宅)");
        // A line without an end date still places the object, with empty text, so the lookup finds
        // it.
        row("line 2 no end date", "detailData", "endDate", 1, {155, 70, 35, 5}, 10, false, "");
        row("line 3 area repeated", "detailData", "area", 2, {84, 83, 35, 5}, 11, false, "85.5");
        row("line 3 amount", "detailData", "amount", 2, {115, 83, 29, 5}, 10, false, "72.25");
        row("line 3 no end date", "detailData", "endDate", 2, {155, 83, 35, 5}, 10, false, "");
        // The footer texts start at 92 mm though the band begins at 94, so objects may sit above
        // their band's top.
        row("total label above the band", "detailFooter", "totalLabel", 0, {122, 92, 13, 5}, 10, false, "合计:");
        row("total is the charged amount", "detailFooter", "total", 0, {139, 92, 25, 5}, 11, false, "300");
        row("unit", "detailFooter", "unit", 0, {166, 92, 13, 5}, 10, false, "元");
        // x 119 plus width 132 reaches 251 mm, past the 210 mm paper; the model keeps the rect as
        // the template gives it.
        row("payee past the margin", "detailFooter", "payee", 0, {119, 98, 132, 6}, 10, true, "收费单位:Velmora");
    }

    void positions()
    {
        QFETCH(QString, band);
        QFETCH(QString, object);
        QFETCH(int, nth);
        QFETCH(QRectF, rect);
        QFETCH(double, size);
        QFETCH(bool, bold);
        QFETCH(QString, text);
        // Ids come from the database, so the number row is checked against the id init() received.
        if (text == QLatin1String("<id>"))
            text = QString::number(voucher);
        // Each row opens a new preview of the same voucher.
        const printing::PageModel model = previewOf(voucher);
        QCOMPARE(model.pages.size(), 1);
        const printing::PageText *t = fixture::text(model.pages.first(), band, object, nth);
        QVERIFY(t);
        QCOMPARE(t->text, text);
        QCOMPARE(t->rect, rect);
        QCOMPARE(t->style.pointSize, size);
        QCOMPARE(t->style.bold, bold);
        QCOMPARE(t->style.family, QString("Arial"));
        QCOMPARE(t->style.color, QColor(Qt::black));
        QCOMPARE(t->style.wrap, object != "date"); // the date and its time stay on one line
        QCOMPARE(t->style.alignment, int(Qt::AlignLeft | Qt::AlignTop));
    }

    void withoutLinesOnlyTheTitle()
    {
        // A voucher with no lines prints only the title band: no master data, no footer and no
        // rules.
        const qint64 typed = addVoucher(owner, QStringLiteral("2025-09-12 09:00:00"), QStringLiteral("50"));
        const printing::PageModel model = previewOf(typed);
        QCOMPARE(model.pages.size(), 1);
        const printing::Page &page = model.pages.first();
        QCOMPARE(bandNames(page), QStringList({"reportTitle"}));
        QCOMPARE(texts(page), QStringList({"电子收款凭证", "收据联", "收费单号:", QString::number(typed)}));
        QVERIFY(page.lines.isEmpty());
    }

    void fortyLinesContinueOnNextPages()
    {
        // 40 lines with amounts 1 to 40, charged at a total of 400.
        const qint64 big = addVoucher(owner, QStringLiteral("2025-09-12 10:00:00"), QStringLiteral("400"));
        for (int i = 1; i <= 40; ++i)
            addLine(big, QStringLiteral("水费(住宅)"), QStringLiteral("1"), QString::number(i));
        const printing::PageModel model = previewOf(big);
        // 17 + 21 + 2 lines across three pages.
        QCOMPARE(model.pages.size(), 3);

        // 10 + 15 + 21 + 9 = 55 mm used; 17 lines of 13 mm end at 276 of 287.
        const printing::Page &first = model.pages[0];
        QCOMPARE(bandNames(first).mid(0, 3), QStringList({"reportTitle", "masterData", "detailHeader"}));
        // An 18th line would end at 55 + 18 × 13 = 289 mm, past 287.
        QCOMPARE(bandNames(first).count("detailData"), 17);
        // The last band's top is 55 + 16 × 13 = 263 mm.
        QCOMPARE(first.bands.last().top, 55 + 16 * 13.0);

        // The next page starts with a line at the top margin: no header again.
        const printing::Page &second = model.pages[1];
        QCOMPARE(second.bands.first().band, QString("detailData"));
        QCOMPARE(second.bands.first().top, 10.0);
        // 21 lines from 10 mm end at 283; a 22nd would end at 296, past 287.
        QCOMPARE(bandNames(second).count("detailData"), 21);
        QVERIFY(!bandNames(second).contains("detailHeader"));

        // The footer right after the last line.
        const printing::Page &third = model.pages[2];
        QCOMPARE(bandNames(third), QStringList({"detailData", "detailData", "detailFooter"}));
        // The footer sits at 10 + 2 × 13 = 36 mm on the last page.
        QCOMPARE(third.bands.last().top, 10 + 2 * 13.0);
        QCOMPARE(fixture::text(third, "detailData", "amount", 1)->text, QString("40"));
        QCOMPARE(fixture::text(third, "detailFooter", "total")->text, QString("400"));

        // Every line once, in the database's order.
        QList<int> rows;
        for (const printing::Page &p : model.pages)
            for (const printing::PlacedBand &b : p.bands)
                if (b.band == QLatin1String("detailData"))
                    rows << b.row;
        QCOMPARE(rows.size(), 40);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(rows[i], i);
    }

    void neverChargedVoucherPrintsEmptyFields()
    {
        // With only the owner given, the voucher has no charge date, amount, method or operator.
        const qint64 open = addVoucher(owner);
        addLine(open, QStringLiteral("电费(住宅)"), QStringLiteral("0.6"), QStringLiteral("30"));
        const printing::PageModel model = previewOf(open);
        const printing::Page &page = model.pages.first();
        for (const char *object : {"operator", "method", "date"})
            QCOMPARE(fixture::text(page, "masterData", object)->text, QString());
        QCOMPARE(fixture::text(page, "detailFooter", "total")->text, QString());
        QCOMPARE(fixture::text(page, "detailData", "amount")->text, QString("30"));
    }

    void overrideFileInProgramFolderWins()
    {
        // With an empty setting, the program folder is the application's directory.
        QCOMPARE(programfolder::path(), QCoreApplication::applicationDirPath());
        QTemporaryDir folder;
        // The shipped template lives in the Qt resources; copying it with one text changed keeps
        // the rest of it valid.
        QFile shipped(QStringLiteral(":/templates/receipt.json"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QByteArray json = shipped.readAll();
        // If the shipped text or its spacing differed, the replace below would change nothing and
        // the test would fail later for the wrong reason.
        QVERIFY(json.contains("\"text\": \"收据联\""));
        json.replace("\"text\": \"收据联\"", "\"text\": \"存根联\"");
        // The override must have the same file name the receipt looks for.
        QFile own(folder.filePath(receipt::templateFileName()));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write(json);
        own.close();

        programfolder::set(folder.path());
        QCOMPARE(fixture::text(previewOf(voucher).pages.first(), "reportTitle", "copyMark")->text, QString("存根联"));
        // Clearing the folder brings the shipped template back.
        programfolder::set(QString());
        QCOMPARE(fixture::text(previewOf(voucher).pages.first(), "reportTitle", "copyMark")->text, QString("收据联"));
    }

    void brokenOverrideReachesTheCallersGuard()
    {
        QTemporaryDir folder;
        QFile own(folder.filePath(receipt::templateFileName()));
        QVERIFY(own.open(QIODevice::WriteOnly));
        // Truncated JSON that cannot be parsed.
        own.write("{ \"bands\": [ { \"type\": \"masterData\" ");
        own.close();
        programfolder::set(folder.path());
        UiScript ui;
        // guard returns false when the wrapped call fails, and the message it shows is caught by
        // UiScript.
        QVERIFY(!prompt::guard(nullptr, [&] {
            printing::preview(nullptr, receipt::ofVoucher(deskSession()->connection, QString::number(voucher)));
        }));
        // The failure comes before any window opens, and the single message names the override's
        // folder so the faulty file can be found.
        QCOMPARE(ui.windowsOpened, QStringList());
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY2(ui.messages.first().text.contains(folder.path()), qPrintable(ui.messages.first().text));
        QCOMPARE(ui.messages.first().caption, prompt::errorCaption());
    }

    void pdfCarriesTheChineseTexts()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("receipt.pdf");
        QString error;
        // The model is exported exactly as the preview holds it; on failure, error says why.
        QVERIFY2(printing::exportPdf(previewOf(voucher), path, &error), qPrintable(error));
        const QString text = pdfText(path, {"-layout"});
        // Setting KEEP_PDF to a path keeps a copy of the PDF for inspection.
        if (qEnvironmentVariableIsSet("KEEP_PDF"))
            QFile::copy(path, qEnvironmentVariable("KEEP_PDF"));
        for (const char *expected : {"电子收款凭证",
                                     "收据联",
                                     "收费单号:",
                                     "收费人员:",
                                     "张三",
                                     "收费方式:",
                                     "微信",
                                     "开票日期:",
                                     "2025-09-12",
                                     "08:30:05",
                                     "客户姓名:",
                                     "1-1-101",
                                     "李四",
                                     "面积(平米):",
                                     "费用名称",
                                     "实收金额(元)",
                                     "费用终止日期",
                                     "物业费(住宅)",
                                     "押金(住宅)",
                                     "垃圾清理费",
                                     "2026-09-12",
                                     "合计:",
                                     "收费单位:Velmora"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + "\n" + text));

        // The page is A4 and the title sits where the model put it (mm -> pt).
        const QString boxes = pdfText(path, {"-bbox"});
        // A4 in points is about 595 × 842.
        QVERIFY2(boxes.contains("<page width=\"595.") && boxes.contains("height=\"842."), qPrintable(boxes.left(400)));
        const QRegularExpression title(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">电子收款凭证</word>");
        const QRegularExpressionMatch m = title.match(boxes);
        QVERIFY2(m.hasMatch(), qPrintable(boxes));
        // 79 mm is 79 / 25.4 × 72 ≈ 223.9 pt across; the vertical check allows 6 pt around 10 mm ≈
        // 28.3 pt.
        QVERIFY(qAbs(m.captured(1).toDouble() - 79 / 25.4 * 72) < 3);
        QVERIFY(qAbs(m.captured(2).toDouble() - 10 / 25.4 * 72) < 6);

        // 开票日期 keeps its time on the line of its date, after the date.
        auto word = [&](const QString &text) {
            const QRegularExpression re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" "
                                        "yMax=\"[0-9.]+\">" +
                                        QRegularExpression::escape(text) + "</word>");
            const QRegularExpressionMatch found = re.match(boxes);
            // A word not found yields (-1, -1), which the check below rejects.
            return found.hasMatch() ? QPointF(found.captured(1).toDouble(), found.captured(2).toDouble())
                                    : QPointF(-1, -1);
        };
        const QPointF day = word("2025-09-12"), time = word("08:30:05");
        QVERIFY2(day.x() >= 0 && time.x() >= 0, qPrintable(boxes));
        // Same top within 1 pt, and the time to the right of the date: the date text did not wrap.
        QVERIFY2(
            qAbs(day.y() - time.y()) < 1 && time.x() > day.x(),
            qPrintable(QString("date at %1,%2, time at %3,%4").arg(day.x()).arg(day.y()).arg(time.x()).arg(time.y())));
    }

    void previewOpensAtFullSizeAndPages()
    {
        const qint64 big = addVoucher(owner, QStringLiteral("2025-09-12 10:00:00"), QStringLiteral("400"));
        for (int i = 1; i <= 40; ++i)
            addLine(big, QStringLiteral("水费(住宅)"), QStringLiteral("1"), QString::number(i));
        QStringList seen;
        // The hook runs while the preview is open, so each click acts on the live dialog and the
        // labels are read after every step.
        previewOf(big, [&](printing::ReportPreview *p) {
            auto *page = fixture::control<QLabel>(p, "lblPage");
            auto *zoom = fixture::control<QLabel>(p, "lblZoom");
            seen << page->text() << zoom->text();
            // The paper at 100 %: A4's width in the screen's pixels, plus the grey desk around it.
            QWidget *paper = fixture::control<QWidget>(p, "previewPage");
            // At 100% the page widget is 210 mm in logical pixels plus 48: at 96 dpi, 210 / 25.4 ×
            // 96 ≈ 793.7, so about 842 pixels.
            QVERIFY(qAbs(paper->width() - (210 / 25.4 * paper->logicalDpiX() + 48)) <= 1);
            const int fullWidth = paper->width();
            fixture::control<QToolButton>(p, "btnNextPage")->click();
            seen << page->text();
            fixture::control<QToolButton>(p, "btnLastPage")->click();
            // On the last page the next-page button is disabled, recorded as "0".
            seen << page->text() << QString::number(fixture::control<QToolButton>(p, "btnNextPage")->isEnabled());
            // One zoom step goes from 100% to 125%, so the page must grow by more than a factor of
            // 1.2.
            fixture::control<QToolButton>(p, "btnZoomIn")->click();
            seen << zoom->text();
            QVERIFY(paper->width() > fullWidth * 1.2);
            fixture::control<QToolButton>(p, "btnFirstPage")->click();
            seen << page->text() << QString::number(fixture::control<QToolButton>(p, "btnPreviousPage")->isEnabled());
        });
        QCOMPARE(seen, QStringList({"第 1 页 / 共 3 页", "100%", "第 2 页 / 共 3 页", "第 3 页 / 共 3 页", "0", "125%",
                                    "第 1 页 / 共 3 页", "0"}));
    }

    void previewExportsPdfAndPrints()
    {
        QTemporaryDir folder;
        const QString exported = folder.filePath("export.pdf");
        const QString printed = folder.filePath("printed.pdf");
        UiScript ui;
        QString defaultPrinter;
        QString proposed;
        // The three buttons are clicked in this order, and each opens a modal dialog answered by
        // the hooks below, so windowsOpened lists them in the same order.
        ui.onWindow("reportPreview", [&](QDialog *d) {
            fixture::control<QToolButton>(d, "btnPageSetup")->click();
            fixture::control<QToolButton>(d, "btnExportPdf")->click();
            fixture::control<QToolButton>(d, "btnPrint")->click();
        });
        ui.onWindow("pdfFileDialog", [&](QDialog *d) {
            auto *files = qobject_cast<QFileDialog *>(d);
            QVERIFY(files);
            // The name the dialog proposes is read before the typed name replaces it.
            proposed = files->selectedFiles().value(0);
            // The operator types the full name of the file and presses Save.
            auto *name = fixture::control<QLineEdit>(files, "fileNameEdit");
            QVERIFY(name);
            name->setText(exported);
            d->accept(); // QFileDialog::accept, as the Save button does
        });
        ui.onWindow("printDialog", [&](QDialog *d) {
            auto *print = qobject_cast<QPrintDialog *>(d);
            QVERIFY(print);
            // The printer the dialog starts with must be the system default, as checked below.
            defaultPrinter = print->printer()->printerName();
            // Printing to a PDF file lets the test read what was printed without a real printer.
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(printed);
            print->done(QDialog::Accepted);
        });
        printing::preview(nullptr, receipt::ofVoucher(deskSession()->connection, QString::number(voucher)));
        QCOMPARE(ui.windowsOpened, QStringList({"reportPreview", "pageSetupDialog", "pdfFileDialog", "printDialog"}));
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.shown().join('\n')));
        QCOMPARE(defaultPrinter, QPrinterInfo::defaultPrinterName());
        // The proposed PDF name is the receipt title followed by the voucher id.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("电子收款凭证-%1.pdf").arg(voucher));
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(pdfText(exported).contains("电子收款凭证"));
        QVERIFY(pdfText(printed).contains("收费单位:Velmora"));
    }
};

// A full QApplication is created, since the preview and its dialogs are widgets.
QTEST_MAIN(TestReceipt)
#include "tst_charge_receipt.moc"
