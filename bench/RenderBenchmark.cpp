// The renderer's cost side by side with its floors:
//  - PixelLoop: the 65,536 PutPixel calls of a render, without repaints, against Memset of the
//    raster's 196,608 bytes, and against ByteStores, the same bytes stored one at a time
//    through a plain pointer: what three single-byte writes a pixel cost at the least;
//  - RezRGB: a whole render on the real forms, 17 repaints included, against RepaintFloor:
//    17 synchronous repaints of a bare QWidget that paints a 256 x 256 image from a buffer;
//  - CubeViewRepaint: one frame of the open cube view, against RezRGB;
//  - FormsRender/N: an N x N render through the forms layer alone (a window holding an image,
//    one row lookup per pixel, 17 repaints), to show how the cost grows with the raster.
// Run on whichever platform QT_QPA_PLATFORM names (offscreen, or xcb under an X server).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include "Control_Panel.h"
#include "CubeView.h"
#include "Graph2d.h"

namespace {

constexpr int kSide = 256;
constexpr int kRasterBytes = kSide * kSide * 3;  // rows of 768 bytes need no padding

// Handles events until the window can be painted on screen.
void WaitUntilExposed(QWidget* window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "The window was never exposed\n");
            std::exit(1);
        }
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QApplication::processEvents();
}

// The drawing window alone, as the control panel sets it up for a render.
void CreateDrawingWindow() {
    Application->CreateForm(Draw2D);
    Draw2D->ClientWidth = kSide;
    Draw2D->ClientHeight = kSide;
    Draw2D->InitImage(kSide, kSide);
    Draw2D->FillImage(255, 255, 255);
    WaitUntilExposed(Draw2D->Widget());
}

void PixelLoop(benchmark::State& state) {
    CreateDrawingWindow();
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kSide; ++y) PaintCutRow(TAxis::Red, 128, y);
        benchmark::ClobberMemory();
    }
    Application->DestroyForms();
}

void Memset(benchmark::State& state) {
    CreateDrawingWindow();
    TRasterByte* raster = Draw2D->Image1->Picture->Bitmap->ScanLine(0);
    int value = 0;
    for (auto _ : state) {
        std::memset(raster, ++value, kRasterBytes);
        benchmark::DoNotOptimize(raster);
        benchmark::ClobberMemory();
    }
    Application->DestroyForms();
}

void ByteStores(benchmark::State& state) {
    std::vector<std::uint8_t> raster(kRasterBytes);
    for (auto _ : state) {
        for (int y = 0; y < kSide; ++y) {
            std::uint8_t* row = raster.data() + 3 * kSide * y;
            for (int x = 0; x < kSide; ++x) {
                row[3 * x] = static_cast<std::uint8_t>(y);
                row[3 * x + 1] = static_cast<std::uint8_t>(x);
                row[3 * x + 2] = 128;
            }
            benchmark::DoNotOptimize(row);
        }
        benchmark::ClobberMemory();
    }
}

void RezRGB(benchmark::State& state) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(ControlPanel->Widget());
    WaitUntilExposed(Draw2D->Widget());
    for (auto _ : state) ControlPanel->Rez_RGB(ControlPanel->Button1);
    Application->DestroyForms();
}

// One frame of the open cube view, the red cut at 128 in place: what each render adds to
// drawing the cut while the view is open.
void CubeViewRepaint(benchmark::State& state) {
    Application->CreateForm(ControlPanel);
    WaitUntilExposed(Draw2D->Widget());
    ControlPanel->Rez_RGB(ControlPanel->Button1);
    OpenCubeView();
    WaitUntilExposed(CubeView->Widget());
    for (auto _ : state) CubeView->PaintBox1->Repaint();
    Application->DestroyForms();
}

// What any Qt program pays to show a raster of its own: a bare window painting it unscaled.
class FloorImage : public QWidget {
public:
    FloorImage() : pixels_(kRasterBytes, 0xFF) { resize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QImage view(pixels_.data(), kSide, kSide, 3 * kSide, QImage::Format_BGR888);
        QPainter painter(this);
        painter.drawImage(0, 0, view);
    }

private:
    std::vector<std::uint8_t> pixels_;
};

void RepaintFloor(benchmark::State& state) {
    FloorImage window;
    window.show();
    WaitUntilExposed(&window);
    for (auto _ : state)
        for (int repaint = 0; repaint < 17; ++repaint) window.repaint();
}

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

BENCHMARK(PixelLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Memset)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ByteStores)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RezRGB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CubeViewRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RepaintFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FormsRender)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Application->Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
