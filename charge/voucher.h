#pragma once
#include "charge/drafts.h"
#include "data/connection.h"
#include "data/dataset.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// One charge voucher from its creation to its charge or discard, on one
// connection. The owner being charged lives in the owner dataset handed in
// (the shared owner query in the client); the voucher row and its lines live
// in datasets of this object. Nothing here relies on "the newest row": the
// voucher's id comes back from its own insert. The owner's paid-until date
// is written by the charge alone, in the charge's transaction: lines added
// or deleted and a discarded voucher never touch it.
class Voucher
{
public:
    Voucher(Connection &connection, DataSet &owner);

    Voucher(const Voucher &) = delete;
    Voucher &operator=(const Voucher &) = delete;
    ~Voucher();

    // Loads the owner into the owner dataset.
    void loadOwner(const QString &ownerId);
    // Inserts a new, empty voucher for the loaded owner; its id is read back
    // and the voucher is claimed for this desk (drafts::Claim) before other
    // desks can see it. A failed creation leaves no row and id() empty.
    void create();

    QString id() const; // "" before create()
    Connection &connection() { return m_connection; }
    DataSet &owner() { return m_owner; }
    DataSet &lines() { return m_lines; } // the voucher's lines after refresh()

    // Re-reads the lines; returns their sum rounded to two decimals.
    double refresh();

    // Deletes the current line of lines(). Does nothing without a current
    // line; the caller refreshes afterwards.
    void deleteCurrentLine();

    // The refusal shown before charging, or the empty text: the method, an
    // amount of "0" or nothing, then an amount that is not a plain decimal.
    static QString chargeRefusal(const QString &methodText, const QString &amountText);
    // Completes the voucher in one transaction: state "1", date, amount and
    // method as typed, operator; and the owner's paid-until date becomes the
    // latest due date among the voucher's lines, when any has one; the
    // operation log records the charge in the same transaction. Every
    // value is checked before anything is written; a refused or failed
    // charge leaves the voucher open and the owner as they were. Charging
    // again after a failure whose commit did reach the database (its answer
    // lost) writes nothing more and returns: the voucher is charged.
    void charge(const QString &methodText, const QString &amountText, const QString &operatorName,
                const QDateTime &when);
    bool isCharged() const;

    // A never-charged voucher goes with its lines, all or nothing.
    // Returns true when it discarded; a charged voucher stays.
    bool discardIfOpen();

private:
    void reloadOwner() noexcept;

    Connection &m_connection;
    DataSet &m_owner;
    DataSet m_voucher;
    DataSet m_lines;
    QString m_ownerId;
    QString m_id;
    bool m_charged = false;
    bool m_chargeFailed = false; // the last charge failed: the stored voucher decides
    std::unique_ptr<drafts::Claim> m_claim;
};

// One fee line as the fee line dialog confirms it.
struct FeeLine
{
    QString voucherId;
    QString fee;
    QString amount;
    QString unitPrice;
    std::optional<QDate> dueDate; // property fees: the date the line pays up to
};

// Appends a line through the appender (a dataset opened for appending to
// bill). All values are checked before anything is written.
void appendLine(DataSet &appender, const FeeLine &line);
