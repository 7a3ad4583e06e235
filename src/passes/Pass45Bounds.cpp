// Pass 4-5, sweep 4: where each routine ends.
#include <algorithm>
#include <cstdint>

#include "passes/Pass45.h"
#include "passes/Pass45Scan.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

// Line k of the array; every index above N reads as the empty text.
std::string_view at(const MarkedLines& a, long k) {
    return k >= 0 && static_cast<size_t>(k) < a.line.size() ? a.line[static_cast<size_t>(k)] : std::string_view();
}

[[noreturn]] void stop_at(StopKind kind, std::string condition, const Pass45Env& env, long k, std::string_view line) {
    Stop s(kind, std::move(condition));
    s.at(env.file, k, line);
    throw s;
}

// Two labels of the firmware that stand inside a routine although nothing else reaches
// them directly; they become ordinary lines ("T_...").
constexpr std::string_view kInnerLabels[] = {
    "T:0025D4 -----",  // boot half, 0x8C0025D4
    "T:0F6A5C -----",  // main half, 0x8C0F6A5C
};

constexpr size_t kMaxList = 500;  // label lines / distinct jump targets per routine
constexpr long kMaxSpan = 2000;   // lines of a routine after its entry label

bool entry_label(LineStart k) {
    return k == LineStart::call_many || k == LineStart::call_once || k == LineStart::after_jump ||
           k == LineStart::calls_and_jumps;
}

// The label and target lists of the routine being scanned. unresolved counts the
// targets not yet met as labels, so the resolved test is a comparison with zero.
struct Routine {
    std::vector<uint64_t> labels, targets;
    size_t unresolved = 0;

    void clear() {
        labels.clear();
        targets.clear();
        unresolved = 0;
    }
    bool has(const std::vector<uint64_t>& v, uint64_t x) const { return std::find(v.begin(), v.end(), x) != v.end(); }
    bool resolved() const { return unresolved == 0; }
    // false: the list is full
    bool add_label(uint64_t x) {
        if (labels.size() == kMaxList) return false;
        if (!has(labels, x) && has(targets, x)) --unresolved;
        labels.push_back(x);
        return true;
    }
    bool add_target(uint64_t x) {
        if (has(targets, x)) return true;
        if (targets.size() == kMaxList) return false;
        targets.push_back(x);
        if (!has(labels, x)) ++unresolved;
        return true;
    }
};

}  // namespace

// Marks the closing jump of every routine with the digits of its entry label:
//   c:001000 -----                     c:001000 -----
//   JMP #8C001010 if($v0 = 0)      ->  JMP #8C001010 if($v0 = 0)
//   t:001010 -----                     t:001010 -----
//   JUMP (return)                      JUMP (return) //end_sub_001000
//   c:001020 -----                     c:001020 -----
// A routine that must close in front of the next one with a jump still leaving it gets
// " //???001000" before the end mark.
void find_bounds(MarkedLines& a, const Pass45Env& env) {
    if (env.host) env.host->set_text2("определение границ");
    a.classify();
    const long n = a.last();
    Routine r;
    r.labels.reserve(kMaxList);
    r.targets.reserve(kMaxList);
    // Text1 shows the lines passed between routines, not those inside one.
    scan45::Progress45 progress(env.host, 100);

    for (long i = 0; i <= n; ++i) {
        while (i <= n && !entry_label(a.kind[static_cast<size_t>(i)])) ++i;
        progress.upto(std::min(i, n));
        if (i > n) break;

        const std::string name(mid(a.line[static_cast<size_t>(i)], 3, 6));
        r.clear();
        bool ends = false;
        // Only labels and jumps matter inside a routine: the other lines are passed over.
        long k = scan45::next_marked(a.kind, i + 1, n);
        for (; k <= n; k = scan45::next_marked(a.kind, k + 1, n)) {
            const std::string_view s = a.line[static_cast<size_t>(k)];
            const LineStart kind = a.kind[static_cast<size_t>(k)];
            switch (kind) {
            case LineStart::call_once:
            case LineStart::call_many:
            case LineStart::calls_and_jumps:
                stop_at(StopKind::halt, "routine " + name + " has not ended where another routine begins", env, k, s);
            case LineStart::after_jump:
                if (std::find(std::begin(kInnerLabels), std::end(kInnerLabels), s) == std::end(kInnerLabels))
                    stop_at(StopKind::halt, "a T: label inside routine " + name, env, k, s);
                a.put_char(k, 1, '_');  // an ordinary line now: no label of the routine
                break;
            case LineStart::label:
            case LineStart::table:
            case LineStart::jump_once:
            case LineStart::jump_many:
            case LineStart::local_n:
                if (mid(s, 10) == "-----" && !r.add_label(scan45::key_of(mid(s, 3, 6))))
                    stop_at(StopKind::runtime, "index out of range: routine " + name + " has more than 500 label lines",
                            env, k, s);
                break;
            case LineStart::jump:
            case LineStart::jump_addr: {
                std::string_view x = at(a, k + 1);
                if (x.empty()) x = at(a, k + 2);
                if (x.empty() && k < n) stop_at(StopKind::halt, "the two lines after a jump are both empty", env, k, s);
                const std::string_view next = left(x, 2);
                if (next == "C:" || next == "c:") {
                    ends = true;
                    if (!r.resolved()) a.set(k, {s, " //???", name});
                } else if (next == "t:" || next == "m:") {
                    ends = false;
                } else {
                    ends = r.resolved();
                }
                if (k == n) ends = true;
                break;
            }
            case LineStart::jmp_addr:
                if (!r.add_target(scan45::key_of(mid(s, 8, 6))))
                    stop_at(
                        StopKind::runtime,
                        "index out of range: routine " + name + " has more than 500 distinct conditional jump targets",
                        env, k, s);
                break;
            case LineStart::plain:
                break;
            }
            if (ends) break;
        }
        // k is the closing line, or N + 1 when the routine runs to the end of the file.
        if (k - i > kMaxSpan)
            stop_at(
                StopKind::halt,
                "routine " + name + " spans " + std::to_string(k - i) + " lines after its entry label (at most 2000)",
                env, i, a.line[static_cast<size_t>(i)]);
        if (k <= n) a.set(k, {a.line[static_cast<size_t>(k)], " //end_sub_", name});

        i = at(a, k + 1).empty() ? k + 1 : k;
        const std::string_view next = left(at(a, i + 1), 2);
        if (next.empty() && i > n) break;
        if (!contains("c:C:T:t:S:", next))
            stop_at(StopKind::halt,
                    "after the end of routine " + name + " comes a line that starts neither a routine nor a t: block",
                    env, i + 1, at(a, i + 1));
        // the loop goes on with i + 1
        progress.skip_to(i + 1);
    }
}

}  // namespace w4
