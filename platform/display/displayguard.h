#ifndef VRILLANE_DISPLAYGUARD_H
#define VRILLANE_DISPLAYGUARD_H

// While it lives, a display that can't be opened (Qt's fatal message while
// the application object is made) ends the program with one line on
// standard error and failureStatus, instead of Qt's abort. Qt's other
// messages meanwhile are held back and passed on by release().
class DisplayGuard
{
public:
    explicit DisplayGuard(int failureStatus);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

    void release();
};

#endif
