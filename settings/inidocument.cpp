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

// A value: blanks around items dropped unless quoted, backslash escapes
// (named, \x hex, octal, line continuations), commas outside quotes
// separating the items of a list.
Value unescapedValue(QByteArrayView text)
{
    enum class State { SkipSpaces, Normal, Hex, Octal };
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    QString current;
    current.reserve(text.size());
    QStringList items;
    bool isList = false;
    bool inQuotes = false;
    bool currentIsQuoted = false;
    bool chopAtEnd = false;
    char16_t escaped = 0;
    qsizetype chopLimit = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    State state = State::SkipSpaces;

    for (;;) {
        if (state == State::SkipSpaces) {
            while (i < size && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            state = State::Normal;
            chopLimit = current.size();
        }
        if (state == State::Hex || state == State::Octal) {
            const bool hex = state == State::Hex;
            if (i >= size) {
                current += QChar(escaped);
                break;
            }
            const char c = text[i];
            if (hex ? isHexDigit(c) : (c >= '0' && c <= '7')) {
                escaped = char16_t(hex ? (escaped << 4) + hexValue(c) : (escaped << 3) + (c - '0'));
                ++i;
                continue;
            }
            current += QChar(escaped);
            state = State::Normal;
            chopLimit = current.size();
            continue;
        }

        // State::Normal
        if (i >= size) {
            chopAtEnd = true;
            break;
        }
        const char c = text[i];
        if (c == '\\') {
            ++i;
            if (i >= size)
                break;
            const char code = text[i++];
            if (const char plain = simpleEscape(code)) {
                current += QLatin1Char(plain);
            } else if (code == 'x') {
                escaped = 0;
                if (i >= size)
                    break;
                if (isHexDigit(text[i])) {
                    state = State::Hex;
                    continue;
                }
            } else if (code >= '0' && code <= '7') {
                escaped = char16_t(code - '0');
                state = State::Octal;
                continue;
            } else if (code == '\n' || code == '\r') {
                if (i < size && (text[i] == '\n' || text[i] == '\r') && text[i] != code)
                    ++i;
            } // any other character is dropped
            chopLimit = current.size();
            continue;
        }
        if (c == '"') {
            ++i;
            currentIsQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                state = State::SkipSpaces;
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!currentIsQuoted)
                chopTrailingSpaces(current, chopLimit);
            isList = true;
            items.append(current);
            current.clear();
            currentIsQuoted = false;
            ++i;
            state = State::SkipSpaces;
            continue;
        }
        qsizetype j = i + 1;
        while (j < size && text[j] != '\\' && text[j] != '"' && text[j] != ',')
            ++j;
        current += fromUtf8(text.sliced(i, j - i));
        i = j;
    }
    if (chopAtEnd && !currentIsQuoted)
        chopTrailingSpaces(current, chopLimit);
    if (!isList)
        return Value { current, {}, false };
    items.append(current);
    return Value { {}, items, true };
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

// The sections of a file as QSettings splits them: each name (as a key
// prefix) with the text after its headers, the pieces of a name that
// occurs more than once joined by a line end. The general section's text
// starts at the file's first byte, before any byte order mark.
std::map<QString, QByteArray> splitSections(QByteArrayView data)
{
    std::map<QString, QByteArray> sections;
    QString current;
    qsizetype currentStart = 0;
    const auto flush = [&](qsizetype end) {
        QByteArray &body = sections[current];
        if (!body.isEmpty())
            body += '\n';
        body += data.sliced(currentStart, end - currentStart);
    };
    qsizetype pos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    Line line;
    while (nextLine(data, pos, line)) {
        const QByteArrayView text = data.sliced(line.start, line.length);
        if (!text.startsWith('['))
            continue;
        flush(line.start);
        current = sectionPrefix(text);
        currentStart = pos;
    }
    flush(data.size());
    return sections;
}

// The logical lines of a section's text. open tells whether the last runs
// to the end unfinished: then text after it would join it.
std::vector<QByteArrayView> logicalLines(QByteArrayView body, bool *open)
{
    std::vector<QByteArrayView> lines;
    qsizetype pos = 0;
    Line line;
    bool lastAtEnd = false;
    while (nextLine(body, pos, line)) {
        lines.push_back(body.sliced(line.start, line.length));
        lastAtEnd = pos == body.size();
    }
    if (open)
        *open = lastAtEnd;
    return lines;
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

// "key=value" lines, keys relative to their section.
void appendKeyLinesOf(const std::vector<std::pair<QString, Value>> &entries, QByteArray &result)
{
    for (const auto &[key, value] : entries) {
        appendEscapedKey(key, result);
        result += '=';
        appendValue(value, result);
        result += '\n';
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

// A logical line as it lies in its section's text: where its physical line
// starts (before any indentation), where the line itself ends, and where
// its physical line ends (after a trailing comment and the line end).
struct PlacedLine
{
    qsizetype physicalStart = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype physicalEnd = 0;
    std::optional<QString> key; // relative to the section; none without '='
};

std::vector<PlacedLine> placedLines(QByteArrayView body)
{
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
        lines.push_back(std::move(placed));
    }
    return lines;
}

// A section's text with the given lines (relative key, then the whole
// "key=value" line, sorted by key) written in, every other byte as it was:
// a key's first line is replaced and its later ones dropped; a new key goes
// before the first remaining key that sorts after it, else after the last
// line, so a sorted section stays sorted.
std::optional<QByteArray> withLines(QByteArrayView body, const std::vector<std::pair<QString, QByteArray>> &lines)
{
    const std::vector<PlacedLine> placed = placedLines(body);
    const auto indexOf = [&](const QString &key) -> qsizetype {
        const auto at = std::lower_bound(lines.begin(), lines.end(), key,
                                         [](const auto &entry, const QString &k) { return keyLess(entry.first, k); });
        return at != lines.end() && at->first == key ? qsizetype(at - lines.begin()) : -1;
    };
    // New lines end as the section's lines do.
    QByteArray lineEnd = "\n";
    for (const PlacedLine &line : placed) {
        if (line.physicalEnd > line.end) {
            qsizetype end = line.physicalEnd;
            while (end > line.end && (body[end - 1] == '\n' || body[end - 1] == '\r'))
                --end;
            lineEnd = body.sliced(end, line.physicalEnd - end).toByteArray();
            break;
        }
    }

    struct Edit
    {
        qsizetype from;
        qsizetype to;
        QByteArray text;
    };
    std::vector<Edit> edits;
    std::vector<bool> present(lines.size(), false);
    std::vector<const PlacedLine *> remaining;
    for (const PlacedLine &line : placed) {
        const qsizetype index = line.key ? indexOf(*line.key) : -1;
        if (index < 0) {
            if (line.key)
                remaining.push_back(&line);
            continue;
        }
        if (present[size_t(index)]) {
            edits.push_back({ line.physicalStart, line.physicalEnd, QByteArray() });
        } else {
            present[size_t(index)] = true;
            edits.push_back({ line.start, line.end, lines[size_t(index)].second });
            remaining.push_back(&line);
        }
    }
    qsizetype append = 0;
    if (!placed.empty())
        append = placed.back().physicalEnd;
    else
        append = lineEndAt(body, 0);
    const bool appendNeedsLineEnd = append > 0 && body[append - 1] != '\n' && body[append - 1] != '\r';
    for (size_t i = 0; i < lines.size(); ++i) {
        if (present[i])
            continue;
        const auto after = std::find_if(remaining.begin(), remaining.end(),
                                        [&](const PlacedLine *line) { return keyLess(lines[i].first, *line->key); });
        if (after != remaining.end())
            edits.push_back({ (*after)->physicalStart, (*after)->physicalStart, lines[i].second + lineEnd });
        else
            edits.push_back({ append, append, (appendNeedsLineEnd ? lineEnd : QByteArray()) + lines[i].second + lineEnd });
    }
    // Insertions before what starts at the same place; equal ones in key order.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        if (a.from != b.from)
            return a.from < b.from;
        return (a.to == a.from) > (b.to == b.from);
    });
    QByteArray result;
    result.reserve(body.size() + 64 * qsizetype(lines.size()));
    qsizetype at = 0;
    for (const Edit &edit : edits) {
        if (edit.from < at)
            return std::nullopt; // lines that share bytes: no edit in place
        result += body.sliced(at, edit.from - at);
        result += edit.text;
        at = edit.to;
    }
    result += body.sliced(at);
    return result;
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
    const std::map<QString, QByteArray> sections = splitSections(data);

    // With keepLines, a section of the texts keeps every line but those of
    // its keys byte for byte (other programs' values, which need not even
    // be UTF-8, among them); else, or where that would not read back so,
    // it is written anew in QSettings' form.
    const auto attempt = [&](bool keepLines) -> std::optional<QByteArray> {

        // The sections written anew: those of the texts, and any whose last
        // line runs to the end of the file unfinished (an open quote, a
        // backslash), which what follows it would change.
        std::map<QString, std::vector<std::pair<QString, Value>>> decoded;
        for (const auto &[key, text] : texts) {
            const qsizetype slash = key.indexOf(u'/');
            const QString prefix = slash > 0 ? key.first(slash + 1) : QString();
            if (!decoded.count(prefix)) {
                std::vector<std::pair<QString, Value>> lines;
                const auto found = sections.find(prefix);
                if (found != sections.end())
                    appendKeyLines(QString(), found->second, lines);
                decoded[prefix] = sortedKeys(std::move(lines));
            }
            IniDocument relative;
            relative.m_values = std::move(decoded[prefix]);
            relative.setText(key.sliced(prefix.size()), text);
            decoded[prefix] = std::move(relative.m_values);
        }
        // The sections of the texts that were there, with their keys' lines written in.
        std::map<QString, QByteArray> inPlace;
        if (keepLines) {
            std::map<QString, std::vector<std::pair<QString, QByteArray>>> linesOf;
            for (const auto &[key, text] : texts) {
                const qsizetype slash = key.indexOf(u'/');
                const QString prefix = slash > 0 ? key.first(slash + 1) : QString();
                const QString relativeKey = key.sliced(prefix.size());
                IniDocument one;
                one.setText(relativeKey, text);
                QByteArray line;
                appendEscapedKey(relativeKey, line);
                line += '=';
                appendValue(one.m_values.front().second, line);
                std::vector<std::pair<QString, QByteArray>> &lines = linesOf[prefix];
                const auto at = std::lower_bound(lines.begin(), lines.end(), relativeKey, [](const auto &entry, const QString &k) {
                    return keyLess(entry.first, k);
                });
                if (at != lines.end() && at->first == relativeKey)
                    at->second = std::move(line);
                else
                    lines.emplace(at, relativeKey, std::move(line));
            }
            for (const auto &[prefix, lines] : linesOf) {
                const auto found = sections.find(prefix);
                if (found == sections.end())
                    continue;
                std::optional<QByteArray> body = withLines(found->second, lines);
                if (!body)
                    return std::nullopt;
                inPlace[prefix] = std::move(*body);
            }
        }

        std::map<QString, std::vector<QByteArrayView>> kept;
        std::optional<QString> openAtEnd; // a kept section whose last line runs to the end
        for (const auto &[prefix, body] : sections) {
            if (decoded.count(prefix))
                continue;
            bool open = false;
            std::vector<QByteArrayView> lines = logicalLines(body, &open);
            if (open && keepLines && !openAtEnd) {
                // Kept too, at the end of the file, where nothing follows it.
                openAtEnd = prefix;
                kept[prefix] = std::move(lines);
            } else if (open) {
                std::vector<std::pair<QString, Value>> entries;
                appendKeyLines(QString(), body, entries);
                decoded[prefix] = sortedKeys(std::move(entries));
            } else if (!lines.empty()) {
                kept[prefix] = std::move(lines);
            }
        }

        std::map<QString, bool> order; // prefix -> written anew
        for (const auto &entry : decoded)
            order[entry.first] = true;
        for (const auto &entry : kept)
            order[entry.first] = false;

        std::vector<std::pair<QString, bool>> sequence(order.begin(), order.end());
        if (openAtEnd) {
            const auto at = std::find_if(sequence.begin(), sequence.end(),
                                         [&](const auto &entry) { return entry.first == *openAtEnd; });
            std::rotate(at, at + 1, sequence.end());
        }
        QByteArray result;
        result.reserve(data.size() + 64 * qsizetype(texts.size()) + 64);
        for (const auto &[prefix, anew] : sequence) {
            // A blank line before each header but the first, as QSettings writes.
            if (!result.isEmpty()) {
                for (int ends = trailingLineEnds(result); ends < 2; ++ends)
                    result += '\n';
            }
            result += headerOfPrefix(prefix);
            if (anew && !inPlace.count(prefix)) {
                result += '\n';
                appendKeyLinesOf(decoded.at(prefix), result);
            } else {
                const QByteArray &body = anew ? inPlace.at(prefix) : sections.at(prefix);
                if (!body.startsWith('\n') && !body.startsWith('\r'))
                    result += '\n';
                result += body;
            }
        }
        if (!result.isEmpty() && trailingLineEnds(result) == 0 && !openAtEnd)
            result += '\n';

        // Every section kept reads line for line as before, every section
        // written anew holds exactly its keys.
        const std::map<QString, QByteArray> written = splitSections(result);
        for (const auto &[prefix, body] : written) {
            const auto place = order.find(prefix);
            if (place == order.end()) {
                if (!logicalLines(body, nullptr).empty())
                    return std::nullopt;
            } else if (place->second) {
                std::vector<std::pair<QString, Value>> entries;
                appendKeyLines(QString(), body, entries);
                if (sortedKeys(std::move(entries)) != decoded.at(prefix))
                    return std::nullopt;
            } else if (logicalLines(body, nullptr) != kept.at(prefix)) {
                return std::nullopt;
            }
        }
        for (const auto &entry : order) {
            if (!written.count(entry.first))
                return std::nullopt;
        }
        return result;
    };
    if (std::optional<QByteArray> result = attempt(true))
        return result;
    return attempt(false);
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
