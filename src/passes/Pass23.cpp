// Pass 2-3: addresses and listings go, labels become lines of their own, the brace form
// of a branch whose delay slot overwrites its tested register is resolved through $at.
#include "passes/Pass23.h"

#include <algorithm>
#include <cstdint>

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

BarScan scan_line(std::string_view line) {
    BarScan r;
    r.bar = line.find('|');
    if (r.bar == std::string_view::npos) return r;
    const std::string_view code = line.substr(r.bar + 1);
    r.tab_bar = contains(code, "\t|");
    r.zeros = contains(code, "$00");
    return r;
}

// What writing must still do to a line made here (a label or a piece of a brace form).
Finish finish_of(std::string_view s) {
    if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) return Finish::full;
    if (contains(s, "\t|")) return Finish::full;
    return contains(s, "$00") ? Finish::zeros : Finish::none;
}

}  // namespace

// A brace form keeps the tested value in $at before the slot overwrites it:
//   {JMP #8C000244 if($v0 <> 0) ; $v0 = $v0 + #00000001
//   ->  $at = $v0
//       $v0 = $v0 + #00000001
//       JMP #8C000244 if($at <> 0)
Brace resolve_brace(std::string_view code) {
    if (contains(code, "$at"))
        halt("a branch joined with its delay slot already uses $at, which must hold the tested value");
    size_t i = code.find("if");
    if (i == std::string_view::npos) halt("a branch joined with its delay slot has no \"if\"");
    size_t s = code.find(';', i);
    if (s == std::string_view::npos) halt("a branch joined with its delay slot has no \";\" before the slot");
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

namespace {
// Labels the lines one at a time into l; a "T" zero word hands its label on to a later line.
class Labeller {
public:
    Labeller(Lines23& l, size_t expected, std::string_view file) : l_(l), file_(file) {
        expected = std::min(kPass23Capacity, expected + expected / 8 + 16);
        l.out.clear();
        l.out.reserve(expected);
        l.from.clear();
        l.from.reserve(expected);
        l.finish.clear();
        l.finish.reserve(expected);
    }

    // Line i (0-based) of the input.
    void label(std::string_view line, size_t i) {
        at_line(file_, static_cast<long>(i + 1), line, [&] {
            const BarScan scan = scan_line(line);
            if (scan.bar == std::string_view::npos) halt("a line without \"|\" between listing and code");
            std::string_view head = line.substr(0, scan.bar + 1);
            std::string_view code = line.substr(scan.bar + 1);
            char kind = head[0];

            if (pending_t_) {
                if (!code.empty()) {
                    if (kind == ':') kind = 'T';
                    pending_t_ = false;
                }
                if (kind != ':') pending_t_ = false;
            }
            if (kind == 'T' && match_Mask(head.substr(1), kTZeroWord.substr(1))) {
                pending_t_ = true;
                if (!code.empty()) halt("a zero word with a \"T\" label carries code");
            }

            if (kind != ':') {
                const std::string_view label = l_.arena.join({std::string_view(&kind, 1), head.substr(1, 8), "-----"});
                append(label, i + 1, finish_of(label));
            }
            if (starts_with(code, "{JMP")) {
                Brace br = resolve_brace(code);
                append(l_.arena.keep(br.save), i + 1, Finish::full);
                append(l_.arena.keep(br.slot), i + 1, Finish::full);
                append(l_.arena.keep(trim_view(br.branch)), i + 1, Finish::full);
            } else {
                append(trim_view(code), i + 1, scan.tab_bar ? Finish::full : scan.zeros ? Finish::zeros : Finish::none);
            }
        });
    }

private:
    void append(std::string_view line, size_t src, Finish f) {
        if (l_.out.size() >= kPass23Capacity)
            runtime_stop("index beyond the output lines: more than " + std::to_string(kPass23Capacity) +
                         " lines to write");
        l_.out.push_back(line);
        l_.from.push_back(static_cast<uint32_t>(src));
        l_.finish.push_back(f);
    }

    Lines23& l_;
    std::string_view file_;
    bool pending_t_ = false;
};
}  // namespace

// Label lines in place of label kinds, statements without address and listing:
//   c:001234 addiu $sp $sp #FFE8 TAB | $sp -= 24   ->  c:001234 -----  /  $sp -= 24
//   ::001238 sw $sp $ra #0014 TAB | S(s14),$ra     ->  S(s14),$ra
// A "T" zero word hands its label on to the next unlabelled line that has code.
void label_lines(Lines23& l, const std::vector<std::string_view>& in, std::string_view file,
                 const ProgressFn& progress) {
    Labeller labeller(l, in.size(), file);
    for (size_t i = 0; i < in.size(); ++i) {
        if (progress && i % 500 == 0) progress(static_cast<long>(i));
        labeller.label(in[i], i);
    }
}

void label_lines(Lines23& l, std::string_view text, size_t max_lines, std::string_view file,
                 const ProgressFn& progress) {
    // Lines are at least two characters (CR LF) apart.
    Labeller labeller(l, std::min(max_lines, text.size() / 2 + 1), file);
    size_t cur = 0, i = 0;
    split_Lines(text, cur, max_lines, [&](std::string_view line) {
        if (progress && i % 500 == 0) progress(static_cast<long>(i));
        labeller.label(line, i++);
    });
}

std::vector<std::string> label_lines(std::vector<std::string> in, std::string_view file, const ProgressFn& progress,
                                     std::vector<uint32_t>* from) {
    Lines23 l;
    label_lines(l, std::vector<std::string_view>(in.begin(), in.end()), file, progress);
    if (from) *from = std::move(l.from);
    return std::vector<std::string>(l.out.begin(), l.out.end());
}

// A line as it is written:  JMP #8C000244 if($v0 = $00)  ->  JMP #8C000244 if($v0 = 0)
// Trimming and the "0" cannot make or break a TAB before "|", so the halt looks at the line
// as it came and the line is changed only once it passed.
void finish_in_place(std::string& line) {
    if (contains(line, "\t|")) halt("a line to be written still holds a TAB before \"|\"");
    trim_in_place(line);
    if (line.find("$00") != std::string::npos) replace_all(line, "$00", "0");
}

std::string finish_line(std::string_view line) {
    std::string s(line);
    finish_in_place(s);
    return s;
}

std::vector<std::string> pass23_lines(const std::vector<std::string>& in) {
    std::vector<std::string> out;
    for (const std::string& l : label_lines(in)) {
        std::string s = finish_line(l);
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
    l.text = files.read_Text(1, 0).text;  // the text alone: label_lines splits it
    files.close(1);

    label_lines(l, l.text ? l.text->view() : std::string_view(), kPass23MaxRead, in_name,
                [&](long n) { host.progress(n); });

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
                s.assign(line);
                replace_all(s, "$00", "0");
                files.write_Line(2, s);
                break;
            case Finish::full:
                s.assign(line);
                at_line(in_name, static_cast<long>(l.from[i]), s, [&] { finish_in_place(s); });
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
