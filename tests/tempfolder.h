/*
 * Gives a test a folder of its own on disk and helpers to fill it. The constructor makes the
 * folder, inside() maps a relative path into it, the add functions build on inside(), and the
 * destructor removes the whole tree.
 */
#ifndef VRILLANE_TEMPFOLDER_H
#define VRILLANE_TEMPFOLDER_H

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
class TempFolder
{
public:
    TempFolder()
    {
        const auto base = std::filesystem::temp_directory_path();
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // create_directory returns false for a folder that already exists, so two tests with the
        // same stamp end up with -0 and -1. Other errors throw, which ends the loop.
        for (int attempt = 0;; ++attempt) {
            m_path = base / ("vrillane-test-" + std::to_string(stamp) + "-" + std::to_string(attempt));
            if (std::filesystem::create_directory(m_path))
                break;
        }
    }
    ~TempFolder()
    {
        // With an error_code remove_all reports failure without throwing a filesystem error out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }

    // Taken by value because make_preferred() changes the path in place. It must not be absolute:
    // operator/ would then drop m_path.
    std::filesystem::path inside(std::filesystem::path relative) const
    {
        return m_path / relative.make_preferred();
    }

    // A file at folder/relative (parents made), executable where that matters.
    // Paths come back with the system's own separators.
    std::filesystem::path addFile(const std::filesystem::path &relative, bool executable = true) const
    {
        const auto file = inside(relative);
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, before the permissions change.
        std::ofstream(file) << "#!/bin/sh\n";
        using std::filesystem::perms;
        std::filesystem::permissions(file, executable ? perms::owner_all : perms::owner_read | perms::owner_write);
        return file;
    }

    std::filesystem::path addFolder(const std::filesystem::path &relative) const
    {
        const auto folder = inside(relative);
        std::filesystem::create_directories(folder);
        return folder;
    }

private:
    std::filesystem::path m_path;
};

#endif
