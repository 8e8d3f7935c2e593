// Every window on the smallest screen a front desk has (1024×768), on both
// engines: frame and controls on the screen, columns wide enough for what
// they hold and titled in Chinese, one format for the date-times of a column,
// and the keys a clerk uses (Tab out of a grid, Enter on a button or on the
// owner list, the date pickers' calendars in Chinese under LANG=C.UTF-8).
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "admin/operatorswindow.h"
#include "admin/ownerswindow.h"
#include "admin/passwordwindow.h"
#include "app/aboutwindow.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "charge/chargevoucherwindow.h"
#include "charge/depositrefundwindow.h"
#include "charge/feelinewindow.h"
#include "charge/frontdeskwindow.h"
#include "charge/shiftclose.h"
#include "charge/shiftclosewindow.h"
#include "charge/receipt.h"
#include "data/clock.h"
#include "data/dataset.h"
#include "data/desksession.h"
#include "printing/reportpreview.h"
#include "reports/arrearswindow.h"
#include "reports/chargedetailswindow.h"
#include "reports/dailyreportwindow.h"
#include "reports/logwindow.h"
#include "reports/receivableswindow.h"
#include "reports/collectionstatswindow.h"
#include "reports/refunddetailswindow.h"
#include "reports/shiftrecordswindow.h"
#include "reports/voucherlookupwindow.h"
#include "ui/chinese.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using fixture::addLine;
using fixture::addOwner;
using fixture::addVoucher;
using fixture::control;

namespace {

// What goes wrong with a window on its screen, one line per fault: the frame
// past the screen's free area, a control outside its window or cut by the
// panel it lies on, a button narrower than its caption.
QStringList misfits(QWidget *window)
{
    // Collects every fault rather than stopping at the first one, so one run reports the whole
    // window.
    QStringList faults;
    // availableGeometry leaves out panels the desktop reserves. frameGeometry includes the window
    // manager's border and title bar, so a dialog whose inside fits can still fail here.
    const QRect available = window->screen()->availableGeometry();
    if (!available.contains(window->frameGeometry()))
        faults << QStringLiteral("frame %1,%2 %3x%4 outside the screen's %5x%6")
                      .arg(window->frameGeometry().x())
                      .arg(window->frameGeometry().y())
                      .arg(window->frameGeometry().width())
                      .arg(window->frameGeometry().height())
                      .arg(available.width())
                      .arg(available.height());
    // findChildren is recursive, so controls inside nested panels are checked too. Widgets hidden
    // within the window, and child top-level windows, are skipped.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        // Only these widget kinds are checked. Containers such as frames are never reported
        // themselves, only the controls placed in them.
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                             qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
                             qobject_cast<QLabel *>(w) || qobject_cast<QAbstractItemView *>(w);
        if (!control)
            continue;
        // The inside of a scrolled area (the preview's paper, a grid's cells) scrolls.
        bool scrolled = false;
        // The walk starts at the parent, so a grid itself is still checked while its header and
        // cells are skipped. Any scroll-area ancestor below the window exempts the widget, because
        // scrolled content may lawfully extend past its viewport.
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea *>(p))
                scrolled = true;
        if (scrolled)
            continue;
        // Unnamed widgets are reported by class name, so the fault line still says what was cut.
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        // Cut by each panel it lies in, up to the window itself.
        QRect r = w->rect();
        // r starts in the widget's own coordinates, and each step adds the position of c within
        // its parent. For example, a button at 10,10 sized 80×24 in a panel at 950,0 becomes
        // 960,10. Tested against a 1000-px-wide window, its right edge at 1040 is cut.
        for (QWidget *c = w; c != window; c = c->parentWidget()) {
            r.translate(c->pos());
            if (!c->parentWidget()->rect().contains(r)) {
                faults << QStringLiteral("%1 at %2,%3 %4x%5 cut by %6")
                              .arg(name)
                              .arg(r.x())
                              .arg(r.y())
                              .arg(r.width())
                              .arg(r.height())
                              .arg(c->parentWidget()->objectName());
                // Only the innermost cut is reported; the outer panels would repeat the same
                // fault.
                break;
            }
        }
        // A tool button keeps its historic size around its picture: its caption must fit.
        auto *button = qobject_cast<QAbstractButton *>(w);
        // needs is 0 for non-buttons and for buttons with no caption. For a tool button it is the
        // caption's pixel width with the & mnemonic marks removed, plus 4. For other buttons it is
        // minimumSizeHint, which includes the style's padding.
        const int needs = !button || button->text().isEmpty() ? 0
                          : qobject_cast<QToolButton *>(w)
                              ? button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&')) + 4
                              : button->minimumSizeHint().width();
        if (button && button->width() < needs)
            faults << QStringLiteral("%1 \"%2\" %3 px wide, needs %4")
                          .arg(name, button->text())
                          .arg(button->width())
                          .arg(needs);
    }
    return faults;
}

// Grid titles that are field names in Latin letters, and columns narrower
// than their widest title or cell, of every grid of the window.
QStringList columnFaults(QWidget *window)
{
    QStringList faults;
    // Kept static so the pattern is built once. Any ASCII letter in a title is reported as a field
    // name left untranslated.
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (QTableView *view : window->findChildren<QTableView *>()) {
        // Grids that are hidden or have no model yet are skipped.
        if (!view->isVisibleTo(window) || !view->model())
            continue;
        QHeaderView *header = view->horizontalHeader();
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            if (view->isColumnHidden(c))
                continue;
            const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
            if (title.contains(latin))
                faults << view->objectName() + QStringLiteral(" title ") + title;
            // needed is the larger of the widest cell hint and the header section's hint. The cast
            // reaches the public base declaration of sizeHintForColumn, since QTableView's
            // override is protected; virtual dispatch still calls the table view's version.
            const int needed =
                std::max(static_cast<QAbstractItemView *>(view)->sizeHintForColumn(c), header->sectionSizeHint(c));
            // Width is judged only when rows exist; an empty grid still has its titles checked for
            // Latin letters.
            if (view->model()->rowCount() > 0 && view->columnWidth(c) < needed)
                faults << QStringLiteral("%1 column %2 %3 px wide, needs %4")
                              .arg(view->objectName(), title)
                              .arg(view->columnWidth(c))
                              .arg(needed);
        }
    }
    return faults;
}

// One log line per window, giving its title, objectName, frame size and position, written whether
// or not the window fits.
QString sizeOf(QWidget *window)
{
    return QStringLiteral("%1 (%2): %3x%4 at %5,%6")
        .arg(window->windowTitle(), window->objectName())
        .arg(window->frameGeometry().width())
        .arg(window->frameGeometry().height())
        .arg(window->frameGeometry().x())
        .arg(window->frameGeometry().y());
}

using Opener = std::function<void()>;

} // namespace

// Fixtures are rebuilt for every test. The opener map is built once for the whole run, in
// initTestCase.
class TestScreen : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Callbacks registered with onWindow run on a window of that objectName when it opens.
    // windowsOpened lists the names in opening order, and messages collects message boxes. The
    // tests do their work inside the callbacks and copy the results to locals, which are checked
    // after the opener returns.
    std::unique_ptr<UiScript> ui;
    fixture::RowId owner;
    // Ids of the two vouchers that init adds; the voucher-lookup row expects exactly these.
    qint64 voucher = 0;
    qint64 midnightVoucher = 0;

    // Every window the desk opens, as its command opens it, by objectName:
    // its title and how it opens.
    static QMap<QString, std::pair<QString, Opener>> &openers()
    {
        // A function-local static, so the map filled in initTestCase is still there for every
        // later _data function and test. QMap keeps its keys sorted, so the rows run in objectName
        // order.
        static QMap<QString, std::pair<QString, Opener>> all;
        return all;
    }

private slots:
    void initTestCase()
    {
        // Confirms that the screen configured in main is the one in use before any window is
        // measured.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
        chinese::install(); // as the program does at start-up
        // row becomes the Chinese data-row title, read from UTF-8; name is the objectName the
        // window is found by.
        auto add = [](const char *row, const char *name, Opener open) {
            openers()[QString::fromLatin1(name)] = {QString::fromUtf8(row), std::move(open)};
        };
        add("登录", "TForm3", [] { modal::open<LoginWindow>(nullptr); });
        add("关于", "TForm2", [] { modal::open<AboutWindow>(nullptr); });
        add("前台收费", "TForm4", [] { modal::open<FrontDeskWindow>(nullptr); });
        add("物业收费", "TForm10", [] { modal::open<ChargeVoucherWindow>(nullptr); });
        // The fee-line window needs the selected owner's row, and init sets shared.selectedOwnerId
        // before any opener runs.
        add("费用选择", "TForm14", [] {
            DataSet ownerRow(deskSession()->connection);
            ownerRow.open(QStringLiteral("select * from yonghu where id=") + shared.selectedOwnerId);
            modal::open<FeeLineWindow>(nullptr, ownerRow);
        });
        add("退押金", "TForm18", [] { modal::open<DepositRefundWindow>(nullptr); });
        add("报表统计", "TForm16", [] { modal::open<DailyReportWindow>(nullptr); });
        add("收费明细", "TForm21", [] { modal::open<ChargeDetailsWindow>(nullptr); });
        add("退费明细", "TForm19", [] { modal::open<RefundDetailsWindow>(nullptr); });
        add("单据查询", "TForm22", [] { modal::open<VoucherLookupWindow>(nullptr); });
        add("应收查询", "Tfyingshou", [] { modal::open<ReceivablesWindow>(nullptr); });
        add("欠费查询", "ArrearsWindow", [] { modal::open<ArrearsWindow>(nullptr); });
        add("收费统计", "CollectionStatsWindow", [] { modal::open<CollectionStatsWindow>(nullptr); });
        add("系统日志", "Tflog", [] { modal::open<LogWindow>(nullptr); });
        add("业主管理", "TForm15", [] { modal::open<OwnersWindow>(nullptr); });
        add("人员管理", "TForm20", [] { modal::open<OperatorsWindow>(nullptr); });
        add("修改密码", "TForm17", [] { modal::open<PasswordWindow>(nullptr); });
        add("交班结账", "ShiftCloseWindow", [] { modal::open<ShiftCloseWindow>(nullptr); });
        add("交班记录", "ShiftRecordsWindow", [] {
            // One close to list: the administrator's shift of the fixture.
            Connection &connection = deskSession()->connection;
            // Loads the administrator's shift at the pinned clock time and closes it with two
            // counted amounts and a handover note, so the records window has a row to show.
            shiftclose::close(
                connection, shiftclose::load(connection, QStringLiteral("系统管理员"), appclock::now()),
                {{QStringLiteral("现金"), QStringLiteral("100")}, {QStringLiteral("银行卡"), QStringLiteral("3847.5")}},
                QStringLiteral("零钱备用金 200 元已交接"), appclock::now());
            modal::open<ShiftRecordsWindow>(nullptr);
        });
        // Captures this because voucher changes in every init; the id is read when the opener
        // runs, not when it is stored.
        add("收据预览", "reportPreview", [this] {
            printing::preview(nullptr, receipt::ofVoucher(deskSession()->connection, QString::number(voucher)));
        });
    }
    // Every test gets a fresh database and script, the administrator as the current operator, and
    // a clock pinned to a fixed moment, so date pickers and dated queries see the same day.
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        shared.currentOperator = QStringLiteral("系统管理员");
        appclock::pin(QDateTime(QDate(2027, 1, 15), QTime(10, 20, 30)));
        // Long texts where the old columns cut them.
        owner = addOwner("欧阳明月", "12-2-1503", "128.25", "2027-12-31");
        addOwner("李四", "12-2-1504", "85.5");
        voucher = addVoucher(owner, "2027-01-15 10:20:30", "3847.50", "银行卡", "系统管理员");
        addLine(voucher, "物业费(住宅)", "2.5", "3847.50", "2028-01-15");
        // A voucher stamped exactly at midnight checks that the time part is still shown, as
        // 00:00:00.
        midnightVoucher = addVoucher(owner, "2027-01-14 00:00:00", "100", "现金", "系统管理员");
        addLine(midnightVoucher, "垃圾清理费", "100", "100");
        testdb::exec("insert into tuifei (操作人, 日期, 用户id, 金额, 退费方式) values ('系统管理员', "
                     "'2027-01-15 11:00:00', " +
                     QString(owner) + ", 500, '现金')");
        testdb::exec("insert into log (content, datetime) values "
                     "('系统管理员,进行了进行了物业费的收取的操作!', '2027-01-15 10:20:30'), "
                     "('收费员,进行了进入了物业收费的界面!的操作!', '2027-01-15 00:00:00')");
        // A second operator gives the operators grid the two rows that tabLeavesAGrid requires.
        testdb::exec("insert into users (用户名, 开票) values ('收费员', '是')");
        shared.selectedOwnerId = owner;
        // refundOwnerId is an int, so the row id's value is narrowed here.
        shared.refundOwnerId = int(owner.value);
    }
    void cleanup()
    {
        // An invalid QDateTime releases the pinned clock before the next test pins its own.
        appclock::pin(QDateTime());
        ui.reset();
        session.reset();
    }

    // Each window's frame and every control of it on the screen, whole; its
    // grids' columns as wide as what they hold, titled in Chinese.
    void everyWindowFits_data()
    {
        QTest::addColumn<QString>("window");
        // One row per opener, titled with its Chinese name and carrying the objectName it is found
        // by.
        for (auto it = openers().cbegin(); it != openers().cend(); ++it)
            QTest::newRow(qPrintable(it.value().first)) << it.key();
    }
    void everyWindowFits()
    {
        QFETCH(QString, window);
        const Opener open = openers().value(window).second;
        const QString name = window;
        QStringList faults;
        QString size;
        // Registered before open(). Inside, the callback waits until the window is exposed and
        // processes pending events, so totals filled in after the first paint are measured.
        ui->onWindow(name, [&](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            QApplication::processEvents(); // totals and the like that follow the first paint
            faults = misfits(d) + columnFaults(d);
            size = sizeOf(d);
            // VELMORA_SCREENSHOTS=FOLDER keeps a picture of each window to look at.
            if (qEnvironmentVariableIsSet("VELMORA_SCREENSHOTS"))
                d->grab().save(qEnvironmentVariable("VELMORA_SCREENSHOTS") + "/" + name + ".png");
        });
        open();
        // Exactly the named window must open; an error box or a second window opening first would
        // fail here.
        QCOMPARE(ui->windowsOpened, QStringList({name}));
        qInfo("%s", qUtf8Printable(size));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    void mainWindowFits()
    {
        MainWindow window;
        // The main window is not a modal dialog, so it is shown directly, maximized, and checked
        // with misfits only.
        window.showMaximized(); // as after the login
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        qInfo("%s", qUtf8Printable(sizeOf(&window)));
        if (qEnvironmentVariableIsSet("VELMORA_SCREENSHOTS"))
            window.grab().save(qEnvironmentVariable("VELMORA_SCREENSHOTS") + "/TForm1.png");
        const QStringList faults = misfits(&window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    // A window whose own size is larger than the screen opens at the screen's
    // free area, centred, its buttons on the screen.
    void oversizedWindowOpensAtTheScreensSize()
    {
        // The log window asks for more than the screen holds. It must open exactly as wide as the
        // free area, centred on it, with the close button's corner still on screen.
        QRect frame;
        QPoint closeButton;
        ui->onWindow("Tflog", [&](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            frame = d->frameGeometry();
            QPushButton *close = control<QPushButton>(d, "btn1");
            // Maps the button's bottom-right corner to screen coordinates so it can be compared
            // with the available area.
            closeButton = close->mapToGlobal(close->rect().bottomRight());
        });
        modal::open<LogWindow>(nullptr);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(frame.width(), available.width());
        QVERIFY2(available.contains(closeButton),
                 qPrintable(QString("%1,%2").arg(closeButton.x()).arg(closeButton.y())));
        // QRect::center divides integers, so a frame and an area whose sizes differ by an odd
        // number of pixels can have centres one apart.
        QVERIFY(qAbs(frame.center().x() - available.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - available.center().y()) <= 1);
    }

    // What the columns show: whole texts, and one format down a column of
    // date-times, midnight too; a column of due dates shows days.
    void columnsShowWhatTheyHold_data()
    {
        // Each row names a window, a grid in it, a column title and the texts expected down that
        // column from the top.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("系统日志 entries")
            << "Tflog"
            << "dbgrd1"
            << "内容"
            << QStringList({"系统管理员,进行了进行了物业费的收取的操作!", "收费员,进行了进入了物业收费的界面!的操作!"});
        QTest::newRow("系统日志 times at midnight too")
            << "Tflog"
            << "dbgrd1"
            << "时间" << QStringList({"2027-01-15 10:20:30", "2027-01-15 00:00:00"});
        QTest::newRow("收费明细 vouchers' dates")
            << "TForm21"
            << "dbgrd2"
            << "收费日期" << QStringList({"2027-01-15 10:20:30", "2027-01-14 00:00:00"});
        QTest::newRow("收费明细 vouchers' operator") << "TForm21"
                                                     << "dbgrd2"
                                                     << "收费人员" << QStringList({"系统管理员", "系统管理员"});
        QTest::newRow("收费明细 line's fee") << "TForm21"
                                             << "dbgrd3"
                                             << "费用" << QStringList({"物业费(住宅)"});
        QTest::newRow("收费明细 line's due day") << "TForm21"
                                                 << "dbgrd3"
                                                 << "截止日期" << QStringList({"2028-01-15"});
        QTest::newRow("单据查询 numbers") << "TForm22"
                                          << "dbgrd1"
                                          << "编号" << QStringList({"<vouchers>"});
    }
    void columnsShowWhatTheyHold()
    {
        QFETCH(QString, window);
        QFETCH(QString, grid);
        QFETCH(QString, title);
        QFETCH(QStringList, texts);
        QStringList shown;
        int width = 0;
        int needed = 0;
        bool reachesEdge = false; // the last column stretched to the grid's right edge
        ui->onWindow(window, [&](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            // The lookup window lists vouchers only after a search, so the code prefix both owners
            // share is typed and entered.
            if (window == "TForm22") {
                control<QLineEdit>(d, "edt1")->setText("12-2");
                QTest::keyClick(control<QLineEdit>(d, "edt1"), Qt::Key_Return);
            }
            auto *view = control<QTableView>(d, qPrintable(grid));
            // The column is found by its title, the last match winning; if none is found, the test
            // fails and names the title.
            int column = -1;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (view->model()->headerData(c, Qt::Horizontal).toString() == title)
                    column = c;
            QVERIFY2(column >= 0, qPrintable(title));
            QVERIFY(!view->isColumnHidden(column));
            shown = fixture::gridColumn(view, column);
            width = view->columnWidth(column);
            // Looks for the last visible column from the right. For example, a column at 600 that
            // is 380 wide reaches a 980-px viewport, since 980 ≥ 980, so no empty strip is left.
            int last = view->model()->columnCount() - 1;
            while (view->isColumnHidden(last))
                --last;
            reachesEdge = view->columnViewportPosition(last) + view->columnWidth(last) >= view->viewport()->width();
            // needed is the widest cell text in the grid's font; the column must be strictly
            // wider, leaving room for the cell's padding.
            for (const QString &text : std::as_const(shown))
                needed = std::max(needed, view->fontMetrics().horizontalAdvance(text));
        });
        openers().value(window).second();
        QCOMPARE(ui->windowsOpened, QStringList({window}));
        if (texts == QStringList({"<vouchers>"}))
            texts = QStringList({QString::number(voucher), QString::number(midnightVoucher)});
        QCOMPARE(shown, texts);
        QVERIFY2(width > needed, qPrintable(QString("%1 px for %2 px of text").arg(width).arg(needed)));
        QVERIFY(reachesEdge);
    }

    // --- the keyboard ---

    // Tab and Shift+Tab move on from a grid with rows, as from any control.
    void tabLeavesAGrid_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("grid");
        QTest::newRow("前台收费") << "TForm4"
                                  << "dbgrd1";
        QTest::newRow("物业收费") << "TForm10"
                                  << "dbgrd1";
        QTest::newRow("人员管理") << "TForm20"
                                  << "dbgrd1";
        QTest::newRow("系统日志") << "Tflog"
                                  << "dbgrd1";
        QTest::newRow("收费明细 vouchers") << "TForm21"
                                           << "dbgrd2";
    }
    void tabLeavesAGrid()
    {
        QFETCH(QString, window);
        QFETCH(QString, grid);
        QStringList seen;
        ui->onWindow(window, [&](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            // The front desk lists owners only after a search, so both owners are brought up
            // before the grid is checked.
            if (window == "TForm4") {
                control<QLineEdit>(d, "edt1")->setText("12-2");
                QTest::keyClick(control<QLineEdit>(d, "edt1"), Qt::Key_Return);
            }
            if (window == "TForm10") { // two lines on the voucher drawn up
                // The lines go straight into the database for the window's own voucher; refresh
                // re-reads them so the grid has two rows.
                auto *w = static_cast<ChargeVoucherWindow *>(d);
                addLine(w->voucher().id().toLongLong(), "水费(住宅)", "3", "30");
                addLine(w->voucher().id().toLongLong(), "电费(住宅)", "1", "50");
                w->voucher().refresh();
            }
            auto *view = control<QTableView>(d, qPrintable(grid));
            QVERIFY2(view->model()->rowCount() >= 2, qPrintable(QString::number(view->model()->rowCount())));
            // Starts on the first visible column, so the current cell is one the clerk can see.
            int first = 0;
            while (view->isColumnHidden(first))
                ++first;
            for (const auto &[key, modifiers] :
                 {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
                // Both keys start from the same place, with the grid focused and the first row
                // current, so Backtab is not judged from wherever Tab left the focus.
                view->setFocus();
                view->setCurrentIndex(view->model()->index(0, first));
                QCOMPARE(QApplication::focusWidget(), view);
                QTest::keyClick(view, key, modifiers);
                QWidget *now = QApplication::focusWidget();
                // Recording both outcomes lets one comparison report both directions at once.
                seen << (now == view ? QStringLiteral("stayed") : QStringLiteral("left"));
            }
        });
        openers().value(window).second();
        QCOMPARE(seen, QStringList({"left", "left"}));
    }

    // Enter on the front desk's owner list opens the current owner's voucher,
    // as a double click does, once.
    void enterOnTheOwnerListOpensTheVoucher()
    {
        shared.chargePermission = "是"; // the front desk's commands are for those who may charge
        QString current;
        QString charged;
        ui->onWindow("TForm4", [&](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            control<QLineEdit>(d, "edt1")->setText("12-2");
            QTest::keyClick(control<QLineEdit>(d, "edt1"), Qt::Key_Return);
            auto *view = control<QTableView>(d, "dbgrd1");
            QCOMPARE(view->model()->rowCount(), 2);
            view->setFocus();
            // Moves to the second owner, so a voucher opened for the first row instead of the
            // current one would not match.
            QTest::keyClick(view, Qt::Key_Down);
            current = view->model()->index(view->currentIndex().row(), 1).data().toString(); // 姓名
            QTest::keyClick(view, Qt::Key_Return);
        });
        // lbl411 on the voucher window is compared with the current owner's name from the list.
        ui->onWindow("TForm10", [&](QDialog *d) { charged = control<QLabel>(d, "lbl411")->text(); });
        openers().value("TForm4").second();
        // TForm10 appears exactly once after TForm4, so the Enter is not handled twice.
        QCOMPARE(ui->windowsOpened, QStringList({"TForm4", "TForm10"}));
        QVERIFY(!current.isEmpty());
        QCOMPARE(charged, current);
    }

    // Enter on a focused button presses that button, not the window's default.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("前台收费 关闭") << "TForm4"
                                       << "btn2" << int(Qt::Key_Return);
        QTest::newRow("物业收费 关闭") << "TForm10"
                                       << "btn2" << int(Qt::Key_Return);
        QTest::newRow("报表统计 关闭") << "TForm16"
                                       << "btn2" << int(Qt::Key_Return);
        QTest::newRow("收费明细 关闭, keypad Enter") << "TForm21"
                                                     << "btn2" << int(Qt::Key_Enter);
        QTest::newRow("单据查询 关闭") << "TForm22"
                                       << "btn1" << int(Qt::Key_Return);
        QTest::newRow("系统日志 关闭") << "Tflog"
                                       << "btn1" << int(Qt::Key_Return);
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(int, key);
        bool closed = false;
        ui->onWindow(window, [&](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            auto *b = control<QPushButton>(d, qPrintable(button));
            b->setFocus();
            QCOMPARE(QApplication::focusWidget(), b);
            // Keypad Enter is sent with KeypadModifier, as a keyboard's keypad sends it.
            QTest::keyClick(b, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // Read right after the key click, so the press must close the window before keyClick
            // returns.
            closed = !d->isVisible();
        });
        openers().value(window).second();
        QVERIFY(closed);
        // No message box was raised on the way to closing.
        QCOMPARE(ui->messages.size(), 0);
    }

    // The date pickers' calendars name months and days in Chinese though the
    // desk runs under LANG=C.UTF-8 (set for this program in main()).
    void datePickersSpeakChinese()
    {
        QString month;
        QString monday;
        QString shown;
        ui->onWindow("TForm16", [&](QDialog *d) {
            auto *picker = control<QDateEdit>(d, "dtp1");
            shown = picker->text();
            QCalendarWidget *calendar = picker->calendarWidget();
            // qt_calendar_monthbutton and qt_calendar_calendarview are the object names Qt gives
            // the calendar's month button and day grid.
            month = control<QToolButton>(calendar, "qt_calendar_monthbutton")->text();
            auto *days = control<QTableView>(calendar, "qt_calendar_calendarview");
            // Row 0 of the day grid holds the weekday titles. Chinese short day names may come as
            // 周一 or as 一, so either passes, but the Latin form fails.
            for (int c = 0; c < days->model()->columnCount(); ++c)
                monday += days->model()->index(0, c).data().toString() + QLatin1Char(' ');
        });
        openers().value("TForm16").second();
        // The picker opens on the pinned day.
        QCOMPARE(shown, QString("2027-01-15"));
        QCOMPARE(month, QString("一月"));
        QVERIFY2(monday.contains(QString("周一")) || monday.contains(QString("一 ")), qPrintable(monday));
        QVERIFY2(!monday.contains(QString("Mon")), qPrintable(monday));
    }
};

int main(int argc, char **argv)
{
    // The smallest screen of a front desk, and a desk started under LANG=C.UTF-8.
    QTemporaryDir folder;
    // One offscreen screen, 1024×768 at 96 dpi with a device pixel ratio of 1, so every measured
    // size is in plain pixels.
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    // Exits with 2 before any test runs if the screen file cannot be written.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1024, "height": 768,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 2;
    file.close();
    // Must be set before QApplication exists, because the platform plugin is chosen when the
    // application is built.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("LANG", "C.UTF-8");
    // LC_ALL, LC_MESSAGES and LANGUAGE take precedence over LANG, so they are cleared to leave
    // C.UTF-8 as the only locale setting.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    QApplication app(argc, argv);
    TestScreen test;
    // A hand-written main instead of QTEST_MAIN, because the environment has to be prepared before
    // the application is constructed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_screen.moc"
