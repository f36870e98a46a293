// Opening a picture: the table of its colours, the files it is read from (every kind of pixel,
// and files that are no picture), the picture window against the plane, and a click moving it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest/QTest>

#include "Control_Panel.h"
#include "Graph2d.h"
#include "PictureColours.h"
#include "PictureWindow.h"
#include "forms/PictureReader.h"

namespace {

// Runs the event loop until `done` holds or a generous deadline passes.
bool ProcessEventsUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The toolkit's pool limited to Threads threads while it lives, as on a machine of that many
// processors; put back as it was after.
class PoolOf {
public:
    explicit PoolOf(int Threads) : was_(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->setMaxThreadCount(Threads);
    }
    ~PoolOf() { QThreadPool::globalInstance()->setMaxThreadCount(was_); }
    PoolOf(const PoolOf&) = delete;
    PoolOf& operator=(const PoolOf&) = delete;

private:
    int was_;
};

using Table = std::vector<TColourCount>;

TEST(ColourCounter, CountsEachColourOnceLeavingOutFullyTransparentPixels) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint32_t>> runs;
        Table colours;
        std::uint64_t pixels;
    };
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"one opaque pixel", {{0xFF102030}}, {{0x102030, 1}}, 1},
        {"runs add up, sorted by colour",
         {{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}, {0xFF000000, 0xFF800CC8}},
         {{0x000000, 2}, {0x800CC8, 1}, {0xFFFFFF, 2}},
         5},
        {"fully transparent pixels are no colour, whatever colour they carry",
         {{0x00FF0000, 0x00000000, 0xFF00FF00}}, {{0x00FF00, 1}}, 1},
        {"partly transparent pixels count with their colour",
         {{0x01FF0000, 0x80FF0000, 0xFFFF0000}}, {{0xFF0000, 3}}, 3},
        {"only transparent pixels", {{0x00123456, 0x00000000}}, {}, 0},
    };
    for (const Case& c : cases) {
        TColourCounter counter;
        for (const auto& run : c.runs) counter.Add(run.data(), run.size());
        const TPictureColours table = counter.Finish();
        EXPECT_EQ(table.Colours(), c.colours) << c.what;
        EXPECT_EQ(table.Pixels(), c.pixels) << c.what;
        for (const TColourCount& colour : c.colours) EXPECT_EQ(table.CountOf(colour.Rgb), colour.Count) << c.what;
        EXPECT_EQ(table.CountOf(0x010203), 0u) << c.what << ": a colour not in the picture";
        // The counter starts afresh.
        EXPECT_TRUE(counter.Finish().Colours().empty()) << c.what;
    }
}

TEST(ColourCounter, ColoursOfManyPixelsAreCountedInFull) {
    // Counts past what 16 bits hold, a colour's pixels landing on 65,536 exactly, and colours
    // side by side with a large one, handed over in runs of a thousand pixels.
    struct Case {
        const char* what;
        Table colours;
    };
    const Case cases[] = {
        {"just below 65,536", {{0x102030, 65535}}},
        {"exactly 65,536", {{0x102030, 65536}}},
        {"exactly twice 65,536, alone among its neighbours", {{0x000000, 1}, {0x7F0000, 131072}}},
        {"past twice 65,536, with neighbours", {{0xFFFFF0, 3}, {0xFFFFFE, 70000}, {0xFFFFFF, 131079}}},
        {"two large colours", {{0x000001, 65536 * 3 + 1}, {0x800000, 65537}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> pixels;
        for (const TColourCount& colour : c.colours) pixels.insert(pixels.end(), colour.Count, 0xFF000000 | colour.Rgb);
        pixels.insert(pixels.end(), 70000, 0x00102030);  // fully transparent: not counted
        // Interleaved, as a photo's pixels are.
        for (std::size_t i = 0; i < pixels.size(); ++i) std::swap(pixels[i], pixels[i * 7919 % pixels.size()]);
        TColourCounter counter;
        for (std::size_t at = 0; at < pixels.size(); at += 1000)
            counter.Add(pixels.data() + at, std::min<std::size_t>(1000, pixels.size() - at));
        const TPictureColours table = counter.Finish();
        EXPECT_EQ(table.Colours(), c.colours) << c.what;
        std::uint64_t total = 0;
        for (const TColourCount& colour : c.colours) total += colour.Count;
        EXPECT_EQ(table.Pixels(), total) << c.what;
    }
}

TEST(ColourCounter, APictureCountedOnSeveralThreadsHasTheColoursOfItsRows) {
    // Past the size that is counted on one thread: noisy colours, most reds in a narrow band
    // (the threads' ranges of reds are narrow there), a sixteenth fully transparent, a block of
    // one colour past 16 bits of count, and rows longer than the picture is wide.
    constexpr std::size_t kWidth = 1500, kHeight = 1000, kWordsPerLine = 1504;
    std::vector<std::uint32_t> bits(kWordsPerLine * kHeight, 0xFF0000FF);  // the padding: never counted
    std::uint32_t seed = 1;
    for (std::size_t y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t red = seed >> 31 ? 100 + (seed >> 8) % 40 : (seed >> 8) % 256;
            const std::uint32_t alpha = (seed >> 4) % 16 == 0 ? 0 : 0xFF;
            bits[y * kWordsPerLine + x] = y < 80 ? 0xFF7F7F7F : alpha << 24 | red << 16 | (seed >> 12 & 0xFFFF);
        }
    TColourCounter rowByRow;
    for (std::size_t y = 0; y < kHeight; ++y) rowByRow.Add(bits.data() + y * kWordsPerLine, kWidth);
    const TPictureColours expected = rowByRow.Finish();
    ASSERT_EQ(expected.CountOf(0x7F7F7F), 80u * kWidth);

    const TColourCounter::TRunParts onThreads = [](int parts, const std::function<void(int)>& run) {
        std::vector<std::thread> threads;
        for (int part = 1; part < parts; ++part) threads.emplace_back(run, part);
        run(0);
        for (std::thread& thread : threads) thread.join();
    };
    const TColourCounter::TRows rows{bits.data(), kWidth, kHeight, kWordsPerLine};
    for (const int threads : {1, 2, 3, 8}) {
        TColourCounter counter;
        // Its counts made ready beforehand on another thread, as while a picture is decoded.
        if (threads >= 3) std::thread([&counter] { counter.Prepare(); }).join();
        std::vector<int> told;
        EXPECT_TRUE(counter.AddRows(rows, threads, onThreads, [&told](int percent) {
            told.push_back(percent);
            return true;
        })) << threads;
        const TPictureColours table = counter.Finish();
        EXPECT_EQ(table.Pixels(), expected.Pixels()) << threads;
        EXPECT_TRUE(table.Colours() == expected.Colours()) << threads << " threads";
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << threads;
        EXPECT_EQ(told.back(), 100) << threads;

        // Told no, the count ends early.
        TColourCounter cancelled;
        int asked = 0;
        EXPECT_FALSE(cancelled.AddRows(rows, threads, onThreads, [&asked](int) { return ++asked < 2; })) << threads;
        EXPECT_LT(cancelled.Finish().Pixels(), expected.Pixels()) << threads;
    }
}

TEST(ColourCounter, ColoursNearAPlaneAreThoseWithin2AlongItsNormal) {
    TColourCounter counter;
    // Red values around 100; two pixels of 0x64FFFF.
    const std::vector<std::uint32_t> pixels = {0xFF610000, 0xFF620000, 0xFF640000, 0xFF64FFFF, 0xFF64FFFF,
                                               0xFF660000, 0xFF670000, 0xFF000064};
    counter.Add(pixels.data(), pixels.size());
    const TPictureColours table = counter.Finish();
    const TPlane red100 = AxisPlane(TAxis::Red, 100);
    EXPECT_EQ(table.ColoursNear(red100), (Table{{0x620000, 1}, {0x640000, 1}, {0x64FFFF, 2}, {0x660000, 1}}));
    EXPECT_EQ(table.PixelsNear(red100), 5u);
    EXPECT_EQ(table.PixelsNear(AxisPlane(TAxis::Blue, 100)), 1u);
    EXPECT_EQ(table.PixelsNear(AxisPlane(TAxis::Green, 128)), 0u);
}

TEST(PlaneGeometry, DistanceNearnessAndThePlaneThroughAColour) {
    const TPlane grey = *PlaneAlong(1, 1, 1, 128);
    const TPlane againstGreen = *PlaneAlong(0, -1, 0, 55);  // position 0 at green 255
    struct Case {
        const char* what;
        TPlane plane;
        std::uint32_t rgb;
        double distance;
        bool near;
        int through;
    };
    const Case cases[] = {
        {"on the red cut", AxisPlane(TAxis::Red, 100), 0x64FF00, 0, true, 100},
        {"2 above the red cut", AxisPlane(TAxis::Red, 100), 0x66FF00, 2, true, 102},
        {"3 below the red cut", AxisPlane(TAxis::Red, 100), 0x61FF00, -3, false, 97},
        {"green cut: only green counts", AxisPlane(TAxis::Green, 0), 0xFF01FF, 1, true, 1},
        {"blue cut at 255", AxisPlane(TAxis::Blue, 255), 0x0000FC, -3, false, 252},
        {"grey plane through its middle", grey, 0x808080, (3 * 128 - 255 * 3 * 128 / 255.0) / std::sqrt(3.0),
         true, 128},
        {"grey plane: white is far", grey, 0xFFFFFF, (3 * 255 - 3 * 255 * 128 / 255.0) / std::sqrt(3.0), false,
         255},
        {"a normal against an axis runs from its far end", againstGreen, 0x00C800, 0, true, 55},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DistanceFromPlane(c.plane, CubePointOf(c.rgb)), c.distance, 1e-9) << c.what;
        EXPECT_EQ(NearPlane(c.plane, c.rgb), c.near) << c.what;
        const TPlane through = PlaneThrough(c.plane, CubePointOf(c.rgb));
        EXPECT_EQ(through.Normal, c.plane.Normal) << c.what;
        EXPECT_EQ(through.Position, c.through) << c.what;
    }
}

// Reads a file as the program does and counts its colours; the reason when it cannot.
struct Counted {
    std::string error;
    TPictureColours colours;
};
Counted CountFile(const QString& file) {
    auto counted = std::make_shared<Counted>();
    bool done = false;
    TPictureReader reader;
    reader.Read(
        file.toStdString(),
        [counted](const TArgbPixels& pixels, TReadTask&) {
            TColourCounter counter;
            for (int y = 0; y < pixels.Height; ++y) counter.Add(pixels.Row(y), pixels.Width);
            counted->colours = counter.Finish();
        },
        [&](const std::string& error) {
            counted->error = error;
            done = true;
        });
    EXPECT_TRUE(ProcessEventsUntil([&] { return done; })) << file.toStdString() << " is never read";
    return *counted;
}

// A picture of the given width whose pixels are made by `pixel` in order, in `format`.
QImage Picture(int width, int height, QImage::Format format, const std::function<void(QImage&)>& paint) {
    QImage image(width, height, format);
    paint(image);
    return image;
}

TEST(PictureFiles, EveryKindOfPixelCountsWithTheColourItShows) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        const char* file;
        QImage image;
        Table colours;
    };
    const Case cases[] = {
        {"8 bits a channel", "rgb.png", Picture(3, 1, QImage::Format_RGB32, [](QImage& i) {
             i.setPixel(0, 0, 0xFF800CC8), i.setPixel(1, 0, 0xFF000000), i.setPixel(2, 0, 0xFF800CC8);
         }),
         {{0x000000, 1}, {0x800CC8, 2}}},
        {"alpha: transparent pixels left out, partly transparent ones counted", "alpha.png",
         Picture(4, 1, QImage::Format_ARGB32, [](QImage& i) {
             i.setPixel(0, 0, 0x00FF0000), i.setPixel(1, 0, 0x80336699), i.setPixel(2, 0, 0xFF336699);
             i.setPixel(3, 0, 0x00000000);
         }),
         {{0x336699, 2}}},
        {"16 bits a channel, with alpha", "deep.png", Picture(3, 1, QImage::Format_RGBA64, [](QImage& i) {
             i.setPixelColor(0, 0, QColor::fromRgba64(0x8080, 0x0C0C, 0xC8C8, 0xFFFF));
             i.setPixelColor(1, 0, QColor::fromRgba64(0xFFFF, 0xFFFF, 0xFFFF, 0));
             i.setPixelColor(2, 0, QColor::fromRgba64(0x0101, 0x0202, 0x0303, 0x8000));
         }),
         {{0x010203, 1}, {0x800CC8, 1}}},
        {"greyscale", "grey.png", Picture(3, 1, QImage::Format_Grayscale8, [](QImage& i) {
             i.scanLine(0)[0] = 0, i.scanLine(0)[1] = 0x7F, i.scanLine(0)[2] = 0x7F;
         }),
         {{0x000000, 1}, {0x7F7F7F, 2}}},
        {"greyscale, 16 bits", "grey16.png", Picture(2, 1, QImage::Format_Grayscale16, [](QImage& i) {
             auto* row = reinterpret_cast<quint16*>(i.scanLine(0));
             row[0] = 0x4040, row[1] = 0xFFFF;
         }),
         {{0x404040, 1}, {0xFFFFFF, 1}}},
        {"indexed, one entry transparent", "indexed.png", Picture(4, 1, QImage::Format_Indexed8, [](QImage& i) {
             i.setColorTable({0xFF112233, 0x00FFFFFF, 0xFF445566});
             i.setPixel(0, 0, 0), i.setPixel(1, 0, 1), i.setPixel(2, 0, 2), i.setPixel(3, 0, 0);
         }),
         {{0x112233, 2}, {0x445566, 1}}},
        {"BMP", "rgb.bmp", Picture(2, 2, QImage::Format_RGB32, [](QImage& i) { i.fill(0xFF0A0B0C); }),
         {{0x0A0B0C, 4}}},
        {"PPM", "rgb.ppm", Picture(1, 3, QImage::Format_RGB32, [](QImage& i) { i.fill(0xFFFEDCBA); }),
         {{0xFEDCBA, 3}}},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath(c.file);
        ASSERT_TRUE(c.image.save(file)) << c.what;
        const Counted counted = CountFile(file);
        EXPECT_EQ(counted.error, "") << c.what;
        EXPECT_EQ(counted.colours.Colours(), c.colours) << c.what;
    }
}

// Large pictures are decoded into memory made ready beforehand; what runs alongside the decode
// has ended before the work begins, or before the read is told of as failed.
TEST(PictureFiles, ALargePictureReadsWithEveryPixelAndWhatRunsAlongsideEndsFirst) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 2400 x 1800 pixels: past the size decoded into memory of the reader's own.
    const auto paint = [](QImage& i) {
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                i.setPixel(x, y, qRgba(x % 256, y % 256, (x * 7 + y) % 256, (x + y) % 5 == 0 ? 0x80 : 0xFF));
    };
    struct Case {
        const char* what;
        const char* file;
        QImage image;
        bool alongsideThrows;
    };
    const Case cases[] = {
        {"opaque", "large.png", Picture(2400, 1800, QImage::Format_RGB32, paint), false},
        {"with alpha", "alpha.png", Picture(2400, 1800, QImage::Format_ARGB32, paint), false},
        {"lossy: as the toolkit decodes it", "large.jpg", Picture(2400, 1800, QImage::Format_RGB32, paint), true},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath(c.file);
        ASSERT_TRUE(c.image.save(file)) << c.what;
        QImage expected(file);
        ASSERT_FALSE(expected.isNull()) << c.what;
        expected = expected.convertToFormat(c.image.format());
        std::atomic<bool> alongsideEnded{false};
        bool endedBeforeWork = false, same = false, done = false;
        std::string error = "never told";
        TPictureReader reader;
        reader.Read(
            file.toStdString(),
            [&](const TArgbPixels& pixels, TReadTask&) {
                endedBeforeWork = alongsideEnded;
                same = pixels.Width == expected.width() && pixels.Height == expected.height();
                for (int y = 0; same && y < pixels.Height; ++y)
                    same = std::equal(pixels.Row(y), pixels.Row(y) + pixels.Width,
                                      reinterpret_cast<const std::uint32_t*>(expected.constScanLine(y)));
            },
            [&](const std::string& e) {
                error = e;
                done = true;
            },
            [&, throws = c.alongsideThrows] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));  // later than the decode's start
                alongsideEnded = true;
                if (throws) throw std::runtime_error("dropped");
            });
        ASSERT_TRUE(ProcessEventsUntil([&] { return done; })) << c.what;
        EXPECT_EQ(error, "") << c.what;
        EXPECT_TRUE(endedBeforeWork) << c.what;
        EXPECT_TRUE(same) << c.what << ": the pixels read differ from the picture's";
    }

    // A file that cannot be read: told of once what runs alongside has ended.
    QFile cut(dir.filePath("cut.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    QFile whole(dir.filePath("large.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    cut.write(whole.read(whole.size() / 2));
    cut.close();
    std::atomic<bool> alongsideEnded{false};
    bool endedBeforeDone = false, done = false;
    std::string error;
    TPictureReader reader;
    reader.Read(
        cut.fileName().toStdString(), [](const TArgbPixels&, TReadTask&) {},
        [&](const std::string& e) {
            error = e;
            endedBeforeDone = alongsideEnded;
            done = true;
        },
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            alongsideEnded = true;
        });
    ASSERT_TRUE(ProcessEventsUntil([&] { return done; }));
    EXPECT_TRUE(error.starts_with("the picture is damaged or cut short")) << error;
    EXPECT_TRUE(endedBeforeDone);
}

// A read's work shared among threads: every part runs once, whether the pool has threads free
// or none; a part that fails fails the read with its own reason (running out of memory told as
// such), and no part is still running when it is told of.
TEST(PictureFiles, TheWorksPartsRunOnceEachAndAFailingOneFailsTheRead) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("small.png");
    ASSERT_TRUE(Picture(8, 8, QImage::Format_RGB32, [](QImage& i) { i.fill(0xFF204060); }).save(file));
    for (const int threads : {QThread::idealThreadCount(), 1}) {
        // How part 3 ends, and what the read is told.
        struct Ending {
            const char* what;
            std::function<void()> end;
            const char* told;
        };
        const Ending endings[] = {
            {"", [] {}, ""},
            {", failing", [] { throw std::runtime_error("part 3 failed"); }, "part 3 failed"},
            {", out of memory", [] { throw std::bad_alloc(); }, "there is not enough memory for the picture"},
        };
        for (const Ending& ending : endings) {
            const bool fails = *ending.told != '\0';
            TPictureReader reader;
            // Put back before the reader ends, which waits for its read.
            const PoolOf pool(threads);
            constexpr int kParts = 16;
            std::array<std::atomic<int>, kParts> runs{};
            std::atomic<int> running{0};
            int runningWhenDone = -1;
            std::string error = "never told";
            bool done = false;
            reader.Read(
                file.toStdString(),
                [&](const TArgbPixels&, TReadTask& Task) {
                    Task.RunParts(kParts, [&](int part) {
                        ++running;
                        ++runs[static_cast<std::size_t>(part)];
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        --running;
                        if (part == 3) ending.end();
                    });
                },
                [&](const std::string& e) {
                    error = e;
                    runningWhenDone = running;
                    done = true;
                });
            const std::string what = std::to_string(threads) + " threads" + ending.what;
            ASSERT_TRUE(ProcessEventsUntil([&] { return done; })) << what;
            EXPECT_EQ(runningWhenDone, 0) << what;
            if (fails) {
                EXPECT_EQ(error, ending.told) << what;
                EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& n) { return n <= 1; })) << what;
            } else {
                EXPECT_EQ(error, "") << what;
                EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& n) { return n == 1; })) << what;
            }
        }
    }
}

TEST(PictureFiles, AFileThatIsNoPictureIsRefusedWithTheReason) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray png;
    {
        QImage image(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
        ASSERT_TRUE(image.save(dir.filePath("whole.png")));
        QFile whole(dir.filePath("whole.png"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        png = whole.readAll();
    }
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name;
        return dir.filePath(name);
    };
    struct Case {
        const char* what;
        QString file;
        const char* reason;  // how the reason starts
    };
    const Case cases[] = {
        {"text named as a picture", write("notes.png", "just some words, no picture\n"), "it is not a picture"},
        {"cut short", write("truncated.png", png.left(png.size() / 2)), "the picture is damaged or cut short"},
        {"empty", write("empty.png", {}), "it is empty"},
        {"missing", dir.filePath("missing.png"), "there is no such file"},
        {"a folder", dir.path(), "it is a folder"},
    };
    for (const Case& c : cases) {
        const Counted counted = CountFile(c.file);
        EXPECT_TRUE(counted.error.starts_with(c.reason)) << c.what << ": \"" << counted.error << '"';
        EXPECT_TRUE(counted.colours.Colours().empty()) << c.what;
    }

    // Larger than the toolkit lets a picture be: refused before it is decoded.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);  // MB: the 1024 x 1024 picture needs 4
    QImage large(1024, 1024, QImage::Format_RGB32);
    large.fill(0xFF204060);
    ASSERT_TRUE(large.save(dir.filePath("large.bmp")));
    const Counted counted = CountFile(dir.filePath("large.bmp"));
    QImageReader::setAllocationLimit(limit);
    EXPECT_TRUE(counted.error.starts_with("the picture is too large (1024 x 1024 pixels")) << counted.error;
}

class PictureWindowForms : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Application->CreateForm(ControlPanel);
    }
    void TearDown() override { Application->DestroyForms(); }

    QString Save(const char* name, const QImage& image) {
        const QString file = dir_.filePath(name);
        EXPECT_TRUE(image.save(file)) << name;
        return file;
    }

    // Opens the file as a drop on the drawing window does, and waits until it is open.
    bool Open(const QString& file) {
        ControlPanel->DropFiles(Draw2D, {file.toStdString()});
        return ProcessEventsUntil([] { return PictureWindow && !PictureWindow->Opening(); });
    }

    // The shown pixel's colour, 0xRRGGBB.
    static std::uint32_t ShownAt(int x, int y) {
        const TRasterByte* p = PictureWindow->Image1->Picture->Bitmap->ScanLine(y) + 3 * x;
        return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }

    QTemporaryDir dir_;
};

// A 4 x 1 picture: red 100, 102 and 97, then transparent.
QImage Reds() {
    return Picture(4, 1, QImage::Format_ARGB32, [](QImage& i) {
        i.setPixel(0, 0, 0xFF640A0B), i.setPixel(1, 0, 0xFF660A0B), i.setPixel(2, 0, 0xFF610A0B);
        i.setPixel(3, 0, 0x00000000);
    });
}

TEST_F(PictureWindowForms, ThePixelsNearTheCutAreHighlightedAndAClickMovesTheCutToAPixelsColour) {
    ASSERT_TRUE(Open(Save("reds.png", Reds())));
    ASSERT_NE(PictureWindow, nullptr);
    EXPECT_TRUE(bool(PictureWindow->Visible)) << "the window comes with the picture";
    EXPECT_EQ(std::string(PictureWindow->Caption), "Picture \u2014 reds.png");
    EXPECT_EQ(PictureWindow->Colours().Pixels(), 3u);

    ControlPanel->RedButton->Checked = true;
    ControlPanel->EditCoor->Text = "100";
    ControlPanel->Button1->Click();
    // Red 100 and 102 lie near the cut at 100 and keep their colours; red 97 is dimmed.
    EXPECT_EQ(ShownAt(0, 0), 0x640A0Bu);
    EXPECT_EQ(ShownAt(1, 0), 0x660A0Bu);
    EXPECT_NE(ShownAt(2, 0), 0x610A0Bu);
    // The hint tells each pixel's own colour, dimmed or not.
    const TBitmap* own = static_cast<const TBitmap*>(PictureWindow->Image1->HintColours);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ScanLine(0)[3 * 2 + 2], 0x61);

    // A click on the dimmed pixel, through the toolkit: the picture fills the window's width.
    QWidget* image = PictureWindow->Image1->Widget();
    const auto centreOf = [image](int x) {
        const double side = image->width() / 4.0;
        return QPoint(int((x + 0.5) * side), image->height() / 2);
    };
    QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, centreOf(2));
    ASSERT_TRUE(ControlPanel->DrawnCut());
    EXPECT_EQ(*ControlPanel->DrawnCut(), AxisPlane(TAxis::Red, 97));
    EXPECT_EQ(std::string(ControlPanel->EditCoor->Text), "97");
    EXPECT_EQ(ShownAt(2, 0), 0x610A0Bu) << "now it is near the cut";
    EXPECT_NE(ShownAt(0, 0), 0x640A0Bu);

    // The same along another axis; a transparent pixel has no colour to go to.
    ControlPanel->BlueButton->Checked = true;
    ControlPanel->Button1->Click();
    QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, centreOf(0));
    EXPECT_EQ(*ControlPanel->DrawnCut(), AxisPlane(TAxis::Blue, 0x0B));
    QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, centreOf(3));
    EXPECT_EQ(*ControlPanel->DrawnCut(), AxisPlane(TAxis::Blue, 0x0B));
}

// View As reaches the picture window: its picture, highlighted and dimmed, shown as seen with
// the vision chosen, chosen before the window was made or while it is open; the hint adds the
// pixel's own colour as seen, and says nothing more under Normal.
TEST_F(PictureWindowForms, ThePictureIsShownAsSeenWithTheVisionChosenAndTheHintGivesBothColours) {
    ControlPanel->ViewAs(colour::Vision::Protanopia);
    ASSERT_TRUE(Open(Save("reds.png", Reds())));
    ControlPanel->RedButton->Checked = true;
    ControlPanel->EditCoor->Text = "100";
    ControlPanel->Button1->Click();
    const auto rgb = [](colour::Srgb8 c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; };
    const colour::Srgb8 own{0x64, 0x0A, 0x0B}, dimmed{(0x61 + 600) / 4, (0x0A + 600) / 4, (0x0B + 600) / 4};
    for (colour::Vision vision : {colour::Vision::Protanopia, colour::Vision::Tritanopia, colour::Vision::Normal,
                                  colour::Vision::Achromatopsia, colour::Vision::Deuteranopia}) {
        if (vision != colour::Vision::Protanopia) ControlPanel->ViewAs(vision);
        SCOPED_TRACE(colour::VisionName(vision));
        EXPECT_EQ(PictureWindow->ViewAs(), vision);
        EXPECT_EQ(ShownAt(0, 0), rgb(colour::Simulate(vision, own)));
        EXPECT_EQ(ShownAt(2, 0), rgb(colour::Simulate(vision, dimmed)));
        EXPECT_EQ(ShownAt(3, 0), 0xD5D5D5u) << "a grey (a transparent pixel's dimmed white) is seen as it is";
        std::string hint = "own";
        PictureWindow->Image1->OnPixelHint(PictureWindow->Image1, 0, 0, hint);
        const colour::Srgb8 seen = colour::Simulate(vision, own);
        char line[96];
        std::snprintf(line, sizeof line, "\nAs seen with %s: R %u, G %u, B %u \u2014 #%06X", colour::VisionName(vision),
                      unsigned{seen.r}, unsigned{seen.g}, unsigned{seen.b}, unsigned{rgb(seen)});
        EXPECT_EQ(hint, vision == colour::Vision::Normal ? std::string("own") : "own" + std::string(line));
    }
    EXPECT_NE(rgb(colour::Simulate(colour::Vision::Deuteranopia, own)), rgb(own)) << "a case that shows the view";
}

// Also where the pool has only a thread or two: the older read, cancelled, still holds one
// while the newer one shares its counting among threads.
TEST_F(PictureWindowForms, ANewerOpenCancelsAnOlderOne) {
    // Large enough that its reading is still under way when the next begins.
    QImage large(3000, 3000, QImage::Format_RGB32);
    large.fill(0xFF123456);
    const QString older = Save("large.bmp", large), newer = Save("reds.png", Reds());
    // A cut drawn first: the window, made for the open, is told of it before it has a picture.
    ControlPanel->Button1->Click();
    for (const int threads : {QThread::idealThreadCount(), 2, 1}) {
        const PoolOf pool(threads);
        ControlPanel->OpenPicture(older.toStdString());
        ControlPanel->OpenPicture(newer.toStdString());
        ASSERT_TRUE(ProcessEventsUntil([] { return !PictureWindow->Opening() && !PictureWindow->Reading(); }))
            << "with " << threads << " threads in the pool";
        EXPECT_EQ(PictureWindow->FileName(), newer.toStdString());
        EXPECT_EQ(PictureWindow->Colours().CountOf(0x123456), 0u);
        EXPECT_EQ(PictureWindow->Shown().Width, 4);
    }
}

TEST_F(PictureWindowForms, APictureThatCannotBeOpenedIsToldOfByNameAndChangesNothing) {
    const QString good = Save("reds.png", Reds());
    ASSERT_TRUE(Open(good));
    const QString bad = dir_.filePath("notes.png");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture here\n");
    }
    QString told;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = box->text();
            box->accept();
        }
    });
    closer.start(10);
    ControlPanel->OpenPicture(bad.toStdString());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !told.isEmpty(); })) << "no message box";
    EXPECT_EQ(told, "Cannot open the picture \"" + bad + "\": it is not a picture.");
    EXPECT_EQ(PictureWindow->FileName(), good.toStdString());
    EXPECT_EQ(PictureWindow->Colours().Pixels(), 3u);
}

}  // namespace
