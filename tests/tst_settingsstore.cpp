#include "helix/rud.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { TestStore::clear(); }
    void TearDown() override { TestStore::clear(); }
};

TEST_F(SettingsStoreTest, absentKeyReadsAsNothing)
{
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), std::nullopt);
}

TEST_F(SettingsStoreTest, writeIsOnDiskWhenItReturns)
{
    SettingsStore::write(SettingKeys::key(SettingKeys::Speed), "1.5");
    SettingsStore::write(SettingKeys::key(SettingKeys::X), "-795");
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Speed)), "1.5");

    // The file itself, in the tests' own folder, already holds both sections.
    QString contents;
    QDirIterator files(TestStore::folder(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents += QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(contents.contains(QStringLiteral("[Options]")));
    EXPECT_TRUE(contents.contains(QStringLiteral("Speed=1.5")));
    EXPECT_TRUE(contents.contains(QStringLiteral("[Position]")));
    EXPECT_TRUE(contents.contains(QStringLiteral("X=-795")));
}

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

} // namespace
