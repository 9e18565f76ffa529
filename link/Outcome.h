#pragma once
// How a device operation ended: the one value every operation entry returns. The
// window shows its end text as designed; lyrctl takes its exit status and its last
// line from it.

#include <QString>
#include <cstdint>

namespace lyr {

struct Outcome {
    // How the end text reaches the user in the window.
    enum class Show { Nothing, Information, Error };

    bool success = false;
    QString text;            // the end text ("File transfer finished successfully!", ...)
    int32_t replyCode = 0;   // ReplyCode when the operation ended
    Show show = Show::Information;

    static Outcome succeeded(QString text, int32_t replyCode, Show show = Show::Information)
    {
        return {true, std::move(text), replyCode, show};
    }
    static Outcome failed(QString text, int32_t replyCode, Show show = Show::Information)
    {
        return {false, std::move(text), replyCode, show};
    }
    // Another operation holds the device; nothing was done and nothing is shown.
    static Outcome refused() { return {false, QString(), 0, Show::Nothing}; }
};

}  // namespace lyr
