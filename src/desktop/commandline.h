// The command line: --help and --version, which answer at once without a display, and the
// options that every Qt program takes (-platform, -display ...), which are left to Qt. Anything
// else is an error, so that a mistyped option never starts the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct CommandLine {
    enum class Action {
        Run,      // start the program; Qt reads its own options
        Help,     // print usageText() on standard output, exit 0
        Version,  // print versionText() on standard output, exit 0
        Error,    // print `error` on standard error, exit 2
    };
    Action action = Action::Run;
    std::string error;  // one line naming the option and pointing at --help
};

// Reads the arguments after the program's name.
[[nodiscard]] CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// "Usage: talvanir [Qt option]..." with the options explained.
[[nodiscard]] std::string usageText();
// "Talvanir 1.10"
[[nodiscard]] std::string versionText();

}  // namespace desktop
