#include "cli/Lyrctl.h"

#include <QFileInfo>
#include <QTimer>
#include <optional>
#include <ostream>

#include "cli/CliPrompt.h"
#include "cli/ProgressLine.h"
#include "firmware/FirmwareUpdate.h"
#include "link/DeviceAddress.h"
#include "link/Identification.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"

namespace lyr::cli {

namespace {

const char* const kUsage =
    "Usage: lyrctl [--device HOST[:PORT]] [--progress] COMMAND [ARGS...]\n"
    "\n"
    "Runs the operations of the window program against the device.\n"
    "\n"
    "Options:\n"
    "  --device HOST[:PORT]  device address (PORT defaults to 55555); without it the\n"
    "                        address saved by the window is used (default 127.0.0.1)\n"
    "  --progress            show progress on stderr even when it is not a terminal\n"
    "  --help                show this help\n"
    "\n"
    "Commands:\n"
    "  connect                                connect and disconnect again\n"
    "  identify                               \"Synchronize\": running software and versions\n"
    "  firmware --kind app|lan|module [--yes] FILE\n"
    "                                         firmware update with FILE; --yes answers\n"
    "                                         the compatibility questions with Yes\n"
    "\n"
    "Exit status: 0 success, 1 the operation did not succeed, 2 usage error,\n"
    "3 no connection.\n";

struct BadUsage {
    QString message;
};

struct Invocation {
    DeviceAddress address;
    bool progress = false;
    bool help = false;
    QString command;
    QStringList args;
};

Invocation parseGlobal(const QStringList& args)
{
    Invocation invocation;
    invocation.address = LoadDeviceAddress();
    qsizetype i = 0;
    for (; i < args.size() && args[i].startsWith(QLatin1String("--")); ++i) {
        const QString& option = args[i];
        if (option == QLatin1String("--help")) {
            invocation.help = true;
        } else if (option == QLatin1String("--progress")) {
            invocation.progress = true;
        } else if (option == QLatin1String("--device") || option.startsWith(QLatin1String("--device="))) {
            QString value = option.section(QLatin1Char('='), 1);
            if (!option.contains(QLatin1Char('='))) {
                if (++i >= args.size())
                    throw BadUsage{QStringLiteral("--device needs HOST[:PORT]")};
                value = args[i];
            }
            const auto parsed = ParseDeviceAddress(value);
            if (!parsed)
                throw BadUsage{QStringLiteral("bad device address '%1'").arg(value)};
            invocation.address = *parsed;
        } else {
            throw BadUsage{QStringLiteral("unknown option '%1'").arg(option)};
        }
    }
    if (i < args.size()) {
        invocation.command = args[i];
        invocation.args = args.mid(i + 1);
    }
    return invocation;
}

// Runs one command on a session of its own.
class Runner {
public:
    Runner(const Invocation& invocation, std::ostream& out, std::ostream& err, bool errIsTerminal)
        : invocation_(invocation),
          out_(out),
          err_(err),
          prompt_(out, false),
          progress_(err, invocation.progress || errIsTerminal),
          session_(prompt_),
          identification_(session_)
    {
        session_.setDeviceAddress(invocation.address.host, invocation.address.port);
    }

    int run()
    {
        const QString& command = invocation_.command;
        if (command == QLatin1String("connect"))
            return connectCommand();
        if (command == QLatin1String("identify"))
            return identifyCommand();
        if (command == QLatin1String("firmware"))
            return firmwareCommand();
        throw BadUsage{QStringLiteral("unknown command '%1'").arg(command)};
    }

private:
    bool connectDevice()
    {
        err_ << "Connecting to " << invocation_.address.text().toStdString() << " ..." << std::endl;
        if (session_.MI_WLANClick())
            return true;
        prompt_.print(QString::fromLatin1(text::NoConnection));
        return false;
    }

    int connectCommand()
    {
        expectNoArguments();
        if (!connectDevice())
            return NoConnection;
        session_.shutdown();
        prompt_.print(QStringLiteral("Connected to %1").arg(invocation_.address.text()));
        return Success;
    }

    // "Synchronize" on the "Update Software" page. Prints the running software when
    // `report` is set; returns whether the device answered 85 or 90.
    bool synchronize(bool report)
    {
        session_.setPage(0);
        identification_.B_SyncClick();
        if (identification_.factoryImageActive() || identification_.softwareActive()) {
            if (report)
                prompt_.print(identification_.factoryImageActive() ? QStringLiteral("Factory Image active")
                                                                   : QStringLiteral("LYR Software active"));
            return true;
        }
        if (session_.ReplyCode == NACK_RX_Time)
            prompt_.print(QString::fromLatin1(text::Timeout));
        else
            prompt_.print(QStringLiteral("Device answered %1 instead of 85 or 90!").arg(session_.ReplyCode));
        return false;
    }

    // The version reply is not part of "Synchronize"'s wait; give it a moment.
    bool waitForVersionText()
    {
        bool expired = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&expired] { expired = true; });
        deadline.start(timing::ms(timing::VersionReplyWaitMs));
        session_.waitWhile([&] { return session_.versionText().isEmpty() && !expired; });
        return !session_.versionText().isEmpty();
    }

    int identifyCommand()
    {
        expectNoArguments();
        if (!connectDevice())
            return NoConnection;
        if (!synchronize(true))
            return Failed;
        if (waitForVersionText())
            prompt_.print(session_.versionText());
        return Success;
    }

    int firmwareCommand()
    {
        FirmwareKind kind = FirmwareKind::None;
        bool yes = false;
        QString file;
        const QStringList& args = invocation_.args;
        for (qsizetype i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--yes")) {
                yes = true;
            } else if (args[i] == QLatin1String("--kind")) {
                if (++i >= args.size())
                    throw BadUsage{QStringLiteral("--kind needs app, lan or module")};
                kind = parseKind(args[i]);
            } else if (args[i].startsWith(QLatin1String("--"))) {
                throw BadUsage{QStringLiteral("unknown option '%1'").arg(args[i])};
            } else if (file.isEmpty()) {
                file = args[i];
            } else {
                throw BadUsage{QStringLiteral("more than one file given")};
            }
        }
        if (kind == FirmwareKind::None)
            throw BadUsage{QStringLiteral("firmware needs --kind app|lan|module")};
        if (file.isEmpty())
            throw BadUsage{QStringLiteral("firmware needs a FILE")};
        if (!QFileInfo(file).isFile())
            throw BadUsage{QStringLiteral("no such file '%1'").arg(file)};

        if (!connectDevice())
            return NoConnection;
        // As in the window: the update group is usable only after an identification,
        // and the compatibility questions read the version text.
        if (!synchronize(false))
            return Failed;
        if (kind == FirmwareKind::Application && !waitForVersionText()) {
            prompt_.print(QStringLiteral("The device did not report its versions!"));
            return Failed;
        }
        prompt_.setAnswerYes(yes);
        FirmwareUpdate update(session_);
        QObject::connect(&update, &FirmwareUpdate::progressChanged, &update, [&] {
            progress_.show(update.sendLabel(), update.bytesLabel(), update.progress());
        });
        update.selectKind(kind);
        update.setFirmwareFile(file);
        update.B_StartClick();
        progress_.finish();
        return prompt_.lastMessage() == QLatin1String(text::TransferFinished) ? Success : Failed;
    }

    static FirmwareKind parseKind(const QString& name)
    {
        if (name == QLatin1String("app"))
            return FirmwareKind::Application;
        if (name == QLatin1String("lan"))
            return FirmwareKind::LanDriver;
        if (name == QLatin1String("module"))
            return FirmwareKind::Module;
        throw BadUsage{QStringLiteral("unknown firmware kind '%1' (app, lan or module)").arg(name)};
    }

    void expectNoArguments() const
    {
        if (!invocation_.args.isEmpty())
            throw BadUsage{QStringLiteral("'%1' takes no arguments").arg(invocation_.command)};
    }

    const Invocation& invocation_;
    std::ostream& out_;
    std::ostream& err_;
    CliPrompt prompt_;
    ProgressLine progress_;
    Session session_;
    Identification identification_;
};

}  // namespace

int RunLyrctl(const QStringList& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    try {
        const Invocation invocation = parseGlobal(args);
        if (invocation.help) {
            out << kUsage;
            return Success;
        }
        if (invocation.command.isEmpty())
            throw BadUsage{QStringLiteral("no command given")};
        Runner runner(invocation, out, err, errIsTerminal);
        return runner.run();
    } catch (const BadUsage& usage) {
        err << "lyrctl: " << usage.message.toStdString() << "\n\n" << kUsage;
        return UsageError;
    }
}

}  // namespace lyr::cli
