// The profile (INI) format with the rules of the Windows profile functions: "[Section]" lines and
// "key=value" lines, names matched without regard to case, every line that is not written kept
// as it was. The edits of one save are made in memory and reach the file in one atomic
// replacement, so a crash leaves either the old file or the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Longest value a read gives, in characters (UTF-8 code points).
inline constexpr std::size_t kMaxValueChars = 2047;

// The text of a profile file as lines; lookups and edits, no I/O.
class ProfileText {
public:
    ProfileText() = default;
    // Any bytes are accepted; lines end in "\n" or "\r\n".
    explicit ProfileText(std::string_view content);

    // The value of the first key of that name in the first section of that name: blanks around
    // it dropped, a pair of enclosing ' or " removed, cut at a NUL byte and after kMaxValueChars
    // characters. nullopt when the section or key is missing.
    [[nodiscard]] std::optional<std::string> value(std::string_view section,
                                                   std::string_view key) const;

    // Replaces the key's value in place, or adds the key at the end of its section, or adds the
    // section at the end of the text. Line breaks and NUL bytes in `value` become blanks.
    void set(std::string_view section, std::string_view key, std::string_view value);

    [[nodiscard]] std::string text() const;

private:
    struct Place {
        std::optional<std::size_t> header;  // the section's line
        std::size_t end = 0;                // one past its last non-blank line
        std::optional<std::size_t> key;     // the key's line
    };
    Place find(std::string_view section, std::string_view key) const;

    std::vector<std::string> m_lines;  // without "\n"; a "\r" before it is kept
    std::string m_newline = "\n";      // for added lines: "\r\n" when the file uses it
    bool m_finalNewline = true;
};

// "In <path> kann nicht geschrieben werden"
[[nodiscard]] std::string cannotWriteMessage(const std::filesystem::path& path);

// What became of a write: true when it reached the file; otherwise the message for the user.
struct [[nodiscard]] WriteResult {
    std::string error;  // empty when the write succeeded

    [[nodiscard]] bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// Replaces the file's content at once: a new file beside it, fsync, rename over it, fsync of the
// folder. The new file has no name while it is written where the file system allows it (O_TMPFILE),
// else the name "<name>.<pid>.tmp"; such files of processes that no longer run are removed first.
// An existing file keeps its permissions (and owner where allowed); a symbolic link is followed,
// also to a file that does not exist yet, so that the link stays. False, with the old file
// untouched, when the system refuses.
[[nodiscard]] bool replaceFileContent(const std::filesystem::path& path, std::string_view content);

// A profile file on disk, read when first needed; edits collect in memory until flush() writes
// them in one go. Reads never fail and never create the file.
class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path path);

    [[nodiscard]] std::string readString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue);
    // Decimal with optional sign, or hexadecimal of up to 32 bits after "$", "0x" or "0X";
    // the default for an empty value, any other text or a decimal out of range.
    [[nodiscard]] std::int32_t readInteger(std::string_view section, std::string_view key,
                                           std::int32_t defaultValue);
    // The value as an integer with the default as 1 or 0; any non-zero number is true.
    [[nodiscard]] bool readBool(std::string_view section, std::string_view key, bool defaultValue);

    // Edits of the text in memory, by the rules of ProfileText::set.
    void setString(std::string_view section, std::string_view key, std::string_view value);
    void setInteger(std::string_view section, std::string_view key, std::int32_t value);
    void setBool(std::string_view section, std::string_view key, bool value);

    // Writes the edited text as one replacement of the file (replaceFileContent), or nothing when
    // the text is what the file holds. On failure the error is cannotWriteMessage(path) and the
    // file is as it was. A file that exists but cannot be read is never written over.
    [[nodiscard]] WriteResult flush();

private:
    enum class State { NotRead, Read, Unreadable };
    void load();

    std::filesystem::path m_path;
    State m_state = State::NotRead;
    std::string m_content;  // what the file held when read or last written
    ProfileText m_text;
};

// The integer rule of readInteger on a value text.
[[nodiscard]] std::optional<std::int32_t> parseProfileInteger(std::string_view text);

}  // namespace settings
