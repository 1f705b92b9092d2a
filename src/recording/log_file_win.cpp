// Logs on Windows: wide names, binary writes, the device names (NUL, COM1, CON) that open in
// every folder refused as not a file, and reads back on a handle of their own.
#define WIN32_LEAN_AND_MEAN
// windows.h first: the headers after it need its macros.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "recording/log_file.h"

namespace darvelon::recording {

namespace {

std::string reason(int error) { return std::strerror(error); }

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A second handle on the same file object with a file position of its own: a positioned
// ReadFile moves the position of the handle it reads through, which must never be the writer's.
HANDLE readHandleOf(int fd) {
    return ::ReOpenFile(handleOf(fd), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
}

int keepIfDisk(int fd, const std::filesystem::path& path) {
    if (::GetFileType(handleOf(fd)) != FILE_TYPE_DISK) {
        ::_close(fd);
        throw notRegular(path);
    }
    return fd;
}

}  // namespace

LogFile::LogFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {
    m_readHandle = readHandleOf(fd);
    // Without one, reads say so when they come; writing needs none.
    if (m_readHandle == INVALID_HANDLE_VALUE) m_readHandle = nullptr;
}

LogFile LogFile::create(const std::filesystem::path& path, Existing existing) {
    refuseUnlessRegularOrNew(path);
    const int flags = existing == Existing::Refuse ? _O_EXCL : _O_TRUNC;
    const int fd = ::_wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT | flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) throw LogFileError(path.string() + " exists", error);
        throw LogFileError("cannot create " + path.string() + ": " + reason(error), error);
    }
    return {keepIfDisk(fd, path), path};
}

LogFile LogFile::open(const std::filesystem::path& path) {
    // Windows refuses to open a folder with "Permission denied"; say what it is.
    std::error_code statError;
    if (std::filesystem::is_directory(path, statError))
        throw LogFileError("Cannot open file \"" + path.string() + "\". " + reason(EISDIR), EISDIR);
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        const int error = errno;
        throw LogFileError("Cannot open file \"" + path.string() + "\". " + reason(error), error);
    }
    if (::GetFileType(handleOf(fd)) != FILE_TYPE_DISK) {
        ::_close(fd);
        throw LogFileError("Cannot open file \"" + path.string() + "\". Not a regular file", EINVAL);
    }
    return {fd, path};
}

std::uint64_t LogFile::size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(m_fd), &size))
        throw LogFileError("Cannot read file \"" + m_path.string() + "\". " + reason(EIO), EIO);
    return std::uint64_t(size.QuadPart);
}

std::size_t LogFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (!m_readHandle) throw LogFileError("Cannot read file \"" + m_path.string() + "\". " + reason(EACCES), EACCES);
    std::size_t done = 0;
    while (done < out.size()) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = DWORD(position);
        at.OffsetHigh = DWORD(position >> 32);
        const DWORD want = DWORD(std::min<std::size_t>(out.size() - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(static_cast<HANDLE>(m_readHandle), out.data() + done, want, &got, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            throw LogFileError("Cannot read file \"" + m_path.string() + "\". " + reason(EIO), EIO);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

LogFile LogFile::reader() const {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handleOf(m_fd), ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        throw LogFileError("Cannot open file \"" + m_path.string() + "\". " + reason(EACCES), EACCES);
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(copy);
        throw LogFileError("Cannot open file \"" + m_path.string() + "\". " + reason(EMFILE), EMFILE);
    }
    return {fd, m_path};
}

void LogFile::close() {
    if (m_readHandle) ::CloseHandle(static_cast<HANDLE>(m_readHandle));
    m_readHandle = nullptr;
    const int fd = m_fd;
    m_fd = -1;
    if (fd >= 0 && ::_close(fd) != 0) {
        const int error = errno;
        throw LogFileError("cannot close " + m_path.string() + ": " + reason(error), error);
    }
}

}  // namespace darvelon::recording
