// The band renderer on its own: display formats, template errors, and the
// layout rules that the receipt alone does not reach (page header and footer
// on every page, detail bands without a master, variables, the daily report
// template).
#include "testdb.h"
#include "fixtures.h"
#include "reportsamples.h"

#include "data/dataset.h"
#include "printing/pagepainter.h"
#include "printing/report.h"
#include "reports/dailyreporttemplate.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;
using printing::Report;
using printing::ReportTemplate;

// Each test runs against a new testdb::Session made in init after fixture::resetProcess and
// dropped in cleanup. The tests build owners, vouchers and lines with fixture helpers, bind
// DataSets and variables to a Report, and compare the laid-out pages by band name, band top, text
// and rectangle.
class TestReport : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;

    // Everything a page holds, one line per band, text and line, so that a
    // difference reads as the band and object that differ.
    static QStringList describe(const printing::Page &page)
    {
        // Bands come first, then texts, then lines, each in the page's own list order, so two
        // pages describe equal only when their items also come in the same order.
        QStringList out;
        for (const printing::PlacedBand &b : page.bands)
            out << QString("band %1 top %2 height %3 row %4").arg(b.band).arg(b.top).arg(b.height).arg(b.row);
        for (const printing::PageText &t : page.texts) {
            const printing::TextStyle &s = t.style;
            // Every style field is in the line, so a change in font, size, weight, colour, wrap or
            // alignment shows up as well as a move or a new text. The colour goes in by name, as
            // "#rrggbb".
            out << QString("text %1.%2 [%3] at %4,%5 %6x%7 %8 %9pt bold %10 %11 wrap %12 align %13")
                       .arg(t.band, t.object, t.text)
                       .arg(t.rect.x())
                       .arg(t.rect.y())
                       .arg(t.rect.width())
                       .arg(t.rect.height())
                       .arg(s.family)
                       .arg(s.pointSize)
                       .arg(s.bold)
                       .arg(s.color.name())
                       .arg(s.wrap)
                       .arg(s.alignment);
        }
        // Lines are compared by both end points, their width and their colour.
        for (const printing::PageLine &l : page.lines)
            out << QString("line %1.%2 %3,%4-%5,%6 width %7 %8")
                       .arg(l.band, l.object)
                       .arg(l.from.x())
                       .arg(l.from.y())
                       .arg(l.to.x())
                       .arg(l.to.y())
                       .arg(l.width)
                       .arg(l.color.name());
        return out;
    }

    // Fills the daily report's summary row as printing does.
    static void fillSummary(DataSet &summary)
    {
        // Appends one row and sets each listed total to 12.5. 总计收款 is set as the text 1234.50,
        // which longReportToPdfPageByPage expects to find on every page as 总计:1,234.50元.
        summary.open("select * from ribaoidx ");
        summary.append();
        for (const char *column : {"微信收款", "支付宝收款", "现金", "住宅水费", "商业水费", "住宅电费", "商业电费",
                                   "住宅物业费", "商业物业费", "垃圾清理费", "住宅押金", "商业押金"})
            summary.setFloat(column, 12.5);
        summary.setText("开始日期", "2025-09-01");
        summary.setText("结束日期", "2025-09-30");
        summary.setText("总计收款", "1234.50");
        // The row is posted before the dataset is bound, in the same way as in
        // dailyReportTemplate.
        summary.post();
    }

    static QString dailyListing()
    {
        // The same listing query as in dailyReportTemplate. It joins dlyndx to bill through 单号 and
        // to yonghu through 用户id, and orders by bill.id so the lines print in the order they were
        // inserted.
        return "select yonghu.房号,yonghu.姓名,yonghu.面积,bill.费用,bill.单价,dlyndx.收费方式,bill.金额,"
               "dlyndx.收费人员,dlyndx.收费日期 from dlyndx join bill on dlyndx.id=bill.单号 join yonghu on "
               "dlyndx.用户id=yonghu.id order by bill.id";
    }

    // Builds one multi-row insert, using the amount for both 金额 and 单价. Example: voucher 7, fee x,
    // amount 2.50 and count 2 give "(7,'x',2.50,2.50),(7,'x',2.50,2.50)". %1 is filled first, then
    // %2 and %3 in one call.
    static void addLines(qint64 voucher, const QString &fee, const QString &amount, int count)
    {
        QStringList values;
        for (int i = 0; i < count; ++i)
            values << QString("(%1,'%2',%3,%3)").arg(voucher).arg(fee, amount);
        testdb::exec("insert into bill (单号,费用,金额,单价) values " + values.join(','));
    }

    // Band tops in page order, to compare against the expected positions on the page.
    static QList<double> tops(const printing::Page &page)
    {
        QList<double> list;
        for (const printing::PlacedBand &b : page.bands)
            list << b.top;
        return list;
    }

    // One owner and one voucher of nine lines, 费用1 … 费用9.
    static void addOwnerWithNineLines()
    {
        const qint64 owner = addOwner("李四", "1-1-101");
        const qint64 voucher = addVoucher(owner, "2025-09-12 08:30:05", "5000");
        for (int i = 1; i <= 9; ++i)
            addLine(voucher, QString("费用%1").arg(i), "1", QString::number(i * 100.5));
    }

private slots:
    void init()
    {
        // The process state is reset before the session is opened, so the new session starts from
        // that reset state.
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
    }
    void cleanup() { session.reset(); }

    // %w.pf prints plain fixed-point and %w.pn adds thousands separators. Halves round away from
    // zero, also for negatives: -12.345 shows -12.35. A result that rounds to zero shows as 0.00,
    // not -0.00. Width 8 pads "1.50" with four spaces on the left. Text, dates and empty values
    // pass through unchanged, and so does any value when the format is empty.
    void displayFormats_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fixed pads decimals") << "5"
                                             << "%2.2f"
                                             << "5.00";
        QTest::newRow("fixed has no separators") << "1234567.5"
                                                 << "%2.2f"
                                                 << "1234567.50";
        QTest::newRow("n groups thousands") << "1234567.891"
                                            << "%2.2n"
                                            << "1,234,567.89";
        QTest::newRow("n below a thousand") << "999.994"
                                            << "%2.2n"
                                            << "999.99";
        QTest::newRow("n of #.00 text") << ".00"
                                        << "%2.2n"
                                        << "0.00";
        QTest::newRow("half away from zero") << "0.125"
                                             << "%2.2f"
                                             << "0.13";
        QTest::newRow("shown digits decide the half") << "37.875"
                                                      << "%2.2f"
                                                      << "37.88";
        QTest::newRow("negative half") << "-12.345"
                                       << "%2.2f"
                                       << "-12.35";
        QTest::newRow("negative thousands") << "-1234.5"
                                            << "%2.2n"
                                            << "-1,234.50";
        QTest::newRow("tiny negative is zero") << "-0.001"
                                               << "%2.2f"
                                               << "0.00";
        QTest::newRow("width pads on the left") << "1.5"
                                                << "%8.2f"
                                                << "    1.50";
        QTest::newRow("text stays") << "现金"
                                    << "%2.2f"
                                    << "现金";
        QTest::newRow("date stays") << "2025-09-12 08:30:05"
                                    << "%2.2f"
                                    << "2025-09-12 08:30:05";
        QTest::newRow("empty stays") << ""
                                     << "%2.2f"
                                     << "";
        QTest::newRow("no format") << "12.5"
                                   << ""
                                   << "12.5";
    }
    void displayFormats()
    {
        QFETCH(QString, value);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        // formatValue is static, so it is tested with no template or dataset at all.
        QCOMPARE(Report::formatValue(value, format), shown);
    }

    // Each row pairs a bad template with a fragment that the error message must contain. The
    // fragment is a key name or a piece of the Chinese message.
    void templateErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not json") << QByteArray("{ \"bands\": [") << "第";
        QTest::newRow("unknown band") << samples::unknownBand() << "groupHeader";
        QTest::newRow("band twice") << samples::bandTwice() << "两次";
        QTest::newRow("data band without dataset") << samples::dataBandWithoutDataset() << "数据集";
        QTest::newRow("master without detail") << samples::masterWithoutDetail() << "明细";
        QTest::newRow("position not a number") << samples::positionNotNumber() << "left";
        QTest::newRow("unknown object") << samples::unknownObject() << "picture";
        QTest::newRow("margins eat the page") << samples::marginsEatPage() << "纸张";
    }
    void templateErrors()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        try {
            // fromJson must throw TemplateError. The message must carry the path given here and
            // the row's reason; if fromJson returns, the test fails.
            ReportTemplate::fromJson(json, "/somewhere/bad.json");
            QFAIL("the template was accepted");
        } catch (const printing::TemplateError &error) {
            QVERIFY2(error.message().contains("/somewhere/bad.json"), qPrintable(error.message()));
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }

    // The listing template on a 100 × 140 page with nine lines under one owner. This checks the
    // breaks, the band positions and the formatted texts of the header, detail rows and footers.
    void pageHeaderAndFooterOnEveryPage()
    {
        addOwnerWithNineLines();
        DataSet owners(deskSession()->connection), lines(deskSession()->connection);
        owners.open("select * from yonghu");
        lines.open("select * from bill order by id");
        Report report(ReportTemplate::fromJson(samples::listing(), "listing.json"));
        report.bind("owner", &owners);
        report.bind("lines", &lines);
        report.setVariable("who", "张三");
        report.setVariable("total", "4522.5");
        report.setVariable("page", "1");
        const printing::PageModel model = report.prepare();
        QVERIFY2(model.problems.isEmpty(), qPrintable(model.problems.join('\n')));
        QCOMPARE(model.title, QString("清单"));
        QCOMPARE(model.paperSize, QSizeF(100, 140));

        // Body from 18 (under the header) to 118 (above the footer).
        QCOMPARE(model.pages.size(), 3);
        QCOMPARE(bandNames(model.pages[0]), QStringList({"pageHeader", "masterData", "detailHeader", "detailData",
                                                         "detailData", "detailData", "detailData", "pageFooter"}));
        QCOMPARE(tops(model.pages[0]), QList<double>({10, 18, 28, 34, 54, 74, 94, 118}));
        QCOMPARE(bandNames(model.pages[1]), QStringList({"pageHeader", "detailData", "detailData", "detailData",
                                                         "detailData", "detailData", "pageFooter"}));
        QCOMPARE(tops(model.pages[1]), QList<double>({10, 18, 38, 58, 78, 98, 118}));
        QCOMPARE(bandNames(model.pages[2]), QStringList({"pageHeader", "detailFooter", "pageFooter"}));

        const printing::Page &first = model.pages[0];
        // The header text comes from the who variable. Its rectangle starts at x 5 and at the band
        // top of 10.
        QCOMPARE(text(first, "pageHeader", "head")->text, QString("张三 的清单"));
        QCOMPARE(text(first, "pageHeader", "head")->rect, QRectF(5, 10, 90, 5));
        // The second row's amount, 201, printed with two decimals and right-aligned.
        QCOMPARE(text(first, "detailData", "amount", 1)->text, QString("201.00"));
        QCOMPARE(text(first, "detailData", "amount", 1)->style.alignment, int(Qt::AlignRight | Qt::AlignTop));
        const printing::PageText *foot = text(first, "pageFooter", "foot");
        // The footer text sits 2 below the footer band's top of 118.
        QCOMPARE(foot->rect, QRectF(5, 120, 90, 5));
        QCOMPARE(foot->style.pointSize, 8.0);
        QCOMPARE(foot->style.color, QColor("#808080"));
        QCOMPARE(first.lines.first().width, 0.5);
        // The total variable, 4522.5, printed with grouping as 4,522.50.
        QCOMPARE(text(model.pages[2], "detailFooter", "sum")->text, QString("合计 4,522.50 元"));
    }

    // One owner with no bill rows gives a single page with only the page header and footer. The
    // master band is not printed, and neither are the detail header and footer.
    void masterWithEmptyDetailPrintsNothing()
    {
        addOwner("李四", "1-1-101");
        DataSet owners(deskSession()->connection), lines(deskSession()->connection);
        owners.open("select * from yonghu");
        lines.open("select * from bill");
        Report report(ReportTemplate::fromJson(samples::listing(), "listing.json"));
        report.bind("owner", &owners);
        report.bind("lines", &lines);
        const printing::PageModel model = report.prepare();
        QCOMPARE(model.pages.size(), 1);
        QCOMPARE(bandNames(model.pages[0]), QStringList({"pageHeader", "pageFooter"}));
    }

    // No owners are added, so yonghu has no rows. Each unresolved reference prints empty and adds
    // one problem line, in template order: an unknown field, an unbound dataset and an unset
    // variable. Only the variable set keeps its value in the page's single text.
    void missingNamesPrintEmptyAndAreReported()
    {
        DataSet owners(deskSession()->connection);
        owners.open("select * from yonghu");
        const QByteArray json = samples::missingNames();
        Report report(ReportTemplate::fromJson(json, "t.json"));
        report.bind("owner", &owners);
        report.setVariable("set", "有");
        const printing::PageModel model = report.prepare();
        QCOMPARE(texts(model.pages[0]), QStringList({"||||有"}));
        QCOMPARE(model.problems, QStringList({"数据集 \"owner\" 没有字段 \"无此字段\"", "数据集 \"nobody\" 未绑定",
                                              "变量 \"unset\" 未设置"}));
    }

    // Two owners under a detail band taller than the page. prepare must still return, with the
    // title alone on page 1 and each owner's band on a page of its own. The second owner's band
    // starts at 5, the top of its page, not after a further break.
    void bandTallerThanAPageStillEnds()
    {
        const QByteArray json = samples::tallBand();
        addOwner("甲", "1");
        addOwner("乙", "2");
        DataSet owners(deskSession()->connection);
        owners.open("select * from yonghu");
        Report report(ReportTemplate::fromJson(json, "t.json"));
        report.bind("d", &owners);
        const printing::PageModel model = report.prepare();
        QCOMPARE(model.pages.size(), 3);
        QCOMPARE(bandNames(model.pages[0]), QStringList({"reportTitle"}));
        QCOMPARE(bandNames(model.pages[1]), QStringList({"detailData"}));
        QCOMPARE(bandNames(model.pages[2]), QStringList({"detailData"}));
        QCOMPARE(model.pages[2].bands.first().top, 5.0);
    }

    // The daily report template carried by the renderer: the summary in the
    // page footer of every page, fields and variables with two decimals.
    void dailyReportTemplate()
    {
        const qint64 owner = addOwner("李四", "1-1-101", "85.5");
        const qint64 voucher = addVoucher(owner, "2025-09-12 08:30:05", "3000", "现金", "张三");
        for (int i = 1; i <= 30; ++i)
            addLine(voucher, "水费(住宅)", "3.5", QString::number(100));
        DataSet listing(deskSession()->connection), summary(deskSession()->connection);
        listing.open("select yonghu.房号,yonghu.姓名,yonghu.面积,bill.费用,bill.单价,dlyndx.收费方式,bill.金额,"
                     "dlyndx.收费人员,dlyndx.收费日期 from dlyndx join bill on dlyndx.id=bill.单号 join yonghu on "
                     "dlyndx.用户id=yonghu.id order by bill.id");
        summary.open("select * from ribaoidx ");
        summary.append();
        // As printing fills the row: every total set, most of them 0.
        for (const char *column : {"微信收款", "支付宝收款", "现金", "住宅水费", "商业水费", "住宅电费", "商业电费",
                                   "住宅物业费", "商业物业费", "垃圾清理费", "住宅押金", "商业押金"})
            summary.setFloat(column, 0);
        summary.setText("开始日期", "2025-09-12");
        summary.setText("结束日期", "2025-09-12");
        summary.setFloat("现金", 3000);
        summary.setText("总计收款", "3000.00");
        summary.setFloat("住宅水费", 3000);
        summary.post();

        Report report(dailyreporttemplate::load());
        report.bind("mingxi", &listing);
        report.bind("huizong", &summary);
        report.setVariable("jieyu", "-250.50");
        report.setVariable("tuifei", "3250.50");
        report.setVariable("zhengka", "0.00");
        report.setVariable("zhengkayajin", "0.00");
        const printing::PageModel model = report.prepare();
        // Both datasets and all four variables are bound, so prepare must report no problems at
        // all.
        QVERIFY2(model.problems.isEmpty(), qPrintable(model.problems.join('\n')));

        // 10 + 23 + 8 = 41; rows of 14 mm above the footer at 297 - 10 - 54 = 233.
        QCOMPARE(model.pages.size(), 3);
        QCOMPARE(bandNames(model.pages[0]).count("detailData"), 13);
        QCOMPARE(bandNames(model.pages[1]).count("detailData"), 15);
        QCOMPARE(bandNames(model.pages[2]).count("detailData"), 2);
        QCOMPARE(bandNames(model.pages[0]).mid(0, 2), QStringList({"reportTitle", "detailHeader"}));
        for (const printing::Page &page : model.pages) {
            QCOMPARE(page.bands.last().band, QString("pageFooter"));
            QCOMPARE(page.bands.last().top, 233.0);
            QCOMPARE(text(page, "pageFooter", "现金")->text, QString("3000.00"));
            // 总计收款 is grouped (3,000.00), 退费 shows the tuifei variable as set, and 证卡工本费 is padded
            // to width 8.
            QCOMPARE(text(page, "pageFooter", "total")->text, QString("总计:3,000.00元"));
            QCOMPARE(text(page, "pageFooter", "refunds")->text, QString("退费:3250.50元"));
            QCOMPARE(text(page, "pageFooter", "balance")->text, QString("结余金额:-250.50元"));
            QCOMPARE(text(page, "pageFooter", "zhengka")->text, QString("证卡工本费:    0.00元"));
        }
        QCOMPARE(bandNames(model.pages[1]).count("detailHeader"), 0);
        const printing::Page &first = model.pages[0];
        // The title is placed in template coordinates within the reportTitle band on page 1.
        QCOMPARE(text(first, "reportTitle", "title")->rect, QRectF(76, 12, 51, 9));
        QCOMPARE(text(first, "reportTitle", "startDate")->text, QString("2025-09-12"));
        QCOMPARE(text(first, "detailData", "price")->text, QString("单价:3.5元"));
        // The first row's price text sits 6 below that row's top of 41.
        QCOMPARE(text(first, "detailData", "price")->rect, QRectF(69, 41 + 6, 28, 5));
        QCOMPARE(text(first, "detailData", "date")->text, QString("2025-09-12 08:30:05"));
        // The footer fields sit 18 below the footer band's top of 233.
        QCOMPARE(text(first, "pageFooter", "住宅水费")->rect, QRectF(153, 233 + 18, 24, 5));
        QCOMPARE(text(first, "pageFooter", "商业水费")->text, QString("0.00"));

        // With no listed lines: title and footer only.
        listing.open("select * from bill where 1=0");
        const printing::PageModel empty = report.prepare();
        QCOMPARE(empty.pages.size(), 1);
        QCOMPARE(bandNames(empty.pages[0]), QStringList({"reportTitle", "pageFooter"}));
    }

    // A page laid out on its own, in any order and before the page breaks
    // are all known, is the page of the whole report laid out in order.
    void pageOnDemandEqualsWholeLayout_data()
    {
        QTest::addColumn<QString>("templateName"); // "listing", "daily", "tall", "running"
        QTest::addColumn<int>("owners");
        QTest::addColumn<int>("linesPerOwner");
        QTest::addColumn<int>("pages");
        // One master with nine lines gives the same three pages as pageHeaderAndFooterOnEveryPage.
        QTest::newRow("master and detail, footer alone on the last page") << "listing" << 1 << 9 << 3;
        QTest::newRow("three masters, breaks inside and between") << "listing" << 3 << 7 << 14;
        QTest::newRow("master without lines") << "listing" << 2 << 0 << 1;
        QTest::newRow("daily report, no master, summary footer") << "daily" << 1 << 95 << 7;
        QTest::newRow("daily report, page filled exactly") << "daily" << 1 << 13 << 1;
        QTest::newRow("daily report, one line over a page") << "daily" << 1 << 14 << 2;
        QTest::newRow("daily report, nothing listed") << "daily" << 0 << 0 << 1;
        QTest::newRow("bands taller than a page") << "tall" << 3 << 0 << 4;
        QTest::newRow("header and footer read the rows") << "running" << 2 << 6 << 6;
    }
    void pageOnDemandEqualsWholeLayout()
    {
        QFETCH(QString, templateName);
        QFETCH(int, owners);
        QFETCH(int, linesPerOwner);
        QFETCH(int, pages);
        for (int o = 0; o < owners; ++o) {
            const qint64 owner = addOwner(QString("业主%1").arg(o), QString("1-1-%1").arg(101 + o));
            const qint64 voucher = addVoucher(owner, "2025-09-12 08:30:05", "5000", "现金", "张三");
            for (int i = 1; i <= linesPerOwner; ++i)
                addLine(voucher, QString("费用%1-%2").arg(o).arg(i), "1.5", QString::number(i * 10.25));
        }
        // Named owners_ so it does not clash with the owners count fetched above.
        DataSet owners_(deskSession()->connection), lines(deskSession()->connection),
            summary(deskSession()->connection);
        owners_.open("select * from yonghu order by id");
        std::unique_ptr<Report> report;
        if (templateName == "daily") {
            lines.open(dailyListing());
            fillSummary(summary);
            report = std::make_unique<Report>(dailyreporttemplate::load());
            report->bind("mingxi", &lines);
            report->bind("huizong", &summary);
            // All four variables are set, so the whole layout reports no problems.
            for (const char *name : {"jieyu", "tuifei", "zhengka", "zhengkayajin"})
                report->setVariable(name, "1.5");
        } else if (templateName == "tall") {
            report = std::make_unique<Report>(ReportTemplate::fromJson(samples::tallBand(), "t.json"));
            report->bind("d", &owners_);
        } else {
            lines.open("select * from bill order by id");
            QByteArray json = samples::listing();
            // The same edits as in pageHeaderAndFooterReadTheRowThatBreaks. The header and footer
            // now read fields of the current rows, so an on-demand page must restore the rows as
            // they stood at its break.
            if (templateName == "running") {
                // The page header and footer name the rows being printed.
                json.replace("\"[who] 的清单\"", "\"[owner.\\\"姓名\\\"] [lines.\\\"费用\\\"]\"");
                json.replace("\"第 [page] 页\"", "\"[lines.\\\"费用\\\"] [lines.\\\"金额\\\"]\"");
            }
            report = std::make_unique<Report>(ReportTemplate::fromJson(json, "listing.json"));
            report->bind("owner", &owners_);
            report->bind("lines", &lines);
            report->setVariable("who", "张三");
            report->setVariable("total", "4522.5");
            report->setVariable("page", "1");
        }

        // The whole layout from prepare is the reference that each on-demand page must match.
        const printing::PageModel whole = report->prepare();
        QVERIFY2(whole.problems.isEmpty(), qPrintable(whole.problems.join('\n')));
        QCOMPARE(whole.pages.size(), pages);

        // Backwards, then every other page, while the breaks are still being found.
        const std::unique_ptr<printing::ReportPages> onDemand = report->pages();
        // paginate(1) is expected to return true exactly when the report has a single page.
        QCOMPARE(onDemand->paginate(1), pages == 1);
        QList<int> order;
        // The pages counted after paginate(1), backwards. Then, after paginateAll, every other
        // page from the last, then every page in order, so each page is laid out again and
        // compared more than once, in different orders.
        for (int i = onDemand->pageCount() - 1; i >= 0; --i)
            order << i;
        onDemand->paginateAll();
        QCOMPARE(onDemand->pageCount(), pages);
        for (int i = pages - 1; i >= 0; i -= 2)
            order << i;
        for (int i = 0; i < pages; ++i)
            order << i;
        for (int i : order)
            QCOMPARE(describe(onDemand->page(i)), describe(whole.pages.at(i)));
        QCOMPARE(onDemand->problems(), whole.problems);
        QCOMPARE(onDemand->title(), whole.title);
        QCOMPARE(onDemand->paperSize(), whole.paperSize);
        // Asking for the page one past the last gives a page with no bands.
        QVERIFY(onDemand->page(pages).bands.isEmpty());
    }

    // The page header and footer read the master and detail rows as they
    // stand when the page breaks: the row of the band that starts the next
    // page.
    void pageHeaderAndFooterReadTheRowThatBreaks()
    {
        // With the header and footer reading row fields, this shows which row each page's header
        // and footer see at a break.
        addOwnerWithNineLines();
        DataSet owners(deskSession()->connection), lines(deskSession()->connection);
        owners.open("select * from yonghu");
        lines.open("select * from bill order by id");
        QByteArray json = samples::listing();
        json.replace("\"[who] 的清单\"", "\"[owner.\\\"姓名\\\"] [lines.\\\"费用\\\"]\"");
        json.replace("\"第 [page] 页\"", "\"[lines.\\\"费用\\\"] [lines.\\\"金额\\\"]\"");
        Report report(ReportTemplate::fromJson(json, "listing.json"));
        report.bind("owner", &owners);
        report.bind("lines", &lines);
        report.setVariable("total", "4522.5");
        const printing::PageModel model = report.prepare();
        QCOMPARE(model.pages.size(), 3);
        QStringList heads, feet;
        for (const printing::Page &page : model.pages) {
            heads << text(page, "pageHeader", "head")->text;
            feet << text(page, "pageFooter", "foot")->text;
        }
        // Nothing printed yet: the first rows; later pages: the row that broke.
        QCOMPARE(heads, QStringList({"李四 费用1", "李四 费用5", "李四 费用9"}));
        // The footer reads the row that broke the page, with its amount unformatted: 5 × 100.5 =
        // 502.5 on page 1 and 9 × 100.5 = 904.5 on pages 2 and 3.
        QCOMPARE(feet, QStringList({"费用5 502.5", "费用9 904.5", "费用9 904.5"}));
    }

    // A long report written to PDF page by page carries the texts of every
    // page, Chinese included, as the whole laid-out report does.
    void longReportToPdfPageByPage()
    {
        const qint64 owner = addOwner("王五", "3-2-1101", "120.5");
        const qint64 voucher = addVoucher(owner, "2025-09-12 16:00:00", "0", "二维码", "张三");
        // 420 lines put through one insert statement.
        addLines(voucher, "物业费(住宅)", "2.50", 420);
        DataSet lines(deskSession()->connection), summary(deskSession()->connection);
        lines.open(dailyListing());
        fillSummary(summary);
        Report report(dailyreporttemplate::load());
        report.bind("mingxi", &lines);
        report.bind("huizong", &summary);
        for (const char *name : {"jieyu", "tuifei", "zhengka", "zhengkayajin"})
            report.setVariable(name, "7");
        const printing::PageModel whole = report.prepare();
        // 13 + 27 × 15 + 2 = 420 lines, so 1 + 27 + 1 = 29 pages.
        QCOMPARE(whole.pages.size(), 29); // 13 lines, then 15 a page: 13 + 27 * 15 + 2

        QTemporaryDir dir;
        // Writes a PDF with the given export and runs pdftotext -layout on it to standard output.
        // The output is split on form feeds into one text per page, and the empty piece after the
        // last form feed is dropped. Failures return one marker line instead of stopping, so the
        // following QCOMPAREs show them.
        auto pdfText = [&](const QString &name, auto &&write) {
            const QString path = dir.filePath(name);
            QString error;
            if (!write(path, &error))
                return QStringList({"failed: " + error});
            QProcess pdftotext;
            pdftotext.start("pdftotext", {"-layout", path, "-"});
            // pdftotext must finish within 60 seconds with exit code 0. If it cannot be started,
            // waitForFinished fails as well.
            if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
                return QStringList({"pdftotext failed"});
            QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f');
            if (pages.last().trimmed().isEmpty())
                pages.removeLast();
            return pages;
        };
        const QStringList fromModel = pdfText(
            "whole.pdf", [&](const QString &path, QString *error) { return printing::exportPdf(whole, path, error); });
        // The second export writes from ReportPages page by page, not from the prepared model.
        const std::unique_ptr<printing::ReportPages> pages = report.pages();
        const QStringList byPage = pdfText(
            "pages.pdf", [&](const QString &path, QString *error) { return printing::exportPdf(*pages, path, error); });
        QCOMPARE(byPage.size(), 29);
        // The texts from the page-by-page PDF must equal the texts from the whole-model PDF, page
        // for page.
        QCOMPARE(byPage, fromModel);
        for (int i = 0; i < byPage.size(); ++i) {
            const QString &page = byPage.at(i);
            QVERIFY2(page.contains("物业费(住宅)"), qPrintable(QString("page %1").arg(i + 1)));
            QVERIFY2(page.contains("3-2-1101"), qPrintable(QString("page %1").arg(i + 1)));
            // The summary total 1234.50 from fillSummary, grouped, must appear in the footer of
            // every page.
            QVERIFY2(page.contains("总计:1,234.50元"), qPrintable(QString("page %1").arg(i + 1)));
        }
        QCOMPARE(byPage.first().count("物业费(住宅)"), 13);
        QCOMPARE(byPage.at(1).count("物业费(住宅)"), 15);
        QCOMPARE(byPage.last().count("物业费(住宅)"), 2);
    }
};

// QTEST_MAIN runs the private slots in order, calling init before each test and cleanup after it.
// The class is declared in this .cpp file, so the included .moc supplies its Q_OBJECT code.
QTEST_MAIN(TestReport)
#include "tst_printing_report.moc"
