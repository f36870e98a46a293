#pragma once

// Rows of a picture made on helper threads while the thread that shows them goes on, waiting, a
// band at a time, only for the rows it is about to show.

#include <cstddef>
#include <cstdint>
#include <thread>

class THelperRows {
public:
    // Makes row Y of the picture, its 3 bytes a pixel (blue, green, red), into Bgr. Called on any
    // of the threads, so it must only read what no one changes meanwhile.
    using MakeRow = void (*)(const void* Context, int Y, std::uint8_t* Bgr);
    // Where the rows go: row y at Bits + y * Stride, 3 * Width bytes. At most 256 rows of 256
    // pixels.
    struct Picture {
        std::uint8_t* Bits = nullptr;
        std::size_t Stride = 0;
        std::size_t Width = 0, Rows = 0;
    };

    THelperRows() = default;
    THelperRows(const THelperRows&) = delete;
    THelperRows& operator=(const THelperRows&) = delete;
    ~THelperRows() { Finish(); }

    // Begins the picture's rows on up to Threads threads, the caller's among them, and returns:
    // true if they are shared so, made as RowsDone and Finish ask for them. False, with nothing
    // made, where they cannot be (one thread, or another picture's rows still being shared): the
    // caller then makes the rows itself. The rows are taken by the threads in parts: of
    // RowsAPart rows each (at least 4) if given, else growing down the picture from row 0 alone,
    // so that the first bands shown are ready soonest.
    bool Start(const Picture& To, unsigned Threads, MakeRow Make, const void* Context, std::size_t RowsAPart = 0);
    // Returns once rows 0 to Rows - 1 of those begun are made, taking part in them.
    void RowsDone(std::size_t Rows) const;
    // Takes part in what is left of the rows begun and returns once all are made.
    void Finish();

private:
    static void RowsOfPart(const void* Rows, std::size_t Part);
    // The first row of part Part, and how many parts rows 0 to Rows - 1 take up.
    std::size_t PartStart(std::size_t Part) const;
    std::size_t PartsOf(std::size_t Rows) const;

    Picture to_;
    MakeRow make_ = nullptr;
    const void* context_ = nullptr;
    std::thread::id caller_;  // the thread that shows the rows
    std::size_t rowsAPart_ = 0;  // see Start
    bool started_ = false;
};
