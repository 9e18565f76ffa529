#include "link/FrameWindow.h"

#include <QCoreApplication>
#include <memory>

namespace lyr {

void FrameWindow::post(std::vector<uint8_t> payload)
{
    // postEvent takes ownership of the event.
    QCoreApplication::postEvent(this, std::make_unique<DeviceFrameEvent>(std::move(payload)).release());
}

bool FrameWindow::event(QEvent* event)
{
    if (event->type() != WM_DEVICE_FRAME)
        return QObject::event(event);
    if (procedure_)
        procedure_(static_cast<DeviceFrameEvent*>(event)->payload());
    return true;
}

}  // namespace lyr
