#include "data/rowstore.h"

#include <cstring>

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

void RowStore::clear()
{
    m_bytes.clear();
    m_bytes.squeeze();
    m_offsets.clear();
    m_offsets.squeeze();
    m_unused = 0;
}

qsizetype RowStore::encode(const QVector<QVariant> &row)
{
    const qsizetype start = m_bytes.size();
    put<quint32>(m_bytes, quint32(row.size()));
    for (const QVariant &v : row) {
        if (v.isNull()) {
            m_bytes.append(char(Null));
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
            m_bytes.append(char(Integer));
            put<qint64>(m_bytes, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            m_bytes.append(char(Double));
            put<double>(m_bytes, v.toDouble());
            break;
        default: {
            const QByteArray utf8 = v.toString().toUtf8();
            m_bytes.append(char(Text));
            put<quint32>(m_bytes, quint32(utf8.size()));
            m_bytes.append(utf8);
        }
        }
    }
    return start;
}

void RowStore::append(const QVector<QVariant> &row)
{
    m_offsets.append(encode(row));
}

void RowStore::replace(int row, const QVector<QVariant> &values)
{
    const qsizetype old = m_offsets[row];
    const qsizetype next = encode(values);
    m_unused += next - old; // an upper bound is enough to decide on compaction
    m_offsets[row] = next;
    compactIfWasteful();
}

void RowStore::remove(int row)
{
    m_offsets.removeAt(row);
    compactIfWasteful();
}

void RowStore::compactIfWasteful()
{
    if (m_unused < 1 << 20 || m_unused < m_bytes.size() / 2)
        return;
    RowStore packed;
    for (int i = 0; i < size(); ++i) {
        const char *p = m_bytes.constData() + m_offsets[i];
        const quint32 columns = get<quint32>(p);
        packed.append(row(i, int(columns)));
    }
    *this = std::move(packed);
}

QVector<QVariant> RowStore::row(int row, int columns) const
{
    const char *p = m_bytes.constData() + m_offsets[row];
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
    const char *p = m_bytes.constData() + m_offsets[row];
    const quint32 stored = get<quint32>(p);
    if (column < 0 || quint32(column) >= stored)
        return QVariant();
    for (int i = 0; i < column; ++i)
        readCell(p, false);
    return readCell(p, true);
}
