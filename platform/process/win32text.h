#ifndef VRILLANE_WIN32TEXT_H
#define VRILLANE_WIN32TEXT_H

#ifdef _WIN32

#include <optional>
#include <string>

// The program keeps its texts in UTF-8; the Win32 calls it makes take and
// give UTF-16, so that names outside the ANSI code page survive.

// text as UTF-16, or nothing when it is not valid UTF-8 (a call given a
// guess at such bytes would name something else).
std::optional<std::wstring> wideFromUtf8(const std::string &text);

// length UTF-16 units from text as UTF-8, zeros included; an unpaired
// surrogate becomes U+FFFD.
std::string utf8FromWide(const wchar_t *text, std::size_t length);

#endif

#endif
