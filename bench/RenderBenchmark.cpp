// The renderer's cost side by side with its floors:
//  - PixelLoop: the 65,536 PutPixel calls of a render, without repaints, against StoreFloor, the
//    raster's 196,608 bytes written with aligned 32-byte vector stores, and against ByteStores,
//    the same bytes stored one at a time through a plain pointer: what three single-byte writes
//    a pixel cost at the least;
//  - RezRGB: a whole render on the real forms, 17 repaints included, against BandFloor: a bare
//    QWidget showing, at each of the 17 moments, only the rows the render adds before it, by the
//    leanest way the platform has (see FloorImage), against StoreBandFloor: the same through the
//    backing store and its flush on any platform, and against ShmBandFloor: the same rows put
//    with raw MIT-SHM in one write, and ShmFlushedBandFloor: each put written as it is made;
//  - SimulatedRezRGB: the same render viewed as seen with protanopia (the rows as seen made on
//    the helper threads and shown band by band), stepping the coordinate, against RezRGBAxis/0;
//    SeenAxisPass/N: the rows as seen of a whole cut alone, shared among N threads;
//  - CubeViewRepaint: one frame of the open cube view, against RezRGB and against CubeViewFloor:
//    a bare QWidget drawing the same frame from images and lines made ready once;
//  - CubeViewCloud/N: the same frame with the cloud of a picture's colours in the cube, of a
//    picture with a million distinct colours (N 0) or of a 24-megapixel photo-like one (N 1),
//    against CubeViewRepaint;
//  - TiltedRender: a whole render of a tilted cut, stepped, against RezRGBAxis/0; TiltDrag: a move of the
//    pointer dragging the plane's handle, with the render and the view's repaint it brings;
//  - RezRGBLines/N: the same render with lines of lightness, hue or chroma (N 1, 2, 3) over it,
//    stepping the coordinate, against RezRGBAxis/0;
//  - MarkedRezRGB/N: the render of axis N (0 red, 1 green, 2 blue) with the colours of a picture
//    of a million distinct colours marked on its rows as they are made, against RezRGBAxis/N,
//    the same render plain, both stepping the coordinate;
//  - FormsRender/N: an N x N render through the forms layer alone (a window holding an image,
//    one row lookup per pixel, 17 repaints), to show how the cost grows with the raster.
// Run on whichever platform QT_QPA_PLATFORM names (offscreen, or xcb under an X server).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <immintrin.h>

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "BenchPictures.h"
#include "FloorConversion.h"

#include "Colour.h"
#include "Control_Panel.h"
#include "CubeView.h"
#include "CutMarks.h"
#include "Graph2d.h"
#include "PictureColours.h"
#include "WaitUntilExposed.h"

namespace {

constexpr int kSide = 256;
constexpr int kRasterBytes = kSide * kSide * 3;  // rows of 768 bytes need no padding
// The cube view's paint box as its form lays it out, which its floor is drawn for.
constexpr int kCubeViewSide = 400;

// The drawing window alone, as the control panel sets it up for a render.
void CreateDrawingWindow() {
    Application->CreateForm(Draw2D);
    Draw2D->ClientWidth = kSide;
    Draw2D->ClientHeight = kSide;
    Draw2D->InitImage(kSide, kSide);
    Draw2D->FillImage(255, 255, 255);
    WaitUntilExposed(Draw2D->Widget());
}

// The renderer's row loop over the whole raster, for the axis the argument names (0 red, 1
// green, 2 blue), through `paintRow`.
template <void (*paintRow)(TAxis, std::uint8_t, std::int32_t)>
void PixelLoopOf(benchmark::State& state) {
    const auto axis = static_cast<TAxis>(state.range(0));
    CreateDrawingWindow();
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kSide; ++y) paintRow(axis, 128, y);
        benchmark::ClobberMemory();
    }
    Application->DestroyForms();
}
// As the program runs it: the path this processor takes.
void PixelLoop(benchmark::State& state) { PixelLoopOf<PaintCutRow>(state); }
// On baseline x86-64, whatever the processor.
void PixelLoopBaseline(benchmark::State& state) { PixelLoopOf<PaintCutRowBaseline>(state); }

void ByteStores(benchmark::State& state) {
    CreateDrawingWindow();
    auto* raster = reinterpret_cast<std::uint8_t*>(Draw2D->Image1->Picture->Bitmap->ScanLine(0));
    for (auto _ : state) {
        for (int y = 0; y < kSide; ++y) {
            std::uint8_t* row = raster + 3 * kSide * y;
            for (int x = 0; x < kSide; ++x) {
                row[3 * x] = static_cast<std::uint8_t>(y);
                row[3 * x + 1] = static_cast<std::uint8_t>(x);
                row[3 * x + 2] = 128;
            }
            benchmark::DoNotOptimize(row);
        }
        benchmark::ClobberMemory();
    }
    Application->DestroyForms();
}

// The least any code can take to write the raster: its bytes in aligned 32-byte vector stores.
[[gnu::target("avx")]] void StoreFloorAvx(benchmark::State& state) {
    auto* raster = static_cast<__m256i*>(std::aligned_alloc(32, kRasterBytes));
    int value = 0;
    for (auto _ : state) {
        const __m256i bytes = _mm256_set1_epi8(static_cast<char>(++value));
        for (int i = 0; i < kRasterBytes / 32; ++i) _mm256_store_si256(raster + i, bytes);
        benchmark::DoNotOptimize(raster);
        benchmark::ClobberMemory();
    }
    std::free(raster);
}

void StoreFloor(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx")) return state.SkipWithError("no AVX");
    StoreFloorAvx(state);
}

// The processor's clock as the benchmarks run: 2^20 additions in one chain, each waiting for the
// one before, which no processor runs faster than one a cycle. Sixteen to a turn of the loop, so
// that the loop's own branch, which some processors take only every other cycle, does not count.
// Divides the byte stores into stores a cycle.
void ClockCycles(benchmark::State& state) {
    for (auto _ : state) {
        std::uint64_t value = 0;
        for (int i = 0; i < (1 << 16); ++i)
            asm volatile(
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                : "+r"(value));
        benchmark::DoNotOptimize(value);
    }
}

// Start pressed at the next coordinate, as a user stepping through the cuts gives it: nothing
// of one render serves the next. The renders with something over the cut come this way, and are
// measured against RezRGBAxis, the plain render stepped the same way.
void StepAndRender(int& c) {
    c = (c + 1) % 256;
    ControlPanel->EditCoor->Text = std::to_string(c);
    ControlPanel->Rez_RGB(ControlPanel->Button1);
}

// Start pressed again and again: the render alone, as the floors draw their bands.
void RezRGB(benchmark::State& state) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(ControlPanel->Widget());
    WaitUntilExposed(Draw2D->Widget());
    for (auto _ : state) ControlPanel->Rez_RGB(ControlPanel->Button1);
    Application->DestroyForms();
}

// The same render with lines over the cut, of the kind the argument names (1 lightness, 2 hue,
// 3 chroma), stepping the coordinate: the lines pass and its one repaint on top of RezRGBAxis/0.
void RezRGBLines(benchmark::State& state) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(ControlPanel->Widget());
    WaitUntilExposed(Draw2D->Widget());
    ControlPanel->ChooseLines(nullptr, static_cast<int>(state.range(0)));
    int c = 128;
    for (auto _ : state) StepAndRender(c);
    Application->DestroyForms();
}

// A picture's colours: 1,048,576 distinct ones spread evenly over the cube, with pixel counts
// from 1 to 1,000.
const TPictureColours& MillionColours() {
    static const TPictureColours table = [] {
        TColourCounter counter;
        std::vector<std::uint32_t> pixels;
        for (std::uint32_t i = 0; i < (1u << 20); ++i) {
            // An odd multiplier takes distinct numbers to distinct colours, spread over the cube.
            const std::uint32_t argb = 0xFF000000u | ((i * 0x9E3779u) & 0xFFFFFF);
            pixels.assign(i % 1000 + 1, argb);
            counter.Add(pixels.data(), pixels.size());
        }
        return counter.Finish();
    }();
    return table;
}

// The program's windows on screen with the axis button the argument names (0 red, 1 green,
// 2 blue) checked; that axis.
TAxis PanelAtAxis(const benchmark::State& state) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(ControlPanel->Widget());
    WaitUntilExposed(Draw2D->Widget());
    const TAxis axis = static_cast<TAxis>(state.range(0));
    (axis == TAxis::Red ? ControlPanel->RedButton : axis == TAxis::Green ? ControlPanel->GreenButton
                                                                          : ControlPanel->BlueButton)
        ->Checked = true;
    return axis;
}

// The render with that picture's colours near the cut marked on it, the axis the argument
// names (0 red, 1 green, 2 blue), and RezRGBAxis, the plain render of that axis beside it.
void MarkedRezRGB(benchmark::State& state) {
    const TPictureColours& colours = MillionColours();
    const TAxis axis = PanelAtAxis(state);
    TCutMarks marks;
    int c = 128;
    // As StepAndRender, the marks found and drawn as the panel does with a picture open.
    for (auto _ : state) {
        c = (c + 1) % 256;
        ControlPanel->EditCoor->Text = std::to_string(c);
        marks.Find(colours, AxisPlane(axis, c));
        DrawPlane(AxisPlane(axis, c), &marks);
        ControlPanel->Rendered(AxisPlane(axis, c));
    }
    state.counters["marked"] = static_cast<double>(marks.Places().size());
    Application->DestroyForms();
}

void RezRGBAxis(benchmark::State& state) {
    PanelAtAxis(state);
    int c = 128;
    for (auto _ : state) StepAndRender(c);
    Application->DestroyForms();
}

void SimulatedRezRGB(benchmark::State& state) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(ControlPanel->Widget());
    WaitUntilExposed(Draw2D->Widget());
    ControlPanel->ViewAs(colour::Vision::Protanopia);
    int c = 128;
    for (auto _ : state) StepAndRender(c);
    Application->DestroyForms();
}

// The pass that turns a finished axis cut into what the eye sees, alone: the 256 rows of the red
// cut as seen with protanopia, stepping the coordinate, shared among N threads (the caller's
// one of them); the program shares it among CutThreads().
void SeenAxisPass(benchmark::State& state) {
    std::vector<std::uint8_t> raster(kRasterBytes);
    const auto threads = static_cast<unsigned>(state.range(0));
    int c = 128;
    for (auto _ : state) {
        c = (c + 1) % 256;
        const colour::AxisCutSeen cut(colour::Vision::Protanopia, static_cast<int>(TAxis::Red),
                                      static_cast<int>(PictureAxes(TAxis::Red).Across), static_cast<std::uint8_t>(c));
        cut.Rows(raster.data(), 3 * kSide, kSide, kSide, threads);
        benchmark::ClobberMemory();
    }
    state.counters["cut_threads"] = colour::CutThreads();
}

// A whole render of the plane perpendicular to the grey axis at 128, a tilted cut, on the real
// forms with its 17 repaints: against RezRGB, the axis cut in the same harness.
void TiltedRender(benchmark::State& state) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(ControlPanel->Widget());
    WaitUntilExposed(Draw2D->Widget());
    // Stepped along the grey axis as RezRGBAxis steps its cut: each shows its position in the box.
    int c = 128;
    for (auto _ : state) {
        c = (c + 1) % 256;
        ControlPanel->ShowPlane(*PlaneAlong(1, 1, 1, c));
    }
    Application->DestroyForms();
}

// The tilted loop over the whole raster, without repaints, for the grey cut at 128.
void TiltedPixelLoop(benchmark::State& state) {
    CreateDrawingWindow();
    const TCutMap map = CutMap(*PlaneAlong(1, 1, 1, 128));
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kSide; ++y) PaintTiltedRow(map, clWhite, y);
        benchmark::ClobberMemory();
    }
    Application->DestroyForms();
}

// Dragging the plane's handle in the open cube view: each iteration moves the pointer, held
// down on the knob, to the next point of a small circle and handles what that queues, the
// render of the tilted plane and the view's repaint.
void TiltDrag(benchmark::State& state) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(Draw2D->Widget());
    ControlPanel->ShowPlane(*PlaneAlong(1, 1, 1, 128));
    ControlPanel->OpenCubeView(nullptr);
    WaitUntilExposed(CubeView->Widget());
    QWidget* box = CubeView->PaintBox1->Widget();
    const TPointF knob = *CubeView->HandleKnob();
    const auto send = [box](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, box->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    };
    send(QEvent::MouseButtonPress, QPointF(knob.X, knob.Y), Qt::LeftButton);
    int renders = 0, step = 0;
    ControlPanel->OnCutRendered.Add([&renders](TObject*, const TPlane&, const TBitmap&) { ++renders; });
    for (auto _ : state) {
        const double angle = 2 * 3.14159265358979323846 * (step++ % 36) / 36;
        send(QEvent::MouseMove, QPointF(knob.X + 12 * std::cos(angle), knob.Y + 12 * std::sin(angle)),
             Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    send(QEvent::MouseButtonRelease, QPointF(knob.X, knob.Y), Qt::NoButton);
    if (renders != static_cast<int>(state.iterations())) state.SkipWithError("a move did not render exactly once");
    state.counters["renders_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    Application->DestroyForms();
}

// Stepping the cut as the user does: Up in the coordinate box, or a notch of the wheel over
// the picture, each delivered as the toolkit delivers it. A step queues its render behind the
// input still waiting; with none waiting here, the render runs as soon as the queue is handled,
// so each step renders the cut once. From 255 the next step starts again at 0, so that every
// step moves the cut.
template <typename Step>
void Stepping(benchmark::State& state, Step step) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(ControlPanel->Widget());
    WaitUntilExposed(Draw2D->Widget());
    int renders = 0;
    ControlPanel->OnCutRendered.Add([&renders](TObject*, const TPlane&, const TBitmap&) { ++renders; });
    for (auto _ : state) {
        if (ControlPanel->EditCoor->Text() == "255") ControlPanel->EditCoor->Text = "0";
        step();
        QCoreApplication::sendPostedEvents();
    }
    if (renders != static_cast<int>(state.iterations()))
        state.SkipWithError("a step did not render exactly once");
    state.counters["renders_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    Application->DestroyForms();
}

void StepUp(benchmark::State& state) {
    Stepping(state, [] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(ControlPanel->EditCoor->Widget(), &press);
    });
}

void StepWheel(benchmark::State& state) {
    Stepping(state, [] {
        QWidget* picture = Draw2D->Image1->Widget();
        const QPointF at(10, 10);
        QWheelEvent notch(at, picture->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picture, &notch);
    });
}

// One frame of the open cube view, the red cut at 128 in place: what each render adds to
// drawing the cut while the view is open.
void CubeViewRepaint(benchmark::State& state) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(Draw2D->Widget());
    ControlPanel->Rez_RGB(ControlPanel->Button1);
    ControlPanel->OpenCubeView(nullptr);
    WaitUntilExposed(CubeView->Widget());
    if (CubeView->PaintBox1->Width != kCubeViewSide || CubeView->PaintBox1->Height != kCubeViewSide)
        state.SkipWithError("the cube view is not the size its floor is drawn for");
    for (auto _ : state) CubeView->PaintBox1->Repaint();
    Application->DestroyForms();
}

// The same frame with the cloud of a picture's colours: a million distinct ones (0) or a
// 24-megapixel photo's (1). Each frame projects and splats the cloud afresh, as a turn does.
void CubeViewCloud(benchmark::State& state) {
    const QImage picture = state.range(0) == 0 ? MillionColoursPicture() : PhotoLikePicture(6000, 4000);
    TColourCounter counter;
    for (int y = 0; y < picture.height(); ++y)
        counter.Add(reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y)),
                    static_cast<std::size_t>(picture.width()));
    const TPictureColours colours = counter.Finish();
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(Draw2D->Widget());
    ControlPanel->Rez_RGB(ControlPanel->Button1);
    ControlPanel->OpenCubeView(nullptr);
    WaitUntilExposed(CubeView->Widget());
    CubeView->ShowColours(colours);
    for (auto _ : state) CubeView->PaintBox1->Repaint();
    state.counters["colours"] = static_cast<double>(colours.Colours().size());
    state.counters["points"] = static_cast<double>(CubeView->Cloud().Size());
    Application->DestroyForms();
}

// What any Qt program pays at the least to draw the frame CubeViewRepaint draws: a bare window
// holding everything ready, the cut's picture as a 32-bit image, the lines' ends and pens, and
// each label as an image of its white ground and text, and drawing just that: the edges behind
// the cut, the picture under the same transform, its outline, the edges in front and the labels.
class FloorCubeView : public QWidget {
public:
    explicit FloorCubeView(TAxis axis, std::uint8_t c) : picture_(kSide, kSide, QImage::Format_RGB32) {
        resize(kCubeViewSide, kCubeViewSide);
        setAttribute(Qt::WA_OpaquePaintEvent);
        QFont labels("Liberation Sans");  // as the view's 13-pixel bold
        labels.setPixelSize(13);
        labels.setBold(true);
        setFont(labels);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) picture_.setPixel(x, y, qRgb(c, x, y));

        const TCubeProjection view = FittedProjection(DefaultOrientation(), kCubeViewSide, kCubeViewSide);
        const auto at = [&](TCubePoint p) {
            const TProjected s = Project(view, p);
            return QPointF(s.X, s.Y);
        };
        const auto depth = [&](TCubePoint p) { return Project(view, p).Depth; };
        const TCubePoint black{0, 0, 0}, centre{127.5, 127.5, 127.5};
        const double facing = depth(WithValueAlong(centre, axis, 255)) - depth(WithValueAlong(centre, axis, 0));
        const TAxis axes[] = {TAxis::Red, TAxis::Green, TAxis::Blue};
        const QColor axisColours[] = {QColor(0xD0, 0, 0), QColor(0, 0x90, 0), QColor(0, 0, 0xE0)};
        for (int along = 0; along < 3; ++along)
            for (int other = 0; other < 4; ++other) {
                TCubePoint from = black;
                int bit = 0;
                for (int across = 0; across < 3; ++across)
                    if (across != along) from = WithValueAlong(from, axes[across], (other >> bit++ & 1) * 255.0);
                QPen pen(other == 0 ? axisColours[along] : QColor(0x60, 0x60, 0x60), other == 0 ? 2.5 : 1.5);
                pen.setCapStyle(Qt::SquareCap);
                std::vector<TCubePoint> stops = {from, WithValueAlong(from, axes[along], 255)};
                if (axes[along] == axis) stops.insert(stops.begin() + 1, WithValueAlong(from, axis, c));
                for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
                    const double middle = (ValueAlong(stops[i], axis) + ValueAlong(stops[i + 1], axis)) / 2;
                    ((middle - c) * facing >= 0 ? inFront_ : behind_)
                        .push_back({QLineF(at(stops[i]), at(stops[i + 1])), pen});
                }
            }
        const std::array<TCubePoint, 4> corners = CutCorners(axis, c);
        for (int i = 0; i < 4; ++i) outline_ << at(corners[i]);
        const QPointF topLeft = at(corners[0]), topRight = at(corners[1]), bottomLeft = at(corners[3]);
        transform_ = QTransform((topRight.x() - topLeft.x()) / kSide, (topRight.y() - topLeft.y()) / kSide,
                                (bottomLeft.x() - topLeft.x()) / kSide, (bottomLeft.y() - topLeft.y()) / kSide,
                                topLeft.x(), topLeft.y());

        // The labels where the view puts them: 0 off the black corner, 255 beyond each axis's
        // end, the letters beside the ends, the cut's coordinate beside its place, the caption.
        const QPointF origin = at(black), middle(kCubeViewSide / 2.0, kCubeViewSide / 2.0);
        const auto label = [&](const QString& text, QPointF p, QPointF towards, double distance, QColor colour) {
            const double length = std::hypot(towards.x(), towards.y());
            p += towards / length * distance;
            const QFontMetrics metrics(font());
            const QSize size(metrics.horizontalAdvance(text), metrics.height());
            QImage image(size.width() + 4, size.height() + 2, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(font());
            painter.setPen(colour);
            painter.drawText(QPointF(2, 1 + QFontMetricsF(font()).ascent()), text);
            labels_.push_back({QPoint(qRound(p.x() - size.width() / 2.0) - 2, qRound(p.y() - size.height() / 2.0) - 1),
                               image});
        };
        label("0", origin, origin - middle, 12, QColor(0x20, 0x20, 0x20));
        for (int a = 0; a < 3; ++a) {
            const QPointF end = at(WithValueAlong(black, axes[a], 255)), direction = end - origin;
            const auto outward = [&](QPointF p) {
                const QPointF normal(-direction.y(), direction.x());
                return QPointF::dotProduct(normal, p - middle) < 0 ? -normal : normal;
            };
            label("255", end, direction, 16, QColor(0x20, 0x20, 0x20));
            label(QString("RGB"[a]), end, outward(end), 14, axisColours[a]);
            if (axes[a] == axis) {
                const QPointF mark = at(WithValueAlong(black, axis, c));
                label(QString::number(c), mark, outward(mark), 14, axisColours[a]);
            }
        }
        QImage caption(QFontMetrics(font()).horizontalAdvance("R = 128"), QFontMetrics(font()).height(),
                       QImage::Format_RGB32);
        caption.fill(Qt::white);
        QPainter painter(&caption);
        painter.setFont(font());
        painter.setPen(axisColours[static_cast<int>(axis)]);
        painter.drawText(QPointF(0, QFontMetricsF(font()).ascent()), QString("RGB"[static_cast<int>(axis)]) + " = " + QString::number(c));
        labels_.push_back({QPoint(8, 6), caption});
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto draw = [&](const std::vector<Line>& lines) {
            for (const Line& line : lines) {
                painter.setPen(line.pen);
                painter.drawLine(line.line);
            }
        };
        draw(behind_);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setTransform(transform_, true);
        painter.drawImage(QPointF(0, 0), picture_);
        painter.restore();
        painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
        painter.drawPolygon(outline_);
        draw(inFront_);
        for (const Label& label : labels_) painter.drawImage(label.at, label.image);
    }

private:
    struct Line {
        QLineF line;
        QPen pen;
    };
    struct Label {
        QPoint at;
        QImage image;
    };
    QImage picture_;
    QTransform transform_;
    QPolygonF outline_;
    std::vector<Line> behind_, inFront_;
    std::vector<Label> labels_;
};

void CubeViewFloor(benchmark::State& state) {
    FloorCubeView window(TAxis::Red, 128);
    window.show();
    WaitUntilExposed(&window);
    for (auto _ : state) window.repaint();
}

// The rows a render's repaints add, top and count: row 0 after the first row, then 16 rows
// after every sixteenth, and rows 241 to 255 at the end.
struct Band {
    int top, rows;
};
const std::vector<Band>& RenderBands() {
    static const std::vector<Band> bands = [] {
        std::vector<Band> b{{0, 1}};
        for (int y = 16; y <= 240; y += 16) b.push_back({y - 15, 16});
        b.push_back({241, 15});
        return b;
    }();
    return bands;
}

// What any Qt program pays to show a raster of its own at the least: a bare window whose band
// repaints bypass the toolkit's paint as the program's do. On the way the toolkit shows a
// window (offscreen, or under X without shared memory), each band is converted in one pass
// straight into the window's backing store, where that is an image of 32-bit pixels at a ratio
// of 1, and that band alone is flushed to the screen: no paint event, no painter, no copy in
// between. Under X with MIT-SHM on a 24-bit RGB window, the program's own technique at its
// leanest: each band converted into a segment shared with the server on the toolkit's own
// connection, copied row by row into the backing store (which the toolkit puts back on the
// screen when the window is uncovered, so it must hold the same), and put into the window's X
// window unflushed, the 17 puts going out in the one round trip that waits for the server to
// have carried them out, as the program's next render waits before writing the rows again.
class FloorImage : public QWidget {
public:
    FloorImage() : pixels_(kRasterBytes, 0xFF) {
        resize(kSide, kSide);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    FloorImage(const FloorImage&) = delete;
    FloorImage& operator=(const FloorImage&) = delete;
    ~FloorImage() override {
        if (!shm_) return;
        xcb_free_gc(connection_, gc_);
        xcb_shm_detach(connection_, segment_);
        xcb_flush(connection_);
        shmdt(shm_);
    }

    // Once exposed: what stands in the way of the lean path, or "" for nothing. With `putsToX`,
    // band puts go into the X window where the server can share memory with this client.
    std::string Prepare(bool putsToX) {
        QBackingStore* store = backingStore();
        if (!store) return "no backing store";
        store->beginPaint(QRegion(rect()));
        const QPaintDevice* device = store->paintDevice();
        const QImage* image = device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
        const bool fits = image && image->devicePixelRatio() == 1.0 && image->rect().contains(rect()) &&
                          (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
                           image->format() == QImage::Format_ARGB32_Premultiplied);
        store->endPaint();
        if (!fits) return "the backing store is not an image of 32-bit pixels at a ratio of 1";
        if (putsToX) return AttachSharedMemory();
        return "";
    }

    // One repaint of `rows` rows from `top`, shown on the screen as the program shows it.
    void RepaintBand(int top, int rows) {
        const QRect band(0, top, kSide, rows);
        QBackingStore* store = backingStore();
        store->beginPaint(QRegion(band));
        auto& image = static_cast<QImage&>(*store->paintDevice());
        const std::uint8_t* from = pixels_.data() + 3 * kSide * top;
        if (shm_) {
            std::uint32_t* shared = shm_ + kSide * top;
            FloorConvert(from, shared, static_cast<std::size_t>(kSide) * rows);
            for (int y = 0; y < rows; ++y)
                std::memcpy(image.scanLine(top + y), shared + kSide * y, 4 * kSide);
        } else if (image.bytesPerLine() == 4 * kSide) {
            FloorConvert(from, reinterpret_cast<std::uint32_t*>(image.scanLine(top)),
                         static_cast<std::size_t>(kSide) * rows);
        } else {
            for (int y = 0; y < rows; ++y)
                FloorConvert(from + 3 * kSide * y, reinterpret_cast<std::uint32_t*>(image.scanLine(top + y)), kSide);
        }
        store->endPaint();
        if (!shm_) return store->flush(QRegion(band), windowHandle());
        xcb_shm_put_image(connection_, window_, gc_, kSide, kSide, 0, static_cast<std::uint16_t>(top), kSide,
                          static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 24,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
    }

    // After a render's bands: waits until the server has carried out every put.
    void WaitForPuts() {
        if (shm_) std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

protected:
    // Whatever the window asks for itself, from the raster as it stands.
    void paintEvent(QPaintEvent* event) override {
        QImage frame(kSide, kSide, QImage::Format_RGB32);
        FloorConvert(pixels_.data(), reinterpret_cast<std::uint32_t*>(frame.bits()),
                     static_cast<std::size_t>(kSide) * kSide);
        QPainter painter(this);
        painter.drawImage(event->rect(), frame, event->rect());
    }

private:
    std::string AttachSharedMemory() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11 ? x11->connection() : nullptr;
        if (!connection_) return "";  // not on X: the toolkit's flush it is
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
        if (!shm || !shm->present) return "no MIT-SHM";
        window_ = static_cast<xcb_window_t>(winId());
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr);
        const bool deep = geometry && geometry->depth == 24;
        std::free(geometry);
        if (!deep) return "the window is not 24 bits deep";
        const int id = shmget(IPC_PRIVATE, 4 * kSide * kSide, IPC_CREAT | 0600);
        if (id == -1) return "no shared memory";
        void* memory = shmat(id, nullptr, 0);
        segment_ = xcb_generate_id(connection_);
        xcb_generic_error_t* error = memory == reinterpret_cast<void*>(-1)
                                         ? nullptr
                                         : xcb_request_check(connection_, xcb_shm_attach_checked(
                                                                              connection_, segment_,
                                                                              static_cast<std::uint32_t>(id), 1));
        shmctl(id, IPC_RMID, nullptr);  // gone once both sides have detached
        if (memory == reinterpret_cast<void*>(-1)) return "no shared memory";
        if (error) {
            std::free(error);
            shmdt(memory);
            return "the X server cannot attach the segment";
        }
        shm_ = static_cast<std::uint32_t*>(memory);
        gc_ = xcb_generate_id(connection_);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(connection_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        return "";
    }

    std::vector<std::uint8_t> pixels_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    xcb_shm_seg_t segment_ = 0;
    std::uint32_t* shm_ = nullptr;  // the frame shared with the server, once attached
};

void BandRepaints(benchmark::State& state, bool putsToX) {
    FloorImage window;
    window.show();
    WaitUntilExposed(&window);
    if (const std::string unfit = window.Prepare(putsToX); !unfit.empty()) return state.SkipWithError(unfit.c_str());
    for (auto _ : state) {
        for (const Band& band : RenderBands()) window.RepaintBand(band.top, band.rows);
        window.WaitForPuts();
    }
}

// The floor of the platform the benchmark runs on: under X with shared memory the puts, else
// the backing store flushed band by band.
void BandFloor(benchmark::State& state) { BandRepaints(state, true); }
// The backing store flushed band by band on any platform: under X, what the toolkit's own way
// of showing a band costs at the least.
void StoreBandFloor(benchmark::State& state) { BandRepaints(state, false); }

// Below the toolkit: a window of the benchmark's own X connection, each band of a render's
// repaints converted into a MIT-SHM segment and put into the window, and the last put waited for
// until the server reports it done. Only under X; skipped elsewhere. With `flushEach`, each put is
// handed to the server as it is made, as a repaint that shows its band at once has to; without,
// all of them go in one write at the end.
void ShmBands(benchmark::State& state, bool flushEach) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return state.SkipWithError("no X server");
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!shm || !shm->present || screen->root_depth != 24) {
        xcb_disconnect(connection);
        return state.SkipWithError("no MIT-SHM on a 24-bit screen");
    }
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE;
    xcb_create_window(connection, screen->root_depth, window, screen->root, 0, 0, kSide, kSide, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    // Waits for a reply-less event: the first exposure, then each put's completion.
    const auto waitFor = [&](std::uint8_t type) {
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            const bool found = (event->response_type & 0x7F) == type;
            std::free(event);
            if (found) return;
        }
        std::fprintf(stderr, "The X connection broke\n");
        std::exit(1);
    };
    waitFor(XCB_EXPOSE);

    const std::size_t bytes = 4 * kSide * kSide;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    auto* frame = static_cast<std::uint32_t*>(shmat(id, nullptr, 0));
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    xcb_shm_attach(connection, segment, id, 0);
    shmctl(id, IPC_RMID, nullptr);  // gone once both sides have detached
    const std::vector<std::uint8_t> raster(kRasterBytes, 0xFF);
    const std::uint8_t completion = shm->first_event + XCB_SHM_COMPLETION;
    for (auto _ : state) {
        const std::vector<Band>& bands = RenderBands();
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const Band& band = bands[i];
            FloorConvert(raster.data() + 3 * kSide * band.top, frame + kSide * band.top,
                         static_cast<std::size_t>(kSide) * band.rows);
            const bool last = i + 1 == bands.size();
            xcb_shm_put_image(connection, window, gc, kSide, kSide, 0,
                              static_cast<std::uint16_t>(band.top), kSide,
                              static_cast<std::uint16_t>(band.rows), 0,
                              static_cast<std::int16_t>(band.top), screen->root_depth,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0, segment, 0);
            if (flushEach) xcb_flush(connection);
        }
        xcb_flush(connection);
        waitFor(completion);
    }
    xcb_shm_detach(connection, segment);
    xcb_disconnect(connection);
    shmdt(frame);
}

void ShmBandFloor(benchmark::State& state) { ShmBands(state, false); }
void ShmFlushedBandFloor(benchmark::State& state) { ShmBands(state, true); }

// A window that is nothing but an image, built through the forms layer.
class TRasterWindow : public TForm {
public:
    TImage* Image = nullptr;

protected:
    void LoadDefinition() override { Image = new TImage(this, this); }
};

void FormsRender(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    TRasterWindow* window = nullptr;
    Application->CreateForm(window);
    window->ClientWidth = side;
    window->ClientHeight = side;
    window->Image->Width = side;
    window->Image->Height = side;
    window->Image->Picture->Bitmap->Width = side;
    window->Image->Picture->Bitmap->Height = side;
    window->Visible = true;
    WaitUntilExposed(window->Widget());

    const std::int32_t band = side / 16;
    for (auto _ : state) {
        for (std::int32_t y = 0; y < side; ++y) {
            for (std::int32_t x = 0; x < side; ++x) {
                TRasterByte* row = window->Image->Picture->Bitmap->ScanLine(y);
                row[3 * x] = static_cast<std::uint8_t>(y);
                row[3 * x + 1] = static_cast<std::uint8_t>(x);
                row[3 * x + 2] = 128;
            }
            if (y % band == 0) window->Image->Repaint();
        }
        window->Image->Repaint();
    }
    state.counters["pixels"] = static_cast<double>(side) * side;
    Application->DestroyForms();
}

BENCHMARK(PixelLoop)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PixelLoopBaseline)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StoreFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ByteStores)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClockCycles)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RezRGB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SimulatedRezRGB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SeenAxisPass)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(TiltedPixelLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(TiltedRender)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(TiltDrag)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RezRGBLines)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(MarkedRezRGB)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RezRGBAxis)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CubeViewRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CubeViewCloud)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CubeViewFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BandFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StoreBandFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ShmBandFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ShmFlushedBandFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StepUp)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StepWheel)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FormsRender)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Application->Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
