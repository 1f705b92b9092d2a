// Logs where files and devices share one namespace of paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "recording/log_file.h"

namespace darvelon::recording {

namespace {

std::string reason(int error) { return std::strerror(error); }

// A descriptor of a regular file, or the refusal of what it is.
int keepIfRegular(int fd, const std::filesystem::path& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw notRegular(path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

LogFile::LogFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}

LogFile LogFile::create(const std::filesystem::path& path, Existing existing) {
    // O_NONBLOCK: opening a named pipe would otherwise wait for a reader, deaf to everything.
    // A file that is not regular is refused before O_TRUNC could touch it.
    refuseUnlessRegularOrNew(path);
    const int flags = existing == Existing::Refuse ? O_EXCL : O_TRUNC;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO) throw notRegular(path);  // a pipe nobody reads
        if (error == EEXIST) throw LogFileError(path.string() + " exists", error);
        throw LogFileError("cannot create " + path.string() + ": " + reason(error), error);
    }
    return {keepIfRegular(fd, path), path};
}

LogFile LogFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        throw LogFileError("Cannot open file \"" + path.string() + "\". " + reason(error), error);
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw LogFileError("Cannot open file \"" + path.string() + "\". " + reason(EISDIR), EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw LogFileError("Cannot open file \"" + path.string() + "\". Not a regular file", EINVAL);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {fd, path};
}

std::uint64_t LogFile::size() const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        throw LogFileError("Cannot read file \"" + m_path.string() + "\". " + reason(errno), errno);
    return std::uint64_t(info.st_size);
}

std::size_t LogFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw LogFileError("Cannot read file \"" + m_path.string() + "\". " + reason(errno), errno);
        }
        done += std::size_t(n);
    }
    return done;
}

LogFile LogFile::reader() const {
    // The same open file: whatever happens to the name, this reads what was written.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw LogFileError("Cannot open file \"" + m_path.string() + "\". " + reason(errno), errno);
    return {fd, m_path};
}

void LogFile::close() {
    const int fd = m_fd;
    m_fd = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        const int error = errno;
        throw LogFileError("cannot close " + m_path.string() + ": " + reason(error), error);
    }
}

}  // namespace darvelon::recording
