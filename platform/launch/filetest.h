#ifndef VRILLANE_FILETEST_H
#define VRILLANE_FILETEST_H

#include <string>

// The file-existence test: is there an ordinary file at a path?
// Virtual so that callers' tests can stand in for the file system.
class FileTest
{
public:
    virtual ~FileTest() = default;

    // The name (last path component) of the ordinary file at path, or the
    // empty text when there is none. Folders do not count, nor, on Windows,
    // hidden and system files. A path the system rejects (too long, a zero
    // byte, bad characters, on Windows bytes that are not UTF-8) gives the
    // empty text rather than an exception.
    virtual std::string firstFile(const std::string &path) const;
};

#endif
