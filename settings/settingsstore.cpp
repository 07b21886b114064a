#include "settings/settingsstore.h"

#include <QDir>
#include <QString>

#ifdef _WIN32
#include "platform/store/registrystore.h"
#else
#include "platform/store/settingsfile.h"
#include "platform/store/filesystem.h"
#include "settings/inidocument.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <memory>
#endif

namespace {

using Batch = std::vector<std::pair<const SettingKey *, std::string>>;

// What the user is told could not be saved.
std::string subjectOf(const Batch &batch)
{
    const auto allIn = [&](const char *section) {
        for (const auto &entry : batch) {
            if (QLatin1StringView(entry.first->section) != QLatin1StringView(section))
                return false;
        }
        return true;
    };
    if (allIn(SettingKeys::OptionsSection))
        return "options";
    if (allIn(SettingKeys::PositionSection))
        return "window position";
    return "settings";
}

std::string failure(const Batch &batch, const QString &where, const QString &reason)
{
    std::string message = "Vrillane could not save its " + subjectOf(batch);
    if (!where.isEmpty())
        message += " to " + QDir::toNativeSeparators(where).toStdString();
    return message + ": " + reason.toStdString();
}

#ifdef _WIN32

// The registry back end, through RegistryStore.

// Software\RUD itself, as the program has always used it; no machine-wide
// fallbacks.
RegistryStore registry()
{
    return RegistryStore(std::string("Software\\") + SettingKeys::Application);
}

std::optional<std::string> writeBatch(const Batch &batch)
{
    std::vector<RegistryStore::Entry> entries;
    entries.reserve(batch.size());
    for (const auto &[key, text] : batch)
        entries.push_back({ key->section, key->name, text });
    const std::optional<RegistryStore::Failure> refused = registry().write(entries);
    if (!refused)
        return std::nullopt;
    return failure(batch, QString::fromStdString(refused->where), QString::fromStdString(refused->reason));
}

#else

// The INI file back end: SettingsFile reads the file, IniDocument edits its
// text, and a save replaces it whole.

QString pathOf(const SettingKey &key)
{
    return QString::fromLatin1(key.section) + QLatin1Char('/') + QString::fromLatin1(key.name);
}

// The configuration folder: $XDG_CONFIG_HOME, else ~/.config with the home
// folder from $HOME or, failing that, from the password database. Relative
// paths do not count (they would depend on the working folder), so the
// store never lands at the root of the file system for want of a home.
std::optional<QString> configFolder()
{
    const auto absolute = [](const QByteArray &path) {
        const QString decoded = QFile::decodeName(path);
        return QDir::isAbsolutePath(decoded) ? QDir::cleanPath(decoded) : QString();
    };
    const QString xdg = absolute(qgetenv("XDG_CONFIG_HOME"));
    if (!xdg.isEmpty())
        return xdg;
    QString home = absolute(qgetenv("HOME"));
    if (home.isEmpty()) {
        if (const std::optional<std::string> entry = Platform::passwordHomeFolder())
            home = absolute(QByteArray::fromStdString(*entry));
    }
    if (home.isEmpty())
        return std::nullopt;
    return home == QLatin1StringView("/") ? QStringLiteral("/.config") : home + QStringLiteral("/.config");
}

QString fileIn(const QString &folder)
{
    return folder + QLatin1Char('/') + QString::fromLatin1(SettingKeys::Application) + QStringLiteral(".conf");
}

// Real stores are a few hundred bytes. A larger file is not this program's
// to read or to replace: it is left whole, the options at their defaults.
// Reading costs up to some 50 times the file's size (a line of commas is a
// list of that many items), so the bound keeps start-up within a few MB.
constexpr std::size_t FileLimit = 64 << 10;
const QLatin1StringView FileLimitText("64 KiB");
// How long a save waits for another program's save to end.
constexpr int LockWait = 2000;

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Why a save may not replace what is there; nothing when it may.
std::optional<QString> unusable(const SettingsFile &file)
{
    switch (file.state()) {
    case SettingsFile::State::Absent:
    case SettingsFile::State::Regular:
        return std::nullopt;
    case SettingsFile::State::Folder:
        return QStringLiteral("a folder is in the file's place");
    case SettingsFile::State::NotRegular:
        return QStringLiteral("it is not a regular file");
    case SettingsFile::State::TooLarge:
        return QStringLiteral("it is larger than ") + FileLimitText;
    case SettingsFile::State::Busy:
        return QStringLiteral("another program holds a lock on it");
    case SettingsFile::State::Unreadable:
        break;
    }
    return QString::fromStdString(file.reason());
}

// The sections a lookup needs: the general one (which may spell a key as
// "Options\Speed") and the key's own. Anything but a regular file of at
// most FileLimit bytes reads as empty.
IniDocument readDocument(const std::function<bool(const QString &)> &wanted)
{
    const std::optional<QString> folder = configFolder();
    if (!folder)
        return IniDocument();
    const SettingsFile file = SettingsFile::read(nativePath(fileIn(*folder)), FileLimit);
    if (file.state() != SettingsFile::State::Regular)
        return IniDocument();
    return IniDocument::parse(QByteArrayView(file.bytes().data(), qsizetype(file.bytes().size())), wanted);
}

std::optional<std::string> textOf(const IniDocument &document, const SettingKey &key)
{
    const std::optional<QString> text = document.text(pathOf(key));
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

// What a save writes over the file as it was read: the edited bytes, or
// why it may not replace the file; unchanged when the bytes are there.
struct Replacement
{
    QByteArray bytes;
    bool unchanged = false;
    std::optional<QString> refusal;
};

Replacement replacementOf(const SettingsFile &file, const std::vector<std::pair<QString, QString>> &texts)
{
    // A file that cannot be read is not replaced, or its other keys would
    // be lost.
    if (std::optional<QString> problem = unusable(file))
        return { {}, false, std::move(problem) };
    std::optional<QByteArray> edited =
            IniDocument::edited(QByteArrayView(file.bytes().data(), qsizetype(file.bytes().size())), texts);
    if (!edited)
        return { {}, false, QStringLiteral("the stored keys would not read back as they are") };
    if (file.state() == SettingsFile::State::Regular && *edited == QByteArrayView(file.bytes()))
        return { {}, true, std::nullopt };
    // Start-up would no longer read it: better the old file and a word.
    if (std::size_t(edited->size()) > FileLimit)
        return { {}, false, QStringLiteral("it would grow larger than ") + FileLimitText };
    return { std::move(*edited), false, std::nullopt };
}

// The lock QSettings takes around its own saves, so that neither loses
// the other's keys; held only for this save. Tried often rather than
// with QLockFile's own lengthening pauses: a program that saves again
// and again lets go of it only for moments. Nothing once it is held; else
// why not.
std::optional<QString> takeLock(QLockFile &lock)
{
    const QDeadlineTimer lockDeadline(LockWait);
    for (;;) {
        errno = 0;
        if (lock.tryLock(0))
            return std::nullopt;
        const int error = errno;
        if (lock.error() != QLockFile::LockFailedError) {
            return error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                              : QStringLiteral("its lock file could not be made");
        }
        if (lockDeadline.hasExpired())
            return QStringLiteral("another program holds its lock file ") + QFileInfo(lock.fileName()).fileName();
        QThread::msleep(2);
    }
}

// Replaces the file at path (as current read it) by bytes: a temporary
// file beside the store, renamed over it only when every byte is written
// and synced, with the old file's owner, group, mode and extended
// attributes (a new file gets the umask's mode). Unbuffered, so a failing
// write shows at once; QSaveFile never falls back to writing over the old
// file. Nothing when it is done; else why not, the old file left as it was.
std::optional<QString> replaceFile(const QString &path, const SettingsFile &current, const QByteArray &bytes)
{
    const bool exists = current.state() == SettingsFile::State::Regular;
    const QDateTime changed = exists ? QFileInfo(path).lastModified() : QDateTime();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    const auto abandon = [&](const QString &reason) {
        file.cancelWriting();
        return reason;
    };
    if (exists) {
        if (const std::optional<std::string> problem = current.keepAttributesOn(file.handle()))
            return abandon(QString::fromStdString(*problem));
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return abandon(file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("write failed"));
        done += qsizetype(written);
    }
    // Readers that cache the file by size and time of change (QSettings
    // does, to the millisecond) must see that it changed.
    if (exists && bytes.size() == qsizetype(current.bytes().size())) {
        if (file.fileTime(QFileDevice::FileModificationTime) == changed)
            file.setFileTime(changed.addMSecs(1), QFileDevice::FileModificationTime);
    }
    if (const std::optional<std::string> error = Platform::syncToDisk(file.handle()))
        return abandon(QString::fromStdString(*error));
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<std::string> writeBatch(const Batch &batch)
{
    const std::optional<QString> folder = configFolder();
    if (!folder) {
        return failure(batch, QString(),
                       QStringLiteral("no folder is known to keep it in (neither XDG_CONFIG_HOME nor HOME is set, "
                                      "and the password database gives no home folder)"));
    }
    const QString path = fileIn(*folder);
    const auto fail = [&](const QString &reason) { return failure(batch, path, reason); };

    std::vector<std::pair<QString, QString>> texts;
    texts.reserve(batch.size());
    for (const auto &[key, text] : batch)
        texts.emplace_back(pathOf(*key), QString::fromStdString(text));

    // The keys already stored, read whole, before any step that changes
    // the disk.
    {
        const Replacement planned = replacementOf(SettingsFile::read(nativePath(path), FileLimit), texts);
        if (planned.refusal)
            return fail(*planned.refusal);
        if (planned.unchanged)
            return std::nullopt;
    }

    if (const std::optional<std::string> error = Platform::makeFolder(nativePath(*folder)))
        return fail(QString::fromStdString(*error));

    // The save's own steps fail too in these cases; asking first gives the
    // system's reason rather than Qt's paraphrase of it.
    if (QFileInfo::exists(path)) {
        if (const std::optional<std::string> problem = Platform::writeProblem(nativePath(path), false))
            return fail(QString::fromStdString(*problem));
    }
    if (const std::optional<std::string> problem = Platform::writeProblem(nativePath(*folder), true))
        return fail(QString::fromStdString(*problem));

    QLockFile lock(path + QStringLiteral(".lock"));
    if (const std::optional<QString> problem = takeLock(lock))
        return fail(*problem);

    // Read again under the lock: another program may have saved since. It
    // stays open, its old keys locked against writers in place, until the
    // new file has replaced it.
    const SettingsFile current = SettingsFile::read(nativePath(path), FileLimit, LockWait);
    const Replacement replacement = replacementOf(current, texts);
    if (replacement.refusal)
        return fail(*replacement.refusal);
    if (replacement.unchanged)
        return std::nullopt;
    if (const std::optional<QString> problem = replaceFile(path, current, replacement.bytes))
        return fail(*problem);
    Platform::syncFolder(nativePath(*folder));
    return std::nullopt;
}

#endif

} // namespace

std::optional<std::string> SettingsStore::read(const SettingKey &key)
{
#ifdef _WIN32
    return registry().read(key.section, key.name);
#else
    const QString section = QString::fromLatin1(key.section) + QLatin1Char('/');
    const IniDocument document =
            readDocument([&](const QString &name) { return name.isEmpty() || name == section; });
    return textOf(document, key);
#endif
}

SettingLookup SettingsStore::lookup()
{
#ifdef _WIN32
    return [](const SettingKey &key) { return read(key); };
#else
    const QString options = QString::fromLatin1(SettingKeys::OptionsSection) + QLatin1Char('/');
    const QString position = QString::fromLatin1(SettingKeys::PositionSection) + QLatin1Char('/');
    const auto document = std::make_shared<const IniDocument>(readDocument(
            [&](const QString &name) { return name.isEmpty() || name == options || name == position; }));
    return [document](const SettingKey &key) { return textOf(*document, key); };
#endif
}

std::optional<std::string> SettingsStore::write(const std::vector<std::pair<SettingKeys::Id, std::string>> &texts)
{
    if (texts.empty())
        return std::nullopt;
    Batch batch;
    batch.reserve(texts.size());
    for (const auto &[id, text] : texts)
        batch.emplace_back(&SettingKeys::key(id), text);
    return writeBatch(batch);
}

std::optional<std::string> SettingsStore::location()
{
#ifdef _WIN32
    return registry().location();
#else
    const std::optional<QString> folder = configFolder();
    if (!folder)
        return std::nullopt;
    return QFile::encodeName(fileIn(*folder)).toStdString();
#endif
}
