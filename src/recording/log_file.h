#pragma once
// The one way a log is created, opened and read back, by the window and darvelon-cli alike:
// never a named pipe, device or folder, never blocking on one, and read back through the handle
// that was opened, never by its name again (another file may have taken the name since).
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace darvelon::recording {

class LogFileError : public std::runtime_error {
public:
    LogFileError(const std::string& message, int error = 0) : std::runtime_error(message), m_error(error) {}
    int error() const { return m_error; }  // the system's errno, 0 when it gave none

private:
    int m_error;
};

// The refusal of a path that is not a plain file.
LogFileError notRegular(const std::filesystem::path& path);
// Throws LogFileError when `path` exists and is not a regular file: checked before a recording
// takes the port, so that a bad name never holds it.
void refuseUnlessRegularOrNew(const std::filesystem::path& path);

class LogFile {
public:
    enum class Existing { Replace, Refuse };
    // A new, empty log for reading and writing, which other programs may open too. An existing
    // file is replaced, or refused atomically (error() is EEXIST). Throws LogFileError.
    static LogFile create(const std::filesystem::path& path, Existing existing = Existing::Replace);
    // An existing log, for reading. Throws LogFileError: "Cannot open file "NAME". reason".
    static LogFile open(const std::filesystem::path& path);

    // Takes over a descriptor opened elsewhere, as it is (a pipe in the recorder's tests).
    static LogFile adopt(int fd, const std::filesystem::path& path) { return {fd, path}; }

    LogFile() = default;
    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();  // closes quietly; close() reports

    bool isOpen() const { return m_fd >= 0; }
    // A C runtime descriptor (binary on Windows): writes go through it, at its own position.
    int descriptor() const { return m_fd; }
    const std::filesystem::path& path() const { return m_path; }
    // The size the file has now. Throws LogFileError.
    std::uint64_t size() const;
    // Fills `out` from `offset` on; fewer bytes at the end of the file, none past it. Leaves the
    // write position alone, so a recording can be read back while it is written, from any
    // thread. Throws LogFileError.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Another handle on the same open file, for reading it back once this one is closed.
    LogFile reader() const;
    // Throws LogFileError with the system's reason; the handle is gone either way.
    void close();

private:
    LogFile(int fd, std::filesystem::path path);
    int m_fd = -1;
    std::filesystem::path m_path;
#ifdef _WIN32
    void* m_readHandle = nullptr;  // its own file position, so reads never move the writer's
#endif
};

}  // namespace darvelon::recording
