#include "platform/processlauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

bool ProcessLauncher::start(const std::string &commandLine, int)
{
    // Command lines come from the registry, in the system's code page.
    const QString line = QString::fromLocal8Bit(commandLine);
    // Registered paths are often unquoted and hold spaces ("C:\Program
    // Files\..."): a line that names a program file as a whole is that program.
    const QFileInfo whole(line);
    if (whole.isFile() && whole.isExecutable())
        return QProcess::startDetached(line, {});
    QStringList arguments = QProcess::splitCommand(line);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}
