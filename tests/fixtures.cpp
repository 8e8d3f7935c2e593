/*
 * Test fixtures: they reset process-wide state between tests and run a scope under the
 * unprivileged filesystem identity. They add owners, vouchers and charge lines on the desk
 * session's connection and read back rows, counts and rendered output. Printed pages are searched
 * by band and object, PDFs are read through pdftotext, and workbooks and CSV files are read
 * through a Python script whose JSON output becomes lists of text cells. Reset steps registered by
 * other test code run in registration order, after the built-in resets.
 */
#include "fixtures.h"

#include "testdb.h"

#include "data/clock.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/serverwait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <vector>

#include <sys/fsuid.h>

namespace fixture {

namespace {
std::vector<std::function<void()>> &resetSteps()
{
    // A function-local static exists before its first use, even when another file's static
    // initialiser registers a step.
    static std::vector<std::function<void()>> steps;
    return steps;
}
} // namespace

void addResetStep(std::function<void()> step)
{
    resetSteps().push_back(std::move(step));
}

void resetProcess()
{
    appclock::pin(QDateTime());
    shared = SharedState();
    serverwait::setHook({}); // the program installs the window's; tests their own
    // Steps stay registered, so every reset runs all of them again.
    for (const auto &step : resetSteps())
        step();
}

AsUnprivileged::AsUnprivileged()
{
    constexpr int Nobody = 65534;
    // setfsgid and setfsuid return the previous ids. These are kept here and restored in reverse
    // order by the destructor.
    m_gid = setfsgid(Nobody);
    m_uid = setfsuid(Nobody);
}

AsUnprivileged::~AsUnprivileged()
{
    setfsuid(m_uid);
    setfsgid(m_gid);
}

RowId addOwner(const QString &name, const QString &room, const QString &area, const QString &paidUntil)
{
    DataSet owners(deskSession()->connection);
    owners.openForAppend(QStringLiteral("yonghu"));
    owners.append();
    owners.setText(QStringLiteral("姓名"), name);
    owners.setText(QStringLiteral("房号"), room);
    owners.setText(QStringLiteral("面积"), area);
    owners.setText(QStringLiteral("手机"), QStringLiteral("13800001111"));
    if (!paidUntil.isEmpty())
        owners.setText(QStringLiteral("截止日期"), paidUntil);
    owners.post();
    return RowId{owners.asInteger(QStringLiteral("id"))};
}

qint64 addVoucher(qint64 owner, const QString &chargedAt, const QString &amount, const QString &method,
                  const QString &operatorName)
{
    DataSet v(deskSession()->connection);
    v.openForAppend(QStringLiteral("dlyndx"));
    v.append();
    v.setText(QStringLiteral("用户id"), QString::number(owner));
    // The voucher is posted bare first so that it has an id. Only a non-empty chargedAt edits it
    // to state 1 with date, amount, method and operator; an empty one leaves an uncharged voucher.
    v.post();
    const qint64 id = v.asInteger(QStringLiteral("id"));
    if (!chargedAt.isEmpty()) {
        v.edit();
        v.setText(QStringLiteral("状态"), QStringLiteral("1"));
        v.setText(QStringLiteral("收费日期"), chargedAt);
        v.setText(QStringLiteral("收费金额"), amount);
        v.setText(QStringLiteral("收费方式"), method);
        v.setText(QStringLiteral("收费人员"), operatorName);
        v.post();
    }
    return id;
}

void addLine(qint64 voucher, const QString &fee, const QString &price, const QString &amount, const QString &endDate)
{
    DataSet b(deskSession()->connection);
    b.openForAppend(QStringLiteral("bill"));
    b.append();
    // The line points to its voucher by putting the voucher id, as text, into 单号.
    b.setText(QStringLiteral("单号"), QString::number(voucher));
    b.setText(QStringLiteral("费用"), fee);
    b.setText(QStringLiteral("单价"), price);
    b.setText(QStringLiteral("金额"), amount);
    if (!endDate.isEmpty())
        b.setText(QStringLiteral("截止日期"), endDate);
    b.post();
}

QString paidUntil(const QString &ownerId)
{
    DataSet owner(deskSession()->connection);
    owner.open(QStringLiteral("select * from yonghu where id='") + ownerId + QStringLiteral("'"));
    return owner.asText(QStringLiteral("截止日期"));
}

int vouchers()
{
    return testdb::scalar(QStringLiteral("select count(*) from dlyndx")).toInt();
}

int lines()
{
    return testdb::scalar(QStringLiteral("select count(*) from bill")).toInt();
}

const printing::PageText *text(const printing::Page &page, const QString &band, const QString &object, int nth)
{
    // seen starts at -1 so that the first match makes it 0. nth 0 returns the first matching text,
    // nth 1 the second, and nullptr comes back when fewer match.
    int seen = -1;
    for (const printing::PageText &t : page.texts) {
        if (t.band != band || t.object != object)
            continue;
        if (++seen == nth)
            return &t;
    }
    return nullptr;
}

QString pdfText(const QString &path, const QStringList &options)
{
    QProcess p;
    // The output file "-" makes pdftotext write to standard output, which is read below.
    p.start(QStringLiteral("pdftotext"), options + QStringList{path, QStringLiteral("-")});
    // A 20-second timeout or a non-zero exit returns a marker holding the tool's stderr instead of
    // aborting, so a text comparison fails with the reason visible.
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList bandNames(const printing::Page &page)
{
    QStringList names;
    for (const printing::PlacedBand &b : page.bands)
        names << b.band;
    return names;
}

QStringList texts(const printing::Page &page)
{
    QStringList list;
    for (const printing::PageText &t : page.texts)
        list << t.text;
    return list;
}

} // namespace fixture

namespace fixture {
namespace {

// Runs a Python script over a file with Debian's own interpreter (where
// python3-openpyxl installs) and returns what it printed as JSON.
QJsonDocument python(const char *script, const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // Unlike pdfText, a failure here ends the whole test run through qFatal.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qFatal("python could not read %s: %s", qPrintable(path), python.readAllStandardError().constData());
    // Output that is not valid JSON gives a null document, whose array() is empty, so the reader
    // returns no sheets or rows.
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

QStringList texts(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &v : array)
        list << v.toString();
    return list;
}

} // namespace

Workbook readXlsx(const QString &path)
{
    // Each cell becomes tagged text: '-' when empty, 'd:' with date and time, 'n:' with Python's
    // repr of the number (3 gives n:3, 3.5 gives n:3.5), or 's:' with the text. The output is a
    // list of [title, rows] pairs.
    const char *script = R"(
import json, sys, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = []
for sheet in book.worksheets:
    rows = []
    for row in sheet.iter_rows(values_only=True):
        cells = []
        for v in row:
            if v is None: cells.append('-')
            elif isinstance(v, datetime.datetime): cells.append('d:' + v.strftime('%Y-%m-%d %H:%M:%S'))
            elif isinstance(v, (int, float)): cells.append('n:' + repr(v))
            else: cells.append('s:' + str(v))
        rows.append(cells)
    out.append([sheet.title, rows])
print(json.dumps(out, ensure_ascii=False))
)";
    Workbook book;
    for (const QJsonValue &sheet : python(script, path).array()) {
        QList<QStringList> rows;
        for (const QJsonValue &row : sheet.toArray().at(1).toArray())
            rows << texts(row.toArray());
        book.sheetNames << sheet.toArray().at(0).toString();
        // Sheets are keyed by title, while sheetNames keeps the workbook's order.
        book.sheets.insert(book.sheetNames.last(), rows);
    }
    return book;
}

QList<QStringList> readCsv(const QString &path)
{
    // The script exits with an error, and so triggers qFatal, when the file does not begin with
    // the UTF-8 byte-order mark. It then reads with utf-8-sig, so the mark does not end up in the
    // first cell.
    const char *script = R"(
import csv, json, sys
with open(sys.argv[1], 'rb') as f:
    if f.read(3) != b'\xef\xbb\xbf': sys.exit('no byte-order mark')
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    print(json.dumps(list(csv.reader(f)), ensure_ascii=False))
)";
    QList<QStringList> rows;
    for (const QJsonValue &row : python(script, path).array())
        rows << texts(row.toArray());
    return rows;
}

} // namespace fixture
