// connect and identify.
#include "cli/LinkCommands.h"

#include <CLI/CLI.hpp>

#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "link/Identification.h"
#include "link/Timing.h"

namespace lyr::cli {

bool Synchronize(CliContext& context, Identification& identification, bool report)
{
    context.session().setPage(Page::Update);
    Outcome outcome = context.runOperation(identification.identify());
    // An interrupt that comes too late to stop a successful identification changes nothing; only a
    // failed outcome is reworded as cancelled, and it keeps its reply code.
    if (context.interruptedDuring() && !outcome.success()) {
        context.err() << "lyrctl: interrupted, the identification was cancelled" << std::endl;
        outcome = Outcome::cancelled(QStringLiteral("Synchronize cancelled."), outcome.replyCode);
    }
    // A failure is printed even with `report` false, so callers just return their status.
    if (report || !outcome.success())
        context.print(outcome.text);
    return outcome.success();
}

bool WaitForVersionText(CliContext& context)
{
    // The session is passed as a parameter, not captured: a coroutine lambda's captures live in
    // the lambda object, a temporary here, while its parameters are copied into the coroutine's
    // own frame.
    return context.run([](Session* session) -> QCoro::Task<bool> {
        const bool shown = co_await session->waitUntil([session] { return !session->versionText().isEmpty(); },
                                                       timing::ms(timing::VersionReplyWaitMs));
        co_return shown;
    }(&context.session()));
}

namespace {

int Connect(CliContext& context)
{
    if (!context.connect())
        return NoConnection;
    context.session().shutdown();
    // Checked only after the shutdown, so an interrupted connect also leaves the session shut
    // down.
    if (context.stopsForInterrupt())
        return Failed;
    context.print(QStringLiteral("Connected to %1").arg(context.address().text()));
    return Success;
}

int Identify(CliContext& context)
{
    if (!context.connect())
        return NoConnection;
    if (context.stopsForInterrupt())
        return Failed;
    Identification identification(context.session());
    if (!Synchronize(context, identification, true))
        return Failed;
    // The state line stays the last line when no version reply comes.
    if (WaitForVersionText(context))
        context.print(TerminalText(context.session().versionText()));
    // Success even without a version text: the identification itself went through.
    return Success;
}

}  // namespace

void RegisterLinkCommands(CLI::App& app, CommandList& commands)
{
    commands.add(app.add_subcommand("connect", "Connect to the device and disconnect again"), Connect);
    commands.add(app.add_subcommand("identify", "\"Synchronize\": print the running software and the version text"),
                 Identify);
}

}  // namespace lyr::cli
