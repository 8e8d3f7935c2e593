#include "data/rowstore.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <sys/mman.h>

namespace {
enum Tag : char { Null = 0, Integer = 1, Double = 2, Text = 3 };

template <typename T> void put(QByteArray &bytes, T value)
{
    bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
}

template <typename T> T get(const char *&p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

// Moves past one cell; returns its value when wanted.
QVariant readCell(const char *&p, bool wanted)
{
    const char tag = *p++;
    switch (tag) {
    case Integer: {
        const qint64 v = get<qint64>(p);
        return wanted ? QVariant(v) : QVariant();
    }
    case Double: {
        const double v = get<double>(p);
        return wanted ? QVariant(v) : QVariant();
    }
    case Text: {
        const quint32 length = get<quint32>(p);
        const char *text = p;
        p += length;
        return wanted ? QVariant(QString::fromUtf8(text, length)) : QVariant();
    }
    default:
        return QVariant();
    }
}
} // namespace

namespace {
// Blocks start small (a search showing a few rows costs a few kilobytes) and
// double up to huge-page size.
constexpr qsizetype FirstBlock = 64 * 1024;
constexpr qsizetype HugePage = 2 * 1024 * 1024;
} // namespace

RowStore::RowStore(RowStore &&other) noexcept
{
    *this = std::move(other);
}

RowStore &RowStore::operator=(RowStore &&other) noexcept
{
    if (this != &other) {
        freeBlocks();
        m_blocks = std::exchange(other.m_blocks, {});
        m_offsets = std::exchange(other.m_offsets, {});
        m_row = std::exchange(other.m_row, {});
        m_stored = std::exchange(other.m_stored, 0);
        m_unused = std::exchange(other.m_unused, 0);
    }
    return *this;
}

RowStore::~RowStore()
{
    freeBlocks();
}

void RowStore::freeBlocks()
{
    for (const Block &block : m_blocks)
        std::free(block.data);
    m_blocks.clear();
}

void RowStore::clear()
{
    freeBlocks();
    m_blocks.squeeze();
    m_offsets.clear();
    m_offsets.squeeze();
    m_row.clear();
    m_row.squeeze();
    m_stored = 0;
    m_unused = 0;
}

const char *RowStore::rowStart(int row) const
{
    const qint64 place = m_offsets[row];
    return m_blocks[int(place >> 32)].data + (place & 0xffffffff);
}

void RowStore::beginRow(int columns)
{
    m_row.clear(); // keeps its capacity
    put<quint32>(m_row, quint32(columns));
}

void RowStore::addInteger(qint64 value)
{
    m_row.append(char(Integer));
    put<qint64>(m_row, value);
}

void RowStore::addDouble(double value)
{
    m_row.append(char(Double));
    put<double>(m_row, value);
}

void RowStore::addText(const char *utf8, qsizetype length)
{
    m_row.append(char(Text));
    put<quint32>(m_row, quint32(length));
    m_row.append(utf8, length);
}

void RowStore::addValue(const QVariant &v)
{
    if (v.isNull()) {
        addNull();
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        addInteger(v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        addDouble(v.toDouble());
        break;
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        addText(utf8.constData(), utf8.size());
    }
    }
}

qint64 RowStore::encode(const QVector<QVariant> &row)
{
    beginRow(int(row.size()));
    for (const QVariant &v : row)
        addValue(v);
    return store();
}

qint64 RowStore::store()
{
    const QByteArray &bytes = m_row;
    const qsizetype length = bytes.size();
    if (m_blocks.isEmpty() || m_blocks.last().capacity - m_blocks.last().used < length) {
        qsizetype capacity = m_blocks.isEmpty() ? FirstBlock : std::min(HugePage, m_blocks.last().capacity * 2);
        if (length > capacity) // a row longer than a block gets one of its own
            capacity = (length + HugePage - 1) / HugePage * HugePage;
        Block block;
        block.capacity = capacity;
        if (capacity >= HugePage) {
            block.data = static_cast<char *>(std::aligned_alloc(HugePage, capacity));
            if (block.data)
                madvise(block.data, size_t(capacity), MADV_HUGEPAGE);
        } else {
            block.data = static_cast<char *>(std::malloc(size_t(capacity)));
        }
        if (!block.data)
            throw std::bad_alloc();
        m_blocks.append(block);
    }
    Block &block = m_blocks.last();
    std::memcpy(block.data + block.used, bytes.constData(), size_t(length));
    const qint64 place = (qint64(m_blocks.size() - 1) << 32) | qint64(block.used);
    block.used += length;
    m_stored += length;
    return place;
}

void RowStore::append(const QVector<QVariant> &row)
{
    m_offsets.append(encode(row));
}

void RowStore::replace(int row, const QVector<QVariant> &values)
{
    const qsizetype before = m_stored;
    m_offsets[row] = encode(values);
    m_unused += m_stored - before; // about the old row's size: enough to decide on compaction
    compactIfWasteful();
}

void RowStore::remove(int row)
{
    m_offsets.removeAt(row);
    compactIfWasteful();
}

void RowStore::compactIfWasteful()
{
    if (m_unused < 1 << 20 || m_unused < m_stored / 2)
        return;
    RowStore packed;
    for (int i = 0; i < size(); ++i) {
        const char *p = rowStart(i);
        const quint32 columns = get<quint32>(p);
        packed.append(row(i, int(columns)));
    }
    *this = std::move(packed);
}

QVector<QVariant> RowStore::row(int row, int columns) const
{
    const char *p = rowStart(row);
    const quint32 stored = get<quint32>(p);
    QVector<QVariant> values(columns);
    for (quint32 i = 0; i < stored; ++i) {
        QVariant v = readCell(p, true);
        if (int(i) < columns)
            values[int(i)] = std::move(v);
    }
    return values;
}

QVariant RowStore::cell(int row, int column) const
{
    const char *p = rowStart(row);
    const quint32 stored = get<quint32>(p);
    if (column < 0 || quint32(column) >= stored)
        return QVariant();
    for (int i = 0; i < column; ++i)
        readCell(p, false);
    return readCell(p, true);
}
