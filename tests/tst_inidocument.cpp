/*
 * Holds IniDocument to the exact behaviour of QSettings for INI files, with QSettings itself as
 * the reference. Each row of a table of awkward keys and values goes through two tests. One lets
 * QSettings write a file, then compares what IniDocument reads from it and the bytes it produces
 * after an edit; the other lets QSettings read what IniDocument wrote. Edits are made to a second
 * key in the row's section, so the row's own entry has to survive a save it took no part in.
 */
#include "settings/inidocument.h"
#include "tests/testsupport.h"

#include <QByteArray>
#include <QRect>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// One key as QSettings writes it: names that need escaping in the file, and
// values that need quoting, backslashes, an "@" form or a list.
struct EscapeCase
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char *name;
    QString key;
    QVariant value;
};

// Without this, googletest would print a failing row as raw bytes.
void PrintTo(const EscapeCase &row, std::ostream *os)
{
    *os << row.name;
}

// A row keeps either its key or its value plain, so a failure points at one kind of escaping.
// QSettings stores keys without a section under [General], which is why a section really named
// General needs a row of its own. The byte array is given its length of 10 because it contains a
// zero byte that would otherwise end it.
const EscapeCase escapeCases[] = {
    { "keyWithSpaces", QStringLiteral("Options/two words"), QStringLiteral("x") },
    { "keyWithLeadingSpace", QStringLiteral("Options/ lead"), QStringLiteral("x") },
    { "keyInASubgroup", QStringLiteral("Options/sub/key"), QStringLiteral("x") },
    { "keyWithBackslash", QStringLiteral("Options/back\\slash"), QStringLiteral("x") },
    { "keyWithPercent", QStringLiteral("Options/100%"), QStringLiteral("x") },
    { "keyWithEqualsAndSemicolon", QStringLiteral("Options/a=b;c"), QStringLiteral("x") },
    { "keyWithQuoteAndComma", QStringLiteral("Options/say \"a, b\""), QStringLiteral("x") },
    { "keyLatin1", QStringLiteral("Options/Gr\u00fc\u00dfe"), QStringLiteral("x") },
    { "keyBeyondLatin1", QStringLiteral("Options/\u65e5\u672c \u20ac"), QStringLiteral("x") },
    { "keyInTheGeneralSection", QStringLiteral("top level"), QStringLiteral("x") },
    { "sectionWithSpaceAndPercent", QStringLiteral("My 100% Section/key"), QStringLiteral("x") },
    { "sectionNonAscii", QStringLiteral("Gr\u00f6\u00dfe/k\u00e9y"), QStringLiteral("x") },
    { "sectionNamedGeneral", QStringLiteral("General/key"), QStringLiteral("x") },
    { "valueStartingWithAt", QStringLiteral("Options/Option"), QStringLiteral("@at") },
    { "valueOfTwoAts", QStringLiteral("Options/Option"), QStringLiteral("@@") },
    { "valueWithComma", QStringLiteral("Options/Option"), QStringLiteral("a, b") },
    { "valueWithQuotesAndBackslashes", QStringLiteral("Options/Option"), QStringLiteral("say \"C:\\dir\\\"") },
    { "valueWithControlCharacters", QStringLiteral("Options/Option"), QStringLiteral("a\tb\nc\rd\x01") },
    { "valuePaddedWithSpaces", QStringLiteral("Options/Option"), QStringLiteral("  padded  ") },
    { "valueWithSemicolonAndEquals", QStringLiteral("Options/Option"), QStringLiteral("semi;colon=") },
    { "valueNonAscii", QStringLiteral("Options/Option"), QStringLiteral("Gr\u00fc\u00dfe \u20ac \u65e5") },
    { "valueEmpty", QStringLiteral("Options/Option"), QString() },
    { "valueInvalid", QStringLiteral("Options/Option"), QVariant() },
    { "valueOfBytes", QStringLiteral("Options/Option"), QByteArray("raw\0bytes\xff", 10) },
    { "valueOfARectangle", QStringLiteral("Options/Option"), QRect(1, 2, 3, 4) },
    { "list", QStringLiteral("Options/Option"), QStringList { QStringLiteral("a"), QStringLiteral("b c"),
                                                               QStringLiteral("d,e"), QStringLiteral("@f") } },
    { "listOfOne", QStringLiteral("Options/Option"), QStringList { QStringLiteral("one") } },
    { "listEmpty", QStringLiteral("Options/Option"), QStringList {} },
};

// A key beside the row's, in the same section, that a save sets.
QString siblingOf(const QString &key)
{
    // The first slash ends the section name; later ones belong to the key. "Options/sub/key" gives
    // "Options/Speed", and "top level", which has no section, gives plain "Speed". No row may use
    // the key "Speed" itself, or the two entries would collide.
    const qsizetype slash = key.indexOf(u'/');
    return (slash > 0 ? key.first(slash + 1) : QString()) + QStringLiteral("Speed");
}

class IniEscapes : public ::testing::TestWithParam<EscapeCase>
{
protected:
    // A file of its own for each writing: QSettings caches files by name.
    QString newPath() { return m_folder.filePath(QStringLiteral("file-%1.ini").arg(++m_files)); }

    QByteArray writtenByQSettings(const std::vector<std::pair<QString, QVariant>> &values)
    {
        const QString path = newPath();
        {
            // QSettings writes its changes at the latest when it is destroyed, so the inner block
            // has to end before the file is read.
            QSettings settings(path, QSettings::IniFormat);
            for (const auto &[key, value] : values)
                settings.setValue(key, value);
        }
        return fileBytes(path);
    }

    // What QSettings reads from the bytes: every key with its value.
    std::vector<std::pair<QString, QVariant>> readByQSettings(const QByteArray &bytes)
    {
        const QString path = newPath();
        putFile(path, bytes);
        QSettings settings(path, QSettings::IniFormat);
        std::vector<std::pair<QString, QVariant>> values;
        // The order of allKeys is kept, and the tests compare whole vectors, so the order of the
        // keys counts as well as their values.
        for (const QString &key : settings.allKeys())
            values.emplace_back(key, settings.value(key));
        return values;
    }

private:
    QTemporaryDir m_folder;
    // Raised before use, so the first file is file-1.ini. googletest makes a new fixture for each
    // test, which restarts the count in a new folder.
    int m_files = 0;
};

// Makes bytes readable in failure messages: a tab shows as %09 and a percent sign as %25, while
// the punctuation that matters in an INI file stays as it is.
std::string show(const QByteArray &bytes)
{
    return bytes.toPercentEncoding(" []=;\"\\,@/").toStdString();
}

// A file QSettings wrote reads as QSettings reads it, and a save of another
// key of its section writes the very bytes QSettings would.
TEST_P(IniEscapes, fileQSettingsWroteIsReadAndRewrittenUnchanged)
{
    const EscapeCase &row = GetParam();
    const QString sibling = siblingOf(row.key);
    // The two files differ only in the sibling's value, so the second is exactly what an edit of
    // the first has to produce.
    const QByteArray before = writtenByQSettings({ { row.key, row.value }, { sibling, QStringLiteral("1") } });
    const QByteArray after = writtenByQSettings({ { row.key, row.value }, { sibling, QStringLiteral("2") } });

    const IniDocument document = IniDocument::parse(before);
    std::vector<std::pair<QString, std::optional<QString>>> read;
    for (const auto &entry : document.values())
        read.emplace_back(entry.first, document.text(entry.first));
    std::vector<std::pair<QString, std::optional<QString>>> wanted;
    // An invalid value has to read as no text at all, unlike an empty string, which is a text. A
    // list of several items converts to an empty string, so for it an empty text is expected, not
    // a missing one.
    for (const auto &[key, value] : readByQSettings(before))
        wanted.emplace_back(key, value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    EXPECT_EQ(read, wanted) << show(before);

    // The result is an optional, and an empty one compares unequal to the bytes, so a refused edit
    // fails here too.
    EXPECT_EQ(IniDocument::edited(before, { { sibling, QStringLiteral("2") } }), after)
            << "QSettings wrote " << show(before) << "\nthen " << show(after);
}

// What a save writes, QSettings reads back as it was given: a text under the
// row's key, and every other value of the section, rewritten.
TEST_P(IniEscapes, fileWeWriteIsReadByQSettings)
{
    const EscapeCase &row = GetParam();
    // Only rows with a string value can be written from nothing, since an edit takes texts. The
    // empty input makes IniDocument create the section and escape its name as well as the key.
    if (row.value.typeId() == QMetaType::QString) {
        const std::optional<QByteArray> written = IniDocument::edited({}, { { row.key, row.value.toString() } });
        ASSERT_TRUE(written);
        const auto read = readByQSettings(*written);
        // Stops the test before front() is called on an empty vector, and catches a key that was
        // split into several.
        ASSERT_EQ(read.size(), 1u) << show(*written);
        EXPECT_EQ(read.front().first, row.key) << show(*written);
        EXPECT_EQ(read.front().second, row.value) << show(*written);
    }

    const QString sibling = siblingOf(row.key);
    const QByteArray before = writtenByQSettings({ { row.key, row.value }, { sibling, QStringLiteral("1") } });
    const std::optional<QByteArray> saved = IniDocument::edited(before, { { sibling, QStringLiteral("2") } });
    ASSERT_TRUE(saved) << show(before);
    // The expectation starts from what QSettings reads in the original file, not from the row,
    // because a value's type may change on the way through a file: a list of one item comes back
    // as a plain string.
    std::vector<std::pair<QString, QVariant>> wanted = readByQSettings(before);
    // Bound by reference, so that the assignment changes the vector itself.
    for (auto &[key, value] : wanted) {
        if (key == sibling)
            value = QStringLiteral("2");
    }
    EXPECT_EQ(readByQSettings(*saved), wanted) << show(*saved);
}

INSTANTIATE_TEST_SUITE_P(QSettingsForms, IniEscapes, ::testing::ValuesIn(escapeCases),
                         rowName);

} // namespace
