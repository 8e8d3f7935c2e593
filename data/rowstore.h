#pragma once
#include <QByteArray>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// Where each row of a RowStore starts: an array that grows without copying.
// Past a huge page it is mapped and grown by remapping (the kernel moves its
// pages over); a vector copies itself whole at every doubling, touching
// fresh pages twice over for a million-row list.
class RowPlaces
{
public:
    RowPlaces() = default;
    RowPlaces(RowPlaces &&other) noexcept { *this = std::move(other); }
    RowPlaces &operator=(RowPlaces &&other) noexcept;
    RowPlaces(const RowPlaces &) = delete;
    RowPlaces &operator=(const RowPlaces &) = delete;
    ~RowPlaces() { release(); }

    size_t size() const { return m_size; }
    qint64 operator[](size_t i) const { return m_data[i]; }
    qint64 &operator[](size_t i) { return m_data[i]; }
    void push_back(qint64 place)
    {
        if (m_size == m_capacity)
            grow();
        m_data[m_size++] = place;
    }
    void erase(size_t i);
    void clear() { release(); } // gives the memory back

private:
    void grow();
    void release();
    bool mapped() const;

    qint64 *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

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
        m_column = 0;
        if (m_columnWords.size() < size_t(columns))
            m_columnWords.resize(size_t(std::min(columns, MaxWordColumns)));
        if (columns < 0xff) {
            *room(1) = char(columns);
            return;
        }
        char *p = room(1 + sizeof(quint32));
        *p = char(0xff);
        const quint32 count = quint32(columns);
        std::memcpy(p + 1, &count, sizeof count);
    }
    void addNull()
    {
        ++m_column;
        *room(1) = Null;
    }
    void addInteger(qint64 value)
    {
        ++m_column;
        addShortInteger(Integer, value);
    }
    void addDouble(double value)
    {
        ++m_column;
        // Amounts are mostly whole: those go in the few bytes of an integer.
        if (value >= -2147483648.0 && value <= 2147483647.0 && value == double(qint64(value)) &&
            !(value == 0 && std::signbit(value))) {
            addShortInteger(WholeDouble, qint64(value));
            return;
        }
        // And most others are whole cents: kept as that number of cents when
        // it gives back this very double.
        if (value != 0 && std::fabs(value) < 1e13) {
            const double scaled = value * 100;
            const auto cents = qint64(scaled + (scaled < 0 ? -0.5 : 0.5)); // nearest, without a call
            if (fromCents(cents) == value) {
                addShortInteger(Cents, cents);
                return;
            }
        }
        char *p = room(1 + sizeof value);
        *p = Double;
        std::memcpy(p + 1, &value, sizeof value);
    }
    // The double cents / 100 (read back as that), for a text that gave the
    // amount in cents; kept as addDouble() would keep it. Not for zero,
    // whose sign only a double holds.
    void addCents(qint64 cents)
    {
        const qint64 whole = cents / 100;
        if (whole * 100 == cents && whole >= -2147483648LL && whole <= 2147483647LL) {
            ++m_column;
            addShortInteger(WholeDouble, whole);
            return;
        }
        if (cents <= -(qint64(1) << 53) || cents >= (qint64(1) << 53)) {
            addDouble(fromCents(cents));
            return;
        }
        ++m_column;
        addShortInteger(Cents, cents);
    }
    void addText(const char *utf8, qsizetype length)
    {
        const int column = m_column++;
        if (length == WallClockLength && addWallClock(utf8))
            return;
        if (length > 0 && length <= MaxWordLength && column < int(m_columnWords.size()) &&
            addWord(column, utf8, length))
            return;
        if (length < 0x100) {
            char *p = room(2 + length);
            *p = ShortText;
            p[1] = char(quint8(length));
            std::memcpy(p + 2, utf8, size_t(length));
            return;
        }
        addLongText(utf8, length);
    }
    // A "yyyy-MM-dd HH:mm:ss" that is a valid date and time stored as one,
    // as addText() would; false (nothing stored) for any other text.
    bool addWallClockText(const char *utf8, qsizetype length)
    {
        if (length != WallClockLength || !addWallClock(utf8))
            return false;
        ++m_column;
        return true;
    }
    void addValue(const QVariant &value); // as append() stores it
    void endRow() { m_offsets.push_back(commitRow()); }
    void replace(int row, const QVector<QVariant> &values);
    void remove(int row);
    QVector<QVariant> row(int row, int columns) const;
    QVariant cell(int row, int column) const;
    // The distinct short texts kept once (see addWord).
    int wordCount() const { return int(m_words.size()); }

private:
    // A cell is a tag byte and its bytes. Integers (and whole doubles) keep
    // only the low bytes that sign-extend back to their value: the tag's low
    // four bits say how many (1 to 8). A row starts with its cell count, one
    // byte below 255, else 255 and four bytes.
    // A text that is a valid "yyyy-MM-dd HH:mm:ss" is kept as its seconds
    // since 0000-03-01 in five bytes, and written back digit for digit.
    enum Tag : char {
        Null = 0,
        Double = 2,
        Text = 3,
        ShortText = 4,
        WallClock = 5,
        Word1 = 6, // a word of the store: its number in one byte
        Word2 = 7, // in two bytes
        Integer = 0x10,
        WholeDouble = 0x20,
        Cents = 0x30 // a double kept as its number of hundredths
    };
    static double fromCents(qint64 cents) { return double(cents) / 100; }
    static constexpr qsizetype WallClockLength = 19;
    bool addWallClock(const char *text);
    // A column's short texts that repeat (a fee name, a payment method, an
    // operator) are kept once as words of the store, a cell holding the
    // word's number: two million lines' fee names take 2 bytes each instead
    // of 15. A column's first WordsPerColumn distinct texts become words;
    // once it has that many, its other texts are stored as they are.
    static constexpr qsizetype MaxWordLength = 32;
    static constexpr int WordsPerColumn = 16;
    static constexpr int MaxWordColumns = 64;
    static constexpr size_t MaxWords = 0xffff;
    // A text's first eight bytes as one number: most texts that are not a
    // given word differ from it there, told apart without reading the word.
    static quint64 headOf(const char *utf8, qsizetype length)
    {
        quint64 head = 0;
        std::memcpy(&head, utf8, size_t(std::min<qsizetype>(length, 8)));
        return head;
    }
    // Where a text's word is looked for first: its head and length mixed
    // into one of 64 slots. Two words may share a slot (the later one is
    // found by going through them all).
    static int slotOf(quint64 head, qsizetype length)
    {
        return int(((head ^ quint64(length)) * 0x9E3779B97F4A7C15ULL) >> 58);
    }
    struct ColumnWords
    {
        quint16 ids[WordsPerColumn];
        quint64 heads[WordsPerColumn];
        quint8 lengths[WordsPerColumn];
        quint8 bySlot[64] = {}; // a word's place among them + 1, 0 for none
        int count = 0;
        bool off = false; // its texts do not repeat: not looked up any more
        int hits = 0;
        int misses = 0; // once its words are all taken
    };
    bool addWord(int column, const char *utf8, qsizetype length)
    {
        ColumnWords &words = m_columnWords[size_t(column)];
        if (words.off)
            return false;
        const quint64 head = headOf(utf8, length);
        const auto isWord = [&](int i) {
            return words.lengths[i] == length && words.heads[i] == head &&
                   (length <= 8 ||
                    std::memcmp(m_words[words.ids[i]].constData() + 8, utf8 + 8, size_t(length - 8)) == 0);
        };
        const int slot = slotOf(head, length);
        int found = words.bySlot[slot] - 1;
        if (found < 0 || !isWord(found)) {
            found = -1;
            for (int i = 0; i < words.count && found < 0; ++i)
                if (isWord(i))
                    found = i;
        }
        if (found >= 0) {
            ++words.hits;
            addWordNumber(words.ids[found]);
            return true;
        }
        if (words.count == WordsPerColumn || m_words.size() >= MaxWords) {
            // A column of names or messages: after a few hundred texts that
            // are no word, more are not worth the looking up.
            if (++words.misses > 256 && words.misses > words.hits)
                words.off = true;
            return false;
        }
        const auto id = quint16(m_words.size());
        m_words.emplace_back(utf8, length);
        m_wordTexts.push_back(QString::fromUtf8(utf8, length));
        words.ids[words.count] = id;
        words.heads[words.count] = head;
        words.lengths[words.count] = quint8(length);
        if (words.bySlot[slot] == 0)
            words.bySlot[slot] = quint8(words.count + 1);
        ++words.count;
        addWordNumber(id);
        return true;
    }
    void addWordNumber(quint16 id)
    {
        if (id < 0x100) {
            char *p = room(2);
            p[0] = Word1;
            p[1] = char(quint8(id));
            return;
        }
        char *p = room(3);
        p[0] = Word2;
        p[1] = char(quint8(id));
        p[2] = char(quint8(id >> 8));
    }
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
    void addShortInteger(Tag tag, qint64 value)
    {
        // The bits that matter, the sign's included, in whole bytes.
        const int bytes = std::max(1, (64 - __builtin_clrsbll(value) + 7) / 8);
        const quint64 bits = quint64(value);
        if constexpr (std::endian::native == std::endian::little) {
            // All eight bytes written at once, the cursor then put back
            // after the ones kept.
            char *p = room(1 + sizeof bits);
            *p = char(tag | bytes);
            std::memcpy(p + 1, &bits, sizeof bits);
            m_cursor -= qsizetype(sizeof bits) - bytes;
        } else {
            char *p = room(1 + bytes);
            *p = char(tag | bytes);
            for (int i = 0; i < bytes; ++i)
                p[1 + i] = char(quint8(bits >> (8 * i)));
        }
    }
    void addLongText(const char *utf8, qsizetype length);
    QVariant readCell(const char *&p, bool wanted) const;
    void grow(qsizetype bytes); // a new block, holding the row begun so far and `bytes` more
    qint64 commitRow(); // returns the row's place
    const char *rowStart(int row) const;
    void compactIfWasteful();
    static void release(const Block &block);
    void freeBlocks();

    QVector<Block> m_blocks;
    RowPlaces m_offsets; // block index << 32 | position in the block
    char *m_rowStart = nullptr; // the row being written: from here
    char *m_cursor = nullptr; // to here
    char *m_limit = nullptr; // the end of the last block
    qsizetype m_stored = 0; // bytes in the blocks
    qsizetype m_unused = 0; // bytes of replaced or removed rows
    std::vector<QByteArray> m_words; // short texts kept once, by number
    std::vector<QString> m_wordTexts; // and as read back (shared, not decoded per cell)
    std::vector<ColumnWords> m_columnWords; // each column's words
    int m_column = 0; // the cell of the row being written
};
