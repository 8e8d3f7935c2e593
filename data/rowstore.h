#pragma once
#include <QByteArray>
#include <QVariant>
#include <QVector>

// Rows of a result packed into byte blocks: a cell is a type byte and its
// bytes (a number, or UTF-8 text), so a row costs little more than its text.
// Cells are null, 64-bit integers, doubles or texts; anything else is kept
// as its text.
// Blocks are never moved or grown: a long result is stored without copying
// what is stored already, and its large blocks ask the kernel for huge pages
// (fresh memory costs one page fault per page; a million rows of a year's log
// would otherwise spend more time in faults than in reading).
class RowStore
{
public:
    RowStore() = default;
    RowStore(RowStore &&other) noexcept;
    RowStore &operator=(RowStore &&other) noexcept;
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;
    ~RowStore();

    int size() const { return int(m_offsets.size()); }
    void clear();
    void append(const QVector<QVariant> &row);
    // A row added cell by cell, straight from an engine's own buffers:
    // beginRow(), one add...() per column, endRow(). Texts are UTF-8.
    void beginRow(int columns);
    void addNull() { m_row.append(char(0)); }
    void addInteger(qint64 value);
    void addDouble(double value);
    void addText(const char *utf8, qsizetype length);
    void addValue(const QVariant &value); // as append() stores it
    void endRow() { m_offsets.append(store()); }
    void replace(int row, const QVector<QVariant> &values);
    void remove(int row);
    QVector<QVariant> row(int row, int columns) const;
    QVariant cell(int row, int column) const;

private:
    struct Block
    {
        char *data = nullptr;
        qsizetype used = 0;
        qsizetype capacity = 0;
    };
    qint64 encode(const QVector<QVariant> &row); // returns the row's place
    qint64 store();                              // copies m_row into a block; returns its place
    const char *rowStart(int row) const;
    void compactIfWasteful();
    void freeBlocks();

    QVector<Block> m_blocks;
    QVector<qint64> m_offsets;   // block index << 32 | position in the block
    QByteArray m_row;            // the row being encoded, reused
    qsizetype m_stored = 0;      // bytes in the blocks
    qsizetype m_unused = 0;      // bytes of replaced or removed rows
};
