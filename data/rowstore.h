#pragma once
#include <QByteArray>
#include <QVariant>
#include <QVector>

#include <cstring>
#include <vector>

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
    void beginRow(int columns)
    {
        m_cursor = m_rowStart; // drops a row left unfinished
        const quint32 count = quint32(columns);
        std::memcpy(room(sizeof count), &count, sizeof count);
    }
    void addNull() { *room(1) = Null; }
    void addInteger(qint64 value) { addFixed(Integer, value); }
    void addDouble(double value) { addFixed(Double, value); }
    void addText(const char *utf8, qsizetype length)
    {
        const quint32 size = quint32(length);
        char *p = room(1 + sizeof size + length);
        *p = Text;
        std::memcpy(p + 1, &size, sizeof size);
        std::memcpy(p + 1 + sizeof size, utf8, size_t(length));
    }
    void addValue(const QVariant &value); // as append() stores it
    void endRow() { m_offsets.push_back(commitRow()); }
    void replace(int row, const QVector<QVariant> &values);
    void remove(int row);
    QVector<QVariant> row(int row, int columns) const;
    QVariant cell(int row, int column) const;

private:
    enum Tag : char { Null = 0, Integer = 1, Double = 2, Text = 3 };
    struct Block
    {
        char *data = nullptr;
        qsizetype used = 0;
        qsizetype capacity = 0;
    };
    qint64 encode(const QVector<QVariant> &row); // returns the row's place
    // The row being written grows at the end of the last block.
    char *room(qsizetype bytes)
    {
        if (m_limit - m_cursor < bytes)
            grow(bytes);
        char *p = m_cursor;
        m_cursor += bytes;
        return p;
    }
    template <typename T> void addFixed(Tag tag, T value)
    {
        char *p = room(1 + sizeof value);
        *p = tag;
        std::memcpy(p + 1, &value, sizeof value);
    }
    static QVariant readCell(const char *&p, bool wanted);
    void grow(qsizetype bytes); // a new block, holding the row begun so far and `bytes` more
    qint64 commitRow();         // returns the row's place
    const char *rowStart(int row) const;
    void compactIfWasteful();
    void freeBlocks();

    QVector<Block> m_blocks;
    std::vector<qint64> m_offsets; // block index << 32 | position in the block
    char *m_rowStart = nullptr;  // the row being written: from here
    char *m_cursor = nullptr;    // to here
    char *m_limit = nullptr;     // the end of the last block
    qsizetype m_stored = 0;      // bytes in the blocks
    qsizetype m_unused = 0;      // bytes of replaced or removed rows
};
