// Damaged store files against the real start-up: every key with values a
// user, a crash or another program could leave there, random bytes and
// truncations of a good file. Start-up must not stop or hang, frames must
// stay cheap, and a save afterwards must keep every key the damage spared.
#include "app/runtimeerror.h"
#include "helix/rud.h"
#include "settings/inidocument.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "settings/storedsettings.h"
#include "tests/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A good store, its keys in the form the program writes, with values that
// are not the defaults (so a key reset to its default shows).
const std::vector<std::pair<SettingKeys::Id, std::string>> goodTexts = {
    { SettingKeys::Angle, "10" },      { SettingKeys::Atom, "5" },         { SettingKeys::ColorA, "65280" },
    { SettingKeys::ColorB, "255" },    { SettingKeys::DNAWidth, "40" },    { SettingKeys::Degrees, "12" },
    { SettingKeys::LineSpace, "6" },   { SettingKeys::ListIndex, "2" },    { SettingKeys::NumberOfLines, "30" },
    { SettingKeys::Option, "1" },      { SettingKeys::Sleep, "1" },        { SettingKeys::Speed, "2.5" },
    { SettingKeys::Height, "6555" },   { SettingKeys::Width, "4890" },     { SettingKeys::WindowState, "0" },
    { SettingKeys::X, "1500" },        { SettingKeys::Y, "1500" },
};

std::string goodText(SettingKeys::Id id)
{
    for (const auto &[key, text] : goodTexts) {
        if (key == id)
            return text;
    }
    return std::string();
}

// The good file with one key's line given raw bytes, or left out. Around
// the program's own sections lie lines of others, which every save must keep
// byte for byte and in their places: a byte order mark, comments, an empty
// section, a section of comments alone, another program's keys, and a
// repeated header with a key of another program under it.
std::string storeWith(std::optional<SettingKeys::Id> damaged, const std::optional<std::string> &raw)
{
    std::string file = "\xef\xbb\xbf; kept by hand\n";
    const char *section = nullptr;
    for (const auto &[id, text] : goodTexts) {
        const SettingKey &key = SettingKeys::key(id);
        if (!section || std::string(section) != key.section) {
            if (section)
                file += "\n[Other]\n; only a comment\n\n";
            section = key.section;
            file += "[" + std::string(section) + "]\n";
        }
        if (damaged && *damaged == id) {
            if (raw)
                file += std::string(key.name) + "=" + *raw + "\n";
        } else {
            file += std::string(key.name) + "=" + text + "\n";
        }
    }
    return file + "\n[Empty]\n\n[Options]\nNote=\"a, b\" ; theirs\n\n[Other]\nkey=caf\xe9\n";
}

struct FuzzRow
{
    std::string name;
    std::string bytes;
};

void PrintTo(const FuzzRow &row, std::ostream *out)
{
    *out << row.name;
}

std::string cleanName(std::string name)
{
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// Every key with every bad value, then random damage and truncations of
// the good file, all from one seed.
std::vector<FuzzRow> fuzzRows()
{
    const std::vector<std::pair<const char *, std::string>> badValues = {
        { "absent", std::string() }, // the key's line left out
        { "empty", "" },
        { "spaces", "   " },
        { "letters", "abc" },
        { "overflowingExponent", "1e999" },
        { "notANumber", "nan" },
        { "minusInfinity", "-inf" },
        { "hugeInteger", "99999999999999999999" },
        { "hugeNegative", "-99999999999999999999" },
        { "past32Bits", "2147483648" },
        { "int16Max", "32767" },
        { "int16Min", "-32768" },
        { "zero", "0" },
        { "minusOne", "-1" },
        { "fraction", "0.5" },
        { "negativeFraction", "-2.5" },
        { "tinyFraction", "1e-300" },
        { "hexadecimal", "0x10" },
        { "commaList", "1,5" },
        { "longText", std::string(20000, '7') },
        { "longDigits", "1" + std::string(400, '0') },
        { "nulByte", std::string("1\0" "2", 3) },
        { "controlBytes", "\x01\x02\x1b[0m\x7f" },
        { "nonUtf8", "\xff\xfe\xc3\x28" },
        { "atForm", "@Variant(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xff)" },
        { "quoteLeftOpen", "\"12" },
        { "backslashAtEnd", "12\\" },
    };
    std::vector<FuzzRow> rows;
    rows.push_back({ "good", storeWith(std::nullopt, std::nullopt) });
    for (const auto &[id, text] : goodTexts) {
        for (const auto &[valueName, value] : badValues) {
            const bool absent = std::string(valueName) == "absent";
            rows.push_back({ std::string(SettingKeys::key(id).name) + "_" + valueName,
                             storeWith(id, absent ? std::nullopt : std::optional<std::string>(value)) });
        }
    }

    std::mt19937 random(0x5eed);
    const std::string good = storeWith(std::nullopt, std::nullopt);
    const auto byte = [&] { return char(std::uniform_int_distribution<int>(0, 255)(random)); };
    for (int i = 0; i < 16; ++i) {
        // A run of random bytes over the good file.
        std::string bytes = good;
        const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
        const size_t length = std::uniform_int_distribution<size_t>(1, 12)(random);
        for (size_t j = at; j < std::min(bytes.size(), at + length); ++j)
            bytes[j] = byte();
        rows.push_back({ "randomOverwrite" + std::to_string(i), bytes });
    }
    for (int i = 0; i < 6; ++i) {
        std::string bytes(std::uniform_int_distribution<size_t>(1, 600)(random), '\0');
        for (char &c : bytes)
            c = byte();
        rows.push_back({ "randomFile" + std::to_string(i), bytes });
    }
    for (size_t cut = 0; cut < good.size(); cut += 9)
        rows.push_back({ "truncatedAt" + std::to_string(cut), good.substr(0, cut) });
    for (FuzzRow &row : rows)
        row.name = cleanName(row.name);
    return rows;
}

// Ends the test program, naming the row, if the row runs past its time: a
// hang then fails the row at once rather than the whole run's time limit.
class Watchdog
{
public:
    Watchdog(std::string row, std::chrono::seconds limit)
        : m_thread([this, row = std::move(row), limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "row %s ran past %lld s: a hang\n", row.c_str(), (long long)limit.count());
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// The store in a folder of the row's own.
class RowStore
{
public:
    RowStore() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path())); }
    ~RowStore() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(TestStore::folder())); }
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    QString file() const { return m_folder.filePath(QStringLiteral("RUD.conf")); }

private:
    QTemporaryDir m_folder;
};

// What the store gives for every key, and every other key of the file.
struct StoreContents
{
    std::vector<std::optional<std::string>> keys;
    std::vector<std::pair<QString, IniDocument::Value>> others;
};

// Every key of the file the program does not know.
std::vector<std::pair<QString, IniDocument::Value>> othersOf(const QByteArray &bytes)
{
    std::set<QString> known;
    for (const SettingKey &key : SettingKeys::table)
        known.insert(QString::fromLatin1(key.section) + u'/' + QString::fromLatin1(key.name));
    std::vector<std::pair<QString, IniDocument::Value>> others;
    const IniDocument document = IniDocument::parse(bytes);
    for (const auto &entry : document.values()) {
        if (!known.count(entry.first))
            others.push_back(entry);
    }
    return others;
}

StoreContents contentsOf(const QString &file)
{
    StoreContents contents;
    const SettingLookup lookup = SettingsStore::lookup();
    for (const SettingKey &key : SettingKeys::table)
        contents.keys.push_back(lookup(key));
    QFile in(file);
    if (in.open(QIODevice::ReadOnly))
        contents.others = othersOf(in.readAll());
    return contents;
}

// The physical lines of a file, split at every line end ("\r\n", "\n" or "\r").
QList<QByteArray> physicalLines(const QByteArray &bytes)
{
    QList<QByteArray> lines(1);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r') {
            lines.back() += bytes[i];
            continue;
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        lines.append(QByteArray());
    }
    return lines;
}

// A line a save may rewrite: one that gives a key of the program's own.
bool isOwnLine(const QByteArray &line)
{
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return false;
    const QByteArray name = line.first(equals).trimmed();
    return std::any_of(SettingKeys::table.begin(), SettingKeys::table.end(),
                       [&](const SettingKey &key) { return name == key.name; });
}

class StoreFuzz : public ::testing::TestWithParam<FuzzRow>
{
protected:
    void TearDown() override { delete RUD::instance(); }
};

// Start-up survives the file, its frames stay cheap, and a save keeps every key the damage spared.
TEST_P(StoreFuzz, startUpSurvivesAndSaveKeepsTheRest)
{
    const FuzzRow &row = GetParam();
    RowStore store;
    {
        QFile out(store.file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(row.bytes.data(), qint64(row.bytes.size())), qint64(row.bytes.size()));
    }
    const StoreContents before = contentsOf(store.file());

    const Watchdog watchdog(row.name, 90s);
    RUD *window = RUD::instance();
    try {
        QElapsedTimer timer;
        timer.start();
        window->startUp();
        EXPECT_LT(timer.elapsed(), 10000) << "start-up took too long";
        for (int frame = 0; frame < 3; ++frame) {
            timer.restart();
            window->renderFrame();
            EXPECT_LT(timer.elapsed(), 1000) << "frame " << frame << " took too long";
        }
        // What the dialog's Save and the window's unload write.
        EXPECT_EQ(SettingsStore::write(StoredSettings::optionTexts(window->options(), window->C())), std::nullopt);
        StoredPlacement placement;
        placement.X = window->placementLeft();
        placement.Y = window->placementTop();
        placement.Width = window->placementWidth();
        placement.Height = window->placementHeight();
        placement.WindowState = window->placementState();
        EXPECT_EQ(SettingsStore::write(StoredSettings::placementTexts(placement)), std::nullopt);
    } catch (const RuntimeError &error) {
        ADD_FAILURE() << "start-up stopped: " << error.what();
    }

    // A key the damage left as it was reads back as it was; so does every
    // key the program does not know.
    // Some keys follow from others: in "To colors" mode the atom colours are
    // the swatches', a window too large for the screen is moved onto it, and
    // geometry whose pixel sums overflow gives up the other stored geometry.
    const StoreContents after = contentsOf(store.file());
    const auto damaged = [&](SettingKeys::Id id) { return before.keys[id] != goodText(id); };
    const bool coloursFollow = damaged(SettingKeys::Option);
    const bool positionFollows = damaged(SettingKeys::Width) || damaged(SettingKeys::Height)
        || damaged(SettingKeys::WindowState);
    const std::set<SettingKeys::Id> geometry = { SettingKeys::LineSpace, SettingKeys::NumberOfLines,
                                                  SettingKeys::DNAWidth, SettingKeys::Angle };
    const bool geometryFollows = std::any_of(geometry.begin(), geometry.end(), damaged);
    for (size_t i = 0; i < SettingKeys::table.size(); ++i) {
        const auto id = SettingKeys::Id(i);
        if (geometryFollows && geometry.count(id))
            continue;
        if (coloursFollow && (id == SettingKeys::ColorA || id == SettingKeys::ColorB))
            continue;
        if (positionFollows && (id == SettingKeys::X || id == SettingKeys::Y))
            continue;
        const std::string good = goodText(id);
        if (before.keys[i] == good) {
            EXPECT_EQ(after.keys[i], good) << SettingKeys::table[i].name;
        }
    }
    // A quote the damage left open took the rest of the file into its key;
    // once the save has replaced that line, what followed reads again.
    for (const auto &entry : before.others) {
        EXPECT_TRUE(std::find(after.others.begin(), after.others.end(), entry) != after.others.end())
                << "lost or changed: " << entry.first.toStdString();
    }
    if (row.name.ends_with("_quoteLeftOpen")) {
        EXPECT_EQ(after.others, othersOf(QByteArray::fromStdString(storeWith(std::nullopt, std::nullopt))));
    } else if (std::count(row.bytes.begin(), row.bytes.end(), '"') % 2 == 0) {
        EXPECT_EQ(after.others, before.others);
    }

    // Every line that is not one of the program's own keys stays byte for
    // byte and in its order: headers, comments, blank lines, the byte order
    // mark and other programs' keys alike.
    const QByteArray afterBytes = fileBytes(store.file());
    if (row.bytes.starts_with("\xef\xbb\xbf")) {
        EXPECT_TRUE(afterBytes.startsWith("\xef\xbb\xbf")) << "the byte order mark moved";
    }
    const QList<QByteArray> afterLines = physicalLines(afterBytes);
    qsizetype next = 0;
    for (const QByteArray &line : physicalLines(QByteArray::fromStdString(row.bytes))) {
        if (isOwnLine(line))
            continue;
        const qsizetype found = afterLines.indexOf(line, next);
        if (found < 0) {
            ADD_FAILURE() << "line lost or moved: " << line.toPercentEncoding().toStdString() << "\nafter the save:\n"
                          << afterBytes.toPercentEncoding(" =[];\n").toStdString();
            break;
        }
        next = found + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Store, StoreFuzz, ::testing::ValuesIn(fuzzRows()),
                         rowName);

} // namespace
