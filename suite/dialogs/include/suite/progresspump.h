// What the editor's progress dialogs share: the device API's periodic
// notification, and the pump that runs while a job is asked to stop.
#pragma once

#include "platform/window.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace koedit {

inline constexpr UINT kDeviceTimer = 0x7FFF;

// Messages and events are handled; the wheel is dropped meanwhile.
inline void PumpMessages()
{
    while (PumpOneMessage())
        ;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace koedit
