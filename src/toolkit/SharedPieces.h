// A sweep over pieces shared with a second thread: this thread does the pieces in order from
// the first on, the second one from the last backwards, until the two meet. What the second
// thread did is taken in order too, or done again by this thread where it cannot be taken,
// so that what a sweep shows, writes and stops on stays in the order of a single sweep.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "toolkit/Host.h"

namespace w4 {

// Lines from which a sweep is shared with a second thread, and about how many lines a piece
// holds: below the first, starting the thread costs more than it saves.
inline constexpr size_t kSharedFrom = 16384;
inline constexpr size_t kSharedPiece = 4096;

// show(k) for every multiple k of every in [from, to): the progress a single sweep would have
// shown in a piece the second thread did.
template <class Show>
void show_Multiples(size_t every, size_t from, size_t to, Show&& show) {
    for (size_t k = (from + every - 1) / every * every; k < to; k += every) show(k);
}

// What the second thread's part of a sweep shows instead of a message: a message must be
// shown in turn, so the piece stops (and is done again in turn).
class InTurnOnly : public Messenger {
public:
    struct NotInTurn {};
    void message(std::string_view) override { throw NotInTurn{}; }
};

// The arenas of the two threads of a shared sweep, each on cache lines of its own (each thread
// changes its arena with every text it keeps). What they hold goes to the arena given at the
// end, for the lines that point into it.
template <class Arena>
class PieceArenas {
public:
    explicit PieceArenas(Arena& into) : into_(into) {}
    ~PieceArenas() {
        into_.adopt(std::move(mine));
        into_.adopt(std::move(second));
    }
    PieceArenas(const PieceArenas&) = delete;
    PieceArenas& operator=(const PieceArenas&) = delete;
    alignas(64) Arena mine;    // this thread's
    alignas(64) Arena second;  // the second thread's

private:
    Arena& into_;
};

// Pieces 0..count-1.
//   by_second(j, quit): piece j on the second thread, into storage of its own (never what
//     this thread touches); true when it was done to its end. It may give up once quit is set.
//   take(j): puts piece j of the second thread in place, on this thread in turn; false when it
//     cannot be taken as it stands, and own(j) then does it.
//   own(j): piece j on this thread, in turn.
// Piece 0 is always this thread's. When no second thread can be started, this thread does
// every piece. On a stop in take or own the second thread is stopped and waited for.
template <class BySecond, class Take, class Own>
void share_Pieces(size_t count, BySecond&& by_second, Take&& take, Own&& own) {
    enum : int { kFree, kTaken, kDone, kFailed, kMine };
    struct alignas(64) Slot {
        std::atomic<int> state{kFree};
    };
    std::unique_ptr<Slot[]> slots(new Slot[count]);
    std::atomic<bool> quit{false};

    auto backwards = [&] {
        for (size_t j = count - 1; j >= 1; --j) {
            int free = kFree;
            if (!slots[j].state.compare_exchange_strong(free, kTaken)) return;  // this thread is here
            bool done = false;
            try {
                done = by_second(j, quit) && !quit.load();
            } catch (...) {  // this thread meets it again and reports it
            }
            slots[j].state.store(done ? kDone : kFailed);
            slots[j].state.notify_one();
            if (!done) return;
        }
    };
    std::thread second;
    try {
        if (count > 1) second = std::thread(backwards);
    } catch (const std::system_error&) {  // no second thread: every piece is this thread's
    }
    struct Join {  // on every way out, the second thread stops and is waited for
        std::thread& t;
        std::atomic<bool>& quit;
        ~Join() {
            quit = true;
            if (t.joinable()) t.join();
        }
    } join{second, quit};

    for (size_t j = 0; j < count; ++j) {
        int state = kFree;  // what the second thread made of the piece: kFree for nothing
        if (j > 0 && !slots[j].state.compare_exchange_strong(state, kMine))
            while ((state = slots[j].state.load()) == kTaken) slots[j].state.wait(kTaken);
        if (state == kDone && take(j)) continue;
        own(j);
    }
}

}  // namespace w4
