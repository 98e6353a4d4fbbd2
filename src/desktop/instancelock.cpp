// The lock file is opened with O_NOFOLLOW | O_CLOEXEC, created with mode 0600, and only inside a
// folder owned by this user that neither group nor others may write to, so that no other user
// can plant or steal it.
#include "desktop/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace desktop {

namespace {

// A real folder (no symbolic link) of this user that no one else may write to.
bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string fallbackFolder(const std::string& base) {
    const std::string folder = base + "/talvanir-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return isPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the last descriptor drops the flock
}

InstanceLock::State InstanceLock::acquire(const std::string& runtimeDir,
                                          const std::string& fallbackBase) {
    const std::string folder =
        isPrivateFolder(runtimeDir) ? runtimeDir : fallbackFolder(fallbackBase);
    if (folder.empty()) return State::Unavailable;

    m_path = folder + "/" + kName + ".lock";
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return State::Unavailable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return State::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? State::HeldByAnother : State::Unavailable;
    }
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    return State::Acquired;
}

}  // namespace desktop
