// Pass 4-5, sweeps 1 to 3: lost labels, extra labels, loop marks.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "passes/Pass45.h"
#include "passes/Pass45Scan.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

void status(const Pass45Env& env, std::string_view text) {
    if (env.host) env.host->set_text2(text);
}

struct RefCount {
    uint32_t refs = 0;   // flagged lines that hold "8C" + the six characters anywhere
    uint32_t calls = 0;  // ... of which begin "CALL #8C" + the six characters
};

// The counts of the T: labels, by their six characters; only those are counted.
struct LabelRefs {
    struct Entry {
        RefCount c;
        long counted_at = -1;  // the line last counted, so that a line counts once
    };
    std::vector<long> lines;                        // the indexes of the T: lines, in order
    std::unordered_map<uint64_t, Entry> by_digits;  // by key_of the six characters
    Entry* find(std::string_view six) {
        const auto e = by_digits.find(scan45::key_of(six));
        return e == by_digits.end() ? nullptr : &e->second;
    }
};

// One pass over the flagged lines for every T: label at once: each six characters that
// follow an "8C" and name a T: label count that line once, however often it holds them.
LabelRefs index_refs(const MarkedLines& a) {
    LabelRefs refs;
    const long n = a.last();
    for (long k = scan45::next_of(a.kind, LineStart::after_jump, 0, n); k <= n;
         k = scan45::next_of(a.kind, LineStart::after_jump, k + 1, n))
        refs.lines.push_back(k);
    if (refs.lines.empty()) return refs;
    for (long k : refs.lines) {
        const std::string_view s = a.line[static_cast<size_t>(k)];
        if (s.size() >= 8) refs.by_digits.try_emplace(scan45::key_of(s.substr(2, 6)));
    }
    const size_t lines = std::min(a.ref.size(), a.line.size());
    for (size_t k = 0; k < lines; ++k) {
        if (!a.ref[k]) continue;
        const std::string_view s = a.line[k];
        // "8C" and six characters after it, anywhere in the line
        for (size_t p = s.find("8C"); p != std::string_view::npos && p + 8 <= s.size(); p = s.find("8C", p + 1)) {
            LabelRefs::Entry* e = refs.find(s.substr(p + 2, 6));
            if (!e || e->counted_at == static_cast<long>(k)) continue;
            e->counted_at = static_cast<long>(k);
            ++e->c.refs;
        }
        if (s.size() >= 14 && starts_with(s, "CALL #8C"))
            if (LabelRefs::Entry* e = refs.find(s.substr(8, 6))) ++e->c.calls;
    }
    return refs;
}

// The counts of one label by a scan of the flagged lines: only for a "T:" line too short
// to hold six digits, which the index does not key.
RefCount scan_refs(const MarkedLines& a, std::string_view digits) {
    const std::string target = "8C" + std::string(digits);
    const std::string call = "CALL #" + target;
    RefCount c;
    const long n = a.last();
    for (long k = 0; k <= n; ++k) {
        if (!a.ref[static_cast<size_t>(k)]) continue;
        const std::string_view s = a.line[static_cast<size_t>(k)];
        if (!has_Str(s, target)) continue;
        ++c.refs;
        if (left(s, 14) == call) ++c.calls;
    }
    return c;
}

}  // namespace

// Gives each T: label the kind its references now show:
//   T:0025D4 -----      ->  c:0025D4 -----      (its one reference is CALL #8C0025D4)
//   T:0025E0 -----      ->  S:0025E0 -----      (only $a0 = #8C0025E0 and such refer to it)
//   T:0025F0 -----          stays               (no reference, or a call and another one)
void restore_labels(MarkedLines& a, const Pass45Env& env) {
    status(env, "восстановление потерных меток");
    a.classify();
    LabelRefs refs = index_refs(a);
    scan45::Progress45 progress(env.host, 100);
    for (long k : refs.lines) {
        progress.upto(k);
        const std::string_view s = a.line[static_cast<size_t>(k)];
        RefCount c;
        if (s.size() >= 8) {
            if (const LabelRefs::Entry* e = refs.find(s.substr(2, 6))) c = e->c;  // (always found)
        } else {
            c = scan_refs(a, mid(s, 3, 6));
        }
        if (c.refs == 1 && c.calls == 1)
            a.put_char(k, 0, 'c');
        else if (c.refs >= 1 && c.calls == 0)
            a.put_char(k, 0, 'S');
    }
    progress.upto(a.last());
}

// Drops a T: label that directly precedes another label; line 1 opens the half:
//   t:010000 -----  ->  C:010000 -----
//   T:001000 -----  ->  (emptied)          when the next line begins c: C: m: t: T: S:
//   m:001000 -----
void delete_labels(MarkedLines& a, const Pass45Env& env) {
    status(env, "удаление лишних меток");
    a.classify();
    scan45::Progress45 progress(env.host, 300);
    const long n = a.last();
    // The lines to look at from k on: line 1 and the T: lines.
    auto next = [&](long k) {
        if (k <= 1 && n >= 1) return k == 0 && a.kind[0] == LineStart::after_jump ? 0L : 1L;
        return scan45::next_of(a.kind, LineStart::after_jump, std::max(k, 2L), n);
    };
    for (long k = next(0); k <= n; k = next(k + 1)) {
        progress.upto(k);
        const std::string_view s = a.line[static_cast<size_t>(k)];
        if (k == 1) {
            if (s != "t:000000 -----" && s != "t:010000 -----") {
                Stop st(StopKind::halt,
                        "the first line must be the label \"t:000000 -----\" or "
                        "\"t:010000 -----\" that opens the half");
                st.at(env.file, k, s);
                throw st;
            }
            a.put_char(k, 0, 'C');
            continue;  // a t: line is no T: label
        }
        // the next line as it stands: c: C: m: t: T: S:
        switch (k < n ? a.kind[static_cast<size_t>(k + 1)] : LineStart::plain) {
        case LineStart::call_once:
        case LineStart::call_many:
        case LineStart::jump_once:
        case LineStart::table:
        case LineStart::after_jump:
        case LineStart::calls_and_jumps:
            a.set(k, {});
            break;
        default:
            break;
        }
    }
    progress.upto(n);
}

// Marks the first jump after a local label when it goes back to that label:
//   m:001040 -----                      m:001040 -----
//   $v0 = $v0 + 1                   ->  $v0 = $v0 + 1
//   JMP #8C001040 if($v0 <> 0)          JMP #8C001040 if($v0 <> 0) //LOOP?
// (an unconditional JUMP #8C001040 gets " //STOP?").
void mark_loops(MarkedLines& a, const Pass45Env& env) {
    status(env, "обнаружение зацикливания");
    a.classify();
    scan45::Progress45 progress(env.host, 500);
    std::string_view label;  // the local label that opened the current block; empty: none
    const long n = a.last();
    for (long i = scan45::next_marked(a.kind, 0, n); i <= n; i = scan45::next_marked(a.kind, i + 1, n)) {
        progress.upto(i);
        const std::string_view s = a.line[static_cast<size_t>(i)];
        switch (a.kind[static_cast<size_t>(i)]) {
        case LineStart::jump_many:
        case LineStart::jump_once:
        case LineStart::table:
        case LineStart::local_n:
            label = mid(s, 3, 6);  // the line stays as it is while it is the label
            break;
        case LineStart::jump_addr:
            if (mid(s, 9, 6) == label) a.set(i, {s, " //STOP?"});
            label = {};
            break;
        case LineStart::jmp_addr:
            if (mid(s, 8, 6) == label) {
                // Whatever follows the condition's ")" is dropped. A line with no ")"
                // there keeps its whole text.
                const size_t p = instr(s, ")", 10);
                a.set(i, {p != 0 ? s.substr(0, p) : s, " //LOOP?"});
            }
            label = {};
            break;
        default:  // another label, or a JUMP without an address
            break;
        }
    }
    progress.upto(n);
}

}  // namespace w4
