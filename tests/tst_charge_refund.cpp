// Deposit refund on both engines: the front desk's "退押金", the list of
// refundable deposit lines, the method checks, the refund written whole or not
// at all, and two desks refunding the same line.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "charge/frontdeskwindow.h"
#include "charge/refund.h"
#include "charge/depositrefundwindow.h"
#include "data/clock.h"
#include "data/desksession.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using fixture::addLine;
using fixture::addOwner;
using fixture::addVoucher;
using fixture::control;
using fixture::gridColumn;

namespace {

QTableView *list(QDialog *dialog)
{
    return control<QTableView>(dialog, "dbgrd1");
}

// The fee names listed, in name order.
QStringList listedFees(QDialog *dialog)
{
    QStringList fees = gridColumn(list(dialog), 3);
    fees.sort();
    return fees;
}

void confirmWith(QDialog *dialog, const QString &method)
{
    control<QComboBox>(dialog, "cbb1")->setEditText(method);
    control<QPushButton>(dialog, "btn1")->click();
}

QString lineId(qint64 voucher, const QString &fee)
{
    return testdb::scalar(QStringLiteral("select id from bill where 单号=%1 and 费用='%2'").arg(voucher).arg(fee));
}

QString refundMark(const QString &line)
{
    return testdb::scalar("select 是否退费 from bill where id=" + line);
}

void selectLine(DepositRefund &refund, const QString &line)
{
    for (refund.lines().first(); !refund.lines().eof(); refund.lines().next())
        if (refund.lines().asText("id") == line)
            return;
    QFAIL("the line is not listed");
}

QStringList refundRecords()
{
    return testdb::column("select 操作人 || '|' || 用户id || '|' || 退费方式 from tuifei");
}

} // namespace

class TestRefund : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    std::unique_ptr<UiScript> ui;
    fixture::RowId owner;
    qint64 voucher = 0;

    // The refund dialog for `owner`, driven by `driver` while it is open.
    void openRefund(qint64 ownerId, UiScript::Driver driver)
    {
        ui->onWindow("TForm18", std::move(driver));
        shared.refundOwnerId = int(ownerId);
        modal::open<DepositRefundWindow>(nullptr);
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        shared.currentOperator = "收费员";
        shared.chargePermission = "是"; // the front desk is for those who may charge
        appclock::pin(QDateTime(QDate(2027, 3, 1), QTime(9, 15, 30)));
        owner = addOwner("张三", "1-101");
        voucher = addVoucher(owner, "2027-02-01 10:00:00", "2100", "现金");
        addLine(voucher, "水费(住宅)", "3", "100");
        addLine(voucher, "押金(住宅)", "2000", "2000.5");
    }
    void cleanup()
    {
        ui.reset();
        session.reset();
    }

    // From the front desk's row to a refunded line and its record.
    void refundFromTheFrontDesk()
    {
        // An amount with more digits than a double keeps (exact on PostgreSQL).
        testdb::exec(QStringLiteral("update bill set 金额=12345678901234.57 where 费用='押金(住宅)'"));
        const QString line = lineId(voucher, "押金(住宅)");
        FrontDeskWindow desk;
        desk.show();
        control<QLineEdit>(&desk, "edt1")->setText("1-1");
        QTest::keyClick(control<QLineEdit>(&desk, "edt1"), Qt::Key_Return);
        ui->onWindow("TForm18", [&](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QString("退押金"));
            QTableView *grid = list(dialog);
            QStringList titles;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles, QStringList({"编号", "姓名", "手机", "费用", "金额", "yhid"}));
            QVERIFY(grid->isColumnHidden(0));
            QVERIFY(grid->isColumnHidden(5));
            QCOMPARE(
                QList<int>({grid->columnWidth(1), grid->columnWidth(2), grid->columnWidth(3), grid->columnWidth(4)}),
                QList<int>({150, 200, 200, 100}));
            QCOMPARE(gridColumn(grid, 1), QStringList({"张三"}));
            QCOMPARE(gridColumn(grid, 3), QStringList({"押金(住宅)"}));
            auto *method = control<QComboBox>(dialog, "cbb1");
            QCOMPARE(method->currentText(), QString("请选择退费方式"));
            QStringList items;
            for (int i = 0; i < method->count(); ++i)
                items << method->itemText(i);
            QCOMPARE(items, QStringList({"现金", "微信", "支付宝"}));

            ui->answer(QMessageBox::Yes);
            confirmWith(dialog, " 现金 ");
            QVERIFY(!dialog->isVisible()); // closed after the refund
        });
        control<QPushButton>(&desk, "btn1")->click();
        QCOMPARE(ui->windowsOpened, QStringList({"TForm18"}));
        QCOMPARE(shared.refundOwnerId, int(owner.value));
        QCOMPARE(ui->shown(), QStringList({"退费确认|是否确定要退费?", "提示信息|退费成功"}));
        QCOMPARE(ui->messages[0].icon, QMessageBox::Question);
        QCOMPARE(ui->messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(ui->messages[1].icon, QMessageBox::Information);
        QCOMPARE(ui->messages[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        QCOMPARE(refundMark(line), QString("是"));
        QCOMPARE(refundMark(lineId(voucher, "水费(住宅)")), QString("<null>"));
        QCOMPARE(refundRecords(), QStringList({"收费员|" + QString(owner) + "|现金"}));
        QCOMPARE(testdb::scalar("select count(*) from tuifei where 日期='2027-03-01 09:15:30'"), QString("1"));
        // The amount exactly as the line holds it.
        QCOMPARE(testdb::scalar("select count(*) from tuifei join bill on bill.金额=tuifei.金额 where bill.id=" + line),
                 QString("1"));
        if (testdb::engine() == Engine::Postgres)
            QCOMPARE(testdb::scalar("select cast(金额 as text) from tuifei"), QString("12345678901234.57"));
        // A refund writes no log entry beyond the front desk's own.
        QCOMPARE(testdb::scalar("select count(*) from log"), QString("1"));
    }

    void methodChecks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused with the warning
        QTest::newRow("prompt left") << "请选择退费方式"
                                     << "";
        QTest::newRow("prompt with blanks") << "  请选择退费方式 "
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks only") << "   "
                                     << "";
        QTest::newRow("chosen") << "支付宝"
                                << "支付宝";
        QTest::newRow("typed bank name") << " 工商银行\t"
                                         << "工商银行";
    }
    void methodChecks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        openRefund(owner, [&](QDialog *dialog) {
            ui->answer(QMessageBox::Yes);
            confirmWith(dialog, typed);
            QCOMPARE(dialog->isVisible(), stored.isEmpty());
        });
        if (stored.isEmpty()) {
            QCOMPARE(ui->shown(), QStringList({"提示信息|请选择退费方式!"}));
            QCOMPARE(ui->messages[0].icon, QMessageBox::Warning);
            QCOMPARE(testdb::scalar("select count(*) from tuifei"), QString("0"));
            QCOMPARE(refundMark(lineId(voucher, "押金(住宅)")), QString("<null>"));
        } else {
            QCOMPARE(testdb::column("select 退费方式 from tuifei"), QStringList({stored}));
        }
    }

    void answeringNoWritesNothing()
    {
        openRefund(owner, [&](QDialog *dialog) {
            ui->answer(QMessageBox::No);
            confirmWith(dialog, "现金");
            QVERIFY(dialog->isVisible());
            QCOMPARE(listedFees(dialog), QStringList({"押金(住宅)"}));
        });
        QCOMPARE(ui->shown(), QStringList({"退费确认|是否确定要退费?"}));
        QCOMPARE(testdb::scalar("select count(*) from tuifei"), QString("0"));
        QCOMPARE(refundMark(lineId(voucher, "押金(住宅)")), QString("<null>"));
    }

    void withoutALineConfirmDoesNothing()
    {
        const qint64 other = addOwner("李四", "2-202");
        addLine(addVoucher(other, "2027-02-01 10:00:00", "100"), "水费(住宅)", "3", "100");
        openRefund(other, [&](QDialog *dialog) {
            QCOMPARE(list(dialog)->model()->rowCount(), 0);
            confirmWith(dialog, ""); // not even the method warning
            QVERIFY(dialog->isVisible());
        });
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(testdb::scalar("select count(*) from tuifei"), QString("0"));
    }

    // Which lines are deposits that can still be refunded.
    void listedLines()
    {
        addLine(voucher, "证卡押金", "100", "100");
        addLine(voucher, "押金(商业)", "3000", "3000");
        addLine(voucher, "旧押金", "1", "1");
        addLine(voucher, "押金(住宅)", "2000", "2000");
        testdb::exec("update bill set 是否退费='否' where 费用='押金(商业)'"); // only NULL is "not refunded"
        testdb::exec("update bill set 是否退费='是' where 费用='旧押金'");
        const qint64 drawingUp = addVoucher(owner); // not charged: its deposit was never taken
        addLine(drawingUp, "押金(商业)", "3000", "3000");
        addLine(addVoucher(addOwner("王五", "1-102"), "2027-02-01 10:00:00", "2000"), "押金(住宅)", "2000", "2000");
        openRefund(owner, [&](QDialog *dialog) {
            QCOMPARE(listedFees(dialog), QStringList({"押金(住宅)", "押金(住宅)", "证卡押金"}));
            QCOMPARE(gridColumn(list(dialog), 5), QStringList({QString(owner), QString(owner), QString(owner)}));
        });
    }

    // Two desks show the same line; the second to confirm is told and writes nothing.
    void secondDeskIsRefused()
    {
        addLine(voucher, "证卡押金", "100", "100");
        Connection otherDesk("otherDesk");
        otherDesk.open(session->connectionString);
        openRefund(owner, [&](QDialog *dialog) {
            // The dialog's first row is the line it would refund; the other
            // desk refunds that very line first.
            const QString shown = gridColumn(list(dialog), 0).first();
            DepositRefund other(otherDesk);
            other.load(owner);
            selectLine(other, shown);
            QCOMPARE(other.refundCurrent("微信", "别的收费员", appclock::now()), DepositRefund::Outcome::Refunded);

            ui->answer(QMessageBox::Yes);
            confirmWith(dialog, "现金");
            QVERIFY(dialog->isVisible());
            QCOMPARE(gridColumn(list(dialog), 0).size(), 1); // re-read: the refunded line is gone
            QVERIFY(!gridColumn(list(dialog), 0).contains(shown));
            QVERIFY(list(dialog)->isColumnHidden(0));

            // The same race between two rule objects, the other way round.
            other.load(owner);
            DepositRefund here(deskSession()->connection);
            here.load(owner);
            QCOMPARE(here.refundCurrent("现金", "收费员", appclock::now()), DepositRefund::Outcome::Refunded);
            QCOMPARE(other.refundCurrent("现金", "别的收费员", appclock::now()),
                     DepositRefund::Outcome::AlreadyRefunded);
        });
        QCOMPARE(ui->shown(), QStringList({"退费确认|是否确定要退费?", "提示信息|该押金已经退过了!"}));
        QCOMPARE(ui->messages[1].icon, QMessageBox::Warning);
        QCOMPARE(testdb::scalar("select count(*) from tuifei"), QString("2"));
        QCOMPARE(testdb::column("select 是否退费 from bill where 费用 like '%押金%'"), QStringList({"是", "是"}));
    }

    // The record cannot be written: the line stays refundable.
    void failedRecordLeavesLineUnmarked()
    {
        const QString line = lineId(voucher, "押金(住宅)");
        openRefund(owner, [&](QDialog *dialog) {
            testdb::exec("drop table tuifei");
            ui->answer(QMessageBox::Yes);
            confirmWith(dialog, "现金");
            QVERIFY(dialog->isVisible());
        });
        QCOMPARE(ui->messages.size(), 2);
        QCOMPARE(ui->messages[1].caption, prompt::errorCaption());
        QCOMPARE(ui->messages[1].icon, QMessageBox::Critical);
        QCOMPARE(refundMark(line), QString("<null>"));
    }

    // A voucher deleted after the list was read (by itself, or with its lines
    // as the daily report deletes it): its deposit is not paid out, and the
    // desk reads that the voucher is gone, not that the deposit was refunded.
    void deletedVoucherIsNotRefunded_data()
    {
        QTest::addColumn<bool>("withLines");
        QTest::newRow("voucher only") << false;
        QTest::newRow("voucher and lines") << true;
    }
    void deletedVoucherIsNotRefunded()
    {
        QFETCH(bool, withLines);
        openRefund(owner, [&](QDialog *dialog) {
            if (withLines)
                testdb::exec(QStringLiteral("delete from bill where 单号=%1").arg(voucher));
            testdb::exec(QStringLiteral("delete from dlyndx where id=%1").arg(voucher));
            ui->answer(QMessageBox::Yes);
            confirmWith(dialog, "现金");
            QVERIFY(dialog->isVisible());
            QCOMPARE(gridColumn(list(dialog), 0), QStringList()); // re-read: nothing left to refund
        });
        QCOMPARE(ui->shown().last(), QString("提示信息|这张单据已经不存在了,不能退押金"));
        QCOMPARE(ui->messages.last().icon, QMessageBox::Warning);
        QCOMPARE(testdb::scalar("select count(*) from tuifei"), QString("0"));
        QCOMPARE(testdb::scalar("select count(*) from bill where 是否退费 is not NULL"), QString("0"));
    }
};

QTEST_MAIN(TestRefund)
#include "tst_charge_refund.moc"
