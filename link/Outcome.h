#pragma once
// How a device operation ended: the one value every operation entry returns. The
// window shows its end text as designed; lyrctl takes its exit status and its last
// line from it.

#include <QString>
#include <cstdint>

namespace lyr {

struct Outcome {
    enum class End {
        Succeeded,
        Failed,
        Refused,    // another operation held the device: nothing was done
        Declined,   // the user answered No (or closed a dialog): nothing more was done
        Cancelled,  // the user cancelled it while it ran
    };
    // How the end text reaches the user in the window.
    enum class Show { Nothing, Information, Error };

    End end = End::Failed;
    QString text;            // the end text ("File transfer finished successfully!", ...)
    int32_t replyCode = 0;   // ReplyCode when the operation ended
    Show show = Show::Information;

    bool success() const { return end == End::Succeeded; }
    bool wasRefused() const { return end == End::Refused; }
    bool wasDeclined() const { return end == End::Declined; }
    bool wasCancelled() const { return end == End::Cancelled; }

    static Outcome succeeded(QString text, int32_t replyCode, Show show = Show::Information)
    {
        return {End::Succeeded, std::move(text), replyCode, show};
    }
    static Outcome failed(QString text, int32_t replyCode, Show show = Show::Information)
    {
        return {End::Failed, std::move(text), replyCode, show};
    }
    // Succeeded or failed as `success` says.
    static Outcome ended(bool success, QString text, int32_t replyCode, Show show = Show::Information)
    {
        return {success ? End::Succeeded : End::Failed, std::move(text), replyCode, show};
    }
    // Another operation holds the device; nothing was done and nothing is shown.
    static Outcome refused() { return {End::Refused, QString(), 0, Show::Nothing}; }
    // The user answered No; `text` says to what, for a log or a terminal, and is not shown.
    static Outcome declined(QString text = QString(), int32_t replyCode = 0)
    {
        return {End::Declined, std::move(text), replyCode, Show::Nothing};
    }
    static Outcome cancelled(QString text, int32_t replyCode, Show show = Show::Information)
    {
        return {End::Cancelled, std::move(text), replyCode, show};
    }
};

}  // namespace lyr
