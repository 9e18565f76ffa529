/*
 * Parses the arguments into global options and one subcommand, then runs that command on a
 * CliContext built from them. The functions in CommandTable() register the subcommands, and the
 * CommandList yields the chosen entry afterwards. Help, version and usage errors return before the
 * context exists, so the log level and interrupt handling are set up only for a command that will
 * run.
 */
#include "cli/Lyrctl.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "link/LogVerbosity.h"
#include "lyr/Version.h"

namespace lyr::cli {

namespace {

struct GlobalOptions {
    // Loaded before parsing, so it serves as the default that --device replaces.
    DeviceAddress address = LoadDeviceAddress();
    bool progress = false;
    int verbosity = 0;  // how often -v was given
    double waitSeconds = kDefaultDeviceWaitMs / 1000.0;
};

void AddGlobalOptions(CLI::App& app, GlobalOptions& options)
{
    app.add_option_function<std::string>(
           "--device",
           [&options](const std::string& text) {
               // The check runs inside the parse, so a bad address takes the same path as other
               // usage errors.
               const auto parsed = ParseDeviceAddress(QString::fromStdString(text));
               if (!parsed)
                   throw CLI::ValidationError("--device", "bad device address '" + text + "' (HOST[:PORT])");
               options.address = *parsed;
           },
           "device address HOST[:PORT] (PORT defaults to 55555); without it the address saved by the window")
        ->type_name("HOST[:PORT]");
    // The upper limit of 86400 s is 86,400,000 ms, which still fits the int handed to the context.
    app.add_option("--wait", options.waitSeconds,
                   "how long to wait for the device while another program on this machine has it (the window is "
                   "asked to let go once no operation runs); 0 does not wait. Default 5")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_flag("--progress", options.progress, "show progress on stderr even when it is not a terminal");
    // With an int as its target the flag counts: -vv leaves 2 here.
    app.add_flag("-v,--verbose", options.verbosity,
                 "log on stderr what the operations do (start, end, counts, files); twice (-vv) also every "
                 "block, slot, column, packet and byte sent and received");
}

// One line: CLI11 spreads some messages over several.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

int RunLyrctl(const QStringList& args, std::ostream& out, std::ostream& err, bool errIsTerminal, bool endsProcess)
{
    CLI::App app("Runs the operations of the window program against the device.\n\n"
                 "Exit status: 0 success, 1 the operation did not succeed, 2 usage error, 3 no connection (or the "
                 "device is in use by another program).",
                 "lyrctl");
    app.set_version_flag("--version", std::string("lyrctl ") + kVersion);
    app.require_subcommand(1);
    // Lets global options also stand after the subcommand, as in `lyrctl list --progress`.
    app.fallthrough();
    GlobalOptions options;
    AddGlobalOptions(app, options);
    CommandList commands;
    for (const RegisterCommands registerCommands : CommandTable())
        registerCommands(app, commands);

    std::vector<std::string> reversed;
    // CLI11 takes the arguments of a vector from its back, so `download 3` has to go in as "3",
    // "download".
    for (auto it = args.crbegin(); it != args.crend(); ++it)
        reversed.push_back(it->toStdString());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return Success;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return Success;
    } catch (const CLI::ParseError& error) {
        // A word where the command should be reads better than "a subcommand is required".
        const std::vector<std::string> left = app.remaining();
        // A required item missing while words are left over is taken as a mistyped command:
        // `lyrctl lst` reports "unknown command 'lst'".
        const std::string reason = dynamic_cast<const CLI::RequiredError*>(&error) && !left.empty()
                                       ? "unknown command '" + left.front() + "'"
                                       : OneLine(error.what());
        err << "lyrctl: " << reason << "\nRun 'lyrctl --help' for usage.\n";
        return UsageError;
    }
    SetLogVerbosity(options.verbosity >= 2   ? LogVerbosity::Debug
                    : options.verbosity == 1 ? LogVerbosity::Info
                                             : LogVerbosity::Quiet);
    // Seconds become whole milliseconds, 2.5 giving 2500; rounding keeps a binary fraction just
    // below the value from losing one.
    CliContext context(options.address, options.progress, out, err, errIsTerminal,
                       static_cast<int>(std::lround(options.waitSeconds * 1000)));
    // Parsing succeeds only with a subcommand, so there is an entry to dereference.
    const CommandList::Entry& chosen = *commands.chosen();
    // Commands that only work on files keep the default Ctrl-C, which ends them at once.
    if (chosen.reach == Reach::Device)
        context.catchInterrupts(endsProcess ? InterruptSignal::AfterEnd::KeepBlocked : InterruptSignal::AfterEnd::Restore);
    return chosen.run(context);
}

}  // namespace lyr::cli
