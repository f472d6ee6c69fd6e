#include "audio/PieceStream.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Two slots for each thread: a thread can finish a piece or two beyond the
// one the sink waits for before it has to wait itself.
constexpr int kSlotsPerThread = 2;

class Stream {
public:
    Stream(const PieceLayout& layout, const PieceSource& source, const PieceSink& sink, int threads)
        : m_Layout(layout), m_Pieces((layout.frames + layout.pieceFrames - 1) / layout.pieceFrames),
          m_Source(source), m_Sink(sink), m_Waiters(static_cast<std::size_t>(threads)) {
        const std::size_t slots =
            threads > 1 ? static_cast<std::size_t>(kSlotsPerThread * threads) : 1;
        const std::int64_t largest = std::min(layout.pieceFrames, layout.frames);
        m_Slots.resize(slots);
        for (Slot& slot : m_Slots) {
            // Left uninitialised: the conversion fills it, and untouched
            // memory costs no page faults.
            slot.bytes.reset(
                new unsigned char[static_cast<std::size_t>(largest) * layout.frameBytes]);
        }
    }

    // Each thread's part: converts and hands over until nothing is left for
    // it; the calling thread's (index 0) ends when the stream does.
    void Work(int index) {
        try {
            WorkUntilDone(index);
        } catch (...) {
            const std::lock_guard lock(m_Mutex);
            if (!m_Failure) {
                m_Failure = std::current_exception();
            }
            Stop();
        }
    }

    // After every thread has ended.
    bool Finish() const {
        if (m_Failure) {
            std::rethrow_exception(m_Failure);
        }
        return !m_bStopped;
    }

private:
    struct Slot {
        std::unique_ptr<unsigned char[]> bytes;
        std::int64_t piece = -1; // the piece it holds once converted; -1: none
    };

    Slot& SlotOf(std::int64_t piece) {
        return m_Slots[static_cast<std::size_t>(piece % static_cast<std::int64_t>(m_Slots.size()))];
    }
    std::int32_t Frames(std::int64_t piece) const {
        return static_cast<std::int32_t>(
            std::min(m_Layout.pieceFrames, m_Layout.frames - piece * m_Layout.pieceFrames));
    }

    // Under the lock.
    void Stop() {
        m_bStopped = true;
        for (Waiter& w : m_Waiters) {
            w.wake.notify_one();
        }
    }
    // Waits (under the lock) until the sink has taken the first handed
    // pieces, or the stream stops; each thread waits on its own condition,
    // so that a piece handed over wakes only a thread it lets go on.
    void WaitUntilHanded(std::unique_lock<std::mutex>& lock, int index, std::int64_t handed) {
        Waiter& w = m_Waiters[static_cast<std::size_t>(index)];
        w.until = handed;
        w.wake.wait(lock, [&] { return m_bStopped || m_iHanded >= handed; });
        w.until = -1;
    }
    bool Over() const { return m_bStopped || m_iHanded >= m_Pieces; }

    // A piece's thread as its source sees it: the piece it converts after
    // this one is claimed for it once the source asks, whether or not its
    // slot is free yet. Not when the piece is the one the sink waits for:
    // its thread goes on to hand pieces over, and a piece claimed meanwhile
    // would hold back every piece after it.
    class Reservation final : public PieceThread {
    public:
        Reservation(Stream& stream, int index, std::int64_t piece)
            : m_Stream(stream), m_iIndex(index), m_iOwn(piece) {}
        int Index() const override { return m_iIndex; }
        std::int64_t ClaimNext() override {
            if (!m_bAsked) {
                m_bAsked = true;
                const std::lock_guard lock(m_Stream.m_Mutex);
                if (!m_Stream.m_bStopped && m_Stream.m_iClaimed < m_Stream.m_Pieces &&
                    m_Stream.m_iHanded != m_iOwn) {
                    m_iPiece = m_Stream.m_iClaimed++;
                }
            }
            return m_iPiece < 0 ? -1 : m_iPiece * m_Stream.m_Layout.pieceFrames;
        }
        std::int64_t Piece() const { return m_iPiece; }

    private:
        Stream& m_Stream;
        const int m_iIndex;
        const std::int64_t m_iOwn; // the piece being converted
        bool m_bAsked = false;
        std::int64_t m_iPiece = -1;
    };

    void WorkUntilDone(int index) {
        const auto slots = static_cast<std::int64_t>(m_Slots.size());
        std::unique_lock lock(m_Mutex);
        std::int64_t mine = -1; // the piece this thread has claimed and converts next
        while (!Over()) {
            if (!m_bHanding && SlotOf(m_iHanded).piece == m_iHanded) {
                HandOver(lock);
                continue;
            }
            if (mine < 0 && m_iClaimed < m_Pieces && m_iClaimed - m_iHanded < slots) {
                mine = m_iClaimed++;
            }
            if (mine >= 0 && mine - m_iHanded < slots) {
                Slot& slot = SlotOf(mine);
                Reservation next(*this, index, mine);
                lock.unlock();
                m_Source(mine * m_Layout.pieceFrames, Frames(mine), slot.bytes.get(), next);
                lock.lock();
                slot.piece = mine;
                mine = next.Piece();
            } else if (mine >= 0) {
                // Its slot still holds a piece the sink has not taken.
                WaitUntilHanded(lock, index, mine - slots + 1);
            } else if (m_iClaimed < m_Pieces) {
                // The ring is full.
                WaitUntilHanded(lock, index, m_iClaimed - slots + 1);
            } else if (index > 0) {
                // Nothing left to convert; what is converted is handed over
                // by the thread that completes the piece awaited.
                return;
            } else {
                // The calling thread: the last pieces are still being
                // converted or handed over.
                WaitUntilHanded(lock, index, m_Pieces);
            }
        }
    }

    // Hands over the pieces done, in order, from the one awaited on.
    void HandOver(std::unique_lock<std::mutex>& lock) {
        m_bHanding = true;
        while (!m_bStopped && m_iHanded < m_Pieces && SlotOf(m_iHanded).piece == m_iHanded) {
            const std::int64_t piece = m_iHanded;
            const Slot& slot = SlotOf(piece);
            lock.unlock();
            const bool taken =
                m_Sink(piece * m_Layout.pieceFrames, Frames(piece), slot.bytes.get());
            lock.lock();
            if (!taken) {
                Stop();
                break;
            }
            ++m_iHanded;
            // A slot is free, or the stream is done.
            for (Waiter& w : m_Waiters) {
                if (w.until >= 0 && m_iHanded >= w.until) {
                    w.wake.notify_one();
                }
            }
        }
        m_bHanding = false;
    }

private:
    const PieceLayout m_Layout;
    const std::int64_t m_Pieces;
    const PieceSource& m_Source;
    const PieceSink& m_Sink;
    std::vector<Slot> m_Slots;

    struct Waiter {
        std::condition_variable wake;
        std::int64_t until = -1; // the handed count it waits for; -1: not waiting
    };

    std::mutex m_Mutex;
    std::vector<Waiter> m_Waiters; // one for each thread
    std::int64_t m_iClaimed = 0;   // pieces taken for converting
    std::int64_t m_iHanded = 0;    // pieces the sink has taken
    bool m_bHanding = false;       // a thread is handing pieces over
    bool m_bStopped = false;
    std::exception_ptr m_Failure;
};

// The threads that help the calling one, each started on a CPU of its own
// (the process's CPUs but the caller's, in turn) and free to go to any of
// them once it runs. Left to the scheduler, the first of them often waits
// behind its maker on the maker's CPU for a whole time slice (3 to 4 ms
// here) while other CPUs are idle: just after a parallel stage every CPU
// has the same recent load, and the scheduler then keeps a new thread where
// it was made. Joined on destruction.
class Helpers {
public:
    Helpers(Stream& stream, int count) : m_Stream(stream) {
        CPU_ZERO(&m_Allowed);
        m_bAllowed = ::sched_getaffinity(0, sizeof m_Allowed, &m_Allowed) == 0;
        if (m_bAllowed) {
            const int here = ::sched_getcpu();
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &m_Allowed) && cpu != here) {
                    m_Cpus.push_back(cpu);
                }
            }
        }
        m_Starts.reserve(static_cast<std::size_t>(count));
        for (int index = 1; index <= count && Start(index); ++index) {
        }
    }
    ~Helpers() {
        for (const pthread_t id : m_Ids) {
            ::pthread_join(id, nullptr);
        }
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

private:
    struct Begin {
        Helpers* helpers;
        int index;
    };

    static void* Run(void* begin) {
        const Begin& b = *static_cast<const Begin*>(begin);
        if (b.helpers->m_bAllowed) {
            ::sched_setaffinity(0, sizeof b.helpers->m_Allowed, &b.helpers->m_Allowed);
        }
        b.helpers->m_Stream.Work(b.index);
        return nullptr;
    }

    // False when the thread could not be started (the threads there are
    // share the pieces).
    bool Start(int index) {
        m_Starts.push_back({this, index});
        pthread_attr_t attr;
        if (::pthread_attr_init(&attr) != 0) {
            m_Starts.pop_back();
            return false;
        }
        if (!m_Cpus.empty()) {
            cpu_set_t first;
            CPU_ZERO(&first);
            CPU_SET(m_Cpus[static_cast<std::size_t>(index - 1) % m_Cpus.size()], &first);
            // Only a hint: without it the thread starts where the scheduler
            // puts it.
            (void)::pthread_attr_setaffinity_np(&attr, sizeof first, &first);
        }
        pthread_t id{};
        const bool started = ::pthread_create(&id, &attr, &Run, &m_Starts.back()) == 0;
        ::pthread_attr_destroy(&attr);
        if (!started) {
            m_Starts.pop_back();
            return false;
        }
        m_Ids.push_back(id);
        return true;
    }

    Stream& m_Stream;
    cpu_set_t m_Allowed;
    bool m_bAllowed = false;
    std::vector<int> m_Cpus;
    std::vector<Begin> m_Starts; // reserved: their addresses are the threads' arguments
    std::vector<pthread_t> m_Ids;
};

} // namespace

bool StreamPieces(const PieceLayout& layout, const PieceSource& source, const PieceSink& sink) {
    if (layout.frames <= 0) {
        return true;
    }
    const std::int64_t pieces = (layout.frames + layout.pieceFrames - 1) / layout.pieceFrames;
    const int threads = static_cast<int>(std::clamp<std::int64_t>(layout.threads, 1, pieces));
    Stream stream(layout, source, sink, threads);
    {
        const Helpers helpers(stream, threads - 1);
        stream.Work(0);
    }
    return stream.Finish();
}
