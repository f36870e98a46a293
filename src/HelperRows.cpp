#include "HelperRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// A moment's wait in a spinning loop, kind to the other thread of the core.
inline void Pause() {
#if defined(__x86_64__)
    _mm_pause();
#endif
}

// Helper threads made once, asleep until a job is handed out. A job is cut into parts, each taken
// by whichever thread asks first, the caller's own among them: a helper slow to wake leaves its
// share to the others instead of holding the job up, and the caller waits only for parts
// already taken (all of them, or only the first few, when it shows a job's first rows while
// the rest are being worked out). One word holds the job's number, the next part and the count
// of parts, so that a helper waking late can take nothing of a job other than the one it claims
// from.
class PartPool {
public:
    using Work = void (*)(const void* Context, std::size_t Part);

    static PartPool& Shared() {
        static PartPool* pool = new PartPool;  // never ended: its helpers sleep until the program ends
        return *pool;
    }

    // Hands a job out to Helpers helpers and returns; the caller then takes part in it by Finish,
    // before starting another. False, with nothing handed out, while another job is running.
    bool Start(unsigned Helpers, std::size_t Parts, Work work, const void* Context) {
        if (!running_.try_lock()) return false;
        parts_ = Parts;
        {
            const std::lock_guard lock(mutex_);
            while (helpers_.size() < Helpers) helpers_.emplace_back([this] { Serve(); });
            work_.store(work, std::memory_order_relaxed);
            context_.store(Context, std::memory_order_relaxed);
            finished_.store(0, std::memory_order_relaxed);
            doneParts_.store(0, std::memory_order_relaxed);
            // Only Helpers of them take part, however many are awake.
            seats_.store(static_cast<int>(Helpers), std::memory_order_relaxed);
            wakeOthers_.store(Helpers == helpers_.size(), std::memory_order_relaxed);
            const std::uint64_t job = (claims_.load(std::memory_order_relaxed) >> 32) + 1;
            claims_.store(job << 32 | Parts, std::memory_order_release);
        }
        // Helpers still watching for the job take it up at once. Of those asleep the caller wakes
        // one, which wakes the others: waking each costs the thread that does it a microsecond
        // or two, which the caller spends on its own part instead. Only when fewer are wanted
        // than there are, the caller wakes them one by one.
        if (Helpers == helpers_.size())
            wake_.notify_one();
        else
            for (unsigned i = 0; i < Helpers; ++i) wake_.notify_one();
        return true;
    }

    // Takes part in the job started until the first First of its parts (64 at the most) are
    // done: those of them still free taken by the caller, those others have taken waited for.
    // The wait is short, a part at the most, so it spins before it gives the processor up.
    void FinishFirst(std::size_t First) {
        Take(claims_.load(std::memory_order_acquire) >> 32, First);
        const std::uint64_t wanted = First >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << First) - 1;
        for (int spins = 0; (doneParts_.load(std::memory_order_acquire) & wanted) != wanted; ++spins) {
            if (spins < 4096)
                Pause();
            else
                std::this_thread::yield();
        }
    }

    // The parts of the job started that are left, taken by the caller; returns once all are done.
    void Finish() {
        Take(claims_.load(std::memory_order_acquire) >> 32);
        {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [&] { return finished_.load(std::memory_order_acquire) == parts_; });
        }
        running_.unlock();
    }

private:
    // The parts of the job numbered Job that are still free, below Below, taken one by one.
    void Take(std::uint64_t Job, std::size_t Below = SIZE_MAX) {
        std::uint64_t claims = claims_.load(std::memory_order_acquire);
        for (;;) {
            const std::uint64_t next = claims >> 16 & 0xFFFF, parts = claims & 0xFFFF;
            if (claims >> 32 != Job || next >= parts || next >= Below) return;
            if (!claims_.compare_exchange_weak(claims, claims + (1 << 16), std::memory_order_acq_rel)) continue;
            work_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed), next);
            if (next < 64) doneParts_.fetch_or(std::uint64_t{1} << next, std::memory_order_release);
            if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) {
                const std::lock_guard lock(mutex_);
                done_.notify_one();
            }
            claims = claims_.load(std::memory_order_acquire);
        }
    }

    void Serve() {
        std::uint64_t served = 0;
        for (;;) {
            // For a moment after a job a helper watches for the next before it sleeps: cuts drawn
            // one after another (a drag, a wheel turned) then find it awake, and a job is not
            // held up by the tens of microseconds a sleeping thread takes to wake.
            std::uint64_t job = served;
            const auto awake = std::chrono::steady_clock::now() + kAwakeAfterJob;
            for (unsigned spins = 1; (job = claims_.load(std::memory_order_acquire) >> 32) == served; ++spins) {
                if (spins % 64 == 0 && std::chrono::steady_clock::now() >= awake) break;  // the clock read seldom
                Pause();
            }
            if (job == served) {
                {
                    std::unique_lock lock(mutex_);
                    wake_.wait(lock, [&] { return claims_.load(std::memory_order_acquire) >> 32 != served; });
                    job = claims_.load(std::memory_order_acquire) >> 32;
                }
                // Woken, it wakes the others asleep (a call that finds none costs nothing).
                if (wakeOthers_.load(std::memory_order_relaxed)) wake_.notify_all();
            }
            served = job;
            // A job for all the helpers needs no seat: at its start they all reach for the same
            // words at once, and each word fewer shortens the queue to the first parts.
            if (wakeOthers_.load(std::memory_order_relaxed) || seats_.fetch_sub(1, std::memory_order_relaxed) > 0)
                Take(job);
        }
    }

    static constexpr std::chrono::microseconds kAwakeAfterJob{50};

    std::mutex running_;  // one job at a time, held from Start to Finish
    std::size_t parts_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> helpers_;
    std::atomic<std::uint64_t> claims_{0};  // job number << 32 | next part << 16 | parts
    std::atomic<std::size_t> finished_{0};
    std::atomic<std::uint64_t> doneParts_{0};  // a bit for each of the first 64 parts done
    std::atomic<Work> work_{nullptr};
    std::atomic<const void*> context_{nullptr};
    std::atomic<bool> wakeOthers_{false};  // the job is for all the helpers
    std::atomic<int> seats_{0};            // how many more helpers may take part in the job
};

// The rows of a cut's parts. The render shows row 0 first, then 16 rows at a time, each band
// as soon as it has shown the one before, while the helpers are all at work from the start; so
// the first rows come in the smallest parts, ready soonest, and the parts grow down the cut:
// row 0 alone, then two rows a part to row 32, four to row 64 and six after, so that a whole cut
// of 256 rows is 57 parts, each one bit of the pool's record.
struct PartRun {
    std::size_t firstRow, rowsAPart;
};
constexpr PartRun kPartRuns[] = {{0, 1}, {1, 2}, {33, 4}, {65, 6}};

// The first row of part Part.
constexpr std::size_t PartStartOf(std::size_t Part) {
    for (std::size_t run = 0; run + 1 < std::size(kPartRuns); ++run) {
        const std::size_t parts = (kPartRuns[run + 1].firstRow - kPartRuns[run].firstRow) / kPartRuns[run].rowsAPart;
        if (Part <= parts) return kPartRuns[run].firstRow + Part * kPartRuns[run].rowsAPart;
        Part -= parts;
    }
    return kPartRuns[std::size(kPartRuns) - 1].firstRow + Part * kPartRuns[std::size(kPartRuns) - 1].rowsAPart;
}

// Looked up, as the render asks at every band: the first row of each part, and how many parts
// rows 0 to Rows - 1 take up.
constexpr auto kPartStarts = [] {
    std::array<std::uint16_t, 65> starts{};
    for (std::size_t part = 0; part < starts.size(); ++part)
        starts[part] = static_cast<std::uint16_t>(std::min<std::size_t>(PartStartOf(part), 256));
    return starts;
}();
constexpr auto kPartsOf = [] {
    std::array<std::uint8_t, 257> parts{};
    std::size_t part = 0;
    for (std::size_t rows = 0; rows <= 256; ++rows) {
        while (kPartStarts[part] < rows) ++part;
        parts[rows] = static_cast<std::uint8_t>(part);
    }
    return parts;
}();
constexpr std::size_t GrowingPartStart(std::size_t Part) { return kPartStarts[Part]; }
constexpr std::size_t GrowingPartsOf(std::size_t Rows) { return kPartsOf[Rows]; }

// Every count of rows takes whole parts, the last of them holding its last row, and a whole cut
// fits the pool's record.
static_assert([] {
    for (std::size_t rows = 1; rows <= 256; ++rows)
        if (GrowingPartStart(GrowingPartsOf(rows)) < rows || GrowingPartStart(GrowingPartsOf(rows) - 1) >= rows)
            return false;
    return GrowingPartsOf(256) <= 64;
}());

// Parts of even size: at least 4 rows each, so that a whole cut fits the pool's record.
constexpr std::size_t kLeastRowsAPart = 4;
static_assert(256 / kLeastRowsAPart <= 64);

// Copies a row made on this thread to where another thread will read it, with stores that go
// around this processor's caches: the destination's lines are not first fetched from the
// processor that read them last (the render's, showing the previous cut), and the reader then
// finds them in memory instead of asking this processor for each. Measured, a cut's rows as
// seen are shown about 8 % sooner so. The caller fences before it tells the reader.
void CopyRowAround(const std::uint8_t* From, std::uint8_t* To, std::size_t Bytes) {
    std::size_t i = 0;
#if defined(__x86_64__)
    if (reinterpret_cast<std::uintptr_t>(To) % 16 == 0)
        for (; i + 16 <= Bytes; i += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(To + i),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(From + i)));
#endif
    std::memcpy(To + i, From + i, Bytes - i);
}

}  // namespace

std::size_t THelperRows::PartStart(std::size_t Part) const {
    return rowsAPart_ ? std::min<std::size_t>(Part * rowsAPart_, 256) : GrowingPartStart(Part);
}

std::size_t THelperRows::PartsOf(std::size_t Rows) const {
    return rowsAPart_ ? (Rows + rowsAPart_ - 1) / rowsAPart_ : GrowingPartsOf(Rows);
}

bool THelperRows::Start(const Picture& To, unsigned Threads, MakeRow Make, const void* Context,
                        std::size_t RowsAPart) {
    Finish();
    rowsAPart_ = RowsAPart ? std::max(RowsAPart, kLeastRowsAPart) : 0;
    to_ = To;
    to_.Width = std::min<std::size_t>(to_.Width, 256);
    to_.Rows = std::min<std::size_t>(to_.Rows, 256);
    make_ = Make;
    context_ = Context;
    caller_ = std::this_thread::get_id();
    const std::size_t parts = PartsOf(to_.Rows);
    started_ = Threads > 1 && parts > 1 &&
               PartPool::Shared().Start(std::min<unsigned>(Threads, static_cast<unsigned>(parts)) - 1, parts,
                                        &RowsOfPart, this);
    return started_;
}

void THelperRows::RowsOfPart(const void* Rows, std::size_t Part) {
    const THelperRows& rows = *static_cast<const THelperRows*>(Rows);
    const Picture& to = rows.to_;
    const std::size_t end = std::min(to.Rows, rows.PartStart(Part + 1));
    if (std::this_thread::get_id() == rows.caller_) {
        // The caller shows its own rows from its cache: made straight into the picture.
        for (std::size_t y = rows.PartStart(Part); y < end; ++y)
            rows.make_(rows.context_, static_cast<int>(y), to.Bits + y * to.Stride);
        return;
    }
    // A helper makes each row in its own memory first, for the caller to show.
    alignas(32) std::uint8_t bgr[3 * 256];
    for (std::size_t y = rows.PartStart(Part); y < end; ++y) {
        rows.make_(rows.context_, static_cast<int>(y), bgr);
        CopyRowAround(bgr, to.Bits + y * to.Stride, 3 * to.Width);
    }
#if defined(__x86_64__)
    _mm_sfence();  // the rows stored before the part is told done
#endif
}

void THelperRows::RowsDone(std::size_t Rows) const {
    if (started_) PartPool::Shared().FinishFirst(PartsOf(std::min(Rows, to_.Rows)));
}

void THelperRows::Finish() {
    if (!started_) return;
    started_ = false;
    PartPool::Shared().Finish();
}
