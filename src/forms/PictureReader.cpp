#include "forms/PictureReader.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <QCursor>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/mman.h>

#include "forms/QtText.h"

namespace {

// One read: what its worker and the event loop share.
struct Read final : TReadTask {
    std::string fileName;
    TPictureReader::TWork work;
    TPictureReader::TDone done;
    TPictureReader::TAlongside alongside;
    std::atomic<bool> cancelled{false};
    std::atomic<int> percent{-1};  // -1 while decoding
    std::string error;  // written by the worker, read once it has finished

    bool Cancelled() const override { return cancelled.load(std::memory_order_relaxed); }
    void Progress(int Percent) override { percent.store(Percent, std::memory_order_relaxed); }
    // Past eight, threads that each jump about a picture's counts gain nothing more: the
    // memory is the limit.
    int Threads() const override { return std::clamp(QThread::idealThreadCount(), 1, 8); }
    // The parts are taken in turn by this thread and by those of the pool's threads that are
    // free at the start. This thread never waits for one to come free: they may all be held by
    // reads waiting in parts of their own (a read cancelled by a newer one, on a machine of one
    // or two processors), and a part queued behind them would never run.
    void RunParts(int Parts, const std::function<void(int Part)>& Run) override {
        std::atomic<int> next{0};
        std::mutex failing;
        std::exception_ptr failed;
        const auto takeParts = [&] {
            for (int part = next.fetch_add(1); part < Parts; part = next.fetch_add(1)) {
                try {
                    Run(part);
                } catch (...) {
                    next.store(Parts);  // no more begun
                    const std::lock_guard lock(failing);
                    if (!failed) failed = std::current_exception();
                }
            }
        };
        QSemaphore ended;
        int helpers = 0;
        QThreadPool& pool = *QThreadPool::globalInstance();
        while (helpers < Parts - 1 && pool.tryStart([&] {
            takeParts();
            ended.release();
        }))
            ++helpers;
        takeParts();
        ended.acquire(helpers);  // the parts they began
        if (failed) std::rethrow_exception(failed);
    }
};

// Why the reader could not read the file, in words that fit after "cannot be opened: ".
std::string Reason(const QString& file, const QImageReader& reader) {
    const QFileInfo info(file);
    if (!info.exists()) return "there is no such file";
    if (info.isDir()) return "it is a folder";
    if (!info.isReadable()) return "it may not be read (permission denied)";
    if (info.size() == 0) return "it is empty";
    switch (reader.error()) {
        case QImageReader::UnsupportedFormatError: return "it is not a picture";
        case QImageReader::InvalidDataError:
            return "the picture is damaged or cut short (" + FromQString(reader.errorString()) + ")";
        default: return FromQString(reader.errorString());
    }
}

// Memory mapped for a decoded picture alone, unmapped with it.
struct TMapping {
    void* At;
    std::size_t Bytes;
};
void Unmap(void* mapping) {
    const auto* const mapped = static_cast<TMapping*>(mapping);
    munmap(mapped->At, mapped->Bytes);
    delete mapped;
}

// A picture of Size in Format, for the decoder to decode into, when it is large: mapped in
// large pages where the system has them and each page touched first on the pool's threads, so
// that the decoder, on one thread, does not stop at each page's first touch, and freeing it is
// the unmapping of a few large pages. A null image for a small picture, a format the work does
// not take as it is, or when the memory cannot be had: the decoder then makes its own.
QImage PreparedImage(QSize Size, QImage::Format Format, Read& read) {
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    if (!Size.isValid() || (Format != QImage::Format_RGB32 && Format != QImage::Format_ARGB32)) return {};
    const std::size_t perLine = std::size_t(Size.width()) * 4;
    const std::size_t bytes = perLine * std::size_t(Size.height());
    if (bytes < 8 * kLargePage) return {};
    // Room to move the start to a large page's boundary, and the end rounded up to one.
    const std::size_t mapped = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* const at = mmap(nullptr, mapped + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return {};
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned != start) munmap(at, aligned - start);
    if (const std::size_t after = start + kLargePage - aligned; after != 0)
        munmap(reinterpret_cast<void*>(aligned + mapped), after);
    auto* const bits = reinterpret_cast<uchar*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(bits, mapped, MADV_HUGEPAGE);  // a hint: fine if refused
#endif
    QImage image(bits, Size.width(), Size.height(), static_cast<qsizetype>(perLine), Format, Unmap,
                 new TMapping{bits, mapped});
    if (image.isNull()) {
        munmap(bits, mapped);
        return {};
    }
    // Each thread touches the pages of a band of its own.
    constexpr std::size_t kPage = 4096;
    const int parts = read.Threads();
    const std::size_t band = (mapped / kPage + parts - 1) / parts * kPage;
    read.RunParts(parts, [&](int part) {
        const std::size_t begin = std::size_t(part) * band, end = std::min(mapped, begin + band);
        for (std::size_t at = begin; at < end; at += kPage) *reinterpret_cast<volatile uchar*>(bits + at) = 0;
    });
    return image;
}

// Decodes the file and runs the work with its pixels; the decoded picture is freed on return.
void Decode(Read& read) {
    const QString file = ToQString(read.fileName);
    QImageReader reader(file);
    reader.setAutoTransform(true);  // shown the way up the camera was held
    // A picture larger than the toolkit allows one to be is refused before it is decoded.
    const QSize size = reader.size();
    const qint64 limit = qint64{QImageReader::allocationLimit()} << 20;
    if (size.isValid() && limit > 0 && qint64{size.width()} * size.height() * 4 > limit) {
        read.error = "the picture is too large (" + std::to_string(size.width()) + " x " +
                     std::to_string(size.height()) + " pixels, more than " +
                     std::to_string(QImageReader::allocationLimit()) + " MB decoded)";
        return;
    }
    // What goes alongside the decode has ended before the work begins, and before this returns.
    QFuture<void> alongside;
    struct TWaitFor {
        QFuture<void>& future;
        ~TWaitFor() { future.waitForFinished(); }
    } waitForAlongside{alongside};
    // It only makes ready: should it fail, the work meets the failure itself.
    if (read.alongside) alongside = QtConcurrent::run([&read] {
        try {
            read.alongside();
        } catch (...) {
        }
    });
    QImage image = PreparedImage(size, reader.imageFormat(), read);
    if (!reader.read(&image)) {
        read.error = Reason(file, reader);
        return;
    }
    if (read.Cancelled()) return;
    // 32 bits a pixel, the colour unmultiplied; an opaque picture decoded so already is taken
    // as it is.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    if (image.isNull()) {
        read.error = "there is not enough memory for the picture";
        return;
    }
    const TArgbPixels pixels{image.width(), image.height(),
                             reinterpret_cast<const std::uint32_t*>(image.constBits()),
                             static_cast<std::ptrdiff_t>(image.bytesPerLine() / 4)};
    alongside.waitForFinished();
    read.Progress(0);
    read.work(pixels, read);
}

void Run(Read& read) {
    try {
        Decode(read);
    } catch (const std::bad_alloc&) {
        read.error = "there is not enough memory for the picture";
    } catch (const std::exception& error) {
        read.error = error.what();
    }
}

}  // namespace

// The reads under way, each with the watcher that tells the event loop it is over.
class PictureReads : public QObject {
public:
    explicit PictureReads(TPictureReader& reader) : reader_(reader) {
        progress_.setInterval(100);
        QObject::connect(&progress_, &QTimer::timeout, this, [this] { TellProgress(); });
        firstProgress_.setSingleShot(true);
        firstProgress_.setInterval(500);
        QObject::connect(&firstProgress_, &QTimer::timeout, this, [this] {
            TellProgress();
            progress_.start();
        });
    }

    ~PictureReads() override {
        for (auto& [read, watcher] : running_) read->cancelled = true;
        for (auto& [read, watcher] : running_) watcher->waitForFinished();
        if (current_) QGuiApplication::restoreOverrideCursor();
    }

    void Start(std::shared_ptr<Read> read) {
        if (current_) {
            current_->cancelled = true;
        } else {
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            firstProgress_.start();
        }
        current_ = read;
        auto* watcher = new QFutureWatcher<void>(this);
        running_.emplace_back(read, watcher);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, this,
                         [this, read, watcher] { Finished(read, watcher); });
        watcher->setFuture(QtConcurrent::run([read] { Run(*read); }));
    }

    bool Busy() const { return current_ != nullptr; }
    int Running() const { return static_cast<int>(running_.size()); }

private:
    void Finished(const std::shared_ptr<Read>& read, QFutureWatcher<void>* watcher) {
        std::erase_if(running_, [watcher](const auto& entry) { return entry.second == watcher; });
        watcher->deleteLater();
        if (read != current_) return;  // cancelled by a newer read
        current_.reset();
        firstProgress_.stop();
        progress_.stop();
        QGuiApplication::restoreOverrideCursor();
        if (progressTold_) {
            progressTold_ = false;
            if (reader_.OnProgress) reader_.OnProgress("");
        }
        // Last: the handler may start another read.
        if (read->done) read->done(read->error);
    }

    void TellProgress() {
        if (!current_ || !reader_.OnProgress) return;
        const int percent = current_->percent.load(std::memory_order_relaxed);
        // Appended piece by piece: GCC 12 at -O3 takes "..." + std::string temporaries for an
        // overlapping copy (-Wrestrict).
        std::string line = "Opening ";
        line += FromQString(QFileInfo(ToQString(current_->fileName)).fileName());
        line += "\u2026";
        if (percent >= 0) {
            line += ' ';
            line += std::to_string(percent);
            line += '%';
        }
        progressTold_ = true;
        reader_.OnProgress(line);
    }

    TPictureReader& reader_;
    std::shared_ptr<Read> current_;
    std::vector<std::pair<std::shared_ptr<Read>, QFutureWatcher<void>*>> running_;
    QTimer firstProgress_, progress_;
    bool progressTold_ = false;
};

TPictureReader::TPictureReader() : reads_(std::make_unique<PictureReads>(*this)) {}
TPictureReader::~TPictureReader() = default;

void TPictureReader::Read(const std::string& FileName, TWork Work, TDone Done, TAlongside Alongside) {
    auto read = std::make_shared<::Read>();
    read->fileName = FileName;
    read->work = std::move(Work);
    read->done = std::move(Done);
    read->alongside = std::move(Alongside);
    reads_->Start(std::move(read));
}

bool TPictureReader::Busy() const { return reads_->Busy(); }
int TPictureReader::Running() const { return reads_->Running(); }

std::string ReadPictureNow(const std::string& FileName, const TPictureReader::TWork& Work) {
    Read read;
    read.fileName = FileName;
    read.work = Work;
    Run(read);
    return read.error;
}
