#pragma once
#include "data/connection.h"
#include "data/dataset.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// One charge voucher from its creation to its charge or discard, on one
// connection. The owner being charged lives in the owner dataset handed in
// (the shared owner query in the client); the voucher row and its lines live
// in datasets of this object. Nothing here relies on "the newest row": the
// voucher's id comes back from its own insert.
class Voucher
{
public:
    Voucher(Connection &connection, DataSet &owner);

    // Loads the owner into the owner dataset and remembers the paid-until
    // date it has now, to put it back if this voucher's property fees go.
    void loadOwner(const QString &ownerId);
    // Inserts a new, empty voucher for the loaded owner; its id is read back.
    void create();

    QString id() const;                  // "" before create()
    DataSet &owner() { return m_owner; }
    DataSet &lines() { return m_lines; } // the voucher's lines after refresh()

    // Re-reads the lines; returns their sum rounded to two decimals.
    double refresh();

    // Deletes the current line of lines(). When it was a property fee the
    // owner's paid-until date goes back to the latest due date among the
    // remaining property-fee lines, or to the value it had at loadOwner().
    // Does nothing without a current line; the caller refreshes afterwards.
    void deleteCurrentLine();

    // The refusal shown before charging, or the empty text.
    static QString chargeRefusal(const QString &methodText, const QString &amountText);
    // Completes the voucher: state "1", date, amount and method as typed,
    // operator. Every value is checked before anything is written; a refused
    // or failed charge leaves the voucher open.
    void charge(const QString &methodText, const QString &amountText, const QString &operatorName,
                const QDateTime &when);
    bool isCharged() const;

    // A never-charged voucher goes with its lines, and the owner's paid-until
    // date returns to its value at loadOwner(): all or nothing.
    // Returns true when it discarded; a charged voucher stays.
    bool discardIfOpen();

private:
    void setOwnerPaidUntil(const QVariant &value);

    Connection &m_connection;
    DataSet &m_owner;
    DataSet m_voucher;
    DataSet m_lines;
    QString m_ownerId;
    QString m_id;
    QVariant m_ownerPaidUntilAtStart;
};

// One fee line as the fee line dialog confirms it.
struct FeeLine
{
    QString voucherId;
    QString fee;
    QString amount;
    QString unitPrice;
    std::optional<QDate> dueDate; // property fees: also the owner's new paid-until date
};

// Appends a line through the appender (a dataset opened for appending to
// bill). All values are checked before anything is written; the line and the
// owner's paid-until date are written together.
void appendLine(DataSet &appender, DataSet &owner, const FeeLine &line);
