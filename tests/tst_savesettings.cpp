#include "helix/rud.h"
#include "options/dialog.h"
#include "settings/savesettings.h"
#include "settings/storedsettings.h"
#include "tests/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Answers every message box that opens, as the user would with OK, and
// notes what each said.
class BoxWatcher
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    BoxWatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(10);
    }

    const std::vector<Box> &boxes() const { return m_boxes; }

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box already answered stays the modal widget until its exec returns.
        if (!box || !box->isVisible())
            return;
        m_boxes.push_back({ box->windowTitle(), box->text(), box->icon() });
        box->button(QMessageBox::Ok)->click();
    }

    QTimer m_timer;
    std::vector<Box> m_boxes;
};

// A fault of the file system, in place until the test ends; what was there
// before the save must still be there after it.
class Fault
{
public:
    virtual ~Fault() = default;
    // The store's file as the message names it, and the reason given.
    virtual QString file() const = 0;
    virtual QString reason() const = 0;
    // Whether everything is as it was before the save.
    virtual bool unchanged() const = 0;
    // Why the fault cannot be made here; empty when it is in place.
    virtual std::string skip() const { return {}; }
};

// A folder, with a file in it, where RUD.conf should be.
class FolderInTheFilesPlace : public Fault
{
public:
    FolderInTheFilesPlace()
    {
        QFile::remove(file());
        QDir().mkpath(file());
        putFile(inside(), Contents);
    }
    ~FolderInTheFilesPlace() override { QDir(file()).removeRecursively(); }

    QString file() const override { return TestStore::folder() + QStringLiteral("/RUD.conf"); }
    QString reason() const override { return QStringLiteral("a folder is in the file's place"); }
    bool unchanged() const override { return QFileInfo(file()).isDir() && fileBytes(inside()) == Contents; }

private:
    static constexpr const char *Contents = "[Options]\nAtom=4\n";
    QString inside() const { return file() + QStringLiteral("/inside.conf"); }
};

// A file where the configuration folder should be.
class FileInTheFoldersPlace : public Fault
{
public:
    FileInTheFoldersPlace()
    {
        putFile(folder(), Contents);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder()));
    }
    ~FileInTheFoldersPlace() override { qputenv("XDG_CONFIG_HOME", QFile::encodeName(TestStore::folder())); }

    QString file() const override { return folder() + QStringLiteral("/RUD.conf"); }
    QString reason() const override { return QStringLiteral("Not a directory"); }
    bool unchanged() const override { return QFileInfo(folder()).isFile() && fileBytes(folder()) == Contents; }

private:
    static constexpr const char *Contents = "[Options]\nAtom=4\n";
    QString folder() const { return m_temporary.filePath(QStringLiteral("config")); }
    QTemporaryDir m_temporary;
};

// Something in RUD.conf's place that is not a settings file: a named pipe,
// a link to a character device of the test's own, or a file too large.
class NotASettingsFile : public Fault
{
public:
    enum class Kind { Pipe, LinkToDevice, TooLarge };

    explicit NotASettingsFile(Kind kind) : m_kind(kind)
    {
        QFile::remove(file());
        const QByteArray path = QFile::encodeName(file());
        const QByteArray device = QFile::encodeName(m_scratch.filePath(QStringLiteral("null")));
        switch (kind) {
        case Kind::Pipe:
            if (::mkfifo(path.constData(), 0600) != 0)
                m_skip = std::string("mkfifo: ") + std::strerror(errno);
            break;
        case Kind::LinkToDevice:
            if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                m_skip = std::string("mknod of a character device is not permitted here: ") + std::strerror(errno);
            else if (::symlink(device.constData(), path.constData()) != 0)
                m_skip = std::string("symlink: ") + std::strerror(errno);
            break;
        case Kind::TooLarge:
            putFile(file(), tooLarge());
            break;
        }
    }
    ~NotASettingsFile() override { QFile::remove(file()); }

    QString file() const override { return TestStore::folder() + QStringLiteral("/RUD.conf"); }
    QString reason() const override
    {
        return m_kind == Kind::TooLarge ? QStringLiteral("it is larger than 64 KiB")
                                        : QStringLiteral("it is not a regular file");
    }
    bool unchanged() const override
    {
        const QByteArray path = QFile::encodeName(file());
        struct stat info {};
        switch (m_kind) {
        case Kind::Pipe:
            return ::lstat(path.constData(), &info) == 0 && S_ISFIFO(info.st_mode);
        case Kind::LinkToDevice:
            return QFileInfo(file()).symLinkTarget() == m_scratch.filePath(QStringLiteral("null"))
                    && ::stat(path.constData(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
        case Kind::TooLarge:
            return fileBytes(file()) == tooLarge();
        }
        return false;
    }
    std::string skip() const override { return m_skip; }

private:
    static QByteArray tooLarge()
    {
        QByteArray bytes = "[Options]\nAtom=4\n\n[Extra]\nfill=";
        return bytes + QByteArray((64 << 10) + 1 - bytes.size() - 1, 'x') + '\n';
    }

    Kind m_kind;
    QTemporaryDir m_scratch;
    std::string m_skip;
};

struct FaultRow
{
    const char *name;
    std::function<std::unique_ptr<Fault>()> make;
};

// One way the program saves, and what the message says it couldn't save.
struct SaveRow
{
    const char *name;
    std::function<void()> save;
    const char *subject;
    // What must hold once the save has failed: the program went on.
    std::function<void()> checkAfter;
};

void PrintTo(const FaultRow &row, std::ostream *os)
{
    *os << row.name;
}

void PrintTo(const SaveRow &row, std::ostream *os)
{
    *os << row.name;
}

const FaultRow faultRows[] = {
    { "folderInTheFilesPlace", [] { return std::unique_ptr<Fault>(new FolderInTheFilesPlace); } },
    { "fileInTheFoldersPlace", [] { return std::unique_ptr<Fault>(new FileInTheFoldersPlace); } },
    { "namedPipe", [] { return std::unique_ptr<Fault>(new NotASettingsFile(NotASettingsFile::Kind::Pipe)); } },
    { "linkToADevice", [] { return std::unique_ptr<Fault>(new NotASettingsFile(NotASettingsFile::Kind::LinkToDevice)); } },
    { "fileTooLarge", [] { return std::unique_ptr<Fault>(new NotASettingsFile(NotASettingsFile::Kind::TooLarge)); } },
};

const SaveRow saveRows[] = {
    { "saveSettings",
      [] { EXPECT_FALSE(saveSettings(StoredSettings::optionTexts(StoredSettings::defaultOptions(), "0"))); },
      "options", [] {} },
    { "optionsOk",
      [] {
          QTest::mouseClick(RUD::instance(), Qt::RightButton);
          ASSERT_TRUE(Dialog::instance()->isVisible());
          QPushButton *ok = Dialog::instance()->findChild<QPushButton *>(QStringLiteral("OKButton"));
          ASSERT_NE(ok, nullptr);
          QTest::mouseClick(ok, Qt::LeftButton);
      },
      "options", [] { EXPECT_FALSE(Dialog::instance()->isVisible()); } },
    { "unloadPlacement", [] { RUD::instance()->unload(); }, "window position", [] {} },
};

class FailedSave : public ::testing::TestWithParam<std::tuple<FaultRow, SaveRow>>
{
protected:
    void SetUp() override
    {
        TestStore::clear();
        delete Dialog::instance();
        RUD::instance()->startUp();
    }
};

// Each failed save is told once, in a warning naming the file and the
// reason; what was stored stays, and the program carries on.
TEST_P(FailedSave, tellsTheUserOnceAndGoesOn)
{
    const auto &[faultRow, saveRow] = GetParam();
    const std::unique_ptr<Fault> fault = faultRow.make();
    if (!fault->skip().empty())
        GTEST_SKIP() << fault->skip();
    ASSERT_TRUE(fault->unchanged());
    BoxWatcher watcher;

    for (std::size_t failures = 1; failures <= 2; ++failures) {
        saveRow.save();
        ASSERT_EQ(watcher.boxes().size(), failures);
        const BoxWatcher::Box &box = watcher.boxes().back();
        EXPECT_EQ(box.text,
                  QStringLiteral("Vrillane could not save its %1 to %2: %3")
                          .arg(QLatin1String(saveRow.subject), QDir::toNativeSeparators(fault->file()), fault->reason()));
        EXPECT_EQ(box.title, QStringLiteral("Vrillane"));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_TRUE(fault->unchanged());
        saveRow.checkAfter();
    }
}

INSTANTIATE_TEST_SUITE_P(Store, FailedSave, ::testing::Combine(::testing::ValuesIn(faultRows), ::testing::ValuesIn(saveRows)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
