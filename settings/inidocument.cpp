#include "settings/inidocument.h"

#include <QDataStream>
#include <QtEndian>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Value = IniDocument::Value;

// Characters that end a run of plain text while lines are split.
enum : unsigned char { Space = 0x1, Special = 0x2 };

constexpr std::array<unsigned char, 256> characterTraits = [] {
    std::array<unsigned char, 256> traits {};
    traits[static_cast<unsigned char>('\t')] = Space;
    traits[static_cast<unsigned char>(' ')] = Space;
    traits[static_cast<unsigned char>('\n')] = Space | Special;
    traits[static_cast<unsigned char>('\r')] = Space | Special;
    traits[static_cast<unsigned char>('"')] = Special;
    traits[static_cast<unsigned char>(';')] = Special;
    traits[static_cast<unsigned char>('=')] = Special;
    traits[static_cast<unsigned char>('\\')] = Special;
    return traits;
}();

bool isSpace(char c) { return characterTraits[static_cast<unsigned char>(c)] & Space; }
bool isSpecial(char c) { return characterTraits[static_cast<unsigned char>(c)] & Special; }

struct Line
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1; // the first '=' outside quotes, as an offset in the data
    bool unclosed = false; // a quote left open: the line runs to the end of the data
};

// The next logical line from pos on. Blank lines and lines starting with ';'
// are skipped; a backslash takes the next character (a line end too) into
// the line, quotes may span lines, and an unquoted ';' ends the line.
bool nextLine(QByteArrayView data, qsizetype &pos, Line &line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    qsizetype equals = -1;
    qsizetype start = pos;
    while (start < size && isSpace(data[start]))
        ++start;

    qsizetype i = start;
    while (i < size) {
        const char c = data[i];
        ++i;
        if (!isSpecial(c))
            continue;
        if (c == '=') {
            if (!inQuotes && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                if (i < size) {
                    const char after = data[i];
                    // \n, \r, \r\n and \n\r all end a line.
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.start = start;
    line.length = i - start;
    line.equals = equals;
    line.unclosed = inQuotes;
    return line.length > 0;
}

// A key or section name: '\' stands for '/', %XX and %UXXXX for any character.
void appendUnescapedKey(QByteArrayView key, QString &result)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    result.reserve(result.size() + size);
    qsizetype i = 0;
    while (i < size) {
        const QChar c = decoded[i];
        if (c == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == size - 1) {
            result += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (decoded[first] == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= size ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
}

void appendHex(QByteArray &result, uint code)
{
    result += "\\x";
    result += QByteArray::number(code, 16);
}

void appendEscapedKey(QStringView key, QByteArray &result)
{
    for (qsizetype i = 0; i < key.size(); ++i) {
        uint c = key[i].unicode();
        // A backslash just before the '=' would hide it: a last '/' is %2F.
        if (c == '/' && i + 1 < key.size()) {
            result += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                   || c == '-' || c == '.') {
            result += char(c);
        } else if (c <= 0xFF) {
            result += '%';
            result += QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        } else {
            result += "%U";
            result += QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
        }
    }
}

// The end of the run of characters from i on that UTF-8 spells as they
// are: none below 0x80, surrogates only in pairs. i itself for a lone
// surrogate.
qsizetype endOfUtf8Run(const QString &text, qsizetype i)
{
    qsizetype end = i;
    while (end < text.size()) {
        const QChar c = text[end];
        if (c.unicode() < 0x80 || c.isLowSurrogate())
            break;
        if (c.isHighSurrogate()) {
            if (end + 1 >= text.size() || !text[end + 1].isLowSurrogate())
                break;
            ++end;
        }
        ++end;
    }
    return end;
}

// Appends characters below 0x80 as the bytes they are.
void appendAscii(QStringView run, QByteArray &result)
{
    const qsizetype at = result.size();
    result.resize(at + run.size());
    char *out = result.data() + at;
    for (const QChar c : run)
        *out++ = char(c.unicode());
}

void appendEscapedText(const QString &text, QByteArray &result)
{
    // QSettings writes these forms byte by byte, the rest as UTF-8.
    const bool utf8 = !text.startsWith(QLatin1StringView("@ByteArray("))
            && !text.startsWith(QLatin1StringView("@Variant(")) && !text.startsWith(QLatin1StringView("@DateTime("));
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const qsizetype startPos = result.size();
    const qsizetype size = text.size();

    for (qsizetype i = 0; i < size; ++i) {
        // A run of printable ASCII, which stands for itself.
        if (!escapeNextIfDigit) {
            qsizetype end = i;
            for (; end < size; ++end) {
                const char16_t c = text[end].unicode();
                if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
                    break;
                if (c == ';' || c == ',' || c == '=')
                    needsQuotes = true;
            }
            if (end > i) {
                appendAscii(QStringView(text).sliced(i, end - i), result);
                i = end - 1;
                continue;
            }
        }
        const QChar qc = text[i];
        const uint c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // After a numeric escape a digit would extend it: it is escaped too.
        if (escapeNextIfDigit && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            appendHex(result, c);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case '\0': result += "\\0"; escapeNextIfDigit = true; break;
        case '\a': result += "\\a"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\v': result += "\\v"; break;
        case '"':
        case '\\':
            result += '\\';
            result += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && !utf8)) {
                appendHex(result, c);
                escapeNextIfDigit = true;
            } else if (!utf8 || c < 0x80) {
                result += char(c);
            } else if (const qsizetype end = endOfUtf8Run(text, i); end > i) {
                result += toUtf8(QStringView(text).sliced(i, end - i));
                i = end - 1;
            } else {
                // UTF-8 has no form for half a pair; the escape keeps it.
                appendHex(result, c);
                escapeNextIfDigit = true;
            }
        }
    }

    if (needsQuotes
        || (startPos < result.size() && (result.at(startPos) == ' ' || result.at(result.size() - 1) == ' '))) {
        result.insert(startPos, '"');
        result += '"';
    }
}

void chopTrailingSpaces(QString &text, qsizetype limit)
{
    qsizetype n = text.size();
    while (n > limit && (text[n - 1] == u' ' || text[n - 1] == u'\t'))
        --n;
    text.truncate(n);
}

char simpleEscape(char code)
{
    switch (code) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"': return '"';
    case '?': return '?';
    case '\'': return '\'';
    case '\\': return '\\';
    default: return 0;
    }
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Reads a value: blanks around items dropped unless quoted, backslash
// escapes (named, \x hex, octal, line continuations), commas outside quotes
// separating the items of a list.
class ValueReader
{
public:
    explicit ValueReader(QByteArrayView text) : m_text(text) { m_current.reserve(text.size()); }

    Value read()
    {
        skipSpaces();
        for (;;) {
            if (atEnd()) {
                // Blanks at the end of an item are dropped, unless it was
                // quoted or ended within an escape.
                if (!m_currentIsQuoted)
                    chopTrailingSpaces(m_current, m_chopLimit);
                break;
            }
            const char c = m_text[m_i];
            if (c == '\\') {
                if (!readEscape())
                    break;
            } else if (c == '"') {
                readQuote();
            } else if (c == ',' && !m_inQuotes) {
                endItem();
            } else {
                readRun();
            }
        }
        if (!m_isList)
            return Value { m_current, {}, false };
        m_items.append(m_current);
        return Value { {}, m_items, true };
    }

private:
    bool atEnd() const { return m_i >= m_text.size(); }

    // Blanks from here on are dropped; those before stay.
    void skipSpaces()
    {
        while (!atEnd() && (m_text[m_i] == ' ' || m_text[m_i] == '\t'))
            ++m_i;
        m_chopLimit = m_current.size();
    }

    // The backslash escape here. False when the text ends within it.
    bool readEscape()
    {
        ++m_i;
        if (atEnd())
            return false;
        const char code = m_text[m_i++];
        if (const char plain = simpleEscape(code)) {
            m_current += QLatin1Char(plain);
        } else if (code == 'x') {
            if (atEnd())
                return false;
            if (isHexDigit(m_text[m_i]))
                return readNumber(true, 0);
        } else if (code >= '0' && code <= '7') {
            return readNumber(false, char16_t(code - '0'));
        } else if (code == '\n' || code == '\r') {
            // A line continuation; "\r\n" and "\n\r" count as one line end.
            if (!atEnd() && (m_text[m_i] == '\n' || m_text[m_i] == '\r') && m_text[m_i] != code)
                ++m_i;
        } // any other character is dropped
        m_chopLimit = m_current.size();
        return true;
    }

    // The digits of a hex or octal escape from here on, added to value.
    // False when they run to the end of the text.
    bool readNumber(bool hex, char16_t value)
    {
        for (; !atEnd(); ++m_i) {
            const char c = m_text[m_i];
            if (!(hex ? isHexDigit(c) : (c >= '0' && c <= '7')))
                break;
            value = char16_t(hex ? (value << 4) + hexValue(c) : (value << 3) + (c - '0'));
        }
        m_current += QChar(value);
        if (atEnd())
            return false;
        m_chopLimit = m_current.size();
        return true;
    }

    void readQuote()
    {
        ++m_i;
        m_currentIsQuoted = true;
        m_inQuotes = !m_inQuotes;
        if (!m_inQuotes)
            skipSpaces();
    }

    // A comma outside quotes: the item so far is one of a list.
    void endItem()
    {
        if (!m_currentIsQuoted)
            chopTrailingSpaces(m_current, m_chopLimit);
        m_isList = true;
        m_items.append(m_current);
        m_current.clear();
        m_currentIsQuoted = false;
        ++m_i;
        skipSpaces();
    }

    // Text up to the next backslash, quote or comma, as UTF-8 (one decoder
    // for the whole value, so a character may span the pieces).
    void readRun()
    {
        qsizetype end = m_i + 1;
        while (end < m_text.size() && m_text[end] != '\\' && m_text[end] != '"' && m_text[end] != ',')
            ++end;
        m_current += m_fromUtf8(m_text.sliced(m_i, end - m_i));
        m_i = end;
    }

    QByteArrayView m_text;
    qsizetype m_i = 0;
    QStringDecoder m_fromUtf8 { QStringDecoder::Utf8 };
    QString m_current;
    QStringList m_items;
    qsizetype m_chopLimit = 0; // blanks before this in m_current stay
    bool m_isList = false;
    bool m_inQuotes = false;
    bool m_currentIsQuoted = false;
};

Value unescapedValue(QByteArrayView text)
{
    return ValueReader(text).read();
}

// A key of letters, digits, '_', '-' and '.' only, which stand for themselves.
bool isPlainKey(QByteArrayView name)
{
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
              || c == '.'))
            return false;
    }
    return true;
}

// A value that is its own text: no escapes, quotes or list, nothing blank to trim.
bool isPlainValue(QByteArrayView value)
{
    if (value.isEmpty())
        return true;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(value.front()) || blank(value.back()))
        return false;
    for (const char c : value) {
        if (c == '\\' || c == '"' || c == ',')
            return false;
    }
    return true;
}

// QString's own order (UTF-16 code units), without its general-purpose
// entry point: sorting many keys spends its time here.
bool keyLess(const QString &a, const QString &b)
{
    return std::u16string_view(reinterpret_cast<const char16_t *>(a.utf16()), size_t(a.size()))
            < std::u16string_view(reinterpret_cast<const char16_t *>(b.utf16()), size_t(b.size()));
}

// The section a header names, as a key prefix.
QString sectionPrefix(QByteArrayView header)
{
    qsizetype close = header.indexOf(']');
    if (close < 0)
        close = header.size();
    const QByteArrayView name = header.first(close).sliced(1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    QString prefix;
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        prefix = QString::fromLatin1(name.sliced(1));
    else
        appendUnescapedKey(name, prefix);
    prefix += u'/';
    return prefix;
}

// Arguments of "@Rect(1 2 3 4)" and its kin, split at blanks from the '(' at open.
QStringList splitArguments(const QString &text, qsizetype open)
{
    QStringList result;
    QString item;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u')') {
            result.append(item);
        } else if (c == u' ') {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

// Types whose stream form has no count to trust.
bool isPlainType(quint32 type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

// The value QSettings makes of a stored text.
QVariant variantOf(const QString &text)
{
    if (!text.startsWith(u'@'))
        return QVariant(text);
    if (text.endsWith(u')')) {
        if (text.startsWith(QLatin1StringView("@ByteArray(")))
            return QVariant(QStringView(text).sliced(11).chopped(1).toLatin1());
        if (text.startsWith(QLatin1StringView("@String(")))
            return QVariant(QStringView(text).sliced(8).chopped(1).toString());
        if (text.startsWith(QLatin1StringView("@Variant(")) || text.startsWith(QLatin1StringView("@DateTime("))) {
            const bool dateTime = text[1] == u'D';
            QByteArray bytes = QStringView(text).sliced(dateTime ? 10 : 9).toLatin1();
            // A stored container's count is trusted by the stream and may
            // ask for gigabytes: only plain values are decoded, anything
            // else reads as an empty text.
            if (bytes.size() >= 4 && !isPlainType(qFromBigEndian<quint32>(bytes.constData())))
                return QVariant(QString());
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant result;
            stream >> result;
            return result;
        }
        if (text.startsWith(QLatin1StringView("@Rect("))) {
            const QStringList a = splitArguments(text, 5);
            if (a.size() == 4)
                return QVariant(QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()));
        } else if (text.startsWith(QLatin1StringView("@Size("))) {
            const QStringList a = splitArguments(text, 5);
            if (a.size() == 2)
                return QVariant(QSize(a[0].toInt(), a[1].toInt()));
        } else if (text.startsWith(QLatin1StringView("@Point("))) {
            const QStringList a = splitArguments(text, 6);
            if (a.size() == 2)
                return QVariant(QPoint(a[0].toInt(), a[1].toInt()));
        } else if (text == QLatin1StringView("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1StringView("@@")))
        return QVariant(text.sliced(1));
    return QVariant(text);
}

QVariant variantOf(const QStringList &items)
{
    QStringList texts = items;
    for (QString &item : texts) {
        if (!item.startsWith(u'@'))
            continue;
        if (item.size() < 2 || item[1] != u'@') {
            QVariantList variants;
            variants.reserve(items.size());
            for (const QString &each : items)
                variants.append(variantOf(each));
            return variants;
        }
        item.remove(0, 1);
    }
    return texts;
}

constexpr QByteArrayView ByteOrderMark("\xef\xbb\xbf");

// A stretch of the file under one header, or before the first: where the
// header's logical line starts (-1 for none) and the text after it.
struct Piece
{
    QString prefix; // the section, as a key prefix
    qsizetype header = -1;
    qsizetype bodyStart = 0;
    qsizetype bodyEnd = 0;
};

// The pieces of a file in file order, as QSettings splits it: a header is a
// logical line that starts with '['. The first piece, of the general
// section, starts at the file's first byte, before any byte order mark.
std::vector<Piece> piecesOf(QByteArrayView data)
{
    std::vector<Piece> pieces(1);
    qsizetype pos = data.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    Line line;
    while (nextLine(data, pos, line)) {
        if (data[line.start] != '[')
            continue;
        pieces.back().bodyEnd = line.start;
        pieces.push_back({ sectionPrefix(data.sliced(line.start, line.length)), line.start, pos, 0 });
    }
    pieces.back().bodyEnd = data.size();
    return pieces;
}

QByteArrayView bodyOf(QByteArrayView data, const Piece &piece)
{
    return data.sliced(piece.bodyStart, piece.bodyEnd - piece.bodyStart);
}

// The sections of a file as QSettings splits them: each name (as a key
// prefix) with its text, the pieces of a name that occurs more than once
// joined by a line end.
std::map<QString, QByteArray> sectionsOf(QByteArrayView data, const std::vector<Piece> &pieces)
{
    std::map<QString, QByteArray> sections;
    for (const Piece &piece : pieces) {
        QByteArray &body = sections[piece.prefix];
        if (!body.isEmpty())
            body += '\n';
        body += bodyOf(data, piece);
    }
    return sections;
}

std::map<QString, QByteArray> splitSections(QByteArrayView data)
{
    return sectionsOf(data, piecesOf(data));
}

// The keys of a section's lines, each prefixed, in file order.
void appendKeyLines(const QString &prefix, QByteArrayView body, std::vector<std::pair<QString, Value>> &entries)
{
    qsizetype pos = 0;
    Line line;
    while (nextLine(body, pos, line)) {
        if (line.equals < 0)
            continue;
        const QByteArrayView text = body.sliced(line.start, line.length);
        const qsizetype equals = line.equals - line.start;
        const QByteArrayView name = text.first(equals).trimmed();
        QString key = prefix;
        if (isPlainKey(name))
            key += QLatin1StringView(name);
        else
            appendUnescapedKey(name, key);
        const QByteArrayView value = text.sliced(equals + 1);
        if (isPlainValue(value))
            entries.emplace_back(std::move(key), Value { QString::fromUtf8(value), {}, false });
        else
            entries.emplace_back(std::move(key), unescapedValue(value));
    }
}

// Sorted by key, the last of equal keys kept.
std::vector<std::pair<QString, Value>> sortedKeys(std::vector<std::pair<QString, Value>> all)
{
    std::vector<std::pair<QString, Value>> sorted;
    sorted.reserve(all.size());
    const auto add = [&](std::pair<QString, Value> &entry) {
        if (!sorted.empty() && sorted.back().first == entry.first)
            sorted.back().second = std::move(entry.second);
        else
            sorted.push_back(std::move(entry));
    };
    // Files QSettings wrote are sorted already; others are sorted by
    // index, equal keys kept in reading order.
    const auto byKey = [](const auto &a, const auto &b) { return keyLess(a.first, b.first); };
    if (std::is_sorted(all.begin(), all.end(), byKey)) {
        for (auto &entry : all)
            add(entry);
        return sorted;
    }
    std::vector<std::uint32_t> order(all.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (keyLess(all[a].first, all[b].first))
            return true;
        return !keyLess(all[b].first, all[a].first) && a < b;
    });
    for (const std::uint32_t i : order)
        add(all[i]);
    return sorted;
}

// How many line ends ("\n", "\r\n" or "\r") the text ends with.
int trailingLineEnds(const QByteArray &text)
{
    int ends = 0;
    qsizetype i = text.size();
    while (i > 0 && (text[i - 1] == '\n' || text[i - 1] == '\r')) {
        if (text[i - 1] == '\n' && i > 1 && text[i - 2] == '\r')
            --i;
        --i;
        ++ends;
    }
    return ends;
}

// The header QSettings writes for a section: the general one, or a name.
QByteArray sectionHeader(QStringView name, bool general)
{
    if (general)
        return "[General]";
    QByteArray escaped;
    appendEscapedKey(name, escaped);
    // "[%General]" reads as a section named so, "[General]" as none.
    if (escaped.compare("general", Qt::CaseInsensitive) == 0)
        return "[%" + escaped + ']';
    return '[' + escaped + ']';
}

QByteArray headerOfPrefix(const QString &prefix)
{
    return prefix.isEmpty() ? sectionHeader(QStringView(), true) : sectionHeader(QStringView(prefix).chopped(1), false);
}

void appendValue(const Value &value, QByteArray &result)
{
    if (!value.isList)
        appendEscapedText(value.text, result);
    for (qsizetype i = 0; i < value.items.size(); ++i) {
        if (i != 0)
            result += ", ";
        appendEscapedText(value.items[i], result);
    }
}

// The length of the line end ("\r\n", "\n" or "\r") at pos; 0 for none.
qsizetype lineEndAt(QByteArrayView text, qsizetype pos)
{
    if (pos >= text.size())
        return 0;
    if (text[pos] == '\r')
        return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    return text[pos] == '\n' ? 1 : 0;
}

// A logical line as it lies in the file: where its physical line starts
// (before any indentation), where the line itself ends, and where its
// physical line ends (after a trailing comment and the line end).
struct PlacedLine
{
    qsizetype physicalStart = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype physicalEnd = 0;
    std::optional<QString> key; // relative to the section; none without '='
    bool unclosed = false;      // a quote left open to the end of the file
};

// The logical lines of a piece, placed in the whole file.
std::vector<PlacedLine> placedLines(QByteArrayView data, const Piece &piece)
{
    const QByteArrayView body = bodyOf(data, piece);
    std::vector<PlacedLine> lines;
    qsizetype pos = 0;
    Line line;
    while (nextLine(body, pos, line)) {
        PlacedLine placed;
        placed.start = line.start;
        placed.end = line.start + line.length;
        placed.physicalStart = line.start;
        while (placed.physicalStart > 0 && (body[placed.physicalStart - 1] == ' ' || body[placed.physicalStart - 1] == '\t'))
            --placed.physicalStart;
        qsizetype end = placed.end;
        while (end < body.size() && body[end] != '\n' && body[end] != '\r')
            ++end;
        placed.physicalEnd = end + lineEndAt(body, end);
        if (line.equals >= 0) {
            const QByteArrayView name = body.sliced(line.start, line.equals - line.start).trimmed();
            QString key;
            if (isPlainKey(name))
                key = QLatin1StringView(name);
            else
                appendUnescapedKey(name, key);
            placed.key = std::move(key);
        }
        placed.unclosed = line.unclosed;
        placed.physicalStart += piece.bodyStart;
        placed.start += piece.bodyStart;
        placed.end += piece.bodyStart;
        placed.physicalEnd += piece.bodyStart;
        lines.push_back(std::move(placed));
    }
    return lines;
}

// A key a save writes into its section: the key relative to the section,
// its value and its whole "key=value" line.
struct OwnLine
{
    QString key;
    Value value;
    QByteArray line;
};

// A section's own lines, sorted by key.
using OwnLines = std::vector<OwnLine>;

template<typename Entries>
auto lowerBound(Entries &entries, const QString &key)
{
    return std::lower_bound(entries.begin(), entries.end(), key, [](const auto &entry, const QString &k) {
        if constexpr (requires { entry.first; })
            return keyLess(entry.first, k);
        else
            return keyLess(entry.key, k);
    });
}

// The save's texts (full paths) as lines, by section prefix.
std::map<QString, OwnLines> ownLinesOf(const std::vector<std::pair<QString, QString>> &texts)
{
    std::map<QString, OwnLines> sections;
    for (const auto &[key, text] : texts) {
        const qsizetype slash = key.indexOf(u'/');
        const QString prefix = slash > 0 ? key.first(slash + 1) : QString();
        OwnLine own;
        own.key = key.sliced(prefix.size());
        IniDocument one;
        one.setText(own.key, text);
        own.value = one.values().front().second;
        appendEscapedKey(own.key, own.line);
        own.line += '=';
        appendValue(own.value, own.line);
        OwnLines &lines = sections[prefix];
        const auto at = lowerBound(lines, own.key);
        if (at != lines.end() && at->key == own.key)
            *at = std::move(own);
        else
            lines.insert(at, std::move(own));
    }
    return sections;
}

// The index of a relative key among lines; -1 when it is not there.
qsizetype indexOf(const OwnLines &lines, const QString &key)
{
    const auto at = lowerBound(lines, key);
    return at != lines.end() && at->key == key ? qsizetype(at - lines.begin()) : -1;
}

// The first line end of the text ("\r\n", "\n" or "\r"), else "\n".
QByteArray firstLineEnd(QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const qsizetype length = lineEndAt(text, i))
            return text.sliced(i, length).toByteArray();
    }
    return "\n";
}

// The end of the physical line from pos on.
qsizetype endOfPhysicalLine(QByteArrayView data, qsizetype pos)
{
    while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r')
        ++pos;
    return pos;
}

// A change to the file: the bytes from..to replaced by text.
struct Edit
{
    qsizetype from;
    qsizetype to;
    QByteArray text;
};

// The save's own key on a line that runs over several physical lines, a
// form neither this program nor QSettings writes: a quote never closed, or
// two that pair up across lines, read other lines into the key. The damage
// is the key's first physical line alone, and the edit replaces it by the
// key's new line. With multiLine every such line is taken so, else only
// one whose quote runs to the end of the file.
std::optional<Edit> damagedOwnLine(QByteArrayView data, const std::vector<Piece> &pieces, qsizetype from,
                                   const std::map<QString, OwnLines> &own, bool multiLine)
{
    for (const Piece &piece : pieces) {
        const auto section = own.find(piece.prefix);
        if (section == own.end() || piece.bodyEnd <= from)
            continue;
        for (const PlacedLine &line : placedLines(data, piece)) {
            const qsizetype end = endOfPhysicalLine(data, line.start);
            if (line.start < from || !line.key || end >= line.end || !(multiLine || line.unclosed))
                continue;
            if (const qsizetype index = indexOf(section->second, *line.key); index >= 0)
                return Edit { line.start, end, section->second[size_t(index)].line };
        }
    }
    return std::nullopt;
}

// The data with each damaged line of the save's own keys replaced, so that
// what followed it reads as lines again (which may show another such line,
// always after the one replaced: the lines before it read as they did).
// Nothing when no line is damaged.
std::optional<QByteArray> withDamagedLinesReplaced(QByteArrayView data, const std::vector<Piece> &pieces,
                                                   const std::map<QString, OwnLines> &own, bool multiLine)
{
    std::optional<Edit> edit = damagedOwnLine(data, pieces, 0, own, multiLine);
    if (!edit)
        return std::nullopt;
    QByteArray result = data.toByteArray();
    do {
        result.replace(edit->from, edit->to - edit->from, edit->text);
        edit = damagedOwnLine(result, piecesOf(result), edit->from + edit->text.size(), own, multiLine);
    } while (edit);
    return result;
}

// What must follow the data for a line put after it to read as a line of
// its own, every line before it read as it was; nothing when no line end
// would do (a quote left open at the end of the file).
std::optional<QByteArray> endingFor(QByteArrayView data, const QByteArray &lineEnd)
{
    const qsizetype begin = data.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    if (data.size() == begin)
        return QByteArray();
    qsizetype pos = begin;
    Line line;
    Line last;
    bool any = false;
    while (nextLine(data, pos, line)) {
        last = line;
        any = true;
    }
    const qsizetype from = any ? last.start : begin;
    for (const QByteArray &ending : { QByteArray(), lineEnd, lineEnd + lineEnd }) {
        const QByteArray probe = data.sliced(from).toByteArray() + ending + 'x';
        std::vector<Line> lines;
        qsizetype at = 0;
        while (nextLine(probe, at, line))
            lines.push_back(line);
        const bool lastUnchanged = !any || (lines.size() == 2 && lines.front().length == last.length);
        if (lastUnchanged && !lines.empty() && lines.size() == (any ? 2u : 1u)
            && lines.back().start == probe.size() - 1)
            return ending;
    }
    return std::nullopt;
}

QByteArray sectionText(const QString &prefix, const OwnLines &lines, const QByteArray &lineEnd)
{
    QByteArray text = headerOfPrefix(prefix) + lineEnd;
    for (const auto &entry : lines)
        text += entry.line + lineEnd;
    return text;
}

// Where a new line can go after a piece's last line (or after its header
// when it has none), with the bytes it needs before it; nothing when no
// line can follow there.
std::optional<Edit> placeAfter(QByteArrayView data, const Piece &piece, const std::vector<PlacedLine> &lines,
                               const QByteArray &lineEnd)
{
    qsizetype pos = lines.empty() ? piece.bodyStart : lines.back().physicalEnd;
    if (lines.empty()) {
        while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r')
            ++pos;
        pos += lineEndAt(data, pos);
    }
    if (pos < data.size())
        return Edit { pos, pos, QByteArray() };
    if (std::optional<QByteArray> ending = endingFor(data, lineEnd))
        return Edit { pos, pos, std::move(*ending) };
    return std::nullopt;
}

// The section's lines written into the pieces that hold it: a key's first
// line is replaced and its later ones dropped; a new key goes before the
// first remaining key of the section that sorts after it, else after the
// last line of its last piece, so a sorted section stays sorted. False when
// no piece can hold them: no header of the section, nor (for the general
// section) a key before the first header.
bool editSection(QByteArrayView data, const std::vector<Piece> &pieces, const QString &prefix, const OwnLines &own,
                 std::vector<Edit> &edits)
{
    const Piece *lastPiece = nullptr;
    std::vector<PlacedLine> placed; // the lines of every piece of the section, in file order
    std::vector<PlacedLine> lastLines;
    for (const Piece &piece : pieces) {
        if (piece.prefix != prefix)
            continue;
        std::vector<PlacedLine> lines = placedLines(data, piece);
        if (piece.header < 0 && std::none_of(lines.begin(), lines.end(), [](const PlacedLine &l) { return bool(l.key); }))
            continue;
        lastPiece = &piece;
        lastLines = lines;
        std::move(lines.begin(), lines.end(), std::back_inserter(placed));
    }
    if (!lastPiece)
        return false;

    // New lines end as the section's lines do.
    QByteArray lineEnd;
    for (const PlacedLine &line : placed) {
        if (line.physicalEnd > line.end) {
            lineEnd = firstLineEnd(data.sliced(line.end, line.physicalEnd - line.end));
            break;
        }
    }
    if (lineEnd.isEmpty())
        lineEnd = firstLineEnd(data);

    std::vector<bool> present(own.size(), false);
    std::vector<const PlacedLine *> remaining;
    for (const PlacedLine &line : placed) {
        const qsizetype index = line.key ? indexOf(own, *line.key) : -1;
        if (index < 0) {
            if (line.key)
                remaining.push_back(&line);
        } else if (present[size_t(index)]) {
            edits.push_back({ line.physicalStart, line.physicalEnd, QByteArray() });
        } else {
            present[size_t(index)] = true;
            edits.push_back({ line.start, line.end, own[size_t(index)].line });
            remaining.push_back(&line);
        }
    }
    std::optional<Edit> append;
    for (size_t i = 0; i < own.size(); ++i) {
        if (present[i])
            continue;
        const auto after = std::find_if(remaining.begin(), remaining.end(),
                                        [&](const PlacedLine *line) { return keyLess(own[i].key, *line->key); });
        if (after != remaining.end()) {
            edits.push_back({ (*after)->physicalStart, (*after)->physicalStart, own[i].line + lineEnd });
            continue;
        }
        if (!append)
            append = placeAfter(data, *lastPiece, lastLines, lineEnd);
        if (append) {
            edits.push_back({ append->from, append->to, append->text + own[i].line + lineEnd });
            append->text.clear();
        } else {
            // A quote left open at the end of the file: before its line.
            const qsizetype at = lastLines.back().physicalStart;
            edits.push_back({ at, at, own[i].line + lineEnd });
        }
    }
    return true;
}

// New sections go at the end of the file, after a blank line. When a quote
// left open there would take them in, they go before the section of its
// line instead.
Edit placeSections(QByteArrayView data, const std::vector<Piece> &pieces, const QByteArray &sections,
                   const QByteArray &lineEnd)
{
    if (std::optional<QByteArray> ending = endingFor(data, lineEnd)) {
        QByteArray text = *ending;
        if (data.size() > (data.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0)) {
            for (int ends = trailingLineEnds(data.toByteArray() + text); ends < 2; ++ends)
                text += lineEnd;
        }
        return { data.size(), data.size(), text + sections };
    }
    const Piece &last = pieces.back();
    if (last.header >= 0) {
        qsizetype at = last.header;
        while (at > 0 && (data[at - 1] == ' ' || data[at - 1] == '\t'))
            --at;
        return { at, at, sections + lineEnd };
    }
    // A line of the general section: from it on, the file goes back into
    // that section under its header.
    const std::vector<PlacedLine> lines = placedLines(data, last);
    const qsizetype at = lines.empty() ? data.size() : lines.back().physicalStart;
    return { at, at, sections + lineEnd + headerOfPrefix(QString()) + lineEnd };
}

// The data with the save's lines written in, every other byte as it was;
// nothing when the edits would overlap.
std::optional<QByteArray> withOwnLines(QByteArrayView data, const std::vector<Piece> &pieces,
                                       const std::map<QString, OwnLines> &own)
{
    const QByteArray lineEnd = firstLineEnd(data);
    std::vector<Edit> edits;
    QByteArray sections;
    for (const auto &[prefix, lines] : own) {
        if (editSection(data, pieces, prefix, lines, edits))
            continue;
        if (!sections.isEmpty())
            sections += lineEnd;
        sections += sectionText(prefix, lines, lineEnd);
    }
    if (!sections.isEmpty())
        edits.push_back(placeSections(data, pieces, sections, lineEnd));

    // Insertions before what starts at the same place; equal ones in key order.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        if (a.from != b.from)
            return a.from < b.from;
        return (a.to == a.from) > (b.to == b.from);
    });
    QByteArray result;
    result.reserve(data.size() + 64 * qsizetype(edits.size()));
    qsizetype at = 0;
    for (const Edit &edit : edits) {
        if (edit.from < at)
            return std::nullopt;
        result += data.sliced(at, edit.from - at);
        result += edit.text;
        at = edit.to;
    }
    result += data.sliced(at);
    return result;
}

std::vector<std::pair<QString, Value>> keysOf(QByteArrayView body)
{
    std::vector<std::pair<QString, Value>> entries;
    appendKeyLines(QString(), body, entries);
    return sortedKeys(std::move(entries));
}

// Whether the edited data reads as the data did with the save's keys
// stored: the sections of the save hold exactly their keys, every other
// section reads as it did, and no section came or went but the save's.
bool readsAsEdited(QByteArrayView data, const std::vector<Piece> &pieces, QByteArrayView edited,
                   const std::map<QString, OwnLines> &own)
{
    const std::map<QString, QByteArray> before = sectionsOf(data, pieces);
    const std::map<QString, QByteArray> after = splitSections(edited);
    for (const auto &[prefix, body] : before) {
        if (!after.count(prefix))
            return false;
    }
    for (const auto &[prefix, body] : after) {
        const auto was = before.find(prefix);
        const auto lines = own.find(prefix);
        if (lines == own.end()) {
            if (was == before.end() || (body != was->second && keysOf(body) != keysOf(was->second)))
                return false;
            continue;
        }
        std::vector<std::pair<QString, Value>> expected;
        if (was != before.end())
            expected = keysOf(was->second);
        for (const OwnLine &line : lines->second) {
            const auto at = lowerBound(expected, line.key);
            if (at != expected.end() && at->first == line.key)
                at->second = line.value;
            else
                expected.emplace(at, line.key, line.value);
        }
        if (keysOf(body) != expected)
            return false;
    }
    return true;
}

// Whether every key of the data that is not the save's reads the same in
// the edited data: lines a damaged line had taken in may add keys, but
// none may be lost.
bool keepsOtherKeys(QByteArrayView data, QByteArrayView edited, const std::map<QString, OwnLines> &own)
{
    const IniDocument before = IniDocument::parse(data);
    const IniDocument after = IniDocument::parse(edited);
    for (const auto &[key, value] : before.values()) {
        const qsizetype slash = key.indexOf(u'/');
        const QString prefix = slash > 0 ? key.first(slash + 1) : QString();
        const auto section = own.find(prefix);
        if (section != own.end() && indexOf(section->second, key.sliced(prefix.size())) >= 0)
            continue;
        const auto at = lowerBound(after.values(), key);
        if (at == after.values().end() || at->first != key || at->second != value)
            return false;
    }
    return true;
}

} // namespace

IniDocument IniDocument::parse(QByteArrayView data)
{
    return parse(data, [](const QString &) { return true; });
}

IniDocument IniDocument::parse(QByteArrayView data, const std::function<bool(const QString &)> &wanted)
{
    // Sections in name order, lines in file order: the last of a key wins.
    std::vector<std::pair<QString, Value>> all;
    for (const auto &[prefix, body] : splitSections(data)) {
        if (wanted(prefix))
            appendKeyLines(prefix, body, all);
    }
    IniDocument document;
    document.m_values = sortedKeys(std::move(all));
    return document;
}

std::optional<QByteArray> IniDocument::edited(QByteArrayView data,
                                              const std::vector<std::pair<QString, QString>> &texts)
{
    // A line of an own key that runs over several physical lines is taken
    // as damage, its first physical line replaced. Where what followed it
    // then would lose a key or keep the save's keys from reading back (a
    // text quoted over several lines on purpose), the key's whole line, as
    // QSettings reads it, is its own, unless its quote is never closed.
    const std::map<QString, OwnLines> own = ownLinesOf(texts);
    const std::vector<Piece> pieces = piecesOf(data);
    for (const bool multiLine : { true, false }) {
        const std::optional<QByteArray> repaired = withDamagedLinesReplaced(data, pieces, own, multiLine);
        const QByteArrayView before = repaired ? QByteArrayView(*repaired) : data;
        const std::vector<Piece> repairedPieces = repaired ? piecesOf(before) : std::vector<Piece>();
        const std::vector<Piece> &beforePieces = repaired ? repairedPieces : pieces;
        const std::optional<QByteArray> result = withOwnLines(before, beforePieces, own);
        if (result && readsAsEdited(before, beforePieces, *result, own)
            && !(multiLine && repaired && !keepsOtherKeys(data, *result, own)))
            return result;
        if (!repaired)
            break; // the other way would make the same
    }
    return std::nullopt;
}

std::optional<QString> IniDocument::text(const QString &key) const
{
    const auto found = std::lower_bound(m_values.begin(), m_values.end(), key,
                                        [](const auto &entry, const QString &k) { return keyLess(entry.first, k); });
    if (found == m_values.end() || found->first != key)
        return std::nullopt;
    const Value &value = found->second;
    const QVariant variant = value.isList ? variantOf(value.items) : variantOf(value.text);
    if (!variant.isValid())
        return std::nullopt;
    return variant.toString();
}

void IniDocument::setText(const QString &key, const QString &text)
{
    // QSettings' own forms for a text that would otherwise read as another.
    QString stored = text;
    if (text.contains(QChar::Null))
        stored = QLatin1StringView("@String(") + text + u')';
    else if (text.startsWith(u'@'))
        stored.prepend(u'@');
    Value value { stored, {}, false };
    const auto at = std::lower_bound(m_values.begin(), m_values.end(), key,
                                     [](const auto &entry, const QString &k) { return keyLess(entry.first, k); });
    if (at != m_values.end() && at->first == key)
        at->second = std::move(value);
    else
        m_values.emplace(at, key, std::move(value));
}
