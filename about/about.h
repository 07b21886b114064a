#ifndef VRILLANE_ABOUT_H
#define VRILLANE_ABOUT_H

#include <QWidget>

// The About box (placeholder until the box lands).
class About : public QWidget
{
    Q_OBJECT

public:
    static About *instance();
    static void TrimSystemMenu();

    void MainLoop();

private:
    About();
};

#endif
