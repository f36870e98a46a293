#pragma once

// What the forms layer asks of the X server itself, where the toolkit has no word for it. On
// other window systems, and on the offscreen platform, each of these does nothing.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

class QPointF;
class QWidget;

// The connection to the X server, or null where there is none: not on X11, or on the offscreen
// platform, which answers for X11 without a display.
xcb_connection_t* X11Connection();

// The pointer's position over the top-level window `window`, in the window's logical pixels but
// not rounded to whole ones: the X server's own pixels divided by the device pixel ratio.
// Nothing where there is no X server or it does not answer.
std::optional<QPointF> X11PointerInWindow(const QWidget& window);

// Keeps a top-level window off the taskbar: it belongs to the application's entry instead.
// Only a hidden window can be given this; the toolkit merges its own states in when it maps it.
void KeepOffTaskbar(QWidget& window);

// From now on, the X server going away (the end of the session) ends the process with exit code
// 0 rather than the toolkit's 1. Called once the toolkit is connected; again, it does nothing.
void EndNormallyWhenTheXServerGoes();

// Keeps the startup notification id the launcher gave the program (DESKTOP_STARTUP_ID), if
// any; to be called before the toolkit starts, which takes it from the environment.
void KeepStartupId();

// Tells the window manager, before a top-level window is mapped, which launch the window comes
// from (_NET_STARTUP_ID) and the time of the user's event that launched it (_NET_WM_USER_TIME),
// so that its focus stealing prevention weighs the window against what the user did since.
// Does nothing off X11 or where the program was started without a startup notification id.
void PrepareToMap(QWidget* window);

// A 32-bit image (pixels 0xFFRRGGBB) in memory the X server shares (MIT-SHM), parts of which are
// put straight into a top-level window's X window: no copy through the toolkit's backing store,
// and no round trip for a put. The server reads the memory when it carries a put out, so rows a
// put has been sent for are not to be written again until it has; WaitToWrite sees to that.
class X11SharedImage {
public:
    // An image of width x height pixels; null off X11, without MIT-SHM, where the server cannot
    // attach the memory (a server on another machine) or its screen does not take these pixels
    // as they are (24-bit true colour, 32 bits a pixel, in this processor's byte order).
    static std::unique_ptr<X11SharedImage> Create(int width, int height);
    ~X11SharedImage();
    X11SharedImage(const X11SharedImage&) = delete;
    X11SharedImage& operator=(const X11SharedImage&) = delete;

    std::uint32_t* Pixels() const { return pixels_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Whether the top-level `window` has an X window that takes the image's pixels as they are.
    // Asked of the server once for each X window.
    bool Fits(const QWidget& window);
    // Sends the part of the image from (x, y), width x height pixels, to (toX, toY) of the X
    // window of `window`, which Fits. The request goes out with the toolkit's next flush (as
    // the event loop turns), with the next request that waits for an answer, or at once where
    // more than a display frame has passed since puts were last written out. Returns without
    // waiting for the server to carry it out.
    void Put(const QWidget& window, int x, int y, int width, int height, int toX, int toY);
    // Before rows top to bottom - 1 are written: waits, if a put sent since the last wait read
    // any of them, until the server has carried out every put sent.
    void WaitToWrite(int top, int bottom);

    using Clock = std::chrono::steady_clock;
    // How long puts may wait in the connection's buffer: a frame of a 120 Hz display.
    static constexpr Clock::duration kFrame = std::chrono::milliseconds(8);
    // The clock that Put measures the frame by, steady_clock's by default; the next put after
    // a change is written out at once.
    void SetClock(Clock::time_point (*clock)());

private:
    X11SharedImage(xcb_connection_t* connection, std::uint32_t segment, std::uint32_t* pixels,
                   int width, int height);

    xcb_connection_t* const connection_;
    const std::uint32_t segment_;
    std::uint32_t* const pixels_;
    const int width_, height_;
    std::uint32_t window_ = 0;  // the X window last asked about, and whether it fits
    bool fits_ = false;
    std::uint32_t gc_ = 0;      // for puts into window_
    int readTop_ = 0, readBottom_ = 0;  // rows puts read that the server may not have yet
    Clock::time_point (*clock_)() = &Clock::now;
    std::optional<Clock::time_point> flushed_;  // when puts were last written out
};
