#include "helix/rud.h"
#include "settings/inidocument.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "tests/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <cstdint>
#include <initializer_list>
#include <tuple>

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using Texts = std::vector<std::pair<SettingKeys::Id, std::string>>;
using KeyTexts = std::map<QString, std::optional<QString>>;

std::string show(const QByteArray &bytes)
{
    return bytes.toPercentEncoding(" []=;\"\\,@/").toStdString();
}

// Every key QSettings reads from INI bytes once it has read them whole, with
// what value(key).toString() gives (nothing for an invalid value). Keys
// QSettings would normalise on lookup ("/a", "a//b", "a/") are listed with
// no text, as value() cannot reach them.
KeyTexts readWithQSettings(const QByteArray &bytes)
{
    // A fresh name per reading: QSettings caches files by name.
    static QTemporaryDir folder;
    static int serial = 0;
    const QString path = folder.filePath(QStringLiteral("copy-%1.ini").arg(++serial));
    putFile(path, bytes);
    KeyTexts result;
    {
        QSettings settings(path, QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys) {
            const bool reachable = !key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/')
                    && !key.contains(QStringLiteral("//"));
            const QVariant value = reachable ? settings.value(key) : QVariant();
            result[key] = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
        }
    }
    QFile::remove(path);
    return result;
}

KeyTexts readWithDocument(const QByteArray &bytes)
{
    const IniDocument document = IniDocument::parse(bytes);
    KeyTexts result;
    for (const auto &entry : document.values()) {
        const QString &key = entry.first;
        const bool reachable = !key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/')
                && !key.contains(QStringLiteral("//"));
        result[key] = reachable ? document.text(key) : std::nullopt;
    }
    return result;
}

std::string describe(const KeyTexts &keys)
{
    std::string text;
    for (const auto &[key, value] : keys)
        text += "  " + key.toStdString() + " = " + (value ? "[" + value->toStdString() + "]" : "(none)") + "\n";
    return text;
}

Texts sampleOptions()
{
    return { { SettingKeys::Sleep, "2" },       { SettingKeys::Speed, "1.5" },      { SettingKeys::ColorA, "255" },
             { SettingKeys::ColorB, "65280" },  { SettingKeys::Option, "1" },       { SettingKeys::Atom, "3" },
             { SettingKeys::Angle, "15" },      { SettingKeys::ListIndex, "4" },    { SettingKeys::LineSpace, "7" },
             { SettingKeys::Degrees, "10" },    { SettingKeys::DNAWidth, "50" },    { SettingKeys::NumberOfLines, "40" } };
}

Texts samplePlacement()
{
    return { { SettingKeys::X, "4710" },
             { SettingKeys::Y, "2790" },
             { SettingKeys::Width, "4890" },
             { SettingKeys::Height, "6555" },
             { SettingKeys::WindowState, "0" } };
}

QString pathOf(SettingKeys::Id id)
{
    const SettingKey &key = SettingKeys::key(id);
    return QString::fromLatin1(key.section) + u'/' + QString::fromLatin1(key.name);
}

// The store in a folder of the test's own: XDG_CONFIG_HOME points at the
// folder while the object lives, then back at the tests' common store.
class OwnStore
{
public:
    explicit OwnStore(const QString &folder = QString()) : m_folder(folder)
    {
        if (m_folder.isEmpty()) {
            m_temporary = std::make_unique<QTemporaryDir>();
            m_folder = m_temporary->path();
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder));
    }
    ~OwnStore() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(TestStore::folder())); }
    OwnStore(const OwnStore &) = delete;
    OwnStore &operator=(const OwnStore &) = delete;

    QString folder() const { return m_folder; }
    QString file() const { return m_folder + QStringLiteral("/RUD.conf"); }

private:
    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_temporary;
};

// ---------------------------------------------------------------------------
// Tests that run again in a child process: with a mount namespace of its
// own (so the file systems a test mounts never show outside it), or as a
// user the password database does not know.

constexpr const char *ChildVariable = "VRILLANE_TEST_CHILD";
constexpr const char *MountPointVariable = "VRILLANE_TEST_MOUNT_POINT";

QString currentTestName()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + u'.' + QString::fromLatin1(info->name());
}

bool isChildRun()
{
    return qEnvironmentVariable(ChildVariable) == currentTestName();
}

// Runs the current test in a child started through wrapper (a command and
// its arguments put before the test program). Records the child's outcome
// as this test's, skipping when the wrapper itself could not start it.
void runAsChild(const QStringList &wrapper, const QString &why, const QStringList &environment = {},
                int deadline = 90000)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVariable), currentTestName());
    for (const QString &entry : environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList arguments = wrapper.mid(1)
            + QStringList { QCoreApplication::applicationFilePath(),
                            QStringLiteral("--gtest_filter=") + currentTestName(), QStringLiteral("--gtest_color=no") };
    child.start(wrapper.first(), arguments);
    if (!child.waitForStarted(10000))
        GTEST_SKIP() << why.toStdString() << ": " << wrapper.first().toStdString() << " did not start";
    if (!child.waitForFinished(deadline)) {
        child.kill();
        child.waitForFinished(5000);
        FAIL() << "the child run did not end:\n" << child.readAll().toStdString();
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (output.contains(QStringLiteral("[  SKIPPED ] 1 test")))
        GTEST_SKIP() << "skipped in the child run:\n" << output.toStdString();
    if (output.contains(QStringLiteral("[  PASSED  ] 1 test")) && child.exitCode() == 0)
        return;
    if (!output.contains(QStringLiteral("[==========]")))
        GTEST_SKIP() << why.toStdString() << ": " << output.toStdString();
    FAIL() << "the child run failed:\n" << output.toStdString();
}

// Runs the rest of the test in a private mount namespace: false in the
// parent, which has then run the test in a child; true in the child.
bool inPrivateMountNamespace(const QString &mountPoint)
{
    if (isChildRun())
        return true;
    const QStringList wrapper = ::geteuid() == 0
            ? QStringList { QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                            QStringLiteral("private") }
            : QStringList { QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                            QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private") };
    runAsChild(wrapper, QStringLiteral("no private mount namespace (unshare -m, or unshare -rm, is not permitted here)"),
               { QString::fromLatin1(MountPointVariable) + u'=' + mountPoint });
    return false;
}

std::string systemError()
{
    return std::strerror(errno);
}

// A small tmpfs on the folder the parent made, unmounted at the end.
class TinyFileSystem
{
public:
    explicit TinyFileSystem(const char *options = "size=64k")
        : m_path(qEnvironmentVariable(MountPointVariable))
    {
        if (m_path.isEmpty() || ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options) != 0)
            m_error = "mount -t tmpfs -o " + std::string(options) + ": " + systemError();
    }
    ~TinyFileSystem()
    {
        if (m_error.empty())
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    TinyFileSystem(const TinyFileSystem &) = delete;
    TinyFileSystem &operator=(const TinyFileSystem &) = delete;

    bool mounted() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }
    QString path() const { return m_path; }

    bool makeReadOnly()
    {
        return ::mount(nullptr, QFile::encodeName(m_path).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    qint64 freePages() const
    {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(m_path).constData(), &info) != 0)
            return -1;
        return qint64(info.f_bavail * info.f_frsize / 4096);
    }

    // Fills the file system with a file of its own until exactly pages
    // pages of 4 KiB are left.
    bool leaveFreePages(qint64 pages)
    {
        const QByteArray filler = QFile::encodeName(m_path + QStringLiteral("/filler"));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        static const char block[4096] = {};
        for (;;) {
            const ssize_t written = ::write(fd, block, sizeof block);
            if (written <= 0)
                break;
        }
        struct stat info {};
        const bool filled = errno == ENOSPC && ::fstat(fd, &info) == 0;
        const qint64 used = (qint64(info.st_size) + 4095) / 4096;
        const bool trimmed = filled && used >= pages && ::ftruncate(fd, off_t((used - pages) * 4096)) == 0;
        ::close(fd);
        return trimmed && freePages() == pages;
    }

private:
    QString m_path;
    std::string m_error;
};

// Sets or clears the immutable attribute, which even root cannot write
// through; false where the file system or the user may not set it.
bool setImmutable(const QString &path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A store of exactly size bytes: a window position and a padded note of
// another group, in the form QSettings writes.
QByteArray storeOfSize(qsizetype size)
{
    const QByteArray head = "[Extra]\nNote=";
    const QByteArray tail = "\n\n[Position]\nHeight=6555\nWidth=4890\nWindowState=0\nX=4710\nY=2790\n";
    return head + QByteArray(size - head.size() - tail.size(), 'n') + tail;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// ---------------------------------------------------------------------------

class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { TestStore::clear(); }
    void TearDown() override { TestStore::clear(); }
};

// A key never written reads as absent.
TEST_F(SettingsStoreTest, absentKeyReadsAsNothing)
{
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), std::nullopt);
    EXPECT_EQ(SettingsStore::lookup()(SettingKeys::key(SettingKeys::X)), std::nullopt);
}

// When a save returns, its file holds every key, in both sections.
TEST_F(SettingsStoreTest, batchIsOnDiskWhenItReturns)
{
    EXPECT_EQ(SettingsStore::write(sampleOptions()), std::nullopt);
    EXPECT_EQ(SettingsStore::write(samplePlacement()), std::nullopt);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), "1.5");
    EXPECT_EQ(SettingsStore::location(), QFile::encodeName(TestStore::folder() + QStringLiteral("/RUD.conf")).toStdString());

    const QString contents = QString::fromUtf8(fileBytes(TestStore::folder() + QStringLiteral("/RUD.conf")));
    EXPECT_TRUE(contents.contains(QStringLiteral("[Options]\n")));
    EXPECT_TRUE(contents.contains(QStringLiteral("\nSpeed=1.5\n")));
    EXPECT_TRUE(contents.contains(QStringLiteral("[Position]\n")));
    EXPECT_TRUE(contents.contains(QStringLiteral("\nX=4710\n")));
    for (const auto &[id, text] : sampleOptions())
        EXPECT_EQ(TestStore::read("Options", SettingKeys::key(id).name), QString::fromStdString(text)) << id;
}

// Start-up reads what QSettings stored and falls back on the values it cannot use.
TEST_F(SettingsStoreTest, startUpReadsTheStoredOptionsAndSurvivesBadOnes)
{
    TestStore::write("Options", "NumberOfLines", QStringLiteral("20"));
    TestStore::write("Options", "Degrees", QStringLiteral("-10"));
    TestStore::write("Options", "Speed", QStringLiteral("1,5"));
    RUD *window = RUD::instance();
    window->startUp();
    EXPECT_EQ(window->NumberOfLines(), 20);
    EXPECT_EQ(window->linesUpperBound(), 20);
    EXPECT_EQ(window->Degrees(), 10);
    EXPECT_EQ(window->Fart(), 1);
    delete window;
}

// One save replaces the file once, whatever the number of keys.
TEST_F(SettingsStoreTest, oneSaveIsOneRename)
{
    OwnStore store;
    ASSERT_EQ(SettingsStore::write(samplePlacement()), std::nullopt);
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(store.folder()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE),
              0);
    ASSERT_EQ(SettingsStore::write(sampleOptions()), std::nullopt);

    int renames = 0;
    int closes = 0;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t size; (size = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->len && QByteArray(event->name) == "RUD.conf" && (event->mask & IN_MOVED_TO))
                ++renames;
            // The lock file QSettings takes is written and closed too.
            if ((event->mask & IN_CLOSE_WRITE) && QByteArray(event->name) != "RUD.conf.lock")
                ++closes;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watcher);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(closes, 1);
}

// Saving what is already stored writes nothing at all.
TEST_F(SettingsStoreTest, unchangedSaveLeavesTheFileAlone)
{
    OwnStore store;
    ASSERT_EQ(SettingsStore::write(sampleOptions()), std::nullopt);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(store.file()).constData(), &before), 0);
    ASSERT_EQ(SettingsStore::write(sampleOptions()), std::nullopt);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(store.file()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// QSettings, which caches a file by size and time to the millisecond,
// still sees a change of the same size made at once.
TEST_F(SettingsStoreTest, sameSizeChangeIsSeenByQSettings)
{
    for (int round = 0; round < 20; ++round) {
        const char digit = char('0' + round % 10);
        TestStore::write("Options", "Speed", QString(QLatin1Char(digit)));
        const char next = char('0' + (round + 1) % 10);
        ASSERT_EQ(SettingsStore::write({ { SettingKeys::Speed, std::string(1, next) } }), std::nullopt);
        ASSERT_EQ(TestStore::read("Options", "Speed"), QString(QLatin1Char(next))) << "round " << round;
    }
}

// A missing configuration folder is made with its parents.
TEST_F(SettingsStoreTest, missingFolderIsMade)
{
    QTemporaryDir base;
    OwnStore store(base.filePath(QStringLiteral("one/two")));
    ASSERT_EQ(SettingsStore::write(samplePlacement()), std::nullopt);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Width)), "4890");
}

// A folder in the file's place stays as it was, and the user is told.
TEST_F(SettingsStoreTest, folderInTheFilesPlaceIsReported)
{
    OwnStore store;
    ASSERT_TRUE(QDir().mkpath(store.file()));
    putFile(store.file() + QStringLiteral("/inside"), "kept");
    const std::optional<std::string> message = SettingsStore::write(sampleOptions());
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Vrillane could not save its options to " + QFile::encodeName(store.file()).toStdString()
                      + ": a folder is in the file's place");
    EXPECT_EQ(SettingsStore::write(samplePlacement()).value_or(std::string()).rfind(
                      "Vrillane could not save its window position to ", 0),
              0u);
    EXPECT_EQ(fileBytes(store.file() + QStringLiteral("/inside")), "kept");
    EXPECT_EQ(entriesOf(store.folder()), QStringList { QStringLiteral("RUD.conf") });
}

// Other groups, keys QSettings would not normalise and the general section survive a save.
TEST_F(SettingsStoreTest, otherKeysAndGroupsAreKept)
{
    OwnStore store;
    const QByteArray before = "[General]\nversion=3\n\n[Extra]\nlist=a, b, \"c,d\"\nnested\\deep=@ByteArray(\\x1)\n"
                              "spaced=\" x \"\n\n[Options]\nSpeed=9\nUnknown=keep me\n";
    putFile(store.file(), before);
    const KeyTexts old = readWithQSettings(before);
    ASSERT_EQ(SettingsStore::write(sampleOptions()), std::nullopt);
    const KeyTexts now = readWithQSettings(fileBytes(store.file()));
    for (const auto &[key, text] : old) {
        if (key != QStringLiteral("Options/Speed")) {
            EXPECT_EQ(now.at(key), text) << key.toStdString();
        }
    }
    EXPECT_EQ(now.at(QStringLiteral("Options/Speed")), QStringLiteral("1.5"));
    EXPECT_EQ(now.size(), old.size() + sampleOptions().size() - 1);
}

// The largest store start-up reads.
constexpr qsizetype StoreLimit = 64 << 10;

// A store of exactly size bytes whose last section is the window position
// at X, padded with a key of another program.
QByteArray paddedStore(qsizetype size, const QByteArray &x)
{
    const QByteArray tail = "\n[Position]\nHeight=6555\nWidth=4890\nWindowState=0\nX=" + x + "\nY=2790\n";
    QByteArray big = "[Extra]\n";
    for (qint64 i = 0; big.size() < size - 200; ++i)
        big += "key" + QByteArray::number(i) + "=some stored text of a key the program does not know\n";
    big += "pad=" + QByteArray(size - big.size() - tail.size() - 5, 'p') + '\n';
    return big + tail;
}

// A store of 64 KiB is read and saved whole: the other section keeps its bytes.
// (How long that takes is measured in bench/bench_store.cpp.)
TEST_F(SettingsStoreTest, storeAtTheLimitIsReadAndSaved)
{
    OwnStore store;
    const QByteArray before = paddedStore(StoreLimit, "1000");
    ASSERT_EQ(before.size(), StoreLimit);
    putFile(store.file(), before);

    EXPECT_EQ(SettingsStore::lookup()(SettingKeys::key(SettingKeys::X)), "1000");
    EXPECT_EQ(SettingsStore::write(samplePlacement()), std::nullopt);

    QByteArray wanted = before;
    wanted.replace("\nX=1000\n", "\nX=4710\n");
    EXPECT_EQ(fileBytes(store.file()), wanted);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::X)), "4710");
}

// A save that would make the file larger than start-up reads is refused:
// the file stays, and the stored options with it.
TEST_F(SettingsStoreTest, saveThatWouldPassTheLimitLeavesTheFile)
{
    OwnStore store;
    const QByteArray before = paddedStore(StoreLimit, "1");
    putFile(store.file(), before);
    EXPECT_EQ(SettingsStore::write(samplePlacement()),
              "Vrillane could not save its window position to " + QFile::encodeName(store.file()).toStdString()
                      + ": it would grow larger than 64 KiB");
    EXPECT_EQ(fileBytes(store.file()), before);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::X)), "1");
    EXPECT_EQ(entriesOf(store.folder()), QStringList { QStringLiteral("RUD.conf") });
}

// ---------------------------------------------------------------------------
// Things in the store's place that are not a settings file: start-up takes
// the defaults at once, and no save ever replaces or writes them.

// One made for a test: how to tell it is as it was, or why it could not be
// made here.
struct OddStore
{
    std::string skip;
    std::function<bool()> unchanged;
};

struct OddStoreCase
{
    const char *name;
    const char *reason;
    // Makes it at file, with anything it points to in scratch.
    std::function<OddStore(const QByteArray &file, const QByteArray &scratch)> make;
};

void PrintTo(const OddStoreCase &row, std::ostream *out)
{
    *out << row.name;
}

bool isLinkTo(const QByteArray &link, const QByteArray &target)
{
    char buffer[4096];
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer);
    return size > 0 && QByteArray(buffer, size) == target;
}

bool isNode(const QByteArray &path, mode_t type, dev_t device = 0)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && (info.st_mode & S_IFMT) == type
            && (type != S_IFCHR || info.st_rdev == device);
}

OddStore pipeAt(const QByteArray &path, const QByteArray &link = QByteArray())
{
    if (::mkfifo(path.constData(), 0600) != 0)
        return { "mkfifo: " + systemError(), {} };
    if (!link.isEmpty() && ::symlink(path.constData(), link.constData()) != 0)
        return { "symlink: " + systemError(), {} };
    return { {}, [=] { return isNode(path, S_IFIFO) && (link.isEmpty() || isLinkTo(link, path)); } };
}

// A character device node of the test's own (the system's own are never
// touched): as root, or skipped.
OddStore deviceAt(const QByteArray &path, dev_t device, const QByteArray &link = QByteArray())
{
    if (::mknod(path.constData(), S_IFCHR | 0666, device) != 0)
        return { "mknod of a character device is not permitted here: " + systemError(), {} };
    if (!link.isEmpty() && ::symlink(path.constData(), link.constData()) != 0)
        return { "symlink: " + systemError(), {} };
    return { {}, [=] { return isNode(path, S_IFCHR, device) && (link.isEmpty() || isLinkTo(link, path)); } };
}

// A regular file of size bytes that would change the options if read.
OddStore fileOfSize(const QByteArray &path, qsizetype size, char filler)
{
    QByteArray bytes = "[Options]\nSpeed=2\nNumberOfLines=20\n\n[Extra]\nfill=";
    bytes += QByteArray(size - bytes.size() - 1, filler);
    bytes += '\n';
    putFile(QFile::decodeName(path), bytes);
    return { {}, [=] { return isNode(path, S_IFREG) && fileBytes(QFile::decodeName(path)) == bytes; } };
}

const OddStoreCase oddStoreCases[] = {
    { "namedPipe", "it is not a regular file",
      [](const QByteArray &file, const QByteArray &) { return pipeAt(file); } },
    { "linkToANamedPipe", "it is not a regular file",
      [](const QByteArray &file, const QByteArray &scratch) { return pipeAt(scratch + "/pipe", file); } },
    { "linkToANullDevice", "it is not a regular file",
      [](const QByteArray &file, const QByteArray &scratch) { return deviceAt(scratch + "/null", makedev(1, 3), file); } },
    { "linkToAnEndlessDevice", "it is not a regular file",
      [](const QByteArray &file, const QByteArray &scratch) { return deviceAt(scratch + "/zero", makedev(1, 5), file); } },
    { "deviceInTheFilesPlace", "it is not a regular file",
      [](const QByteArray &file, const QByteArray &) { return deviceAt(file, makedev(1, 3)); } },
    { "justOverTheLimit", "it is larger than 64 KiB",
      [](const QByteArray &file, const QByteArray &) { return fileOfSize(file, StoreLimit + 1, 'x'); } },
    { "twentyMegabytes", "it is larger than 64 KiB",
      [](const QByteArray &file, const QByteArray &) { return fileOfSize(file, 20 << 20, 'x'); } },
    { "fortyMegabytesOfCommas", "it is larger than 64 KiB",
      [](const QByteArray &file, const QByteArray &) { return fileOfSize(file, 40 << 20, ','); } },
};

class OddStoreTest : public ::testing::TestWithParam<OddStoreCase>
{
protected:
    void TearDown() override { delete RUD::instance(); }
};

// In a child process with a deadline, so that a start-up that hangs fails.
TEST_P(OddStoreTest, startsWithTheDefaultsAndIsNeverWritten)
{
    if (!isChildRun()) {
        runAsChild({ QStringLiteral("env") }, QStringLiteral("no child process"), {}, 30000);
        return;
    }
    OwnStore store;
    QTemporaryDir scratch;
    const OddStore odd = GetParam().make(QFile::encodeName(store.file()), QFile::encodeName(scratch.path()));
    if (!odd.skip.empty())
        GTEST_SKIP() << odd.skip;
    ASSERT_TRUE(odd.unchanged());
    const QStringList entries = entriesOf(store.folder());

    RUD *window = RUD::instance();
    window->startUp();
    EXPECT_EQ(window->Fart(), 1);
    EXPECT_EQ(window->NumberOfLines(), 50);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), std::nullopt);

    const std::string where = " to " + QFile::encodeName(store.file()).toStdString() + ": " + GetParam().reason;
    EXPECT_EQ(SettingsStore::write(sampleOptions()), "Vrillane could not save its options" + where);
    EXPECT_EQ(SettingsStore::write(samplePlacement()), "Vrillane could not save its window position" + where);
    EXPECT_TRUE(odd.unchanged());
    EXPECT_EQ(entriesOf(store.folder()), entries);
}

INSTANTIATE_TEST_SUITE_P(Store, OddStoreTest, ::testing::ValuesIn(oddStoreCases), rowName);

// ---------------------------------------------------------------------------
// Other programs at the file: QSettings, which takes RUD.conf.lock around its
// saves, and writers that lock the file itself.

// The test helper in a process of its own, in one of its modes.
class OtherProgram
{
public:
    explicit OtherProgram(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VRILLANE_STOREWRITER_BINARY), arguments);
    }
    ~OtherProgram()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    // Waits until the program prints this line.
    bool waitForLine(const QByteArray &wanted, int milliseconds = 10000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                if (m_process.readLine().trimmed() == wanted)
                    return true;
            }
            if (!m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
                break;
        }
        return false;
    }
    // Lets go of a lock held until the input ends.
    bool release()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(10000) && m_process.exitCode() == 0;
    }
    bool finished(int milliseconds) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds); }
    int exitCode() const { return m_process.exitCode(); }

private:
    QProcess m_process;
};

struct HeldLockCase
{
    const char *name;
    const char *mode;
    const char *reason;
};

void PrintTo(const HeldLockCase &row, std::ostream *out)
{
    *out << row.name;
}

using HeldLock = ::testing::TestWithParam<HeldLockCase>;

const QByteArray OtherProgramsStore = "[Options]\nSpeed=2\n\n[Other]\nkey=caf\xe9\n";

// While another program holds a lock, a save waits a little, then leaves
// the file as it was and says why; once the lock is let go, saves go on.
TEST_P(HeldLock, saveLeavesTheFileWhileItIsHeld)
{
    OwnStore store;
    putFile(store.file(), OtherProgramsStore);
    OtherProgram other({ QString::fromLatin1(GetParam().mode), store.file() });
    ASSERT_TRUE(other.waitForLine("held"));
    EXPECT_EQ(SettingsStore::write(sampleOptions()), "Vrillane could not save its options to "
                                                             + QFile::encodeName(store.file()).toStdString() + ": "
                                                             + GetParam().reason);
    EXPECT_EQ(show(fileBytes(store.file())), show(OtherProgramsStore));
    ASSERT_TRUE(other.release());
    EXPECT_EQ(SettingsStore::write(sampleOptions()), std::nullopt);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), "1.5");
    EXPECT_EQ(entriesOf(store.folder()), QStringList { QStringLiteral("RUD.conf") });
}

// A save of another program that holds a lock a little while (as QSettings'
// own saves do) is waited for, and its keys are kept.
TEST_P(HeldLock, saveWaitsForASlowSaveAndKeepsItsKeys)
{
    OwnStore store;
    putFile(store.file(), OtherProgramsStore);
    OtherProgram other({ QString::fromLatin1(GetParam().mode), store.file(), QStringLiteral("300") });
    ASSERT_TRUE(other.waitForLine("held"));
    EXPECT_EQ(SettingsStore::write(sampleOptions()), std::nullopt);
    ASSERT_TRUE(other.finished(10000));
    EXPECT_EQ(other.exitCode(), 0);
    const QByteArray after = fileBytes(store.file());
    EXPECT_TRUE(after.contains("\n[Other]\nkey=caf\xe9\n")) << show(after);
    EXPECT_TRUE(after.contains("[Late]\nkey=1\n")) << show(after);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), "1.5");
}

INSTANTIATE_TEST_SUITE_P(
        Store, HeldLock,
        ::testing::Values(HeldLockCase { "qsettingsLockFile", "lockfile",
                                         "another program holds its lock file RUD.conf.lock" },
                          HeldLockCase { "flock", "flock", "another program holds a lock on it" },
                          HeldLockCase { "lockf", "lockf", "another program holds a lock on it" }),
        rowName);

// QSettings writing the file in a loop while the program saves again and
// again: neither loses a key of the other's. A save that finds the lock
// taken too long says so and leaves the file; every save that went through
// is there in the end.
TEST(OtherWriter, qsettingsInALoopAndSavesLoseNoKey)
{
    OwnStore store;
    constexpr int Keys = 300;
    constexpr int Saves = 150;
    OtherProgram writer({ QStringLiteral("qsettings"), store.file(), QString::number(Keys) });
    const std::string busy = " to " + QFile::encodeName(store.file()).toStdString()
            + ": another program holds its lock file RUD.conf.lock";
    std::string lastSpeed;
    std::string lastX;
    int stored = 0;
    for (int save = 0; save < Saves; ++save) {
        const std::string speed = std::to_string(save) + ".5";
        const std::string x = std::to_string(save);
        const std::optional<std::string> options =
                SettingsStore::write({ { SettingKeys::Speed, speed }, { SettingKeys::Sleep, "1" } });
        if (options) {
            ASSERT_EQ(*options, "Vrillane could not save its options" + busy);
        } else {
            lastSpeed = speed;
            ++stored;
        }
        const std::optional<std::string> position = SettingsStore::write({ { SettingKeys::X, x }, { SettingKeys::Y, "2" } });
        if (position) {
            ASSERT_EQ(*position, "Vrillane could not save its window position" + busy);
        } else {
            lastX = x;
            ++stored;
        }
    }
    ASSERT_TRUE(writer.finished(120000)) << "the writer did not finish";
    ASSERT_EQ(writer.exitCode(), 0);
    // Most saves went through while QSettings was saving too.
    EXPECT_GT(stored, Saves);

    const KeyTexts keys = readWithQSettings(fileBytes(store.file()));
    int lost = 0;
    for (int i = 0; i < Keys; ++i) {
        const auto found = keys.find(QStringLiteral("Other/key%1").arg(i));
        if (found == keys.end() || found->second != QString::number(i))
            ++lost;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(keys.at(QStringLiteral("Options/Speed")), QString::fromStdString(lastSpeed));
    EXPECT_EQ(keys.at(QStringLiteral("Position/X")), QString::fromStdString(lastX));
}

// ---------------------------------------------------------------------------
// Permissions

struct PermissionCase
{
    const char *name;
    QFile::Permissions permissions;
};

using KeptPermissions = ::testing::TestWithParam<PermissionCase>;

// The file keeps the permissions it had.
TEST_P(KeptPermissions, saveKeepsTheFilesPermissions)
{
    OwnStore store;
    putFile(store.file(), "[Position]\nX=1\n");
    ASSERT_TRUE(QFile::setPermissions(store.file(), GetParam().permissions));
    ASSERT_EQ(SettingsStore::write(samplePlacement()), std::nullopt);
    EXPECT_EQ(QFileInfo(store.file()).permissions(), GetParam().permissions);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::X)), "4710");
}

constexpr QFile::Permissions ownerReadWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

INSTANTIATE_TEST_SUITE_P(
        Store, KeptPermissions,
        ::testing::Values(PermissionCase { "private0600", ownerReadWrite },
                          PermissionCase { "groupRead0640", ownerReadWrite | QFile::ReadGroup },
                          PermissionCase { "everyoneRead0644", ownerReadWrite | QFile::ReadGroup | QFile::ReadOther },
                          PermissionCase { "groupWrite0664",
                                           ownerReadWrite | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther }),
        rowName);

// What a save must keep of the file besides its keys.
struct FileFacts
{
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> attributes; // extended attributes, ACLs among them

    bool operator==(const FileFacts &) const = default;
};

void PrintTo(const FileFacts &facts, std::ostream *out)
{
    *out << "owner " << facts.owner << ", group " << facts.group << ", mode 0" << std::oct << facts.mode << std::dec;
    for (const auto &[name, value] : facts.attributes)
        *out << ", " << name << "=" << QByteArray::fromStdString(value).toPercentEncoding().toStdString();
}

FileFacts factsOf(const QByteArray &path)
{
    FileFacts facts;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return facts;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.mode = info.st_mode & 07777;
    char names[8192];
    const ssize_t size = ::listxattr(path.constData(), names, sizeof names);
    for (ssize_t at = 0; at < size;) {
        const std::string name(names + at);
        at += ssize_t(name.size()) + 1;
        char value[8192];
        const ssize_t length = ::getxattr(path.constData(), name.c_str(), value, sizeof value);
        if (length >= 0)
            facts.attributes[name] = std::string(value, size_t(length));
    }
    return facts;
}

// A POSIX ACL as the kernel keeps it in system.posix_acl_*: a version, then
// (tag, permissions, id) entries sorted by tag.
std::string aclBytes(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries)
{
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char((value >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const auto &[tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

constexpr std::uint32_t NoId = 0xffffffff;
// rw for the owner, r for user 4242, the owning group and the mask, nothing for others.
const std::string userAcl = aclBytes({ { 0x01, 6, NoId }, { 0x02, 4, 4242 }, { 0x04, 4, NoId }, { 0x10, 4, NoId },
                                       { 0x20, 0, NoId } });

std::string setAttribute(const QByteArray &path, const char *name, const std::string &value)
{
    if (::setxattr(path.constData(), name, value.data(), value.size(), 0) == 0)
        return {};
    return std::string("this file system or user cannot set ") + name + ": " + systemError();
}

struct AttributeCase
{
    const char *name;
    // Gives the file (or its folder) what the row is about: nothing when
    // done, else why it cannot be done here.
    std::function<std::string(const QByteArray &file, const QByteArray &folder)> give;
};

void PrintTo(const AttributeCase &row, std::ostream *out)
{
    *out << row.name;
}

using KeptAttributes = ::testing::TestWithParam<AttributeCase>;

// The new file has the old one's owner, group, mode and extended
// attributes, and nothing the old one had not.
TEST_P(KeptAttributes, saveKeepsThem)
{
    OwnStore store;
    const QByteArray file = QFile::encodeName(store.file());
    putFile(store.file(), "[Options]\nSpeed=2\n");
    const std::string skip = GetParam().give(file, QFile::encodeName(store.folder()));
    if (!skip.empty())
        GTEST_SKIP() << skip;
    const FileFacts before = factsOf(file);
    struct stat old {};
    ASSERT_EQ(::stat(file.constData(), &old), 0);

    ASSERT_EQ(SettingsStore::write(sampleOptions()), std::nullopt);
    struct stat now {};
    ASSERT_EQ(::stat(file.constData(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino) << "the file was not replaced";
    EXPECT_EQ(factsOf(file), before);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), "1.5");
}

INSTANTIATE_TEST_SUITE_P(
        Store, KeptAttributes,
        ::testing::Values(
                AttributeCase { "anotherUsersFile",
                                [](const QByteArray &file, const QByteArray &) -> std::string {
                                    if (::geteuid() != 0)
                                        return "only root can give the file another owner";
                                    if (::chown(file.constData(), 12345, 23456) != 0 || ::chmod(file.constData(), 0640) != 0)
                                        return "chown: " + systemError();
                                    return {};
                                } },
                AttributeCase { "anotherGroup",
                                [](const QByteArray &file, const QByteArray &) -> std::string {
                                    gid_t groups[64];
                                    const int count = ::getgroups(64, groups);
                                    gid_t group = ::geteuid() == 0 ? 23456 : ::getegid();
                                    for (int i = 0; i < count && group == ::getegid(); ++i)
                                        group = groups[i];
                                    if (group == ::getegid())
                                        return "this user is in no other group";
                                    if (::chown(file.constData(), uid_t(-1), group) != 0 || ::chmod(file.constData(), 0660) != 0)
                                        return "chgrp: " + systemError();
                                    return {};
                                } },
                AttributeCase { "userAttributes",
                                [](const QByteArray &file, const QByteArray &) {
                                    std::string skip = setAttribute(file, "user.origin", "set by hand");
                                    return skip.empty() ? setAttribute(file, "user.bytes", std::string("\0\xff\x01", 3))
                                                        : skip;
                                } },
                AttributeCase { "accessAcl",
                                [](const QByteArray &file, const QByteArray &) {
                                    return setAttribute(file, "system.posix_acl_access", userAcl);
                                } },
                AttributeCase { "folderDefaultAclIsNotTakenOn",
                                [](const QByteArray &, const QByteArray &folder) {
                                    return setAttribute(folder, "system.posix_acl_default", userAcl);
                                } }),
        rowName);

// Where the owner and group cannot be kept (a save by a user who may not
// give the file to its owner), the user is told and the file stays.
TEST(KeptOwner, ownerThatCannotBeKeptLeavesTheFile)
{
    constexpr const char *FolderVariable = "VRILLANE_TEST_STORE_FOLDER";
    const QByteArray before = "[Options]\nSpeed=2\n";
    if (!isChildRun()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can make another user's file for this user to save";
        QTemporaryDir folder;
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
        const QString file = folder.filePath(QStringLiteral("RUD.conf"));
        putFile(file, before);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 12345, 12345), 0) << systemError();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
        runAsChild({ QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups") },
                   QStringLiteral("cannot run as another user (setpriv)"),
                   { QString::fromLatin1(FolderVariable) + u'=' + folder.path() });
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_EQ(factsOf(QFile::encodeName(file)).owner, 12345u);
        return;
    }
    OwnStore store(qEnvironmentVariable(FolderVariable));
    EXPECT_EQ(SettingsStore::write(sampleOptions()),
              "Vrillane could not save its options to " + QFile::encodeName(store.file()).toStdString()
                      + ": its owner and group could not be kept: Operation not permitted");
    EXPECT_EQ(fileBytes(store.file()), before);
    EXPECT_EQ(entriesOf(store.folder()), QStringList { QStringLiteral("RUD.conf") });
}

struct UmaskCase
{
    const char *name;
    mode_t umask;
    mode_t expected;
};

using NewFilePermissions = ::testing::TestWithParam<UmaskCase>;

// A new file gets what the umask leaves of 0666.
TEST_P(NewFilePermissions, newFileFollowsTheUmask)
{
    OwnStore store;
    const mode_t saved = ::umask(GetParam().umask);
    const std::optional<std::string> message = SettingsStore::write(samplePlacement());
    ::umask(saved);
    ASSERT_EQ(message, std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store.file()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Store, NewFilePermissions,
                         ::testing::Values(UmaskCase { "usual022", 022, 0644 }, UmaskCase { "private077", 077, 0600 },
                                           UmaskCase { "group002", 002, 0664 }),
                         rowName);

// ---------------------------------------------------------------------------
// Where the store is

class StoreLocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = qgetenv("HOME");
        m_hadHome = qEnvironmentVariableIsSet("HOME");
    }
    void TearDown() override
    {
        if (m_hadHome)
            qputenv("HOME", m_home);
        else
            qunsetenv("HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(TestStore::folder()));
    }

private:
    QByteArray m_home;
    bool m_hadHome = false;
};

// $XDG_CONFIG_HOME names the folder.
TEST_F(StoreLocation, configHomeNamesTheFolder)
{
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(SettingsStore::location(), "/somewhere/config/RUD.conf");
}

// A relative $XDG_CONFIG_HOME does not count; ~/.config is used.
TEST_F(StoreLocation, relativeConfigHomeIsIgnored)
{
    qputenv("XDG_CONFIG_HOME", "relative/config");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(SettingsStore::location(), "/home/someone/.config/RUD.conf");
}

// Without $XDG_CONFIG_HOME the folder is $HOME/.config.
TEST_F(StoreLocation, homeWithoutConfigHome)
{
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/someone/");
    EXPECT_EQ(SettingsStore::location(), "/home/someone/.config/RUD.conf");
}

// Without either, the password database's home folder is used, not the root.
TEST_F(StoreLocation, passwordDatabaseWithoutEitherVariable)
{
    const passwd *entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || !*entry->pw_dir)
        GTEST_SKIP() << "this user has no home folder in the password database";
    const std::string home = QDir::cleanPath(QFile::decodeName(entry->pw_dir)).toStdString();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    EXPECT_EQ(SettingsStore::location(), (home == "/" ? "" : home) + "/.config/RUD.conf");
}

// With no home anywhere nothing is written, least of all at the root, and the user is told.
TEST_F(StoreLocation, noHomeAnywhereWritesNothing)
{
    constexpr uid_t stranger = 54321;
    if (!isChildRun()) {
        if (::getpwuid(stranger))
            GTEST_SKIP() << "user " << stranger << " is in the password database here";
        const QString id = QString::number(stranger);
        const QStringList wrapper = ::geteuid() == 0
                ? QStringList { QStringLiteral("setpriv"), QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                QStringLiteral("--clear-groups") }
                : QStringList { QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("--map-user=") + id,
                                QStringLiteral("--map-group=") + id };
        runAsChild(wrapper, QStringLiteral("cannot run as a user unknown to the password database"));
        return;
    }
    ASSERT_EQ(::getpwuid(::getuid()), nullptr);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    EXPECT_EQ(SettingsStore::location(), std::nullopt);
    const std::optional<std::string> message = SettingsStore::write(sampleOptions());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->rfind("Vrillane could not save its options: no folder is known", 0), 0u) << *message;
    EXPECT_EQ(message->find("/.config"), std::string::npos) << *message;
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.config/RUD.conf")));
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), std::nullopt);
}

// ---------------------------------------------------------------------------
// Real file-system faults, in a private mount namespace. After each, the
// old file is byte for byte what it was, nothing else is left beside it,
// and the user is told why.

// Each test runs again in a child process with a mount namespace of its
// own, on a small tmpfs there. The parent takes the child's outcome as the
// test's: it has no disk(), and the test ends at once.
class StoreFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_mountPoint.isValid());
        if (!inPrivateMountNamespace(m_mountPoint.path()))
            return;
        m_disk = std::make_unique<TinyFileSystem>();
        if (!m_disk->mounted())
            GTEST_SKIP() << m_disk->error();
    }
    // The tmpfs in the child run; null in the parent.
    TinyFileSystem *disk() const { return m_disk.get(); }

private:
    QTemporaryDir m_mountPoint;
    std::unique_ptr<TinyFileSystem> m_disk;
};

struct FullDiskCase
{
    const char *name;
    qsizetype storeSize;
    qint64 freePages;
};

class FullDisk : public StoreFaultTest, public ::testing::WithParamInterface<FullDiskCase>
{
};

// A save onto a nearly full disk either fits whole or leaves the old file untouched.
TEST_P(FullDisk, saveFitsWholeOrLeavesTheOldFile)
{
    if (!disk())
        return;
    OwnStore store(disk()->path());
    const QByteArray before = storeOfSize(GetParam().storeSize);
    putFile(store.file(), before);
    ASSERT_TRUE(disk()->leaveFreePages(GetParam().freePages)) << "free pages: " << disk()->freePages();

    std::vector<std::pair<QString, QString>> texts;
    for (const auto &[id, text] : sampleOptions())
        texts.emplace_back(pathOf(id), QString::fromStdString(text));
    const QByteArray wanted = IniDocument::edited(before, texts).value();
    // A page for the lock file too, which the save takes before it writes.
    const bool fits = (wanted.size() + 4095) / 4096 + 1 <= GetParam().freePages;

    const std::optional<std::string> message = SettingsStore::write(sampleOptions());
    if (fits) {
        EXPECT_EQ(message, std::nullopt);
        EXPECT_EQ(fileBytes(store.file()), wanted);
    } else {
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, "Vrillane could not save its options to " + QFile::encodeName(store.file()).toStdString()
                          + ": No space left on device");
        EXPECT_EQ(fileBytes(store.file()), before) << show(fileBytes(store.file()));
    }
    EXPECT_EQ(entriesOf(store.folder()), (QStringList { QStringLiteral("RUD.conf"), QStringLiteral("filler") }));
}

INSTANTIATE_TEST_SUITE_P(
        Store, FullDisk,
        ::testing::Values(FullDiskCase { "store98Free0", 98, 0 }, FullDiskCase { "store98Free1", 98, 1 },
                          FullDiskCase { "store98Free2", 98, 2 },
                          FullDiskCase { "store11806Free0", 11806, 0 }, FullDiskCase { "store11806Free1", 11806, 1 },
                          FullDiskCase { "store11806Free2", 11806, 2 }, FullDiskCase { "store11806Free3", 11806, 3 },
                          FullDiskCase { "store11806Free4", 11806, 4 }),
        rowName);

// A file system mounted read-only is not written, and the reason is given.
TEST_F(StoreFaultTest, readOnlyFileSystem)
{
    if (!disk())
        return;
    OwnStore store(disk()->path());
    const QByteArray before = storeOfSize(98);
    putFile(store.file(), before);
    ASSERT_TRUE(disk()->makeReadOnly()) << systemError();

    Texts moved = samplePlacement();
    moved[0].second = "15";
    EXPECT_EQ(SettingsStore::write(moved),
              "Vrillane could not save its window position to " + QFile::encodeName(store.file()).toStdString()
                      + ": Read-only file system");
    EXPECT_EQ(fileBytes(store.file()), before);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::X)), "4710");
}

// The configuration folder cannot be made on a read-only file system.
TEST_F(StoreFaultTest, folderCannotBeMade)
{
    if (!disk())
        return;
    ASSERT_TRUE(disk()->makeReadOnly()) << systemError();
    OwnStore store(disk()->path() + QStringLiteral("/config"));
    const std::optional<std::string> message = SettingsStore::write(sampleOptions());
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Vrillane could not save its options to " + QFile::encodeName(store.file()).toStdString()
                      + ": Read-only file system");
    EXPECT_TRUE(entriesOf(disk()->path()).isEmpty());
}

// A read-only file (bound read-only over itself) in a writable folder is not replaced.
TEST_F(StoreFaultTest, readOnlyFile)
{
    if (!disk())
        return;
    OwnStore store(disk()->path());
    const QByteArray before = storeOfSize(11806);
    putFile(store.file(), before);
    const QByteArray file = QFile::encodeName(store.file());
    ASSERT_EQ(::mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr), 0) << systemError();
    ASSERT_EQ(::mount(nullptr, file.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << systemError();

    EXPECT_EQ(SettingsStore::write(sampleOptions()),
              "Vrillane could not save its options to " + file.toStdString() + ": Read-only file system");
    EXPECT_EQ(fileBytes(store.file()), before);
    EXPECT_EQ(entriesOf(store.folder()), QStringList { QStringLiteral("RUD.conf") });
    ::umount2(file.constData(), MNT_DETACH);
}

struct ImmutableCase
{
    const char *name;
    bool folder; // the folder is immutable, else the file
};

class ImmutableStore : public StoreFaultTest, public ::testing::WithParamInterface<ImmutableCase>
{
};

// An immutable file, or a file in an immutable folder, is left as it was.
TEST_P(ImmutableStore, isLeftAsItWas)
{
    if (!disk())
        return;
    OwnStore store(disk()->path() + QStringLiteral("/config"));
    ASSERT_TRUE(QDir().mkpath(store.folder()));
    const QByteArray before = storeOfSize(98);
    putFile(store.file(), before);
    const QString target = GetParam().folder ? store.folder() : store.file();
    if (!setImmutable(target, true))
        GTEST_SKIP() << "cannot make " << target.toStdString() << " immutable here: " << systemError();

    const std::optional<std::string> message = SettingsStore::write(sampleOptions());
    setImmutable(target, false);
    EXPECT_EQ(message, "Vrillane could not save its options to " + QFile::encodeName(store.file()).toStdString()
                               + ": Operation not permitted");
    EXPECT_EQ(fileBytes(store.file()), before);
    EXPECT_EQ(entriesOf(store.folder()), QStringList { QStringLiteral("RUD.conf") });
}

INSTANTIATE_TEST_SUITE_P(Store, ImmutableStore,
                         ::testing::Values(ImmutableCase { "file", false }, ImmutableCase { "folder", true }), rowName);

// ---------------------------------------------------------------------------
// The INI form: the store reads files as QSettings does, and what it writes
// QSettings reads back.

struct IniCase
{
    const char *name;
    const char *bytes;
    qsizetype size = -1; // for bytes with NULs
};

QByteArray bytesOf(const IniCase &c)
{
    return c.size < 0 ? QByteArray(c.bytes) : QByteArray(c.bytes, c.size);
}

const IniCase iniCases[] = {
    { "plain", "[Options]\nSpeed=1.5\nAtom=3\n\n[Position]\nX=4710\n" },
    { "crlfLineEnds", "[Options]\r\nSpeed=2\r\nAtom=4\r\n" },
    { "commentsAndBlankLines", "; comment\n\n[Options]\n;Speed=9\n  Speed = 3  \n\n\nAtom=1;trailing comment\n" },
    { "generalSection", "top=1\n[General]\nmore=2\n[%General]\nkey=3\n" },
    { "keyInGeneralSpelledWithBackslash", "Options\\Speed=7\n[Options]\nAtom=2\n" },
    { "nestedSectionWinsOverItsParent", "[Options]\nSub\\Key=1\n[Options\\Sub]\nKey=2\n" },
    { "duplicateSectionsAndKeys", "[Options]\nSpeed=1\n[Position]\nX=1\n[Options]\nSpeed=2\nSpeed=3\n" },
    { "quotedValues", "[Options]\nOption=\"a, b\"\nSpeed=\"  padded  \"\nAtom=\"semi;colon\"\n" },
    { "lists", "[Options]\nOption=a, b ,c\nSpeed=1,5\nAtom=, \n" },
    { "escapes", "[Options]\nOption=tab\\there\\nnew \\x41\\101 \\\"q\\\" \\\\ \\? \\z\n" },
    { "lineContinuation", "[Options]\nOption=first\\\n  second\nSpeed=2\n" },
    { "quotesSpanLines", "[Options]\nOption=\"one\ntwo\"\nSpeed=4\n" },
    { "percentEscapedKeys", "[Opt%69ons]\nSp%65ed=5\n%U0041tom=6\nbad%zz=7\nend%=8\n" },
    { "atForms",
      "[Options]\nA=@ByteArray(bytes)\nB=@@at\nC=@Invalid()\nD=@Rect(1 2 3 4)\nE=@String(s)\nF=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\x5)\nG=@other\nH=@x, @@y\nI=@@x, y\n" },
    { "utf8AndBadBytes", "[Options]\nOption=\xc3\xa9\xe2\x82\xac \xff\xfe end\nk\xc3\xa9y=1\n" },
    { "byteOrderMark", "\xef\xbb\xbfSpeed=1\n[Options]\nSpeed=2\n" },
    { "byteOrderMarkBeforeHeader", "\xef\xbb\xbf[Options]\nSpeed=2\n" },
    { "headerWithoutClosingBracket", "[Options\nSpeed=3\n[Position]  trailing\nX=1\n" },
    { "unterminatedQuote", "[Options]\nOption=\"never closed\nSpeed=5\n" },
    { "trailingBackslash", "[Options]\nOption=ends\\" },
    { "noFinalNewLine", "[Options]\nSpeed=6" },
    { "keysWithoutValues", "[Options]\nSpeed\n=orphan\nAtom=\n" },
    { "nulBytes", "[Options]\nOption=a\0b\nSpeed=1\n", 29 },
    { "emptyFile", "" },
    { "garbage", "\x01\x02[\x03]=\x04\n\\\\\\\n;;\"\"==\n" },
};

using IniForm = ::testing::TestWithParam<IniCase>;

// Every key reads as QSettings reads it.
TEST_P(IniForm, readsAsQSettingsDoes)
{
    const QByteArray bytes = bytesOf(GetParam());
    const KeyTexts expected = readWithQSettings(bytes);
    const KeyTexts actual = readWithDocument(bytes);
    EXPECT_EQ(actual, expected) << "QSettings:\n" << describe(expected) << "store:\n" << describe(actual);
}

// A save onto the file keeps every other key as QSettings read it, and QSettings reads the saved texts.
TEST_P(IniForm, saveKeepsEveryOtherKey)
{
    OwnStore store;
    const QByteArray before = bytesOf(GetParam());
    putFile(store.file(), before);
    const KeyTexts old = readWithQSettings(before);
    ASSERT_EQ(SettingsStore::write(sampleOptions()), std::nullopt);

    const QByteArray after = fileBytes(store.file());
    KeyTexts expected = old;
    for (const auto &[id, text] : sampleOptions())
        expected[pathOf(id)] = QString::fromStdString(text);
    EXPECT_EQ(readWithQSettings(after), expected) << show(after);
    for (const auto &[id, text] : sampleOptions())
        EXPECT_EQ(SettingsStore::read(SettingKeys::key(id)), text) << id;
}

INSTANTIATE_TEST_SUITE_P(Store, IniForm, ::testing::ValuesIn(iniCases), rowName);

// Seeded random files of the INI form's special characters read as QSettings reads them.
TEST(IniFormRandom, readsAsQSettingsDoes)
{
    static const char *const pieces[] = { "[", "]", "=", ";", "\"", "\\", "\n", "\r", " ", "\t", ",", "%", "U", "@",
                                          "a", "B", "x", "0", "7", "9", "F", "/", "\xc3", "\xa9", "\xff", "general",
                                          "Options", "Speed", "@ByteArray(", "@String(", ")", "@Invalid()", "@@",
                                          "\\x", "\\0", "%2", "%U00", "\0" };
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes;
        const int count = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < count; ++i) {
            const char *piece = pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(random)];
            bytes += *piece ? QByteArray(piece) : QByteArray(1, '\0');
        }
        const KeyTexts expected = readWithQSettings(bytes);
        const KeyTexts actual = readWithDocument(bytes);
        ASSERT_EQ(actual, expected) << "round " << round << ": " << show(bytes) << "\nQSettings:\n"
                                    << describe(expected) << "store:\n" << describe(actual);
        // Every section written anew, the keys read the same.
        const IniDocument document = IniDocument::parse(bytes);
        std::vector<std::pair<QString, QString>> probes;
        for (const auto &entry : document.values()) {
            const qsizetype slash = entry.first.indexOf(u'/');
            const QString probe = (slash > 0 ? entry.first.first(slash + 1) : QString()) + QStringLiteral("probe");
            if (probes.empty() || probes.back().first != probe)
                probes.emplace_back(probe, QStringLiteral("1"));
        }
        const std::optional<QByteArray> rewritten = IniDocument::edited(bytes, probes);
        ASSERT_TRUE(rewritten) << "round " << round << ": " << show(bytes);
        IniDocument withProbes = document;
        KeyTexts expectedWithProbes = expected;
        for (const auto &[key, text] : probes) {
            withProbes.setText(key, text);
            expectedWithProbes[key] = text;
        }
        ASSERT_EQ(IniDocument::parse(*rewritten), withProbes) << "round " << round << ": " << show(bytes);
        ASSERT_EQ(readWithQSettings(*rewritten), expectedWithProbes) << "round " << round << ": " << show(bytes);
        // Edited, every other key reads the same.
        const std::optional<QByteArray> edited = IniDocument::edited(
                bytes, { { QStringLiteral("Options/Speed"), QStringLiteral("1.5") },
                         { QStringLiteral("Position/X"), QStringLiteral("7") } });
        ASSERT_TRUE(edited) << "round " << round << ": " << show(bytes);
        KeyTexts wanted = expected;
        wanted[QStringLiteral("Options/Speed")] = QStringLiteral("1.5");
        wanted[QStringLiteral("Position/X")] = QStringLiteral("7");
        ASSERT_EQ(readWithQSettings(*edited), wanted) << "round " << round << ": " << show(bytes) << "\nedited: "
                                                      << show(*edited);
    }
}

// For a file in QSettings' own form, a save writes the very bytes QSettings would.
TEST(IniFormBytes, saveWritesWhatQSettingsWould)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("qsettings.ini"));
    const QByteArray before = "[Extra]\nlist=a, b\nsub\\key=\"x, y\"\n\n[Options]\nSpeed=2\n";
    putFile(path, before);
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const auto &[id, text] : sampleOptions())
            settings.setValue(pathOf(id), QString::fromStdString(text));
    }
    std::vector<std::pair<QString, QString>> texts;
    for (const auto &[id, text] : sampleOptions())
        texts.emplace_back(pathOf(id), QString::fromStdString(text));
    EXPECT_EQ(IniDocument::edited(before, texts), fileBytes(path));
}

// The lines of a section a save does not write stay byte for byte and in their places, comments and spacing too.
TEST(IniFormBytes, untouchedSectionsKeepTheirLines)
{
    const QByteArray extra = "[Extra]\r\n; a note\r\n  spaced = \"kept\" \r\nodd\\\n  joined=1\r\n\r\n";
    const QByteArray before = "top=1\n" + extra + "[Options]\nSpeed=2\n";
    const std::optional<QByteArray> after = IniDocument::edited(before, { { QStringLiteral("Options/Speed"), QStringLiteral("3") } });
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, "top=1\n" + extra + "[Options]\nSpeed=3\n") << show(*after);
}

struct KeptLinesCase
{
    const char *name;
    const char *before;
    Texts texts;
    const char *after;
};

void PrintTo(const KeptLinesCase &row, std::ostream *out)
{
    *out << row.name;
}

using KeptLines = ::testing::TestWithParam<KeptLinesCase>;

// A save changes only the lines of its own keys: every other line of the
// file, other programs' values that are not UTF-8 among them, stays byte
// for byte.
TEST_P(KeptLines, saveChangesOnlyItsOwnLines)
{
    OwnStore store;
    putFile(store.file(), GetParam().before);
    ASSERT_EQ(SettingsStore::write(GetParam().texts), std::nullopt);
    EXPECT_EQ(show(fileBytes(store.file())), show(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(
        Store, KeptLines,
        ::testing::Values(
                KeptLinesCase { "latin1ValueBesideTheOptions", "[Options]\nNote=caf\xe9\nSpeed=1\n",
                                { { SettingKeys::Speed, "1.5" } }, "[Options]\nNote=caf\xe9\nSpeed=1.5\n" },
                KeptLinesCase { "latin1ValueBesideThePlacement", "[Position]\nHeight=6555\nOwner=Jos\xe9\nX=1\n",
                                { { SettingKeys::X, "4710" }, { SettingKeys::Height, "6600" } },
                                "[Position]\nHeight=6600\nOwner=Jos\xe9\nX=4710\n" },
                KeptLinesCase { "randomBytesOfAnotherKey", "[Options]\nBlob=\x80\x81\xfe\xff\xc3(\x01\nSpeed=2\n",
                                { { SettingKeys::Speed, "1.5" }, { SettingKeys::Sleep, "3" } },
                                "[Options]\nBlob=\x80\x81\xfe\xff\xc3(\x01\nSleep=3\nSpeed=1.5\n" },
                KeptLinesCase { "commentsAndSpacing", "[Options]\n; mine\n  Other =  \"x, y\"  \nSpeed=2 ; fast\n\n",
                                { { SettingKeys::Speed, "1.5" } },
                                "[Options]\n; mine\n  Other =  \"x, y\"  \nSpeed=1.5; fast\n\n" },
                KeptLinesCase { "windowsLineEnds", "[Options]\r\nAtom=4\r\nSpeed=2\r\n",
                                { { SettingKeys::Speed, "1.5" }, { SettingKeys::Sleep, "2" } },
                                "[Options]\r\nAtom=4\r\nSleep=2\r\nSpeed=1.5\r\n" },
                KeptLinesCase { "repeatedKeyBecomesOneLine", "[Options]\nSpeed=1\nNote=\xff\nSpeed=2\n",
                                { { SettingKeys::Speed, "1.5" } }, "[Options]\nSpeed=1.5\nNote=\xff\n" },
                KeptLinesCase { "unsortedSectionGetsNewKeysBeforeLaterOnes", "[Options]\nZeta=\xfe\nAlpha=1\n",
                                { { SettingKeys::Speed, "1.5" } }, "[Options]\nSpeed=1.5\nZeta=\xfe\nAlpha=1\n" },
                KeptLinesCase { "escapedSpellingOfAKey", "[Options]\nSp%65ed=5\nNote=\xe9\n",
                                { { SettingKeys::Speed, "1.5" } }, "[Options]\nSpeed=1.5\nNote=\xe9\n" },
                KeptLinesCase { "quoteLeftOpenInAnotherSection", "[Extra]\nnote=\"never closed\n",
                                { { SettingKeys::Speed, "1.5" } },
                                "[Options]\nSpeed=1.5\n\n[Extra]\nnote=\"never closed\n" },
                KeptLinesCase { "backslashAtTheEndOfTheGeneralSection", "top=caf\xe9\\",
                                { { SettingKeys::Speed, "1.5" } }, "[Options]\nSpeed=1.5\n\n[General]\ntop=caf\xe9\\" },
                KeptLinesCase { "otherSectionsToo", "[Extra]\nA=\xe9\n\n[Options]\nB=\xe8\n",
                                { { SettingKeys::Speed, "1.5" } }, "[Extra]\nA=\xe9\n\n[Options]\nB=\xe8\nSpeed=1.5\n" },
                // A quote never closed reads the rest of the file into the key; the
                // save replaces that line alone and what followed it reads again.
                KeptLinesCase { "quoteLeftOpenInAnOwnKey",
                                "[Options]\nNumberOfLines=\"50\nSpeed=2\n\n[Position]\nX=1\n\n[Other]\n; note\nkey=caf\xe9\n",
                                { { SettingKeys::NumberOfLines, "30" }, { SettingKeys::Speed, "1.5" } },
                                "[Options]\nNumberOfLines=30\nSpeed=1.5\n\n[Position]\nX=1\n\n[Other]\n; note\nkey=caf\xe9\n" },
                KeptLinesCase { "quoteLeftOpenInTheLastOwnKey", "[Position]\nX=1\nY=\"15\n; theirs\n[Other]\nk=v",
                                { { SettingKeys::X, "4710" }, { SettingKeys::Y, "2790" } },
                                "[Position]\nX=4710\nY=2790\n; theirs\n[Other]\nk=v" },
                KeptLinesCase { "quotesLeftOpenInTwoOwnKeysPairUp", "[Options]\nAtom=\"3\nNote=n\nSpeed=\"2\n[Other]\nk=v\n",
                                { { SettingKeys::Atom, "4" }, { SettingKeys::Speed, "1.5" } },
                                "[Options]\nAtom=4\nNote=n\nSpeed=1.5\n[Other]\nk=v\n" },
                KeptLinesCase { "backslashBeforeABlankLine", "[Options]\nSpeed=2\\\n\n[Other]\nk=v\n",
                                { { SettingKeys::Speed, "1.5" } }, "[Options]\nSpeed=1.5\n\n[Other]\nk=v\n" },
                // Quoted over several lines on purpose: what follows the first
                // line would not read as lines, so the key's whole line is its.
                KeptLinesCase { "textQuotedOverTwoLines", "[Options]\nOption=\"one\ntwo\"\nNote=n\nSpeed=4\n",
                                { { SettingKeys::Option, "1" }, { SettingKeys::Speed, "1.5" } },
                                "[Options]\nOption=1\nNote=n\nSpeed=1.5\n" },
                // A repeated header stays where it is; the save's keys go where
                // the first of their lines is, a new one among the section's keys
                // in sorted order, after the last of them when none sorts later.
                KeptLinesCase { "repeatedSection",
                                "[Options]\nSpeed=1\n\n[Position]\nX=1\n\n[Options]\nNote=x\nSpeed=2\n",
                                { { SettingKeys::Speed, "1.5" }, { SettingKeys::Sleep, "3" } },
                                "[Options]\nSleep=3\nSpeed=1.5\n\n[Position]\nX=1\n\n[Options]\nNote=x\n" },
                KeptLinesCase { "newKeyAfterEveryKeyOfARepeatedSection",
                                "[Options]\nAtom=1\n[Other]\nk=v\n[Options]\nNote=x\n[Other]\nj=w\n",
                                { { SettingKeys::Speed, "1.5" } },
                                "[Options]\nAtom=1\n[Other]\nk=v\n[Options]\nNote=x\nSpeed=1.5\n[Other]\nj=w\n" },
                KeptLinesCase { "commentOnlySectionBeforeARepeatedHeader",
                                "[Options]\nSpeed=1\n\n[Other]\n; only a comment\n\n[Options]\nAtom=2\n",
                                { { SettingKeys::Speed, "1.5" } },
                                "[Options]\nSpeed=1.5\n\n[Other]\n; only a comment\n\n[Options]\nAtom=2\n" },
                KeptLinesCase { "emptySections", "[Empty]\n[Options]\n[Hollow]\n\n",
                                { { SettingKeys::Speed, "1.5" } }, "[Empty]\n[Options]\nSpeed=1.5\n[Hollow]\n\n" },
                KeptLinesCase { "byteOrderMarkStaysFirst", "\xef\xbb\xbf[Options]\nSpeed=2\n",
                                { { SettingKeys::Speed, "1.5" }, { SettingKeys::X, "4710" } },
                                "\xef\xbb\xbf[Options]\nSpeed=1.5\n\n[Position]\nX=4710\n" },
                KeptLinesCase { "byteOrderMarkAlone", "\xef\xbb\xbf", { { SettingKeys::Speed, "1.5" } },
                                "\xef\xbb\xbf[Options]\nSpeed=1.5\n" },
                KeptLinesCase { "sectionsKeepTheirOrderAndANewOneGoesLast",
                                "[Zeta]\nk=1\n\n[Options]\nSpeed=1\n\n[Alpha]\nk=2",
                                { { SettingKeys::Speed, "1.5" }, { SettingKeys::X, "4710" } },
                                "[Zeta]\nk=1\n\n[Options]\nSpeed=1.5\n\n[Alpha]\nk=2\n\n[Position]\nX=4710\n" },
                KeptLinesCase { "generalLinesStayWithoutAHeader", "top=1\n; first\n[Extra]\na=1\r\n",
                                { { SettingKeys::Speed, "1.5" } }, "top=1\n; first\n[Extra]\na=1\r\n\n[Options]\nSpeed=1.5\n" },
                KeptLinesCase { "quoteLeftOpenInTheGeneralSection", "top=1\nnote=\"never closed\n",
                                { { SettingKeys::Speed, "1.5" } },
                                "top=1\n[Options]\nSpeed=1.5\n\n[General]\nnote=\"never closed\n" }),
        rowName);

struct TextCase
{
    const char *name;
    std::string text;
};

using StoredText = ::testing::TestWithParam<TextCase>;

// A text of any form reads back unchanged, through the store and through QSettings.
TEST_P(StoredText, readsBackUnchanged)
{
    OwnStore store;
    const std::string &text = GetParam().text;
    ASSERT_EQ(SettingsStore::write({ { SettingKeys::Option, text }, { SettingKeys::Speed, "1" } }), std::nullopt);
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Option)), text);
    EXPECT_EQ(SettingsStore::lookup()(SettingKeys::key(SettingKeys::Option)), text);
    EXPECT_EQ(readWithQSettings(fileBytes(store.file())).at(QStringLiteral("Options/Option")),
              QString::fromStdString(text));
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), "1");
}

INSTANTIATE_TEST_SUITE_P(
        Store, StoredText,
        ::testing::Values(TextCase { "number", "1" }, TextCase { "empty", "" }, TextCase { "atSign", "@Invalid()" },
                          TextCase { "atAt", "@@x" }, TextCase { "comma", "1,5" }, TextCase { "semicolon", "a;b" },
                          TextCase { "equals", "a=b" }, TextCase { "leadingSpace", "  x" },
                          TextCase { "trailingSpace", "x  " }, TextCase { "quotes", "say \"hi\"" },
                          TextCase { "backslashes", "C:\\path\\" }, TextCase { "controls", "t\tn\nr\r\x01\x7f" },
                          TextCase { "nul", std::string("a\0b", 3) }, TextCase { "hexAfterNul", std::string("\0" "7f", 3) },
                          TextCase { "unicode", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" },
                          TextCase { "brackets", "[Options]" }, TextCase { "long", std::string(60000, 'z') }),
        rowName);

} // namespace
