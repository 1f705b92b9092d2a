/*
 * Shared parts of LogFile: refusing paths that are not plain files, and moves that hand the
 * descriptor (and on Windows the read handle) over, leaving the source at -1 so only one object
 * closes it.
 */
#include "recording/log_file.h"

#include <utility>

namespace darvelon::recording {

LogFileError notRegular(const std::filesystem::path& path) {
    return LogFileError(path.string() + " is not a regular file; a log must be a file of its own");
}

void refuseUnlessRegularOrNew(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code form never throws: a missing or unstatable path gives a status that does not
    // exist, so only an existing non-file is refused.
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) throw notRegular(path);
}

LogFile::LogFile(LogFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_path(std::move(other.m_path))
#ifdef _WIN32
      ,
      m_readHandle(std::exchange(other.m_readHandle, nullptr))
#endif
{
}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    if (this != &other) {
        // The old handle moves into a local, whose destructor closes it quietly once the new one
        // is taken.
        LogFile gone(std::move(*this));
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
#ifdef _WIN32
        m_readHandle = std::exchange(other.m_readHandle, nullptr);
#endif
    }
    return *this;
}

LogFile::~LogFile() {
    try {
        close();
    } catch (const LogFileError&) {
        // Nobody is left to tell; close() is where a failure is reported.
    }
}

}  // namespace darvelon::recording
