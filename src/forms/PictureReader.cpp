#include "forms/PictureReader.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include <QCursor>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include "forms/QtText.h"

namespace {

// One read: what its worker and the event loop share.
struct Read final : TReadTask {
    std::string fileName;
    TPictureReader::TWork work;
    TPictureReader::TDone done;
    std::atomic<bool> cancelled{false};
    std::atomic<int> percent{-1};  // -1 while decoding
    std::string error;  // written by the worker, read once it has finished

    bool Cancelled() const override { return cancelled.load(std::memory_order_relaxed); }
    void Progress(int Percent) override { percent.store(Percent, std::memory_order_relaxed); }
    // Past eight, threads that each jump about a picture's counts gain nothing more: the
    // memory is the limit.
    int Threads() const override { return std::clamp(QThread::idealThreadCount(), 1, 8); }
    void RunParts(int Parts, const std::function<void(int Part)>& Run) override {
        std::vector<int> parts(static_cast<std::size_t>(std::max(Parts, 0)));
        std::iota(parts.begin(), parts.end(), 0);
        // The pool lends this thread out while it waits, so parts queued behind busy reads run.
        QtConcurrent::blockingMap(parts, [&Run](int part) { Run(part); });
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
    QImage image;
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

void TPictureReader::Read(const std::string& FileName, TWork Work, TDone Done) {
    auto read = std::make_shared<::Read>();
    read->fileName = FileName;
    read->work = std::move(Work);
    read->done = std::move(Done);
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
