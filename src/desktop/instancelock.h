// The single-instance rule: a per-user lock bound to the name "TTalvanirQuorvel", an flock(2) on
// "$XDG_RUNTIME_DIR/TTalvanirQuorvel.lock", or, without a usable runtime folder, on the same file
// in a private folder "talvanir-<uid>" under /tmp. Held from start to the end of the process
// (the kernel drops it with the process); nothing listens on any socket.
#pragma once

#include <string>

namespace desktop {

class InstanceLock {
public:
    static constexpr const char* kName = "TTalvanirQuorvel";

    enum class State {
        Acquired,       // this process is the one instance
        HeldByAnother,  // another process of this user holds the lock
        Unavailable,    // no safe lock file could be opened; the caller may run unguarded
    };

    InstanceLock() = default;
    ~InstanceLock();  // releases the lock
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting. `runtimeDir` is $XDG_RUNTIME_DIR (used only when it is a
    // folder of this user that no one else may write to); `fallbackBase` holds the private folder
    // otherwise. The lock file is never followed through a symbolic link and is created 0600.
    [[nodiscard]] State acquire(const std::string& runtimeDir,
                                const std::string& fallbackBase = "/tmp");

    // The file locked, once acquire() has opened one.
    const std::string& path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace desktop
