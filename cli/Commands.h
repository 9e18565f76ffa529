#pragma once
// lyrctl's command table: each feature registers its subcommands, with their options
// and help, on the command-line parser, and says how each one runs once parsed.

#include <functional>
#include <span>
#include <vector>

namespace CLI {
class App;
}

namespace lyr::cli {

class CliContext;

// Runs a parsed subcommand; returns the exit status.
using CommandRun = std::function<int(CliContext&)>;

// A command that talks to the device takes Ctrl-C on the event loop for its whole run
// (CliContext::catchInterrupts); one that only works on files ends on Ctrl-C as any
// program does.
enum class Reach { Device, FilesOnly };

class CommandList {
public:
    struct Entry {
        CLI::App* command;
        CommandRun run;
        Reach reach;
    };

    void add(CLI::App* command, CommandRun run, Reach reach = Reach::Device)
    {
        entries_.push_back({command, std::move(run), reach});
    }
    // The command the user chose, once parsed; null when none was.
    const Entry* chosen() const;

private:
    std::vector<Entry> entries_;
};

using RegisterCommands = void (*)(CLI::App& app, CommandList& commands);

// Every feature's registration, in the order the help lists them.
std::span<const RegisterCommands> CommandTable();

// The features' registrations (one file each).
void RegisterLinkCommands(CLI::App& app, CommandList& commands);
void RegisterFirmwareCommands(CLI::App& app, CommandList& commands);
void RegisterMemoryCommands(CLI::App& app, CommandList& commands);
void RegisterScanCommands(CLI::App& app, CommandList& commands);
void RegisterRecorderCommands(CLI::App& app, CommandList& commands);
void RegisterSyncCommands(CLI::App& app, CommandList& commands);
void RegisterPreviewCommands(CLI::App& app, CommandList& commands);

}  // namespace lyr::cli
