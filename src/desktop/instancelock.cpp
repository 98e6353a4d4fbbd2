// The lock file is opened with O_NOFOLLOW | O_CLOEXEC, created with mode 0600, and only inside a
// folder owned by this user that neither group nor others may write to, so that no other user
// can plant or steal it. A runtime folder that cannot hold it (not writable, say) passes the lock
// on to the private folder, so that a second start still finds it.
#include "desktop/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace desktop {

namespace {

// A real folder (no symbolic link) of this user that no one else may write to.
bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the last descriptor drops the flock
}

std::string InstanceLock::temporaryBase() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && *tmp == '/') ? tmp : "/tmp";
}

InstanceLock::State InstanceLock::acquire(const std::string& runtimeDir,
                                          const std::string& fallbackBase) {
    m_foldersTried.clear();
    if (!runtimeDir.empty()) {
        m_foldersTried.push_back(runtimeDir);
        if (isPrivateFolder(runtimeDir)) {
            if (const State state = lockIn(runtimeDir); state != State::Unavailable) return state;
        }
    }
    const std::string folder = fallbackBase + "/talvanir-" + std::to_string(::geteuid());
    m_foldersTried.push_back(folder);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return State::Unavailable;
    return isPrivateFolder(folder) ? lockIn(folder) : State::Unavailable;
}

InstanceLock::State InstanceLock::lockIn(const std::string& folder) {
    const std::string path = folder + "/" + kName + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    m_path = path;
    return State::Acquired;
}

}  // namespace desktop
