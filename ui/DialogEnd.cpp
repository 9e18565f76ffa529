#include "ui/DialogEnd.h"

#include <QCoroSignal>
#include <memory>

namespace lyr {

DialogEnd::DialogEnd(QDialog* dialog)
{
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (!std::exchange(done_, true))
            emit ended(result);
    });
    connect(dialog, &QObject::destroyed, this, [this] {
        if (!std::exchange(done_, true))
            emit ended(QDialog::Rejected);
    });
}

QCoro::Task<int> AwaitDialogEnd(QDialog* dialog)
{
    // The watcher lives in this frame, so the queued resumption always finds it.
    const auto end = std::make_unique<DialogEnd>(dialog);
    const int result = co_await qCoro(end.get(), &DialogEnd::ended);
    co_return result;
}

}  // namespace lyr
