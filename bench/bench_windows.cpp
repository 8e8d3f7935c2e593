// Times every window's statements on years of data, each one through the
// client's own classes and through the engine's C API (sqlite3 / libpq) on the
// same database in the same run, alternating:
//   bench_windows [--runs N] [--budget MS] [--regenerate] [--only TEXT] [--no-memory] CONNECTION
//   bench_windows sqlite:build/bench.db
//   bench_windows 'postgresql:host=127.0.0.1 port=5432 dbname=bench user=postgres'
// The data set (20,000 owners, about 2 million charge lines over three years,
// 100,000 refunds, a million log entries) is generated on the first run and
// reused; --regenerate makes it afresh. The database is replaced then.
//
// A window's statement is one line of statements() below.
#include "bench/benchdata.h"
#include "charge/drafts.h"
#include "charge/receipt.h"
#include "charge/voucher.h"
#include "bench/processmemory.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/keptmemory.h"
#include "data/dberror.h"
#include "data/dbsetup.h"
#include "data/rowstore.h"
#include "data/textutil.h"
#include "reports/chargedetails.h"
#include "reports/collectionstats.h"
#include "reports/dailyreport.h"
#include "reports/arrears.h"
#include "reports/receivables.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace benchdata;

QTextStream out(stdout);

// ---------------------------------------------------------------------------
// Memory.

using processmemory::resetPeak;
using processmemory::statusKb;

QString memoryLine(const QString &when)
{
    return QStringLiteral("%1: peak %2 MB, now %3 MB")
        .arg(when, -64)
        .arg(statusKb("VmHWM:") / 1024.0, 0, 'f', 1)
        .arg(statusKb("VmRSS:") / 1024.0, 0, 'f', 1);
}

// ---------------------------------------------------------------------------
// Statements.

struct Statement
{
    QString name;
    int runs = 0; // at least this many runs (never fewer than --runs)
    // Both return the rows they read.
    std::function<qint64(int run)> client;
    std::function<qint64(int run)> raw;
    // Grids: milliseconds to the first page of rows.
    std::function<double(int run)> clientFirst;
    std::function<double(int run)> rawFirst;
};

// Minimum, median and maximum of a statement's runs.
struct Spread
{
    double min = -1, median = -1, max = -1;
};

struct Figures
{
    QString name;
    Spread client, raw, clientFirst, rawFirst;
    qint64 rows = 0;
    int runs = 0;
};

Spread spread(QList<double> values)
{
    Spread s;
    if (values.isEmpty())
        return s;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    s.min = values.front();
    s.max = values.back();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

template <typename F> double timed(F &&action, qint64 *rows = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 n = action();
    const double ms = msSince(timer);
    if (rows)
        *rows = n;
    return ms;
}

// How many times a statement runs: at least `minimum` times; a quick one
// goes on while its runs together have taken less than the budget (so that
// its median is not one busy moment of the shared machine), up to a cap.
struct RunPlan
{
    int minimum = 7;
    double budgetMs = 1000;
    int cap = 201;
};

Figures measure(const Statement &s, const RunPlan &plan)
{
    QList<double> client, raw, clientFirst, rawFirst;
    Figures f;
    f.name = s.name;
    const int minimum = std::max(plan.minimum, s.runs);
    QElapsedTimer spent;
    spent.start();
    int i = 0;
    for (; i < minimum || (spent.elapsed() < plan.budgetMs && i < plan.cap); ++i) {
        // Alternating which goes first, so neither always finds the caches warm.
        qint64 clientRows = 0, rawRows = 0;
        auto runClient = [&] { client << timed([&] { return s.client(i); }, &clientRows); };
        auto runRaw = [&] { raw << timed([&] { return s.raw(i); }, &rawRows); };
        if (i % 2) {
            runRaw();
            runClient();
        } else {
            runClient();
            runRaw();
        }
        if (clientRows != rawRows)
            throw DbError(
                QStringLiteral("%1: the client read %2 rows, the engine %3").arg(s.name).arg(clientRows).arg(rawRows));
        f.rows = clientRows;
        if (s.clientFirst) {
            if (i % 2) {
                rawFirst << s.rawFirst(i);
                clientFirst << s.clientFirst(i);
            } else {
                clientFirst << s.clientFirst(i);
                rawFirst << s.rawFirst(i);
            }
        }
    }
    f.runs = i;
    f.client = spread(client);
    f.raw = spread(raw);
    f.clientFirst = spread(clientFirst);
    f.rawFirst = spread(rawFirst);
    return f;
}

class Bench
{
public:
    Bench(Connection &client, RawEngine &raw) : c(client), raw(raw) {}

    // A grid: the first page as the window shows it, and every row as a grid
    // scrolled to its end reads them.
    Statement grid(const QString &name, std::function<QString(int)> sql, int runs = 0)
    {
        Statement s;
        s.name = name;
        s.runs = runs;
        s.client = [this, sql](int i) {
            DataSet q(c);
            q.open(sql(i));
            while (q.hasMoreRows())
                q.fetchMore();
            return qint64(q.fetchedCount());
        };
        s.raw = [this, sql](int i) { return raw.rows(sql(i).toUtf8()); };
        s.clientFirst = [this, sql](int i) {
            DataSet q(c);
            QElapsedTimer timer;
            timer.start();
            q.open(sql(i));
            return msSince(timer);
        };
        s.rawFirst = [this, sql](int i) {
            qint64 read = 0;
            return raw.firstRows(sql(i).toUtf8(), DataSet::PageRows, &read);
        };
        return s;
    }

    QList<Statement> statements();

    // SQLite: the claim file of a voucher, where the desks keep it.
    QString rawClaimPath(const QByteArray &id) const
    {
        QDir().mkpath(drafts::claimFolder(c.database().databaseName()));
        return QDir(drafts::claimFolder(c.database().databaseName())).filePath(QString::fromUtf8(id) + ".lock");
    }

    Connection &c;
    RawEngine &raw;
};

QString room(int i)
{
    return QStringLiteral("%1-%2%3").arg(i % 50 + 1).arg(i % 20 + 1).arg(i % 20 + 1, 2, 10, QLatin1Char('0'));
}

QString q(const QString &value)
{
    return textutil::quote(value);
}

QByteArray qb(const QByteArray &value)
{
    return textutil::quote(QString::fromUtf8(value)).toUtf8();
}

// A month of the last year, one per run.
std::pair<QDate, QDate> month(int i)
{
    const QDate first = QDate(LastDay.year(), LastDay.month(), 1).addMonths(-1 - i % 11);
    return {first, first.addMonths(1).addDays(-1)};
}

QString dailyListSql(int i)
{
    const auto [start, end] = month(i);
    return QStringLiteral(
               "select ind.id as id,ind.收费日期,yonghu.姓名,yonghu.面积,yonghu.房号,ind.收费人员,ind.收费方式,"
               "bill.费用,bill.单价,bill.金额 from dlyndx as ind join bill as bill  on ind.id=bill.单号 join "
               "yonghu on ind.用户id=yonghu.id where 收费日期>=") +
           q(textutil::dayStart(start)) + QStringLiteral(" and 收费日期<=") + q(textutil::dayEnd(end));
}

QString refundsSumSql(int i)
{
    const auto [start, end] = month(i);
    return QStringLiteral("select sum(金额) as 金额 from tuifei where 日期>=") + q(textutil::dayStart(start)) +
           QStringLiteral(" and ") + QStringLiteral("日期<=") + q(textutil::dayEnd(end));
}

// The daily report's fifteen totals, added up in one pass over the listing.
struct DailyTotals
{
    std::array<double, 3> methods{};
    std::array<double, 11> fees{};
    double refunds = 0;
    // The names as the client holds them, made once (not per row).
    template <size_t N> static std::array<QString, N> strings(const std::array<const char *, N> &utf8)
    {
        std::array<QString, N> names;
        for (size_t i = 0; i < N; ++i)
            names[i] = QString::fromUtf8(utf8[i]);
        return names;
    }
    static const std::array<QString, 3> &methodNames()
    {
        static const std::array<QString, 3> names = strings(Methods);
        return names;
    }
    static const std::array<QString, 11> &feeNames()
    {
        static const std::array<QString, 11> names = strings(FeeNames);
        return names;
    }
    void add(const QString &method, const QString &fee, double amount)
    {
        for (int m = 0; m < 3; ++m)
            if (method == methodNames()[size_t(m)])
                methods[size_t(m)] += amount;
        for (int k = 0; k < 11; ++k)
            if (fee == feeNames()[size_t(k)])
                fees[size_t(k)] += amount;
    }
    void add(const char *method, const char *fee, double amount)
    {
        for (int m = 0; m < 3; ++m)
            if (method && std::strcmp(method, Methods[m]) == 0)
                methods[m] += amount;
        for (int k = 0; k < 11; ++k)
            if (fee && std::strcmp(fee, FeeNames[k]) == 0)
                fees[k] += amount;
    }
};

QList<Statement> Bench::statements()
{
    QList<Statement> list;
    const QString ownerPrefix = QStringLiteral("select * from yonghu where 房号 like ");

    // 前台收费 (FrontDeskWindow)
    list << grid(QStringLiteral("front desk search, full room"),
                 [=](int i) { return ownerPrefix + textutil::likePattern(room(i)); });
    list << grid(QStringLiteral("front desk search, one digit"),
                 [=](int i) { return ownerPrefix + textutil::likePattern(QString::number(i % 10)); });

    // 物业收费 (ChargeVoucherWindow) with 费用选择 (FeeLineWindow)
    const QByteArray voucherColumns = " returning id,用户id,状态,收费日期,收费金额,收费方式,收费人员";
    const QByteArray lineColumns = " returning id,单号,费用,金额,单价,截止日期,是否退费";
    const QByteArray ownerColumns = " returning id,姓名,手机,房号,面积,截止日期";
    // The raw side of a voucher does what the client must do for it: the
    // desk's clean-up of open vouchers as the window opens, the voucher's
    // claim (PostgreSQL: an advisory lock taken by the insert itself;
    // SQLite: a locked file, taken inside the insert's transaction), the
    // charge in one transaction with the owner's date and the log entry.
    const bool pg = c.engine() == Engine::Postgres;
    auto rawSweep = [this] {
        raw.each("select id from dlyndx where 状态 is null or 状态=''", [](const std::vector<const char *> &) {});
    };
    auto rawCreate = [=, this](const QByteArray &owner, int *claimFd) {
        if (pg) {
            const QByteArray claim = ", pg_try_advisory_lock(" + QByteArray::number(drafts::ClaimSpace) + ", id)";
            return qb(raw.value("insert into dlyndx (用户id) values (" + owner + ")" + voucherColumns + claim));
        }
        raw.exec("begin");
        const QByteArray id = raw.value("insert into dlyndx (用户id) values (" + owner + ")" + voucherColumns);
        *claimFd = ::open(QFile::encodeName(rawClaimPath(id)).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (*claimFd < 0 || ::flock(*claimFd, LOCK_EX | LOCK_NB) != 0)
            throw DbError(QStringLiteral("raw claim failed"));
        raw.exec("commit");
        return qb(id);
    };
    auto rawRelease = [=, this](const QByteArray &id, int claimFd) {
        if (pg) {
            raw.value("select pg_advisory_unlock(" + QByteArray::number(drafts::ClaimSpace) + ", " + id + ")");
            return;
        }
        ::unlink(QFile::encodeName(rawClaimPath(id.mid(1, id.size() - 2))).constData());
        ::close(claimFd);
    };
    {
        Statement s;
        s.name = QStringLiteral("voucher window opened and closed");
        s.client = [this](int i) {
            drafts::sweep(c);
            DataSet owner(c);
            Voucher v(c, owner);
            v.loadOwner(QString::number(i * 7919 % Owners + 1));
            v.create();
            v.refresh();
            v.discardIfOpen();
            return qint64(1);
        };
        s.raw = [=, this](int i) {
            rawSweep();
            const QByteArray owner = qb(QByteArray::number(i * 7919 % Owners + 1));
            raw.rows("select * from yonghu where id=" + owner);
            int claimFd = -1;
            const QByteArray id = rawCreate(owner, &claimFd);
            raw.rows("select * from bill where 单号=" + id);
            raw.exec("begin");
            raw.exec("delete from dlyndx where id=" + id + " and (状态 is null or 状态='')");
            raw.exec("delete from bill where 单号=" + id);
            raw.exec("commit");
            rawRelease(id, claimFd);
            return qint64(1);
        };
        list << s;
    }
    {
        Statement s;
        s.name = QStringLiteral("full charge: voucher, 2 lines, refresh, charge");
        s.client = [this](int i) {
            drafts::sweep(c);
            DataSet owner(c);
            Voucher v(c, owner);
            v.loadOwner(QString::number(i * 7919 % Owners + 1));
            v.create();
            DataSet appender(c);
            appender.openForAppend(QStringLiteral("bill"));
            appendLine(appender, {v.id(), QStringLiteral("物业费(住宅)"), QStringLiteral("1341"), QStringLiteral("1.5"),
                                  QDate(2027, 12, 12)});
            appendLine(appender, {v.id(), QStringLiteral("水费(住宅)"), QStringLiteral("35"), QStringLiteral("3.5"),
                                  std::nullopt});
            v.refresh();
            v.charge(QStringLiteral("现金"), QStringLiteral("1376"), QStringLiteral("bench"),
                     QDateTime(QDate(2026, 12, 12), QTime(9, 30)));
            return qint64(1);
        };
        s.raw = [=, this](int i) {
            rawSweep();
            const QByteArray owner = qb(QByteArray::number(i * 7919 % Owners + 1));
            raw.rows("select * from yonghu where id=" + owner);
            int claimFd = -1;
            const QByteArray id = rawCreate(owner, &claimFd);
            raw.value("insert into bill (单号,费用,金额,单价,截止日期) values (" + id +
                      ",'物业费(住宅)','1341','1.5','2027-12-12 00:00:00')" + lineColumns);
            raw.value("insert into bill (单号,费用,金额,单价) values (" + id + ",'水费(住宅)','35','3.5')" +
                      lineColumns);
            raw.rows("select * from bill where 单号=" + id);
            raw.exec("begin");
            raw.value("update dlyndx set 状态='1',收费日期='2026-12-12 09:30:00',收费金额='1376',收费方式='现金',"
                      "收费人员='bench' where id=" +
                      id + voucherColumns);
            raw.value("update yonghu set 截止日期=coalesce((select max(截止日期) from bill where 单号=" + id +
                      "),截止日期) where id=" + owner + ownerColumns);
            raw.value("insert into log (content,datetime) values ('bench,进行了进行了物业费的收取:bench的操作!',"
                      "'2026-12-12 09:30:00') returning content,datetime");
            raw.exec("commit");
            rawRelease(id, claimFd);
            return qint64(1);
        };
        list << s;
    }
    {
        // The receipt, printed after a charge and again from the voucher lookup.
        Statement s;
        s.name = QStringLiteral("receipt queries (voucher, lines, owner)");
        auto voucherId = [](int i) { return QString::number(qint64(i) * 9973 % 700000 + 1); };
        s.client = [=, this](int i) {
            receipt::Sources sources(c);
            receipt::load(sources, voucherId(i));
            return qint64(sources.lines.recordCount());
        };
        s.raw = [=, this](int i) {
            const QByteArray id = qb(voucherId(i).toUtf8());
            QByteArray owner;
            raw.each("select * from dlyndx where id =" + id,
                     [&](const std::vector<const char *> &row) { owner = row[1]; });
            const qint64 lines = raw.rows("select * from bill where 单号 =" + id);
            raw.rows("select * from yonghu where id =" + qb(owner));
            return lines;
        };
        list << s;
    }

    // 单据查询 (VoucherLookupWindow)
    const QString lookup = QStringLiteral("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,"
                                          "dlyndx.收费人员 from dlyndx join yonghu on dlyndx.用户ID=yonghu.id where "
                                          "yonghu.房号 like  ");
    list << grid(QStringLiteral("voucher lookup by room"),
                 [=](int i) { return lookup + textutil::likePattern(room(i)); });
    list << grid(QStringLiteral("voucher lookup, empty box"),
                 [=](int) { return lookup + textutil::likePattern(QString()); });

    // 报表统计 (DailyReportWindow): a month's lines, then their totals and the refunds.
    list << grid(QStringLiteral("daily report, a month's lines"), dailyListSql);
    {
        Statement s;
        s.name = QStringLiteral("daily report, a month's totals (one pass)");
        s.client = [this](int i) {
            DataSet lines(c);
            lines.open(dailyListSql(i));
            DailyTotals totals;
            const int method = lines.fieldIndex(QStringLiteral("收费方式"));
            const int fee = lines.fieldIndex(QStringLiteral("费用"));
            const int amount = lines.fieldIndex(QStringLiteral("金额"));
            const int n = lines.recordCount();
            for (int r = 0; r < n; ++r)
                totals.add(textutil::trim(lines.textAt(r, method)), textutil::trim(lines.textAt(r, fee)),
                           lines.valueAt(r, amount).toDouble());
            DataSet refunds(c);
            refunds.open(refundsSumSql(i));
            totals.refunds = refunds.asFloat(QStringLiteral("金额"));
            return qint64(n);
        };
        s.raw = [this](int i) {
            DailyTotals totals;
            qint64 n = 0;
            raw.each(dailyListSql(i).toUtf8(), [&](const std::vector<const char *> &row) {
                totals.add(row[6], row[7], row[9] ? std::strtod(row[9], nullptr) : 0.0);
                ++n;
            });
            const QByteArray refunds = raw.value(refundsSumSql(i).toUtf8());
            totals.refunds = std::strtod(refunds.constData(), nullptr);
            return n;
        };
        list << s;
    }

    // What the window runs: the listing's first page, then on a session
    // beside it the totals added up by the database per method and fee, and
    // the refunds. A month, and a year (the first page alone, as the
    // operator sees it before the totals follow).
    const auto year = [](int) {
        const QDate last(LastDay.year(), LastDay.month(), 1);
        return std::pair<QDate, QDate>{last.addYears(-1), last.addDays(-1)};
    };
    for (const bool wholeYear : {false, true}) {
        const std::function<std::pair<QDate, QDate>(int)> range =
            wholeYear ? std::function(year) : std::function(month);
        const auto choiceOf = [range](int i) {
            dailyreport::Choice choice;
            std::tie(choice.start, choice.end) = range(i);
            return choice;
        };
        Statement s;
        s.name = wholeYear ? QStringLiteral("daily report, a year: first page, then totals")
                           : QStringLiteral("daily report, a month as the window opens it");
        s.client = [this, choiceOf](int i) {
            const dailyreport::Choice choice = choiceOf(i);
            DataSet lines(c);
            lines.open(dailyreport::listStatement(choice));
            dailyreport::totalsOf(c, choice);
            return qint64(lines.fetchedCount());
        };
        s.raw = [this, choiceOf](int i) {
            const dailyreport::Choice choice = choiceOf(i);
            qint64 n = 0;
            raw.firstRows(dailyreport::listStatement(choice).toUtf8(), DataSet::PageRows, &n);
            // The engine's own sum stands for exact_sum, which only the client registers.
            const QByteArray groups =
                (QStringLiteral("select 收费方式,费用,sum(金额) from (") + dailyreport::listStatement(choice) +
                 QStringLiteral(") lines group by 收费方式,费用"))
                    .toUtf8();
            raw.each(groups, [](const std::vector<const char *> &) {});
            raw.value(dailyreport::refundsStatement(choice.start, choice.end).toUtf8());
            return n;
        };
        s.clientFirst = [this, choiceOf](int i) {
            QElapsedTimer timer;
            timer.start();
            DataSet lines(c);
            lines.open(dailyreport::listStatement(choiceOf(i)));
            return timer.nsecsElapsed() / 1e6;
        };
        s.rawFirst = [this, choiceOf](int i) {
            qint64 n = 0;
            return raw.firstRows(dailyreport::listStatement(choiceOf(i)).toUtf8(), DataSet::PageRows, &n);
        };
        list << s;
    }

    // 收费明细 (ChargeDetailsWindow): owners, the vouchers of one, the lines of one voucher.
    list << grid(QStringLiteral("charge details, all owners"), [](int) { return chargedetails::ownersSql(QString()); });
    {
        Statement s;
        s.name = QStringLiteral("charge details, owner -> vouchers -> lines");
        auto ownersSql = [](int i) { return chargedetails::ownersSql(room(i)); };
        s.client = [=, this](int i) {
            DataSet owners(c), vouchers(c), lines(c);
            owners.open(ownersSql(i));
            vouchers.open(chargedetails::vouchersSql(owners.asText(QStringLiteral("id"))));
            lines.open(chargedetails::linesSql(vouchers.asText(QStringLiteral("id"))));
            return qint64(owners.recordCount() + vouchers.recordCount() + lines.recordCount());
        };
        s.raw = [=, this](int i) {
            // Rows counted and the first row's id kept, as the grids above show it.
            auto read = [this](const QByteArray &sql, QByteArray *firstId) {
                qint64 n = 0;
                raw.each(sql, [&](const std::vector<const char *> &row) {
                    if (n++ == 0)
                        *firstId = row[0];
                });
                return n;
            };
            QByteArray owner, voucher, line;
            const qint64 owners = read(ownersSql(i).toUtf8(), &owner);
            const qint64 vouchers = read(chargedetails::vouchersSql(QString::fromUtf8(owner)).toUtf8(), &voucher);
            return owners + vouchers + read(chargedetails::linesSql(QString::fromUtf8(voucher)).toUtf8(), &line);
        };
        list << s;
    }

    // 退费明细 (RefundDetailsWindow): a month's refunds.
    list << grid(QStringLiteral("refund details, a month"), [](int i) {
        const auto [start, end] = month(i);
        return QStringLiteral("select yh.姓名,tuifei.日期,tuifei.操作人,tuifei.金额,tuifei.退费方式 from tuifei join "
                              "yonghu as yh on tuifei.用户id=yh.id where 日期>=") +
               q(textutil::dayStart(start)) + QStringLiteral(" and 日期<=") + q(textutil::dayEnd(end));
    });

    // 应收查询 (ReceivablesWindow): the lines not refunded, and their exact total.
    list << grid(QStringLiteral("receivables, all lines"), [](int) { return receivables::listSql(QString()); });
    list << grid(QStringLiteral("receivables by voucher number"),
                 [](int i) { return receivables::listSql(QString::number(35 + i % 60)); });
    {
        Statement s;
        s.name = QStringLiteral("receivables total (engine adds up)");
        // The client's exact sum (exact_sum on SQLite) against the engine's own sum.
        const QString sql = QStringLiteral("select sum(金额) as total from bill where 是否退费 is NULL");
        s.client = [=, this](int) {
            receivables::total(c, QString());
            return qint64(1);
        };
        s.raw = [=, this](int) {
            raw.value(sql.toUtf8());
            return qint64(1);
        };
        list << s;
    }

    // 欠费查询 (ArrearsWindow): one statement for the list; the totals put
    // every row through the fee dialog's pricing in the client.
    {
        // The data set's paid-until dates run up to a year past the day it
        // was made: a year and a day on, every one of the 20,000 owners owes.
        const QDate day = QDate::currentDate().addYears(1).addDays(1);
        const auto filter = [day](int) { return arrears::Filter{day, QDate(day.year(), 1, 1), QString(), 0}; };
        const Engine engine = c.engine();
        list << grid(
            QStringLiteral("owners in arrears"), [=](int i) { return arrears::listSql(engine, filter(i)); }, 3);
        Statement s;
        s.name = QStringLiteral("owners in arrears, totals (every row priced by the client)");
        s.runs = 3;
        s.client = [=, this](int i) {
            DataSet q(c);
            q.open(arrears::listSql(engine, filter(i)));
            return qint64(arrears::totals(q, arrears::prices(c)).owners);
        };
        s.raw = [=, this](int i) { return raw.rows(arrears::listSql(engine, filter(i)).toUtf8()); };
        list << s;
    }

    // 收费统计 (CollectionStatsWindow): a whole calendar year by month and fee
    // kind, its refunds by month, the owners in arrears by building.
    {
        Statement s;
        s.name = QStringLiteral("收费统计, a year");
        s.runs = 3;
        const int year = LastDay.year() - 1;
        const Engine engine = c.engine();
        s.client = [=, this](int) {
            collectionstats::yearOf(c, year);
            return qint64(12 + collectionstats::arrearsByBuilding(c, LastDay).size());
        };
        // The raw side groups with the engine's own sum (exact_sums is the
        // client's): on SQLite one grouped part per month (each sorts only
        // its month's lines), on PostgreSQL the client's statements.
        const auto rawLines = [=, this]() {
            if (engine == Engine::Postgres)
                return collectionstats::linesStatement(c, year);
            QStringList parts;
            for (int month = 1; month <= 12; ++month) {
                const QDate first(year, month, 1);
                parts << QStringLiteral(
                             "select %1, ind.收费方式, bill.费用, sum(bill.金额) from dlyndx as ind join bill "
                             "on ind.id=bill.单号 join yonghu on ind.用户id=yonghu.id where ind.收费日期>=%2 "
                             "and ind.收费日期<=%3 group by ind.收费方式, bill.费用")
                             .arg(month)
                             .arg(textutil::quote(textutil::dayStart(first)),
                                  textutil::quote(textutil::dayEnd(first.addMonths(1).addDays(-1))));
            }
            return parts.join(QStringLiteral(" union all "));
        }();
        const QString rawRefunds =
            engine == Engine::Postgres
                ? collectionstats::refundsStatement(c, year)
                : QStringLiteral(
                      "select substr(日期, 6, 2), sum(金额) from tuifei where 日期>=%1 and 日期<=%2 group by 1")
                      .arg(textutil::quote(textutil::dayStart(QDate(year, 1, 1))),
                           textutil::quote(textutil::dayEnd(QDate(year, 12, 31))));
        s.raw = [=, this](int) {
            raw.each(rawLines.toUtf8(), [](const std::vector<const char *> &) {});
            raw.each(rawRefunds.toUtf8(), [](const std::vector<const char *> &) {});
            qint64 buildings = 0;
            raw.each(collectionstats::arrearsStatement(c, LastDay).toUtf8(),
                     [&](const std::vector<const char *> &) { ++buildings; });
            return 12 + buildings;
        };
        list << s;
    }

    // 系统日志 (LogWindow)
    list << grid(QStringLiteral("operation log"), [](int) { return QStringLiteral("select * from log"); });

    // 业主管理 (OwnersWindow)
    list << grid(QStringLiteral("owner register search"), [](int i) {
        const QString p = textutil::likePattern(QString::number(10 + i % 90));
        return QStringLiteral("select * from yonghu  where 姓名 like ") + p + QStringLiteral(" or 手机 like ") + p +
               QStringLiteral(" or 房号 like ") + p;
    });

    // 人员管理 (OperatorsWindow)
    list << grid(QStringLiteral("operator list"),
                 [](int) { return QStringLiteral("select 编号,用户名,密码 from users"); });
    return list;
}

// What taking memory costs on this machine: two million rows of eight cells
// stored in a row store, at once again once it was given back, and after
// the process sat idle for a few seconds. On a virtual machine whose host
// takes back the memory a guest frees (free page reporting), the last is
// what a grid read to its end pays in every run of the benchmark.
void measureFreshMemory()
{
    const auto fill = [] {
        QElapsedTimer timer;
        timer.start();
        RowStore store;
        for (qint64 row = 0; row < 2'000'000; ++row) {
            store.beginRow(8);
            for (int cell = 0; cell < 8; ++cell)
                store.addInteger(row * 8 + cell);
            store.endRow();
        }
        return timer.nsecsElapsed() / 1e6;
    };
    // Fresh memory each time but the last, whose store fills the blocks the
    // one before it left kept.
    keptmemory::giveBackAll();
    const double first = fill();
    keptmemory::giveBackAll();
    const double again = fill();
    keptmemory::giveBackAll();
    QThread::sleep(3);
    const double idle = fill();
    const double kept = fill();
    keptmemory::giveBackAll();
    out << QStringLiteral("2 million rows of 8 integers stored: %1 ms, at once again %2 ms, after 3 s idle %3 ms, "
                          "in the blocks the last store left kept %4 ms\n")
               .arg(first, 0, 'f', 1)
               .arg(again, 0, 'f', 1)
               .arg(idle, 0, 'f', 1)
               .arg(kept, 0, 'f', 1);
}

// Peak memory with the biggest grids showing their first pages, as windows
// left open would hold them.
void measureMemory(Bench &bench)
{
    measureFreshMemory();
    resetPeak();
    out << memoryLine(QStringLiteral("client before any grid")) << "\n";
    {
        DataSet lookup(bench.c);
        lookup.open(QStringLiteral("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,"
                                   "dlyndx.收费人员 from dlyndx join yonghu on dlyndx.用户ID=yonghu.id where "
                                   "yonghu.房号 like  ") +
                    textutil::likePattern(QString()));
        out << memoryLine(QStringLiteral("voucher lookup with an empty box open")) << "\n";
        DataSet log(bench.c), receivables(bench.c), owners(bench.c), daily(bench.c);
        log.open(QStringLiteral("select * from log"));
        receivables.open(receivables::listSql(QString()));
        owners.open(QStringLiteral("select * from yonghu "));
        daily.open(dailyListSql(0));
        for (DataSet *grid : {&lookup, &log, &receivables, &owners, &daily})
            for (int page = 0; page < 10; ++page)
                grid->fetchMore();
        out << memoryLine(QStringLiteral("and log, receivables, owners, daily report: 10 pages each")) << "\n";
    }
    // What closed grids left kept for the next goes back at once here: each
    // figure below is that of one grid alone.
    keptmemory::giveBackAll();
    out << memoryLine(QStringLiteral("all closed")) << "\n";

    // One window at a time, its grid scrolled to the very end: every row
    // read is kept. The peak counts from what the process holds before it.
    const QList<std::pair<QString, QString>> grids = {
        {QStringLiteral("voucher lookup, empty box"),
         QStringLiteral("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,dlyndx.收费人员 from "
                        "dlyndx join yonghu on dlyndx.用户ID=yonghu.id where yonghu.房号 like  ") +
             textutil::likePattern(QString())},
        {QStringLiteral("operation log"), QStringLiteral("select * from log")},
        {QStringLiteral("receivables, all lines"), receivables::listSql(QString())},
        {QStringLiteral("daily report, a month's lines"), dailyListSql(0)},
    };
    for (const auto &[name, sql] : grids) {
        keptmemory::giveBackAll();
        const double before = statusKb("VmRSS:") / 1024.0;
        resetPeak();
        {
            DataSet grid(bench.c);
            grid.open(sql);
            while (grid.hasMoreRows())
                grid.fetchMore();
            out << memoryLine(name + QStringLiteral(" read to its end (%1 rows, %2 MB before)")
                                         .arg(grid.fetchedCount())
                                         .arg(before, 0, 'f', 1))
                << "\n";
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("connection"), QStringLiteral("the benchmark database"));
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("the fewest runs of every statement"),
                                  QStringLiteral("n"), QStringLiteral("7"));
    QCommandLineOption budgetOption(
        QStringLiteral("budget"),
        QStringLiteral("a statement quicker than that runs again until its runs took that long (ms)"),
        QStringLiteral("ms"), QStringLiteral("1000"));
    QCommandLineOption regenerateOption(QStringLiteral("regenerate"), QStringLiteral("fill the database afresh"));
    QCommandLineOption onlyOption(
        QStringLiteral("only"), QStringLiteral("only statements whose name contains the text"), QStringLiteral("text"));
    QCommandLineOption noMemoryOption(QStringLiteral("no-memory"), QStringLiteral("skip the memory figures"));
    parser.addOptions({runsOption, budgetOption, regenerateOption, onlyOption, noMemoryOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    RunPlan plan;
    plan.minimum = std::max(1, parser.value(runsOption).toInt());
    plan.budgetMs = std::max(0.0, parser.value(budgetOption).toDouble());

    try {
        Connection c(QStringLiteral("bench"));
        const std::unique_ptr<RawEngine> raw = benchdata::open(parser.positionalArguments().first(), c);
        out << c.description() << ", TZ "
            << (qEnvironmentVariableIsSet("TZ") ? qEnvironmentVariable("TZ") : QStringLiteral("unset"))
            << ", /etc/localtime -> " << QFile::symLinkTarget(QStringLiteral("/etc/localtime")) << "\n";
        if (const double took = benchdata::ensure(c, *raw, parser.isSet(regenerateOption)); took > 0)
            out << "data set generated in " << took << " s\n";
        out << "owners " << raw->value("select count(*) from yonghu") << ", vouchers "
            << raw->value("select count(*) from dlyndx") << ", lines " << raw->value("select count(*) from bill")
            << ", refunds " << raw->value("select count(*) from tuifei") << ", log entries "
            << raw->value("select count(*) from log") << "\n";
        // As the first desk that starts does: the open vouchers left by
        // desks that went down are cleared, once, before anything is timed.
        out << "open vouchers cleared at start: " << drafts::sweep(c).size() << "\n";
        out.flush();

        Bench bench(c, *raw);
        if (!parser.isSet(noMemoryOption)) {
            measureMemory(bench);
            // The system takes back what the grids held before anything is timed.
            QThread::sleep(3);
        }
        out << "ms per run, min / median / max; ratio: client median / raw median\n";
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                   .arg(QStringLiteral("statement"), -48)
                   .arg(QStringLiteral("rows"), 9)
                   .arg(QStringLiteral("runs"), 4)
                   .arg(QStringLiteral("client"), 24)
                   .arg(QStringLiteral("raw"), 24)
                   .arg(QStringLiteral("ratio"), 6)
                   .arg(QStringLiteral("1st page client"), 20)
                   .arg(QStringLiteral("1st page raw"), 20);
        out.flush();
        auto ms = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', v < 10 ? 2 : 1); };
        auto three = [&ms](const Spread &s) {
            return s.median < 0 ? QStringLiteral("-")
                                : QStringLiteral("%1 / %2 / %3").arg(ms(s.min), ms(s.median), ms(s.max));
        };
        for (const Statement &s : bench.statements()) {
            if (parser.isSet(onlyOption) && !s.name.contains(parser.value(onlyOption)))
                continue;
            const Figures f = measure(s, plan);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                       .arg(f.name, -48)
                       .arg(f.rows, 9)
                       .arg(f.runs, 4)
                       .arg(three(f.client), 24)
                       .arg(three(f.raw), 24)
                       .arg(f.client.median / f.raw.median, 6, 'f', 2)
                       .arg(three(f.clientFirst), 20)
                       .arg(three(f.rawFirst), 20);
            out.flush();
        }
        out << memoryLine(QStringLiteral("after every statement")) << "\n";
    } catch (const DbError &e) {
        out.flush();
        QTextStream(stderr) << "bench_windows: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
