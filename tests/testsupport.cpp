/*
 * Implements the tests' shared helpers: a clock that needs no waiting, a second run of the test
 * program, polling, whole-file access and a private settings store. In the store, clear(), write()
 * and read() each open a QSettings of their own through settings(), so what one call leaves for
 * the next lives in the store and not in an object. isolate() has to run before them, since it
 * decides where that store lies.
 */
#include "tests/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#endif

// Copies of the returned function share one time point and so advance the same clock: the first
// call gives one hour past the epoch, the second two.
std::function<std::chrono::steady_clock::time_point()> instantClock()
{
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    return [now] { return *now += std::chrono::hours(1); };
}

void expectRunAgainPasses(const QProcessEnvironment &environment, const QString &filter, const QString &passed)
{
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + filter });
    // This is also false when the program could not start. ASSERT leaves this function only, so
    // the caller goes on.
    ASSERT_TRUE(run.waitForFinished(60000)) << "the run again on " << filter.toStdString() << " did not end";
    const std::string output = QString::fromLocal8Bit(run.readAll()).toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(run.exitCode(), 0) << output;
    // By default a filter that matches no test exits with 0 too, so a test count in passed is what
    // shows that the tests ran.
    EXPECT_NE(output.find(passed.toStdString()), std::string::npos) << output;
}

bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested before the time, so it gets one more look after the last sleep.
        // No events are processed here; a condition that needs this thread's event loop must run
        // it itself.
        if (timer.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
    return true;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

namespace TestStore {

namespace {

#ifdef _WIN32
// HKEY_CURRENT_USER of this process, moved to a key of the test's own for
// as long as the process lives, so the program's Software\RUD under it is
// never the user's. Removed, with everything under it, at exit.
class PrivateUserKey
{
public:
    PrivateUserKey()
    {
        m_path = "Software\\Vrillane tests\\" + std::to_string(GetCurrentProcessId()) + "-"
                + std::to_string(GetTickCount64());
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                            nullptr)
                    != ERROR_SUCCESS) {
            m_key = nullptr;
            return;
        }
        if (RegOverridePredefKey(HKEY_CURRENT_USER, m_key) != ERROR_SUCCESS) {
            RegCloseKey(m_key);
            m_key = nullptr;
        }
    }
    ~PrivateUserKey()
    {
        if (!m_key)
            return;
        // The redirection ends first, because m_path is relative to the user's real key.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(m_key);
        RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, m_path.c_str());
        // The parent goes too once no other test process uses it.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vrillane tests");
    }
    PrivateUserKey(const PrivateUserKey &) = delete;
    PrivateUserKey &operator=(const PrivateUserKey &) = delete;

    // A null m_key means that creating the key or redirecting to it failed.
    bool isActive() const { return m_key != nullptr; }

private:
    std::string m_path;
    HKEY m_key = nullptr;
};

#endif

QTemporaryDir &storeFolder()
{
    // Made on first use and kept until the program exits, so isolate() and folder() name the same
    // place.
    static QTemporaryDir dir;
    return dir;
}

// The program's own store, as settings/settingsstore.cpp opens it.
QSettings settings()
{
#ifdef _WIN32
    return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\RUD"), QSettings::NativeFormat);
#else
    // Without an application name this is RUD.conf in the folder given to setPath().
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("RUD"));
#endif
}

} // namespace

void isolate()
{
    const QString path = storeFolder().path();
#ifdef _WIN32
    // Static, so the redirection outlasts this call and is undone at exit.
    static PrivateUserKey userKey;
    // Without its own key a test could overwrite the user's options: stop.
    if (!userKey.isActive()) {
        std::fputs("TestStore: HKEY_CURRENT_USER could not be redirected\n", stderr);
        std::exit(2);
    }
#else
    // Programs the tests start inherit the variable, while setPath() covers the QSettings objects
    // made later in this process.
    qputenv("XDG_CONFIG_HOME", path.toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
#endif
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

QString folder()
{
    return storeFolder().path();
}

void clear()
{
    QSettings s = settings();
    s.clear();
    s.sync();
}

void write(const char *section, const char *key, const QString &text)
{
    QSettings s = settings();
    s.setValue(QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(key), text);
    s.sync();
}

std::optional<QString> read(const char *section, const char *key)
{
    QSettings s = settings();
    const QVariant value = s.value(QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(key));
    // A missing key gives an invalid QVariant, which keeps it apart from a stored empty text.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace TestStore

