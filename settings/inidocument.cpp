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

#include <array>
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

void appendEscapedKey(const QString &key, QByteArray &result)
{
    result.reserve(result.size() + key.size() * 3 / 2);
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

void appendEscapedText(const QString &text, QByteArray &result)
{
    // QSettings writes these forms byte by byte, the rest as UTF-8.
    const bool utf8 = !text.startsWith(QLatin1StringView("@ByteArray("))
            && !text.startsWith(QLatin1StringView("@Variant(")) && !text.startsWith(QLatin1StringView("@DateTime("));
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const qsizetype startPos = result.size();
    result.reserve(startPos + text.size() * 3 / 2);

    for (qsizetype i = 0; i < text.size(); ++i) {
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
            } else if (!utf8) {
                result += char(c);
            } else if (qc.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                result += toUtf8(QStringView(text).sliced(i, 2));
                ++i;
            } else if (qc.isSurrogate()) {
                // UTF-8 has no form for half a pair; the escape keeps it.
                appendHex(result, c);
                escapeNextIfDigit = true;
            } else {
                result += toUtf8(QStringView(&qc, 1));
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
        return Value { { current }, false };
    items.append(current);
    return Value { items, true };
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

} // namespace

IniDocument IniDocument::parse(QByteArrayView data)
{
    return parse(data, [](const QString &) { return true; });
}

IniDocument IniDocument::parse(QByteArrayView data, const std::function<bool(const QString &)> &wanted)
{
    // Lines of a section in file order, sections in name order.
    std::map<QString, std::vector<std::pair<QString, Value>>> sections;
    using Lines = std::vector<std::pair<QString, Value>>;
    const auto addKeyLine = [](Lines *lines, const QString &section, QByteArrayView text, qsizetype equals) {
        if (!lines || equals < 0)
            return;
        QString key = section;
        appendUnescapedKey(text.first(equals).trimmed(), key);
        lines->emplace_back(std::move(key), unescapedValue(text.sliced(equals + 1)));
    };

    // A UTF-8 byte order mark is passed over when headers are looked for,
    // but QSettings reads the general section's lines from the file's
    // first byte: the mark then belongs to the first key.
    const bool byteOrderMark = data.startsWith("\xef\xbb\xbf");
    bool generalPending = byteOrderMark;
    const auto readGeneralSection = [&](qsizetype end) {
        generalPending = false;
        if (!wanted(QString()))
            return;
        const QByteArrayView chunk = data.first(end);
        Lines *lines = &sections[QString()];
        qsizetype pos = 0;
        Line line;
        while (nextLine(chunk, pos, line))
            addKeyLine(lines, QString(), chunk.sliced(line.start, line.length), line.equals - line.start);
    };

    qsizetype pos = byteOrderMark ? 3 : 0;
    QString section;
    Lines *lines = !byteOrderMark && wanted(section) ? &sections[section] : nullptr;
    Line line;
    while (nextLine(data, pos, line)) {
        const QByteArrayView text = data.sliced(line.start, line.length);
        if (text.startsWith('[')) {
            if (generalPending)
                readGeneralSection(line.start);
            section = sectionPrefix(text);
            lines = wanted(section) ? &sections[section] : nullptr;
            continue;
        }
        addKeyLine(lines, section, text, line.equals - line.start);
    }
    if (generalPending)
        readGeneralSection(data.size());

    IniDocument document;
    for (auto &[name, entries] : sections) {
        for (auto &[key, value] : entries)
            document.m_values.insert_or_assign(std::move(key), std::move(value));
    }
    return document;
}

QByteArray IniDocument::toBytes() const
{
    // A key's section is its first component; keys without one (or that
    // start with '/') are in the general section.
    std::map<QString, std::vector<std::pair<QStringView, const Value *>>> sections;
    for (const auto &[key, value] : m_values) {
        const qsizetype slash = key.indexOf(u'/');
        if (slash > 0)
            sections[key.first(slash)].emplace_back(QStringView(key).sliced(slash + 1), &value);
        else
            sections[QString()].emplace_back(QStringView(key), &value);
    }

    QByteArray result;
    bool first = true;
    for (const auto &[name, entries] : sections) {
        QByteArray header;
        appendEscapedKey(name, header);
        if (header.isEmpty())
            header = "[General]";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "[%" + header + ']';
        else
            header = '[' + header + ']';
        if (!first)
            result += '\n';
        first = false;
        result += header;
        result += '\n';
        for (const auto &[key, value] : entries) {
            appendEscapedKey(key.toString(), result);
            result += '=';
            for (qsizetype i = 0; i < value->texts.size(); ++i) {
                if (i != 0)
                    result += ", ";
                appendEscapedText(value->texts[i], result);
            }
            result += '\n';
        }
    }
    return result;
}

std::optional<QString> IniDocument::text(const QString &key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    const Value &value = found->second;
    const QVariant variant = value.isList ? variantOf(value.texts) : variantOf(value.texts.value(0));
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
    m_values.insert_or_assign(key, Value { { stored }, false });
}
