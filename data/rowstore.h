#pragma once
#include <QByteArray>
#include <QVariant>
#include <QVector>

// Rows of a result packed into one byte buffer: a cell is a type byte and its
// bytes (a number, or UTF-8 text), so a row costs little more than its text.
// Cells are null, 64-bit integers, doubles or texts; anything else is kept
// as its text.
class RowStore
{
public:
    int size() const { return int(m_offsets.size()); }
    void clear();
    void append(const QVector<QVariant> &row);
    void replace(int row, const QVector<QVariant> &values);
    void remove(int row);
    QVector<QVariant> row(int row, int columns) const;
    QVariant cell(int row, int column) const;

private:
    qsizetype encode(const QVector<QVariant> &row);
    void compactIfWasteful();

    QByteArray m_bytes;
    QVector<qsizetype> m_offsets;
    qsizetype m_unused = 0; // bytes of replaced or removed rows
};
