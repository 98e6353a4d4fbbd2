// The profile (INI) format with the rules of the Windows profile functions, and the atomic
// replacement of the whole file (rename(2) is atomic within one file system).
#include "profile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

namespace settings {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The line without a leading byte order mark and blanks.
std::string_view lineBody(std::string_view line, bool firstLine) {
    if (firstLine && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
    return trim(line);
}

// The name of a section line ("[name]", blanks inside dropped), or nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view body) {
    if (!body.starts_with('[')) return std::nullopt;
    body.remove_prefix(1);
    const auto close = body.rfind(']');
    return trim(close == std::string_view::npos ? body : body.substr(0, close));
}

// The name of a "name=value" line, or nullopt for a line without "=".
std::optional<std::string_view> keyName(std::string_view body) {
    const auto eq = body.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return trim(body.substr(0, eq));
}

// At most `limit` UTF-8 characters; a character is a lead byte with its continuation bytes.
std::string_view firstChars(std::string_view s, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
        if (!continuation && count++ == limit) return s.substr(0, i);
    }
    return s;
}

std::string valueOfLine(std::string_view body) {
    std::string_view v = body.substr(body.find('=') + 1);
    v = v.substr(0, v.find('\0'));
    v = trim(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(firstChars(v, kMaxValueChars));
}

enum class ReadOutcome { Content, Missing, Unreadable };

// Closes the descriptor on every way out, also when appending runs out of memory.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The whole file. O_NONBLOCK so that a FIFO in its place cannot hang the program; anything but
// a regular file is unreadable.
ReadOutcome readWholeFile(const std::filesystem::path& path, std::string& out) {
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? ReadOutcome::Missing
                                                     : ReadOutcome::Unreadable;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadOutcome::Unreadable;
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return ReadOutcome::Content;
        } else if (errno != EINTR) {
            return ReadOutcome::Unreadable;
        }
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file that a write replaces: symbolic links followed, also to a file that does not exist
// yet, so that the link itself stays. nullopt for a chain of links that does not end.
std::optional<std::filesystem::path> writeTarget(std::filesystem::path path) {
    constexpr int kMaxLinks = 40;  // as the kernel allows when it resolves a path
    for (int link = 0; link < kMaxLinks; ++link) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec) return std::nullopt;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

std::string temporaryName(const std::filesystem::path& target) {
    return target.string() + "." + std::to_string(::getpid()) + ".tmp";
}

// Removes the "<name>.<pid>.tmp" files beside the target whose process no longer runs: what a
// write killed between naming its new file and the rename left behind.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& name) {
    const std::string prefix = name + ".";
    constexpr std::string_view kSuffix = ".tmp";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.size() <= prefix.size() + kSuffix.size() || !entry.starts_with(prefix) ||
            !entry.ends_with(kSuffix))
            continue;
        const std::string_view digits = std::string_view(entry).substr(
            prefix.size(), entry.size() - prefix.size() - kSuffix.size());
        pid_t pid = 0;
        const auto [last, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (error != std::errc() || last != digits.data() + digits.size() || pid <= 0) continue;
        // This process has no such file of its own outside a write; one of its id is stale.
        if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
        ::unlink(it->path().c_str());
    }
}

// The new file's content, on disk, with the old file's permissions (and owner where allowed).
bool fill(int fd, const struct stat* old, std::string_view content) {
    if (old != nullptr) {
        if (::fchmod(fd, old->st_mode & 07777) != 0) return false;
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd, old->st_uid, old->st_gid);
        }
    }
    return writeAll(fd, content) && ::fsync(fd) == 0;
}

// Creates the named new file exclusively. One of the same name left by a killed process of the
// same id is stale and is replaced.
int createNamed(const std::string& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
        ::unlink(name.c_str());
    }
    return -1;
}

// The content, complete and on disk, in the file `temporary`. Written without a name (O_TMPFILE)
// and named only once complete where the file system allows it; otherwise under its name.
bool writeTemporary(const std::filesystem::path& folder, const std::string& temporary,
                    const struct stat* old, std::string_view content) {
    {
        const Descriptor unnamed{::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
        if (unnamed.fd >= 0) {
            if (!fill(unnamed.fd, old, content)) return false;
            const std::string self = "/proc/self/fd/" + std::to_string(unnamed.fd);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
                0)
                return true;
            // Without /proc the file cannot be named: it is written again under its name.
        }
    }
    const Descriptor named{createNamed(temporary)};
    if (named.fd < 0) return false;
    if (fill(named.fd, old, content)) return true;
    ::unlink(temporary.c_str());
    return false;
}

void syncFolder(const std::filesystem::path& folder) {
    const Descriptor fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (fd.fd >= 0) ::fsync(fd.fd);
}

}  // namespace

ProfileText::ProfileText(std::string_view content) {
    if (content.empty()) return;
    m_finalNewline = content.back() == '\n';
    if (m_finalNewline) content.remove_suffix(1);
    for (std::size_t start = 0;;) {
        const auto end = content.find('\n', start);
        m_lines.emplace_back(
            content.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (m_lines.front().ends_with('\r')) m_newline = "\r\n";
}

ProfileText::Place ProfileText::find(std::string_view section, std::string_view key) const {
    Place place;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto body = lineBody(m_lines[i], i == 0);
        if (const auto name = sectionName(body)) {
            if (place.header) break;  // only the first section of that name counts
            if (equalsIgnoringCase(*name, section)) {
                place.header = i;
                place.end = i + 1;
            }
            continue;
        }
        if (!place.header) continue;
        if (!body.empty()) place.end = i + 1;
        if (!place.key) {
            if (const auto name = keyName(body); name && equalsIgnoringCase(*name, key))
                place.key = i;
        }
    }
    return place;
}

std::optional<std::string> ProfileText::value(std::string_view section,
                                              std::string_view key) const {
    const Place place = find(section, key);
    if (!place.key) return std::nullopt;
    return valueOfLine(lineBody(m_lines[*place.key], *place.key == 0));
}

void ProfileText::set(std::string_view section, std::string_view key, std::string_view value) {
    std::string clean(value);
    for (char& c : clean) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    const std::string cr = m_newline == "\r\n" ? "\r" : "";
    const Place place = find(section, key);
    if (place.key) {
        // The name keeps the capitals it has in the file.
        const auto body = lineBody(m_lines[*place.key], *place.key == 0);
        m_lines[*place.key] = std::string(*keyName(body)) + "=" + clean + cr;
        return;
    }
    if (!m_finalNewline && !m_lines.empty()) m_lines.back() += cr;  // it is no longer the last
    m_finalNewline = true;
    std::string line = std::string(key) + "=" + clean + cr;
    if (place.header) {
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(place.end), std::move(line));
        return;
    }
    if (!m_lines.empty() && !trim(m_lines.back()).empty()) m_lines.push_back(cr);
    m_lines.push_back("[" + std::string(section) + "]" + cr);
    m_lines.push_back(std::move(line));
}

std::string ProfileText::text() const {
    std::string out;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i];
        if (i + 1 < m_lines.size() || m_finalNewline) out += '\n';
    }
    return out;
}

std::string cannotWriteMessage(const std::filesystem::path& path) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    return "In " + (ec ? path : full).string() + " kann nicht geschrieben werden";
}

bool replaceFileContent(const std::filesystem::path& path, std::string_view content) {
    const std::optional<std::filesystem::path> target = writeTarget(path);
    if (!target) return false;
    struct stat old {};
    const bool exists = ::stat(target->c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || ::access(target->c_str(), W_OK) != 0)) return false;

    const std::filesystem::path folder = target->has_parent_path() ? target->parent_path() : ".";
    removeStaleTemporaries(folder, target->filename().string());
    const std::string temporary = temporaryName(*target);
    if (!writeTemporary(folder, temporary, exists ? &old : nullptr, content)) return false;
    if (::rename(temporary.c_str(), target->c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

ProfileFile::ProfileFile(std::filesystem::path path) : m_path(std::move(path)) {}

void ProfileFile::load() {
    if (m_state != State::NotRead) return;
    m_state = State::Unreadable;  // stays so if memory runs out on an absurd file
    switch (readWholeFile(m_path, m_content)) {
        case ReadOutcome::Content:
            m_text = ProfileText(m_content);
            m_state = State::Read;
            break;
        case ReadOutcome::Missing:
            m_content.clear();
            m_state = State::Read;
            break;
        case ReadOutcome::Unreadable:
            m_state = State::Unreadable;
            break;
    }
}

std::string ProfileFile::readString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) {
    load();
    auto found = m_text.value(section, key);
    return found ? std::move(*found) : std::string(defaultValue);
}

std::int32_t ProfileFile::readInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) {
    load();
    const auto found = m_text.value(section, key);
    if (!found) return defaultValue;
    return parseProfileInteger(*found).value_or(defaultValue);
}

bool ProfileFile::readBool(std::string_view section, std::string_view key, bool defaultValue) {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::setString(std::string_view section, std::string_view key,
                            std::string_view value) {
    load();
    m_text.set(section, key, value);
}

void ProfileFile::setInteger(std::string_view section, std::string_view key, std::int32_t value) {
    setString(section, key, std::to_string(value));
}

void ProfileFile::setBool(std::string_view section, std::string_view key, bool value) {
    setString(section, key, value ? "1" : "0");
}

WriteResult ProfileFile::flush() {
    load();
    if (m_state == State::Unreadable) return {cannotWriteMessage(m_path)};
    std::string text = m_text.text();
    if (text == m_content) return {};
    if (!replaceFileContent(m_path, text)) return {cannotWriteMessage(m_path)};
    m_content = std::move(text);
    return {};
}

std::optional<std::int32_t> parseProfileInteger(std::string_view text) {
    int base = 10;
    for (std::string_view prefix : {"$", "0x", "0X"}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            base = 16;
            break;
        }
    }
    const bool negative = base == 10 && text.starts_with('-');
    if (base == 10 && (text.starts_with('-') || text.starts_with('+'))) text.remove_prefix(1);
    // from_chars reads no sign into an unsigned value, so "+-5" and "0x-5" stay unreadable.
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFu) return std::nullopt;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    }
    if (negative ? magnitude > 2147483648u : magnitude > 2147483647u) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

}  // namespace settings
