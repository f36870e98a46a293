#pragma once

// Reads picture files off the event loop: a worker thread decodes the file with the toolkit's
// image readers (every format their installed plugins read) and hands the program's work its
// pixels there; the outcome comes back through the event loop. A newer read cancels an older
// one. While a read is under way the pointer shows that the program is busy.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A decoded picture's pixels: Height rows of Width words 0xAARRGGBB from the top, the colour
// not multiplied by the alpha.
struct TArgbPixels {
    int Width = 0;
    int Height = 0;
    const std::uint32_t* Bits = nullptr;
    std::ptrdiff_t WordsPerLine = 0;
    const std::uint32_t* Row(int y) const { return Bits + y * WordsPerLine; }
};

// What the work of a read is told, and tells, while it runs on its worker thread.
class TReadTask {
public:
    // A newer read has begun, or the reader is going: the work should end soon.
    virtual bool Cancelled() const = 0;
    // How far the work has come, 0..100.
    virtual void Progress(int Percent) = 0;
    // How many threads the work may keep busy at once, and a way to run Run(0) ..
    // Run(Parts - 1) on them, returning once all have run.
    virtual int Threads() const = 0;
    virtual void RunParts(int Parts, const std::function<void(int Part)>& Run) = 0;

protected:
    ~TReadTask() = default;
};

class PictureReads;

class TPictureReader {
public:
    // Runs on a worker thread with the pixels, which live until it returns; it must touch only
    // what no other thread does until Done is called. An exception it throws fails the read.
    using TWork = std::function<void(const TArgbPixels& Pixels, TReadTask& Task)>;
    // Runs on the event loop once the read is over: Error is "" when the work has run to its
    // end, else why the file could not be read, e.g. "it is not a picture".
    using TDone = std::function<void(const std::string& Error)>;

    TPictureReader();
    // Cancels the reads under way and waits for their workers; no Done is called.
    ~TPictureReader();
    TPictureReader(const TPictureReader&) = delete;
    TPictureReader& operator=(const TPictureReader&) = delete;

    // Runs on another thread while the file is decoded, e.g. to make ready what the work will
    // need; it has returned before the work runs. What it throws is dropped.
    using TAlongside = std::function<void()>;

    // Starts reading FileName. A read still under way is cancelled: its Done is never called.
    void Read(const std::string& FileName, TWork Work, TDone Done, TAlongside Alongside = {});
    // Whether a read is under way (one not cancelled).
    bool Busy() const;
    // How many workers still run, those of cancelled reads included.
    int Running() const;

    // Told on the event loop, once a read has been under way for half a second and then every
    // tenth of a second, what it is doing, e.g. "Opening photo.jpg\u2026 40%"; and "" once the
    // read whose progress it was told is over.
    std::function<void(const std::string& Line)> OnProgress;

private:
    std::unique_ptr<PictureReads> reads_;
};

// Reads FileName on the calling thread and runs Work with its pixels, as a TPictureReader's
// worker does (never cancelled, progress unseen). Returns "" when Work has run to its end, else
// why the file could not be read.
std::string ReadPictureNow(const std::string& FileName, const TPictureReader::TWork& Work);
