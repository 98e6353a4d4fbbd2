// The single-instance rule: a per-user lock bound to the name "TTalvanirQuorvel", an flock(2) on
// "$XDG_RUNTIME_DIR/TTalvanirQuorvel.lock", or, where the runtime folder is missing, unsafe or
// cannot hold the lock, on the same file in a private folder "talvanir-<uid>" under $TMPDIR or
// /tmp. Held from start to the end of the process (the kernel drops it with the process); nothing
// listens on any socket.
#pragma once

#include <string>
#include <vector>

namespace desktop {

class InstanceLock {
public:
    static constexpr const char* kName = "TTalvanirQuorvel";

    enum class State {
        Acquired,       // this process is the one instance
        HeldByAnother,  // another process of this user holds the lock
        Unavailable,    // no folder could hold a safe lock file
    };

    InstanceLock() = default;
    ~InstanceLock();  // releases the lock
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting, in the first folder that can hold it: `runtimeDir` (used
    // only when it is a folder of this user that no one else may write to), then the private
    // folder under `fallbackBase`. The lock file is never followed through a symbolic link and is
    // created 0600; the private folder is created 0700.
    [[nodiscard]] State acquire(const std::string& runtimeDir, const std::string& fallbackBase);

    // The file locked, once acquire() has succeeded.
    const std::string& path() const { return m_path; }
    // The folders acquire() tried, in order: what a user must mend when the lock is unavailable.
    const std::vector<std::string>& foldersTried() const { return m_foldersTried; }

    // $TMPDIR when it names an absolute folder, otherwise /tmp.
    [[nodiscard]] static std::string temporaryBase();

private:
    [[nodiscard]] State lockIn(const std::string& folder);

    int m_fd = -1;
    std::string m_path;
    std::vector<std::string> m_foldersTried;
};

}  // namespace desktop
