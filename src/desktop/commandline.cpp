// Qt takes its options with one dash or two (-platform xcb, --platform=xcb); those that take a
// value take it as the next argument or after "=". The list is that of QGuiApplication and
// QApplication; an option missing here would be refused, never passed on unread.
#include "desktop/commandline.h"

#include <algorithm>
#include <array>

namespace desktop {

namespace {

constexpr std::string_view kVersion = TALVANIR_VERSION;

struct QtOption {
    std::string_view name;  // without dashes
    bool takesValue;
};

// Lookup is a linear scan for an exact, case-sensitive name, so the order here does not matter. An
// option with takesValue false refuses an attached "=value": "--reverse=1" is reported as an
// unknown option.
constexpr std::array kQtOptions{
    QtOption{"platform", true},        QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},   QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true}, QtOption{"qwindowicon", true},
    QtOption{"qwindowtitle", true},    QtOption{"reverse", false},
    QtOption{"session", true},         QtOption{"display", true},
    QtOption{"geometry", true},        QtOption{"style", true},
    QtOption{"stylesheet", true},      QtOption{"widgetcount", false},
    QtOption{"nograb", false},         QtOption{"dograb", false},
    QtOption{"sync", false},           QtOption{"name", true},
    QtOption{"title", true},           QtOption{"visual", true},
    QtOption{"ncols", true},           QtOption{"cmap", false},
};

// Returns a pointer into the static array, or nullptr when no name matches exactly ("platform"
// matches, "Platform" does not).
const QtOption* findQtOption(std::string_view name) {
    const auto found = std::find_if(kQtOptions.begin(), kQtOptions.end(),
                                    [name](const QtOption& o) { return o.name == name; });
    return found == kQtOptions.end() ? nullptr : &*found;
}

// For example, error("-foo", "unknown option") gives "talvanir: unknown option '-foo'; try
// 'talvanir --help' for more information".
CommandLine error(std::string_view argument, std::string_view problem) {
    return {CommandLine::Action::Error, "talvanir: " + std::string(problem) + " '" +
                                            std::string(argument) +
                                            "'; try 'talvanir --help' for more information"};
}

}  // namespace

// The scan goes left to right and stops at the first help, version or error, so "-platform xcb
// --help" prints help while "-x --help" is an error. Run, the default, comes back only when every
// argument was accepted, including for an empty list.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "-h" || argument == "--help") return {CommandLine::Action::Help, {}};
        if (argument == "-v" || argument == "--version") return {CommandLine::Action::Version, {}};
        // A lone "-" is refused, and so is any word without a leading dash, such as a stray value.
        if (argument.size() < 2 || argument[0] != '-')
            return error(argument, "unexpected argument");

        // Strips one or two dashes: "--platform=xcb" becomes "platform=xcb". A third dash stays,
        // so "---platform" matches nothing.
        std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool valueAttached = equals != std::string_view::npos;
        // "platform=xcb" becomes "platform". An empty value, as in "-platform=", is still
        // accepted.
        if (valueAttached) name = name.substr(0, equals);
        const QtOption* option = findQtOption(name);
        if (option == nullptr || (valueAttached && !option->takesValue))
            return error(argument, "unknown option");
        // The next argument is taken as the value without being checked: in "-platform --help",
        // "--help" is the value and no help is printed.
        if (option->takesValue && !valueAttached) {
            if (i + 1 == arguments.size()) return error(argument, "missing value for option");
            ++i;
        }
    }
    return {};
}

std::string usageText() {
    return "Usage: talvanir [Qt option]...\n"
           "       talvanir -h|--help\n"
           "       talvanir -v|--version\n"
           "\n"
           "Keeps the computer's clock right with a Time Protocol server (RFC 868) and lives in\n"
           "the notification area. The settings are kept in \"Talvanir Quorvel.ini\" in\n"
           "$XDG_CONFIG_HOME (or ~/.config); see talvanir(1).\n"
           "\n"
           "Options:\n"
           "  -h, --help              print this text and exit\n"
           "  -v, --version           print the version and exit\n"
           "  -platform NAME          the Qt platform plugin, for instance xcb or wayland\n"
           "  -display DISPLAY        the X display to open\n"
           "Other options that every Qt program takes work as well.\n";
}

std::string versionText() { return "Talvanir " + std::string(kVersion) + "\n"; }

}  // namespace desktop
