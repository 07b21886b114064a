#ifndef VRILLANE_INIDOCUMENT_H
#define VRILLANE_INIDOCUMENT_H

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The INI file format the settings file is kept in, read and written here.
// This program's own reader and writer, not QSettings': a failed save is
// told with its reason and leaves the file as it was, and comments stay.
//
// The keys of an INI file in the form QSettings reads and writes it:
// "[Section]" headers, "key=value" lines, %-escaped keys, backslash-escaped
// and quoted values, comma-separated lists. A key is its full path
// ("Options/Speed"). Each value is held as the text (or the items of a list)
// the file spells, before QSettings decodes its "@" forms, so a key this
// program does not know is written back exactly as QSettings would read it.
class IniDocument
{
public:
    struct Value
    {
        QString text;      // when not a list
        QStringList items; // of a list
        bool isList = false;

        bool operator==(const Value &) const = default;
    };

    // Every key, as QSettings has them once it has read the whole file: of
    // two lines that give the same key, the later one of a section wins,
    // and a section whose name sorts later wins over an earlier one.
    static IniDocument parse(QByteArrayView data);
    // Only the keys of the sections wanted accepts; a section is named by
    // its key prefix: "" for the general section, else "Name/". Lines of
    // other sections are skipped without being decoded.
    static IniDocument parse(QByteArrayView data, const std::function<bool(const QString &)> &wanted);

    // The file data with these texts stored under their keys (full paths,
    // "Options/Speed"): only the lines of those keys change, every other
    // line (headers, comments, blank lines, a byte order mark, other keys)
    // keeps its bytes and its place, so QSettings reads every other key as
    // before; quick on a large file. A key's first line is replaced and any
    // later ones of its section dropped, a repeated header included; a new
    // key goes among its section's keys where QSettings would sort it, a
    // new section at the end of the file. A line of one of these keys that
    // runs over several lines (a quote left open) is replaced alone, so the
    // lines it had taken in read again. Checks what it made by reading it
    // again: nothing if it would not read back so.
    static std::optional<QByteArray> edited(QByteArrayView data,
                                            const std::vector<std::pair<QString, QString>> &texts);

    // Every key with its value, sorted by key.
    const std::vector<std::pair<QString, Value>> &values() const { return m_values; }
    // What QSettings' value(key).toString() gives; nothing for an absent
    // key or one stored as "@Invalid()".
    std::optional<QString> text(const QString &key) const;
    // Stores text so that QSettings reads it back unchanged.
    void setText(const QString &key, const QString &text);

    bool operator==(const IniDocument &) const = default;

private:
    std::vector<std::pair<QString, Value>> m_values; // sorted, each key once
};

#endif
