#include "app/window/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

// Sends what Qt has asked of the X server so far. Qt 6.4 happens to flush a
// cursor change itself; the run must not depend on that, since the event loop
// that would otherwise send it is blocked. Other platforms send nothing here.
void send_window_system_requests()
{
    // The offscreen platform answers for X11 too, with no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection())
        xcb_flush(x11->connection());
}

}  // namespace

BusyCursor::BusyCursor()
{
    // The override wins over the cursors of the widgets under the pointer,
    // such as the result area's text cursor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    send_window_system_requests();
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
    send_window_system_requests();
}
