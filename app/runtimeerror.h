#ifndef VRILLANE_RUNTIMEERROR_H
#define VRILLANE_RUNTIMEERROR_H

#include <stdexcept>
#include <string>

// The one exception type for every fatal run-time error of the program.
// Outside the few routines that trap errors on purpose, it reaches the entry
// (or the application's event dispatch), which reports it and ends the program.
class RuntimeError : public std::runtime_error
{
public:
    enum Kind {
        Overflow,
        DivisionByZero,
        SubscriptOutOfRange,
        InvalidArgument
    };

    explicit RuntimeError(Kind kind, const std::string &detail = std::string());

    Kind kind() const { return m_kind; }

    // The error's name as shown to the user, e.g. "Overflow".
    static const char *kindName(Kind kind);

private:
    Kind m_kind;
};

#endif
