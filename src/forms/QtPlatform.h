#pragma once

// What the forms layer asks of the toolkit and the window system in more than one place.

#include <QGuiApplication>
#include <QImage>
#include <QWheelEvent>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "forms/Controls.h"
#include "forms/Graphics.h"

// The bitmap's memory seen as an image, without a copy; a null image for an empty bitmap.
inline QImage ImageView(const TBitmap& bitmap) {
    if (bitmap.Width == 0 || bitmap.Height == 0) return QImage();
    return QImage(bitmap.Bits(), bitmap.Width, bitmap.Height, bitmap.BytesPerLine(),
                  QImage::Format_BGR888);
}

// The connection to the X server, or null where there is none: not on X11, or on the offscreen
// platform, which answers for X11 without a display.
inline xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Hands a wheel event on to a handler in whole notches: fine-grained wheels and touchpads send
// parts of one, which add up in `rest` meanwhile. False while no notch is complete.
inline bool HandOnWholeNotches(QWheelEvent* event, int& rest, const TMouseWheelEvent& handler,
                               TObject* sender) {
    event->accept();
    rest += event->angleDelta().y();
    const int notches = rest / WHEEL_DELTA;
    rest -= notches * WHEEL_DELTA;
    if (notches == 0) return false;
    InvokeHandler([&](TObject* s) { handler(s, notches * WHEEL_DELTA); }, sender);
    return true;
}
