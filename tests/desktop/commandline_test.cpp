// The command line: which arguments answer at once, which start the program with Qt reading its
// own options, and which are refused with one line that names them.
#include "desktop/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace desktop {
namespace {

using Action = CommandLine::Action;

// One table case: the name goes to SCOPED_TRACE so a failing row can be told apart, the arguments
// follow the program name (the "nothing" row is an empty list and still runs), and the error is
// the exact one-line message, which is empty for every action but Error.
struct Row {
    const char* name;
    std::vector<std::string_view> arguments;
    Action action;
    std::string error;
};

// The rows fix the parse order. The first -h or -v decides at once, so "-h --bogus" is Help. A Qt
// option that takes a value swallows the next argument unread, so "-display -v" runs, but
// "-display" at the end is a missing value. A flag such as -reverse refuses "=value".
TEST(ParseCommandLine, AnswersRunsOrRefuses) {
    const Row rows[] = {
        {"nothing", {}, Action::Run, ""},
        {"--help", {"--help"}, Action::Help, ""},
        {"-h", {"-h"}, Action::Help, ""},
        {"--version", {"--version"}, Action::Version, ""},
        {"-v", {"-v"}, Action::Version, ""},
        {"help wins over what follows", {"-h", "--bogus"}, Action::Help, ""},
        {"Qt platform", {"-platform", "offscreen"}, Action::Run, ""},
        {"Qt options with two dashes and =",
         {"--platform=xcb", "--display", ":1"},
         Action::Run,
         ""},
        {"Qt option without a value", {"-reverse", "-nograb"}, Action::Run, ""},
        {"a Qt option's value is not read as an option", {"-display", "-v"}, Action::Run, ""},
        {"unknown option",
         {"--frobnicate"},
         Action::Error,
         "talvanir: unknown option '--frobnicate'; try 'talvanir --help' for more information"},
        {"unknown after a Qt option",
         {"-platform", "xcb", "-x"},
         Action::Error,
         "talvanir: unknown option '-x'; try 'talvanir --help' for more information"},
        {"value given to a flag",
         {"-reverse=1"},
         Action::Error,
         "talvanir: unknown option '-reverse=1'; try 'talvanir --help' for more information"},
        {"missing value",
         {"-display"},
         Action::Error,
         "talvanir: missing value for option '-display'; try 'talvanir --help' for more "
         "information"},
        {"plain argument",
         {"time.example"},
         Action::Error,
         "talvanir: unexpected argument 'time.example'; try 'talvanir --help' for more "
         "information"},
        {"lone dash",
         {"-"},
         Action::Error,
         "talvanir: unexpected argument '-'; try 'talvanir --help' for more information"},
    };
    // Each row checks the action and the error together, so a row that runs or answers also proves
    // that no message was set.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CommandLine parsed = parseCommandLine(r.arguments);
        EXPECT_EQ(parsed.action, r.action);
        EXPECT_EQ(parsed.error, r.error);
    }
}

// The usage text is held only to its first line and to naming each listed option, so its other
// wording can change freely. The version text includes its newline.
TEST(CommandLineTexts, NameTheProgramAndItsVersion) {
    EXPECT_EQ(versionText(), "Talvanir 1.10\n");
    const std::string usage = usageText();
    EXPECT_TRUE(usage.starts_with("Usage: talvanir [Qt option]...\n"));
    for (const char* option : {"--help", "--version", "-platform", "-display"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace desktop
