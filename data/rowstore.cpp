#include "data/rowstore.h"

#include "data/keptmemory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <sys/mman.h>

namespace {
template <typename T> T get(const char *&p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

// The integer of `bytes` low bytes at p, sign-extended.
qint64 shortInteger(const char *&p, int bytes)
{
    quint64 bits = 0;
    for (int i = 0; i < bytes; ++i)
        bits |= quint64(quint8(p[i])) << (8 * i);
    p += bytes;
    const int unused = 64 - 8 * bytes;
    return unused == 0 ? qint64(bits) : qint64(bits << unused) >> unused;
}

// A row's cell count, moving past it.
quint32 cellCount(const char *&p)
{
    const quint8 first = quint8(*p++);
    return first < 0xff ? first : get<quint32>(p);
}

// Days since 0000-03-01 of a civil date, and back (the proleptic Gregorian
// calendar, years 0 to 9999: no time zone, no library).
qint64 daysOf(int y, int m, int d)
{
    y -= m <= 2;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe;
}

void civilOf(qint64 days, int &y, int &m, int &d)
{
    const int era = int(days / 146097);
    const int doe = int(days - qint64(era) * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

int daysInMonth(int y, int m)
{
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return Days[m - 1] + (m == 2 && leap ? 1 : 0);
}

int digitsAt(const char *p, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

constexpr int FiveBytes = 5;

} // namespace

bool RowStore::addWallClock(const char *t)
{
    if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return false;
    const int y = digitsAt(t, 4), mo = digitsAt(t + 5, 2), d = digitsAt(t + 8, 2);
    const int h = digitsAt(t + 11, 2), mi = digitsAt(t + 14, 2), se = digitsAt(t + 17, 2);
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
        return false;
    if (d > daysInMonth(y, mo)) // 2025-02-30 and the like stay text
        return false;
    const qint64 days = daysOf(y, mo, d);
    const quint64 seconds = quint64(days * 86400 + qint64(h) * 3600 + qint64(mi) * 60 + se);
    char *p = room(1 + FiveBytes);
    *p = WallClock;
    for (int i = 0; i < FiveBytes; ++i)
        p[1 + i] = char(quint8(seconds >> (8 * i)));
    return true;
}

// Moves past one cell; returns its value when wanted.
QVariant RowStore::readCell(const char *&p, bool wanted) const
{
    const char tag = *p++;
    const int bytes = tag & 0x0f;
    switch (tag & 0xf0) {
    case Integer: {
        const qint64 v = shortInteger(p, bytes);
        return wanted ? QVariant(v) : QVariant();
    }
    case WholeDouble: {
        const qint64 v = shortInteger(p, bytes);
        return wanted ? QVariant(double(v)) : QVariant();
    }
    case Cents: {
        const qint64 v = shortInteger(p, bytes);
        return wanted ? QVariant(fromCents(v)) : QVariant();
    }
    default:
        break;
    }
    switch (tag) {
    case Double: {
        const double v = get<double>(p);
        return wanted ? QVariant(v) : QVariant();
    }
    case WallClock: {
        quint64 seconds = 0;
        for (int i = 0; i < FiveBytes; ++i)
            seconds |= quint64(quint8(p[i])) << (8 * i);
        p += FiveBytes;
        if (!wanted)
            return QVariant();
        int y = 0, m = 0, d = 0;
        civilOf(qint64(seconds / 86400), y, m, d);
        const int second = int(seconds % 86400);
        char text[WallClockLength] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                                      ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
        auto put = [&text](int at, int value, int digits) {
            for (int i = digits - 1; i >= 0; --i, value /= 10)
                text[at + i] = char('0' + value % 10);
        };
        put(0, y, 4);
        put(5, m, 2);
        put(8, d, 2);
        put(11, second / 3600, 2);
        put(14, second / 60 % 60, 2);
        put(17, second % 60, 2);
        return QVariant(QString::fromLatin1(text, WallClockLength));
    }
    case Word1: {
        const quint8 id = quint8(*p++);
        return wanted ? QVariant(m_wordTexts[id]) : QVariant();
    }
    case Word2: {
        const quint16 id = quint16(quint8(p[0]) | quint8(p[1]) << 8);
        p += 2;
        return wanted ? QVariant(m_wordTexts[id]) : QVariant();
    }
    case ShortText: {
        const quint8 length = quint8(*p++);
        const char *text = p;
        p += length;
        return wanted ? QVariant(QString::fromUtf8(text, length)) : QVariant();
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

namespace {
// Blocks start small (a search showing a few rows costs a few kilobytes) and
// double up to huge-page size. The first one is well under the heap's trim
// threshold: the one-row sets a charge opens and closes by the handful must
// not make the heap give memory back and take it again at every charge
// (each time a round of page faults and of other processors' TLB flushes).
constexpr qsizetype FirstBlock = qsizetype(4) * 1024;
constexpr qsizetype HugePage = qsizetype(2) * 1024 * 1024;

// Fresh memory is mapped in by the kernel page by page at the first touch,
// each fault costing several microseconds on a virtual machine: more than
// storing the rows that fill the page. A block of some size is mapped in
// whole, in one call, as it is taken (it will be filled: rows go on to the
// next block only when this one is full). Where the kernel cannot, the pages
// come at the first touch as before.
constexpr size_t PrefaultFrom = 64 * 1024;
void prefault(void *data, size_t bytes)
{
    if (bytes < PrefaultFrom)
        return;
    constexpr quintptr Page = 4096;
    const auto start = reinterpret_cast<quintptr>(data);
    const quintptr first = (start + Page - 1) / Page * Page;
    const quintptr end = (start + bytes) / Page * Page;
    if (end > first)
        madvise(static_cast<char *>(data) + (first - start), size_t(end - first), MADV_POPULATE_WRITE);
}

// Memory of a huge page or more is mapped, not taken from the heap: a closed
// grid's rows go back to the system within seconds (keptmemory.h), where the
// heap would keep freed blocks as the process's own. Aligned to a huge page,
// so that the kernel can back it with them: a page more is mapped and its
// ends given back. nullptr when the system has no more.
char *mapHuge(size_t bytes)
{
    static_assert(size_t(HugePage) == keptmemory::BlockBytes);
    if (bytes == size_t(HugePage))
        if (char *kept = keptmemory::take())
            return kept;
    const size_t length = bytes + size_t(HugePage);
    void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // Offsets from the mapping rather than integers turned back into
    // pointers: the compiler keeps track of where they point.
    char *const base = static_cast<char *>(mapped);
    const auto start = reinterpret_cast<quintptr>(mapped);
    const size_t head = size_t((start + HugePage - 1) / HugePage * HugePage - start);
    if (head > 0)
        munmap(base, head);
    const size_t used = head + bytes;
    if (length > used)
        munmap(base + used, length - used);
    madvise(base + head, bytes, MADV_HUGEPAGE);
    return base + head;
}

// Gives back memory taken by mapHuge() (a huge page or more, a block of one
// huge page kept a moment for the next store) or the heap.
void giveBack(void *data, size_t bytes)
{
    if (bytes == size_t(HugePage) && keptmemory::keep(static_cast<char *>(data)))
        return;
    if (bytes >= size_t(HugePage))
        munmap(data, bytes);
    else
        std::free(data);
}
} // namespace

RowPlaces &RowPlaces::operator=(RowPlaces &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

bool RowPlaces::mapped() const
{
    return m_capacity * sizeof(qint64) >= size_t(HugePage);
}

void RowPlaces::release()
{
    giveBack(m_data, m_capacity * sizeof(qint64));
    m_data = nullptr;
    m_size = m_capacity = 0;
}

void RowPlaces::erase(size_t i)
{
    std::memmove(m_data + i, m_data + i + 1, (m_size - i - 1) * sizeof(qint64));
    --m_size;
}

void RowPlaces::grow()
{
    const size_t capacity = m_capacity == 0 ? 512 : m_capacity * 2;
    const size_t bytes = capacity * sizeof(qint64);
    void *data = nullptr;
    if (bytes < size_t(HugePage)) {
        data = std::realloc(m_data, bytes);
        if (!data)
            throw std::bad_alloc();
    } else {
        if (mapped()) {
            data = mremap(m_data, m_capacity * sizeof(qint64), bytes, MREMAP_MAYMOVE);
            if (data == MAP_FAILED)
                throw std::bad_alloc();
            madvise(data, bytes, MADV_HUGEPAGE);
        } else {
            data = mapHuge(bytes);
            if (!data)
                throw std::bad_alloc();
            std::memcpy(data, m_data, m_size * sizeof(qint64));
            std::free(m_data);
        }
    }
    // The part not filled yet (the rows already placed are mapped in).
    prefault(static_cast<qint64 *>(data) + m_size, (capacity - m_size) * sizeof(qint64));
    m_data = static_cast<qint64 *>(data);
    m_capacity = capacity;
}

RowStore::RowStore(RowStore &&other) noexcept
{
    *this = std::move(other);
}

RowStore &RowStore::operator=(RowStore &&other) noexcept
{
    if (this != &other) {
        freeBlocks();
        m_blocks = std::exchange(other.m_blocks, {});
        m_offsets = std::move(other.m_offsets);
        m_rowStart = std::exchange(other.m_rowStart, nullptr);
        m_cursor = std::exchange(other.m_cursor, nullptr);
        m_limit = std::exchange(other.m_limit, nullptr);
        m_stored = std::exchange(other.m_stored, 0);
        m_unused = std::exchange(other.m_unused, 0);
        m_words = std::exchange(other.m_words, {});
        m_wordTexts = std::exchange(other.m_wordTexts, {});
        m_columnWords = std::exchange(other.m_columnWords, {});
        m_column = std::exchange(other.m_column, 0);
    }
    return *this;
}

RowStore::~RowStore()
{
    freeBlocks();
}

void RowStore::release(const Block &block)
{
    giveBack(block.data, size_t(block.capacity));
}

void RowStore::freeBlocks()
{
    for (const Block &block : m_blocks)
        release(block);
    m_blocks.clear();
}

void RowStore::clear()
{
    freeBlocks();
    m_blocks.squeeze();
    m_offsets.clear();
    m_rowStart = m_cursor = m_limit = nullptr;
    m_stored = 0;
    m_unused = 0;
    m_words.clear();
    m_words.shrink_to_fit();
    m_wordTexts.clear();
    m_wordTexts.shrink_to_fit();
    m_columnWords.clear();
    m_column = 0;
}

const char *RowStore::rowStart(int row) const
{
    const qint64 place = m_offsets[row];
    return m_blocks[int(place >> 32)].data + (place & 0xffffffff);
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

void RowStore::addLongText(const char *utf8, qsizetype length)
{
    const quint32 size = quint32(length);
    char *p = room(1 + qsizetype(sizeof size) + length);
    *p = Text;
    std::memcpy(p + 1, &size, sizeof size);
    std::memcpy(p + 1 + sizeof size, utf8, size_t(length));
}

qint64 RowStore::encode(const QVector<QVariant> &row)
{
    beginRow(int(row.size()));
    for (const QVariant &v : row)
        addValue(v);
    return commitRow();
}

void RowStore::grow(qsizetype bytes)
{
    const qsizetype begun = m_cursor - m_rowStart;
    const qsizetype length = begun + bytes;
    qsizetype capacity = m_blocks.isEmpty() ? FirstBlock : std::min(HugePage, m_blocks.last().capacity * 2);
    if (length > capacity) // a row longer than a block gets one of its own
        capacity = (length + HugePage - 1) / HugePage * HugePage;
    Block block;
    block.capacity = capacity;
    block.data = capacity >= HugePage ? mapHuge(size_t(capacity)) : static_cast<char *>(std::malloc(size_t(capacity)));
    if (!block.data)
        throw std::bad_alloc();
    prefault(block.data, size_t(capacity));
    if (begun > 0)
        std::memcpy(block.data, m_rowStart, size_t(begun));
    if (!m_blocks.isEmpty() && m_blocks.last().used == 0) { // holds no row: replaced
        release(m_blocks.last());
        m_blocks.last() = block;
    } else {
        m_blocks.append(block);
    }
    m_rowStart = block.data;
    m_cursor = block.data + begun;
    m_limit = block.data + capacity;
}

qint64 RowStore::commitRow()
{
    Block &block = m_blocks.last();
    const qint64 place = (qint64(m_blocks.size() - 1) << 32) | qint64(m_rowStart - block.data);
    m_stored += m_cursor - m_rowStart;
    block.used = m_cursor - block.data;
    m_rowStart = m_cursor;
    return place;
}

void RowStore::append(const QVector<QVariant> &row)
{
    m_offsets.push_back(encode(row));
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
    m_offsets.erase(size_t(row));
    compactIfWasteful();
}

void RowStore::compactIfWasteful()
{
    if (m_unused < 1 << 20 || m_unused < m_stored / 2)
        return;
    RowStore packed;
    for (int i = 0; i < size(); ++i) {
        const char *p = rowStart(i);
        const quint32 columns = cellCount(p);
        packed.append(row(i, int(columns)));
    }
    *this = std::move(packed);
}

QVector<QVariant> RowStore::row(int row, int columns) const
{
    const char *p = rowStart(row);
    const quint32 stored = cellCount(p);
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
    const quint32 stored = cellCount(p);
    if (column < 0 || quint32(column) >= stored)
        return QVariant();
    for (int i = 0; i < column; ++i)
        readCell(p, false);
    return readCell(p, true);
}
