// Pass 2-3: addresses and listings go, labels become lines of their own, the brace form
// of a branch whose delay slot overwrites its tested register is resolved through $at.
#include "passes/Pass23.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/Command.h"
#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

// The label-and-listing part of a zero word that carries a "T" label.
constexpr std::string_view kTZeroWord = "T:****** \t\t\t|";
// The first six characters of an assignment to a register whose name ends in a digit.
constexpr std::string_view kDigitRegAssign = "$*@ = ";

// What one walk over an input line finds: its first "|", and in the code after it a TAB
// before a "|" (a halt when written) or a "$00" (written "0").
struct BarScan {
    size_t bar = std::string_view::npos;
    bool tab_bar = false;
    bool zeros = false;
};

BarScan scan_Plain(std::string_view line) {
    BarScan r;
    r.bar = line.find('|');
    if (r.bar == std::string_view::npos) return r;
    const std::string_view code = line.substr(r.bar + 1);
    r.tab_bar = contains(code, "\t|");
    r.zeros = contains(code, "$00");
    return r;
}

#if defined(__SSE2__)
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned bits_of(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
// The positions from p on that a word of w characters starting there fits into a line of
// n characters, as bits.
inline unsigned fits(size_t n, size_t p, size_t w) {
    if (n < p + w) return 0;
    const size_t k = n - p - w + 1;
    return k >= 16 ? 0xFFFFu : (1u << k) - 1;
}

// The same walk sixteen characters at a time; reads up to 17 characters past the line.
BarScan scan_Wide(std::string_view line) {
    const __m128i bar = _mm_set1_epi8('|'), tab = _mm_set1_epi8('\t'), dollar = _mm_set1_epi8('$'),
                  zero = _mm_set1_epi8('0');
    BarScan r;
    const size_t n = line.size();
    for (size_t p = 0; p < n; p += 16) {
        const char* at = line.data() + p;
        const __m128i x = load16(at), y = load16(at + 1), z = load16(at + 2);
        const unsigned bars = bits_of(_mm_cmpeq_epi8(x, bar)) & fits(n, p, 1);
        unsigned tab_bars = bits_of(_mm_and_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(y, bar))) & fits(n, p, 2);
        unsigned zeros = bits_of(_mm_and_si128(_mm_cmpeq_epi8(x, dollar),
                                               _mm_and_si128(_mm_cmpeq_epi8(y, zero), _mm_cmpeq_epi8(z, zero)))) &
                         fits(n, p, 3);
        if (r.bar == std::string_view::npos) {
            if (!bars) continue;
            const unsigned first = static_cast<unsigned>(std::countr_zero(bars));
            r.bar = p + first;
            const unsigned after = first == 15 ? 0u : 0xFFFFu << (first + 1);  // the code only
            tab_bars &= after;
            zeros &= after;
        }
        r.tab_bar |= tab_bars != 0;
        r.zeros |= zeros != 0;
    }
    return r;
}
#endif

// Input lines that lie inside the stage text with room to read past their ends.
class TextReach {
public:
    explicit TextReach(const std::string* text)
        : begin_(text ? reinterpret_cast<uintptr_t>(text->data()) : 0),
          end_(text ? begin_ + text->size() : 0) {}
    bool wide(std::string_view t) const {
        const auto at = reinterpret_cast<uintptr_t>(t.data());
        return begin_ && at >= begin_ && at <= end_ && end_ - at >= t.size() + 32;
    }

private:
    uintptr_t begin_, end_;
};

BarScan scan_Line(std::string_view line, const TextReach& reach) {
#if defined(__SSE2__)
    if (reach.wide(line)) return scan_Wide(line);
#endif
    (void)reach;
    return scan_Plain(line);
}

// What writing must still do to a line made here (a label or a piece of a brace form).
Finish finish_Of(std::string_view s) {
    if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) return Finish::full;
    if (contains(s, "\t|")) return Finish::full;
    return contains(s, "$00") ? Finish::zeros : Finish::none;
}

// Every "$00" as "0", left to right, as replace_all does.
void put_Zeros(std::string_view s, std::string& out) {
    out.clear();
    for (size_t p = 0; p < s.size();) {
        if (s[p] == '$' && s.compare(p, 3, "$00") == 0) {
            out += '0';
            p += 3;
        } else {
            out += s[p++];
        }
    }
}

}  // namespace

// A brace form keeps the tested value in $at before the slot overwrites it:
//   {JMP #8C000244 if($v0 <> 0) ; $v0 = $v0 + #00000001
//   ->  $at = $v0
//       $v0 = $v0 + #00000001
//       JMP #8C000244 if($at <> 0)
Brace resolve_Brace(std::string_view code) {
    if (contains(code, "$at"))
        halt("a branch joined with its delay slot already uses $at, which must hold the tested value");
    size_t i = code.find("if");
    if (i == std::string_view::npos) halt("a branch joined with its delay slot has no \"if\"");
    size_t s = code.find(';', i);
    if (s == std::string_view::npos)
        halt("a branch joined with its delay slot has no \";\" before the slot");
    size_t e = code.find('}', s);
    if (e == std::string_view::npos) e = code.size();

    std::string_view head = code.substr(1, i + 1);  // after "{" up to and including "if"
    std::string_view cond = trim_view(code.substr(i + 2, s - i - 2));
    std::string_view slot = trim_view(code.substr(s + 1, e - s - 1));
    if (!match_Mask(left(slot, 6), kDigitRegAssign))
        halt("the delay slot joined with a branch does not assign a register whose name ends in a digit");

    Brace b;
    std::string_view reg = slot.substr(0, 3);
    b.save = "$at = ";
    b.save += reg;
    b.slot = std::string(slot);
    b.branch = std::string(head);
    b.branch += replaced(cond, reg, "$at");
    return b;
}

// Label lines in place of label kinds, statements without address and listing:
//   c:001234 addiu $sp $sp #FFE8 TAB | $sp -= 24   ->  c:001234 -----  /  $sp -= 24
//   ::001238 sw $sp $ra #0014 TAB | S(s14),$ra     ->  S(s14),$ra
// A "T" zero word hands its label on to the next unlabelled line that has code.
void label_Lines(Lines23& l, const std::vector<std::string_view>& in, std::string_view file,
                 const ProgressFn& progress) {
    std::vector<std::string_view>& out = l.out;
    const size_t room = std::min(kPass23Capacity, in.size() + in.size() / 8 + 16);
    out.clear();
    out.reserve(room);
    l.from.clear();
    l.from.reserve(room);
    l.finish.clear();
    l.finish.reserve(room);
    auto make_room = [&] {
        if (out.size() >= kPass23Capacity)
            runtime_stop("index beyond the output lines: more than " + std::to_string(kPass23Capacity) +
                         " lines to write");
    };
    auto append = [&](std::string_view line, size_t src, Finish f) {
        make_room();
        out.push_back(line);
        l.from.push_back(static_cast<uint32_t>(src));
        l.finish.push_back(f);
    };
    auto keep = [&](std::string_view s) { return l.arena.keep(s); };

    const TextReach reach(l.text.get());
    bool pending_t = false;
    for (size_t i = 0; i < in.size(); ++i) {
        if (progress && i % 500 == 0) progress(static_cast<long>(i));
        const std::string_view line = in[i];
        at_line(file, static_cast<long>(i + 1), line, [&] {
            const BarScan scan = scan_Line(line, reach);
            if (scan.bar == std::string_view::npos) halt("a line without \"|\" between listing and code");
            std::string_view head = line.substr(0, scan.bar + 1);
            std::string_view code = line.substr(scan.bar + 1);
            char kind = head[0];

            if (pending_t) {
                if (!code.empty()) {
                    if (kind == ':') kind = 'T';
                    pending_t = false;
                }
                if (kind != ':') pending_t = false;
            }
            if (kind == 'T' && match_Mask(head.substr(1), kTZeroWord.substr(1))) {
                pending_t = true;
                if (!code.empty()) halt("a zero word with a \"T\" label carries code");
            }

            if (kind != ':') {
                const std::string_view label = l.arena.join({std::string_view(&kind, 1), head.substr(1, 8), "-----"});
                append(label, i + 1, finish_Of(label));
            }
            if (starts_with(code, "{JMP")) {
                Brace br = resolve_Brace(code);
                append(keep(br.save), i + 1, Finish::full);
                append(keep(br.slot), i + 1, Finish::full);
                append(keep(trim_view(br.branch)), i + 1, Finish::full);
            } else {
                append(trim_view(code), i + 1,
                       scan.tab_bar ? Finish::full : scan.zeros ? Finish::zeros : Finish::none);
            }
        });
    }
}

std::vector<std::string> label_Lines(std::vector<std::string> in, std::string_view file,
                                     const ProgressFn& progress, std::vector<uint32_t>* from) {
    Lines23 l;
    label_Lines(l, std::vector<std::string_view>(in.begin(), in.end()), file, progress);
    if (from) *from = std::move(l.from);
    return std::vector<std::string>(l.out.begin(), l.out.end());
}

// A line as it is written:  JMP #8C000244 if($v0 = $00)  ->  JMP #8C000244 if($v0 = 0)
// Trimming and the "0" cannot make or break a TAB before "|", so the halt looks at the line
// as it came and the line is changed only once it passed.
void finish_In_Place(std::string& line) {
    if (contains(line, "\t|")) halt("a line to be written still holds a TAB before \"|\"");
    trim_in_place(line);
    if (line.find("$00") != std::string::npos) replace_all(line, "$00", "0");
}

std::string finish_Line(std::string_view line) {
    std::string s(line);
    finish_In_Place(s);
    return s;
}

std::vector<std::string> pass23_Lines(const std::vector<std::string>& in) {
    std::vector<std::string> out;
    for (const std::string& l : label_Lines(in)) {
        std::string s = finish_Line(l);
        if (!s.empty()) out.push_back(std::move(s));
    }
    return out;
}

bool cmd_dop_obr_2_3(Host& host, const CommandFiles& f) {
    // The names come from the boxes as they stood when the pass started: the output always
    // belongs to the half that was read.
    const std::string &in_name = f.reads.at(0).name, &out_name = f.writes.at(0).name;
    Files files(host, host.folders().program);

    files.open_File(in_name, 1, "input");
    Lines23 l;
    TextLines t = files.read_Text(1, kPass23MaxRead);
    l.text = std::move(t.text);
    std::vector<std::string_view> in = std::move(t.lines);
    files.close(1);

    label_Lines(l, in, in_name, [&](long n) { host.progress(n); });

    host.set_text1("saving..");
    files.open_File(out_name, 2, "output");
    std::string s;
    try {
        for (size_t i = 0; i < l.out.size(); ++i) {
            const size_t index = i + 1;
            if (index % 100 == 0) host.progress(static_cast<long>(index));
            const std::string_view line = l.out[i];
            switch (l.finish[i]) {
            case Finish::none:
                if (!line.empty()) files.write_Line(2, line);
                break;
            case Finish::zeros:
                put_Zeros(line, s);
                files.write_Line(2, s);
                break;
            case Finish::full:
                s.assign(line);
                at_line(in_name, static_cast<long>(l.from[i]), s, [&] { finish_In_Place(s); });
                if (!s.empty()) files.write_Line(2, s);
                break;
            }
        }
    } catch (const Stop& stop) {
        files.close_All_after_stop(stop);  // a halt keeps the lines written before it
        throw;
    }
    files.close_All();
    host.message("ok-3");
    return true;
}

}  // namespace w4
