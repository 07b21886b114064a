/*
 * Turns an error's kind and optional detail into the what() text, composed before the base class
 * is constructed.
 */
#include "app/runtimeerror.h"

namespace {

std::string describe(RuntimeError::Kind kind, const std::string &detail)
{
    std::string text = RuntimeError::kindName(kind);
    // Overflow with detail "x" gives "Overflow (x)"; without detail, no empty brackets.
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

} // namespace

RuntimeError::RuntimeError(Kind kind, const std::string &detail)
    : std::runtime_error(describe(kind, detail)), m_kind(kind)
{
}

const char *RuntimeError::kindName(Kind kind)
{
    switch (kind) {
    case Overflow:
        return "Overflow";
    case DivisionByZero:
        return "Division by zero";
    case SubscriptOutOfRange:
        return "Subscript out of range";
    case InvalidArgument:
        return "Invalid procedure call or argument";
    }
    // Reached only by a value outside the four enumerators.
    return "Run-time error";
}
