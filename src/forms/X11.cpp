#include "forms/X11.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <QGuiApplication>
#include <QPointF>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::optional<QPointF> X11PointerInWindow(const QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, id), nullptr);
    if (!reply) return std::nullopt;
    const qreal ratio = window.devicePixelRatioF();
    const QPointF position(reply->win_x / ratio, reply->win_y / ratio);
    std::free(reply);
    return position;
}

namespace {

// Looks atoms up by name, all in one round trip to the X server.
template <std::size_t N>
std::array<xcb_atom_t, N> InternAtoms(xcb_connection_t* connection, const char* const (&names)[N]) {
    std::array<xcb_intern_atom_cookie_t, N> cookies;
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(connection, 0,
                                     static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> atoms;
    for (std::size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
    }
    return atoms;
}

}  // namespace

// Set while the window is unmapped: the toolkit merges its own states into these when it maps
// the window, and the window manager drops them when it is withdrawn again.
void KeepOffTaskbar(QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window.isHidden()) return;
    const auto [state, skipTaskbar] =
        InternAtoms(connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"});
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
}

namespace {

bool watching = false;

// The toolkit ends the process with exit(1) from inside its event dispatcher when the X
// connection breaks, so this way out cannot return through the event loop. With the connection
// broken it is a normal end, and the process ends with 0 instead; any other exit keeps its code.
// The leak check that would have run after this handler runs first: exit() again from inside an
// exit handler is not allowed, and _exit would skip it.
void EndNormallyIfTheXServerHasGone() {
    xcb_connection_t* connection = X11Connection();  // null once the toolkit has ended
    if (!connection || !xcb_connection_has_error(connection)) return;
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    _exit(0);
}

}  // namespace

void EndNormallyWhenTheXServerGoes() {
    if (watching || !X11Connection()) return;
    watching = std::atexit(EndNormallyIfTheXServerHasGone) == 0;
}

// ---------------------------------------------------------------------------------------------
// The launch the windows come from

namespace {

// The launcher's id for this start, e.g. "launcher-1234-host-rgbcut-0_TIME5678"; "" for none.
std::string startupId;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The X server time of the event that launched the program, which the id carries after
// "_TIME"; 0 where it carries none.
std::uint32_t LaunchTime(const std::string& id) {
    const std::size_t at = id.rfind("_TIME");
    if (at == std::string::npos) return 0;
    const char* digits = id.c_str() + at + 5;
    char* end = nullptr;
    const unsigned long time = std::strtoul(digits, &end, 10);
    return end != digits && *end == '\0' && time <= UINT32_MAX ? static_cast<std::uint32_t>(time) : 0;
}

}  // namespace

void KeepStartupId() {
    const char* id = std::getenv("DESKTOP_STARTUP_ID");
    startupId = id ? id : "";
}

void PrepareToMap(QWidget* window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection || startupId.empty() || !window->isHidden()) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Every window of this launch carries the id, not only the first one mapped: the toolkit
    // hands it to the first alone, through the group leader, and ends the launch after it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                        Atom(connection, "_NET_STARTUP_ID"), Atom(connection, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(startupId.size()), startupId.data());
    // Until the user does something in the program, the event that launched it is the last
    // thing the user did for it.
    if (const std::uint32_t time = LaunchTime(startupId))
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                            Atom(connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &time);
}

// ---------------------------------------------------------------------------------------------
// Images shared with the X server

namespace {

// Whether the server's images of depth 24 hold a pixel in a 32-bit word in this processor's byte
// order, as 0xFFRRGGBB does.
bool TakesNativeWords(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto order = std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                   : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order) return false;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
        if (format.data->depth == 24) return format.data->bits_per_pixel == 32;
    return false;
}

// Whether the visual is true colour with red, green and blue where 0xFFRRGGBB has them.
bool IsRgbVisual(xcb_connection_t* connection, xcb_visualid_t id) {
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen))
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem;
             xcb_depth_next(&depth))
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
                 xcb_visualtype_next(&visual))
                if (visual.data->visual_id == id)
                    return visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           visual.data->red_mask == 0xFF0000 && visual.data->green_mask == 0xFF00 &&
                           visual.data->blue_mask == 0xFF;
    return false;
}

}  // namespace

std::unique_ptr<X11SharedImage> X11SharedImage::Create(int width, int height) {
    xcb_connection_t* connection = X11Connection();
    if (!connection || width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX)
        return nullptr;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present || !TakesNativeWords(connection)) return nullptr;
    const int id = shmget(IPC_PRIVATE, std::size_t{4} * width * height, IPC_CREAT | 0600);
    if (id == -1) return nullptr;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    // Asked once, and waited for: a server on another machine cannot attach it.
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_shm_attach_checked(connection, segment, static_cast<std::uint32_t>(id), 1));
    shmctl(id, IPC_RMID, nullptr);  // freed once both sides have let go of it
    if (error) {
        std::free(error);
        shmdt(memory);
        return nullptr;
    }
    return std::unique_ptr<X11SharedImage>(new X11SharedImage(
        connection, segment, static_cast<std::uint32_t*>(memory), width, height));
}

X11SharedImage::X11SharedImage(xcb_connection_t* connection, std::uint32_t segment,
                               std::uint32_t* pixels, int width, int height)
    : connection_(connection), segment_(segment), pixels_(pixels), width_(width), height_(height) {}

void X11SharedImage::SetClock(Clock::time_point (*clock)()) {
    clock_ = clock;
    flushed_.reset();
}

X11SharedImage::~X11SharedImage() {
    // The server keeps its own attachment until it has carried out the detach, which comes
    // after every put: letting go of ours now takes nothing from under a put still to be done.
    if (X11Connection() == connection_) {
        xcb_shm_detach(connection_, segment_);
        if (gc_) xcb_free_gc(connection_, gc_);
        xcb_flush(connection_);
    }
    shmdt(pixels_);
}

bool X11SharedImage::Fits(const QWidget& window) {
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    if (!id) return false;
    if (id == window_) return fits_;
    if (gc_) xcb_free_gc(connection_, gc_);
    gc_ = 0;
    window_ = id;
    const auto geometryAsked = xcb_get_geometry(connection_, id);
    const auto attributesAsked = xcb_get_window_attributes(connection_, id);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, geometryAsked, nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, attributesAsked, nullptr);
    fits_ = geometry && attributes && geometry->depth == 24 &&
            IsRgbVisual(connection_, attributes->visual);
    std::free(geometry);
    std::free(attributes);
    if (fits_) {
        gc_ = xcb_generate_id(connection_);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(connection_, gc_, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    return fits_;
}

void X11SharedImage::Put(const QWidget& window, int x, int y, int width, int height, int toX,
                         int toY) {
    if (width <= 0 || height <= 0 || !Fits(window)) return;
    xcb_shm_put_image(connection_, window_, gc_, static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(x),
                      static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), static_cast<std::int16_t>(toX),
                      static_cast<std::int16_t>(toY), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
    // Left in the connection's buffer, in order behind whatever came before it, for the
    // toolkit's flush as the event loop next turns, or for the round trip of anything that
    // reads the screen. A display shows nothing of puts that come less than a frame apart, and
    // each write wakes the server: a render's bands go in one write. Where the program has held
    // the event loop for longer than a frame since the last write, they go at once, so that a
    // long render still shows its progress.
    const Clock::time_point now = clock_();
    if (!flushed_ || now - *flushed_ > kFrame) {
        xcb_flush(connection_);
        flushed_ = now;
    }
    if (readTop_ >= readBottom_) {
        readTop_ = y;
        readBottom_ = y + height;
    } else {
        readTop_ = std::min(readTop_, y);
        readBottom_ = std::max(readBottom_, y + height);
    }
}

void X11SharedImage::WaitToWrite(int top, int bottom) {
    if (top >= readBottom_ || bottom <= readTop_) return;
    // The server carries out a client's requests in order: once it answers one sent after the
    // puts, it has read what they put.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    flushed_ = clock_();  // asking wrote out every put before it
    readTop_ = readBottom_ = 0;
}
