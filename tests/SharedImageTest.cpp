// The image shared with the X server, on a real one: when its puts reach the server. The clock
// the puts go by is the test's own, so that "a frame later" is exact. Runs under
// tests/with-x-server.sh on the xcb platform.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include "forms/X11.h"

namespace {

using Clock = X11SharedImage::Clock;

Clock::time_point now;
Clock::time_point TestClock() { return now; }

// Whether `done` holds within a generous deadline, asked every few milliseconds.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Bytes this thread has handed to the kernel to write, to any file or socket.
std::optional<long long> BytesWritten() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return std::nullopt;
}

// Another client of the same X server, reading what a window shows: its own connection, so its
// round trips flush nothing of the toolkit's.
class Observer {
public:
    Observer() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Observer() { xcb_disconnect(connection_); }
    bool Connected() const { return !xcb_connection_has_error(connection_); }

    // The colour 0xRRGGBB at (x, y) of the X window, or 0xFFFFFFFF if it cannot be read.
    std::uint32_t Pixel(xcb_window_t window, int x, int y) const {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr);
        std::uint32_t pixel = 0xFFFFFFFFu;
        if (image && xcb_get_image_data_length(image) >= 4)
            pixel = *reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image)) & 0xFFFFFFu;
        std::free(image);
        return pixel;
    }

private:
    xcb_connection_t* connection_;
};

constexpr std::uint32_t kBackground = 0x808080, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

TEST(SharedImage, PutsWithinAFrameGoOutTogetherAndAFrameLaterAtOnce) {
    const std::optional<long long> writtenAtStart = BytesWritten();
    if (!writtenAtStart) GTEST_SKIP() << "no /proc/thread-self/io to count written bytes by";
    constexpr int kWidth = 16, kBand = 16;
    QWidget window;
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, QColor::fromRgb(kBackground));
    window.setPalette(colours);
    window.setAutoFillBackground(true);
    window.resize(kWidth, 3 * kBand);
    window.show();
    Observer observer;
    ASSERT_TRUE(observer.Connected());
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Painted by the toolkit, which paints nothing more while the event loop stands still.
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return window.windowHandle()->isExposed() && observer.Pixel(id, 0, 3 * kBand - 1) == kBackground;
    }));

    std::unique_ptr<X11SharedImage> image = X11SharedImage::Create(kWidth, 3 * kBand);
    ASSERT_TRUE(image) << "no MIT-SHM on this server";
    ASSERT_TRUE(image->Fits(window));
    const auto fill = [&](int band, std::uint32_t colour) {
        for (int i = band * kBand * kWidth; i < (band + 1) * kBand * kWidth; ++i)
            image->Pixels()[i] = 0xFF000000u | colour;
    };
    const auto put = [&](int band) { image->Put(window, 0, band * kBand, kWidth, kBand, 0, band * kBand); };

    // The first put goes out at once.
    now = Clock::time_point(std::chrono::hours(1));
    image->SetClock(TestClock);
    fill(0, kRed);
    put(0);
    EXPECT_TRUE(WaitUntil([&] { return observer.Pixel(id, 0, 0) == kRed; }));

    // Less than a frame later, the next waits in the connection's buffer.
    now += X11SharedImage::kFrame / 2;
    fill(1, kBlue);
    const std::optional<long long> before = BytesWritten();
    put(1);
    EXPECT_EQ(BytesWritten(), before);
    EXPECT_EQ(observer.Pixel(id, 0, kBand), kBackground);

    // More than a frame after the last write, a put takes the one before it along.
    now += X11SharedImage::kFrame;
    fill(2, kGreen);
    const std::optional<long long> beforeFrame = BytesWritten();
    put(2);
    EXPECT_GT(BytesWritten(), beforeFrame);
    EXPECT_TRUE(WaitUntil([&] {
        return observer.Pixel(id, 0, kBand) == kBlue && observer.Pixel(id, 0, 2 * kBand) == kGreen;
    }));
    image.reset();
}

}  // namespace
