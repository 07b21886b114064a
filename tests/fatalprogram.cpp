// The program with one fault built in: its event loop raises a run-time
// error at once, the way a fault in any handler would, so the tests can
// watch the error being reported and the program ending.
#include "app/application.h"
#include "app/runtimeerror.h"

#include <QTimer>

int main(int argc, char **argv)
{
    Application app(argc, argv);
    QTimer::singleShot(0, [] { throw RuntimeError(RuntimeError::Overflow, "raised for a test"); });
    return runProgram();
}
