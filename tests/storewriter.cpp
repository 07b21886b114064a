// Another program at the settings file, for the store's tests:
//   storewriter qsettings FILE COUNT   writes Other/keyN=N for N < COUNT
//                                      with QSettings, one sync each
//   storewriter lockfile FILE [MS]     holds QSettings' lock of FILE
//   storewriter flock FILE [MS]        holds an exclusive flock() on FILE
//   storewriter lockf FILE [MS]        holds an exclusive lockf() on FILE
// The holders print "held" once they hold the lock and let go when their
// standard input ends. With MS they save as a slow writer would: they read
// the file under the lock, wait MS milliseconds, write it back with a
// section [Late] added (by a rename for the lock file, in place for the
// others), and let go. The writer prints "done" at its end.
#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray Late = "\n[Late]\nkey=1\n";

// Holds until the input ends, or saves slowly through write.
int hold(int argc, char *argv[], const std::function<bool(const QByteArray &)> &write)
{
    QFile file(QString::fromLocal8Bit(argv[2]));
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    std::cout << "held" << std::endl;
    if (argc >= 4) {
        ::usleep(useconds_t(std::atoi(argv[3])) * 1000);
        return write(before + Late) ? 0 : 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: storewriter qsettings|lockfile|flock|lockf FILE [COUNT]\n";
        return 2;
    }
    const std::string mode = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);

    if (mode == "qsettings" && argc >= 4) {
        const int count = std::atoi(argv[3]);
        QSettings settings(file, QSettings::IniFormat);
        for (int i = 0; i < count; ++i) {
            settings.setValue(QStringLiteral("Other/key%1").arg(i), i);
            settings.sync();
            if (settings.status() != QSettings::NoError) {
                std::cerr << "QSettings could not write key " << i << "\n";
                return 1;
            }
        }
        std::cout << "done" << std::endl;
        return 0;
    }
    if (mode == "lockfile") {
        // As QSettings takes it around a save.
        QLockFile lock(file + QStringLiteral(".lock"));
        if (!lock.lock()) {
            std::cerr << "could not take the lock file\n";
            return 1;
        }
        return hold(argc, argv, [&file](const QByteArray &bytes) {
            QSaveFile saved(file);
            return saved.open(QIODevice::WriteOnly) && saved.write(bytes) == bytes.size() && saved.commit();
        });
    }
    if (mode == "flock" || mode == "lockf") {
        const int handle = ::open(argv[2], O_RDWR | O_CLOEXEC);
        if (handle < 0) {
            std::perror("open");
            return 1;
        }
        const int result = mode == "flock" ? ::flock(handle, LOCK_EX) : ::lockf(handle, F_LOCK, 0);
        if (result != 0) {
            std::perror(mode.c_str());
            return 1;
        }
        return hold(argc, argv, [handle](const QByteArray &bytes) {
            return ::ftruncate(handle, 0) == 0 && ::pwrite(handle, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
        });
    }
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
