#ifndef VRILLANE_APPLICATION_H
#define VRILLANE_APPLICATION_H

#include <QApplication>

// Exceptions must not cross Qt's event dispatch: a run-time error raised in
// any handler is reported here and ends the program.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs the program: creates the main window and lets its load handler run.
// A run-time error ends it with a message and a failure status.
int runProgram();

#endif
