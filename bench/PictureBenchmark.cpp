// Opening a picture side by side with decoding it:
//  - PictureOpen: a 24-megapixel photo-like JPEG opened as the user opens it (the picture window
//    reading it off the event loop, counting its colours and showing it), until it is shown;
//  - PictureDecode: the same file decoded alone with QImageReader, its floor;
//  - PictureCount/N: the count of its colours alone, from the decoded pixels as the open counts
//    them, on N threads: the part of the open that is the program's own.
// With --memory decode|open FILE it instead does one of the two once and prints the peak
// resident memory (VmHWM) in KiB, for a process of its own each.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include "BenchPictures.h"
#include "Control_Panel.h"
#include "PictureColours.h"
#include "PictureWindow.h"

namespace {

// The JPEG, made once.
const std::string& PhotoFile() {
    static QTemporaryDir dir;
    static const std::string file = [] {
        const QString name = dir.filePath("photo.jpg");
        if (!PhotoLikePicture(6000, 4000).save(name, "JPEG", 90)) std::exit(1);
        return name.toStdString();
    }();
    return file;
}

void Open(const std::string& file) {
    ControlPanel->OpenPicture(file);
    const QDeadlineTimer deadline(120000);
    while (PictureWindow->Opening() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void PictureOpen(benchmark::State& state) {
    const std::string& file = PhotoFile();
    Application->CreateForm(ControlPanel);
    for (auto _ : state) Open(file);
    state.counters["colours"] = static_cast<double>(PictureWindow->Colours().Colours().size());
    Application->DestroyForms();
}

void PictureDecode(benchmark::State& state) {
    const QString file = QString::fromStdString(PhotoFile());
    for (auto _ : state) {
        QImageReader reader(file);
        QImage image;
        if (!reader.read(&image)) return state.SkipWithError("the JPEG cannot be read");
        benchmark::DoNotOptimize(image.constBits());
    }
}

// With as many threads as the argument, through the pool as the open runs them.
void PictureCount(benchmark::State& state) {
    static const QImage image = [] {
        QImage decoded;
        QImageReader(QString::fromStdString(PhotoFile())).read(&decoded);
        return decoded.convertToFormat(QImage::Format_RGB32);
    }();
    if (image.isNull()) return state.SkipWithError("the JPEG cannot be read");
    const TColourCounter::TRows rows{reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                     static_cast<std::size_t>(image.width()),
                                     static_cast<std::size_t>(image.height()), image.bytesPerLine() / 4};
    const auto runParts = [](int parts, const std::function<void(int)>& run) {
        std::vector<int> each(static_cast<std::size_t>(parts));
        std::iota(each.begin(), each.end(), 0);
        QtConcurrent::blockingMap(each, [&run](int part) { run(part); });
    };
    std::size_t colours = 0;
    for (auto _ : state) {
        TColourCounter counter;
        counter.AddRows(rows, static_cast<int>(state.range(0)), runParts, [](int) { return true; });
        colours = counter.Finish().Colours().size();
    }
    state.counters["colours"] = static_cast<double>(colours);
}

BENCHMARK(PictureOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PictureDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PictureCount)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

long PeakResidentKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
        const std::string what = argv[2], file = argv[3];
        Application->Initialize(argc, argv);
        if (what == "make") {
            if (!PhotoLikePicture(6000, 4000).save(QString::fromStdString(file), "JPEG", 90)) return 1;
            return 0;
        }
        if (what == "decode") {
            QImage image;
            if (!QImageReader(QString::fromStdString(file)).read(&image)) return 1;
        } else {
            Application->CreateForm(ControlPanel);
            Open(file);
        }
        std::printf("%ld\n", PeakResidentKib());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    Application->Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
