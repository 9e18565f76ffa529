/*
 * Lists the features' registration functions and finds the registered command that the parser
 * matched.
 */
#include <CLI/CLI.hpp>

#include "cli/Commands.h"

namespace lyr::cli {

std::span<const RegisterCommands> CommandTable()
{
    // Static storage keeps the returned span valid.
    static constexpr RegisterCommands table[] = {
        RegisterLinkCommands,
        RegisterFirmwareCommands,
        RegisterMemoryCommands,
        RegisterScanCommands,
        RegisterRecorderCommands,
        RegisterSyncCommands,
        RegisterPreviewCommands,
    };
    return table;
}

const CommandList::Entry* CommandList::chosen() const
{
    for (const auto& entry : entries_) {
        // The pointer goes into entries_, so a later add() can invalidate it.
        if (entry.command->parsed())
            return &entry;
    }
    return nullptr;
}

}  // namespace lyr::cli
