#include "app/application.h"
#include "app/commandline.h"

#include <optional>

int main(int argc, char **argv)
{
    Application app(argc, argv);
    CommandLine::identifyApplication();
    // QApplication has taken out Qt's own options (-platform, -style ...).
    if (const std::optional<int> status = CommandLine::handle(QCoreApplication::arguments()))
        return *status;
    return runProgram();
}
