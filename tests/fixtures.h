#pragma once
// Rows for the tests, written through the dataset layer as the windows write
// them; reads of what the windows wrote; readers of a laid-out page model
// and of grids.
#include "printing/pagemodel.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QLineEdit;
class QTableView;

namespace fixture {

// Puts every process-wide hook back as the program starts: no pinned clock,
// an empty shared state and, in programs with windows, real message boxes
// and modal loops, no termination request, no login. Every test's init()
// starts with it.
void resetProcess();
// Window test support adds the hooks of the window layer here.
void addResetStep(std::function<void()> step);

// A control of a window, by its object name. A missing control is a broken
// test, not a failing one: it stops the program with the name it looked for.
template <typename T> T *control(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no control %s of the expected type", qPrintable(window->objectName()), name);
    return found;
}

// While it lives, this thread meets file permissions as an ordinary desk user
// does, also when the tests run as root (who may write anywhere): its
// file-system identity is the user and group nobody (setfsuid/setfsgid).
// Folders it must pass through need the x bit for others.
class AsUnprivileged
{
public:
    AsUnprivileged();
    ~AsUnprivileged();
    AsUnprivileged(const AsUnprivileged &) = delete;
    AsUnprivileged &operator=(const AsUnprivileged &) = delete;

private:
    int m_uid;
    int m_gid;
};

// A row id in both forms the client passes around: the number and its text.
struct RowId
{
    qint64 value = 0;
    operator qint64() const { return value; }
    operator QString() const { return QString::number(value); }
};

// An owner with the mobile 13800001111. An empty paidUntil leaves 截止日期 NULL.
RowId addOwner(const QString &name, const QString &room, const QString &area = QStringLiteral("85.5"),
               const QString &paidUntil = QString());
// A voucher for the owner; charged (state "1") when chargedAt is not empty.
qint64 addVoucher(qint64 owner, const QString &chargedAt = QString(), const QString &amount = QString(),
                  const QString &method = QStringLiteral("现金"), const QString &operatorName = QStringLiteral("张三"));
// A fee line of the voucher. An empty endDate leaves 截止日期 NULL.
void addLine(qint64 voucher, const QString &fee, const QString &price, const QString &amount,
             const QString &endDate = QString());

// The owner's paid-until date as the database holds it ("" when NULL).
QString paidUntil(const QString &ownerId);
// Row counts of the voucher and line tables.
int vouchers();
int lines();

// The text printed by an object of a band on a page; the n-th printing of
// that band on the page (0-based). nullptr when missing.
const printing::PageText *text(const printing::Page &page, const QString &band, const QString &object, int nth = 0);
// Band names in printing order, on one page.
QStringList bandNames(const printing::Page &page);
// Every text of a page, in order.
QStringList texts(const printing::Page &page);

// A PDF's text as pdftotext gives it (options such as "-layout" or "-bbox"
// before the file), or "<pdftotext failed: …>".
QString pdfText(const QString &path, const QStringList &options = {});

// A spreadsheet read back by Debian's python3-openpyxl: every sheet by name,
// rows of cells, each cell as "type:value" (n number, d date-time
// "yyyy-MM-dd HH:mm:ss", s text) or "-" when empty.
struct Workbook
{
    QStringList sheetNames; // in the workbook's order
    QMap<QString, QList<QStringList>> sheets;
};
Workbook readXlsx(const QString &path);
// A CSV file read back by Python's csv module as UTF-8 with a byte-order mark
// (the mark is required): its rows of fields.
QList<QStringList> readCsv(const QString &path);

// The texts of one column of a grid, top to bottom.
QStringList gridColumn(QTableView *view, int column);
// A click, or a double click, on a row of a grid (on its second column).
void clickRow(QTableView *view, int row);
void doubleClickRow(QTableView *view, int row);
// The grid's column under this title, -1 when none has it.
int columnTitled(QTableView *view, const QString &title);
// The cell editor the grid has open, nullptr when none.
QLineEdit *openEditor(QTableView *view);

} // namespace fixture
