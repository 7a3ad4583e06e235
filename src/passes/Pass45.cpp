#include "passes/Pass45.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "passes/Pass45Scan.h"
#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/HexTools.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

// A line as it is loaded, into out: the stack slots when it holds "Stek", the constants
// when it holds "#" (the caller has looked for both).
void normal_Line(std::string_view line, bool stek, bool constants, std::string& out) {
    if (!stek) {
        dec_Const(line, out);
        return;
    }
    std::string w(line);
    replace_all(w, "Stek00", "Stek");
    replace_all(w, "(Stek)", "(Stek00)");
    if (constants)
        dec_Const(w, out);
    else
        out.swap(w);
}

// The "#" of a line, "Stek" and "+ -" as one look at its characters finds them (for a
// line that takes no marks from the file's text).
struct Shape45 {
    static constexpr int kMaxConstants = 8;  // more "#" than that: the full rewriting
    bool stek = false;                       // a "Stek"
    bool plus_minus = false;                 // a "+ -"
    int constants = 0;                       // the "#", at most kMaxConstants + 1 counted
    uint32_t at[kMaxConstants] = {};         // ... and where the first ones stand
};

//   $a0 = load_wd32(Stek0010)         ->  stek
//   CALL #8C001234 {$a0 = #00000005}  ->  constants at 5 and 22
//   $v0 = $a0 + -5                    ->  plus_minus
Shape45 shape_Of(std::string_view s) {
    Shape45 r;
    const char* d = s.data();
    const size_t n = s.size();
    scan45::for_each_Of(s, '#', 'S', '+', [&](size_t i) {
        if (d[i] == '#') {
            if (r.constants < Shape45::kMaxConstants) r.at[r.constants] = static_cast<uint32_t>(i);
            if (r.constants <= Shape45::kMaxConstants) ++r.constants;
        } else if (d[i] == 'S') {
            if (i + 4 <= n && d[i + 1] == 't' && d[i + 2] == 'e' && d[i + 3] == 'k') r.stek = true;
        } else if (i + 2 < n && d[i + 1] == ' ' && d[i + 2] == '-') {
            r.plus_minus = true;
        }
    });
    return r;
}

// Where the "#" of a line stand, first to last: from its marks, or from its shape.
struct MaskPlaces {
    uint64_t m;
    bool next(size_t& h) {
        if (!m) return false;
        h = static_cast<size_t>(std::countr_zero(m));
        m &= m - 1;
        return true;
    }
};
struct ShapePlaces {
    const Shape45& shape;
    int i = 0;
    bool next(size_t& h) {
        if (i == shape.constants) return false;
        h = shape.at[i++];
        return true;
    }
};

bool hex_Char(char c) { return !not_Hex(c); }

// The short form of the constants of a line that holds neither a stack slot nor "+ -",
// in the common shapes, written to out (room for s.size() characters, taken when the
// first constant changes); its length, or -1 for a shape the full rewriting (dec_Const)
// must see, which alone may halt. Each "#" must open eight hex digits, or four in a line
// with "save_" or "load_" (they stay); ext? lines go the full way, and "break? #1C0"
// stays. In a bin32( line (has_bin32()) a constant keeps its hex form. The constants are
// independent of each other: a short form never makes or breaks what another one is
// judged by, and a "+ -" can only appear where a negative short form follows "+ ".
// address: the result holds "#8C". Unchanged: out stays null.
//   $v0 = $a0 + #00000010             ->  $v0 = $a0 + 16
//   $sp = $sp + #FFFFFFF0             ->  $sp = $sp - 16
//   $a0 = #00012345                   ->  $a0 = #12345
//   CALL #8C001234 {$a0 = #00000005}  ->  CALL #8C001234 {$a0 = 5}
//   $v0 = load_wd32($a0 + #0014)      ->  stays
//   $v0 = bin32($v1,&,#000000FF)      ->  $v0 = bin32($v1,&,#FF)
template <class Places, class Bin32, class Take>
long short_Constants(std::string_view s, Places places, Bin32&& has_bin32, Take&& take, char*& out,
                     bool& address) {
    address = false;
    out = nullptr;
    if (s.size() >= 4 && starts_with(s, "ext?")) return -1;
    if (s == "break? #1C0") return static_cast<long>(s.size());  // stays as it is
    const char* d = s.data();
    const size_t n = s.size();
    int save_load = -1, bin32 = -1;  // not looked for yet
    size_t copied = 0, w = 0;  // s[0, copied) is out[0, w)
    for (size_t h; places.next(h);) {
        uint32_t u = 0;
        size_t len = 9;
        if (!(h + 9 <= n && scan45::hex8_Value(d + h + 1, u) && (h + 9 == n || not_Hex(d[h + 9])))) {
            len = 1;
            while (h + len < n && hex_Char(d[h + len])) ++len;
        }
        const bool starts_8C = len >= 3 && d[h + 1] == '8' && d[h + 2] == 'C';
        if (len == 5) {
            if (save_load < 0) save_load = contains(s, "save_") || contains(s, "load_");
            if (!save_load) return -1;
            address |= starts_8C;
            continue;
        }
        if (len != 9) return -1;
        const int32_t value = static_cast<int32_t>(u);
        if (value < -32768) {  // stays: a firmware address and the like
            address |= starts_8C;
            continue;
        }
        if (bin32 < 0) bin32 = has_bin32() ? 1 : 0;
        // In a bin32( line only a constant with four leading zeros gets shorter.
        if (bin32 && std::memcmp(d + h + 1, "0000", 4) != 0) {
            address |= starts_8C;
            continue;
        }
        if (!out) out = take(n);
        scan45::copy_Short(out + w, d + copied, h - copied);
        w += h - copied;
        copied = h + 9;
        char* r = out + w;
        if (bin32) {
            //   #00000005 -> 5   #000000FF -> #FF   #00012345 -> #2345
            if (value <= 9) {
                *r++ = static_cast<char>('0' + value);
            } else {
                const size_t keep = std::memcmp(d + h + 5, "00", 2) == 0 ? 2 : 4;
                *r++ = '#';
                std::memcpy(r, d + h + 9 - keep, keep);
                r += keep;
                address |= out[w + 1] == '8' && out[w + 2] == 'C';
            }
        } else if (value > 65535) {
            // "#" and the value in hex without leading zeros
            int shift = 28;
            while ((u >> shift) == 0) shift -= 4;
            *r++ = '#';
            for (; shift >= 0; shift -= 4) *r++ = "0123456789ABCDEF"[(u >> shift) & 15];
            address |= out[w + 1] == '8' && out[w + 2] == 'C';  // (five digits at least)
        } else if (value < 0 && w >= 2 && out[w - 2] == '+' && out[w - 1] == ' ') {
            // "+ -" becomes "- "
            out[w - 2] = '-';
            r = std::to_chars(r, out + n, -value).ptr;
        } else {
            r = std::to_chars(r, out + n, value).ptr;  // at most 6 characters: room enough
        }
        w = static_cast<size_t>(r - out);
    }
    if (!out) return static_cast<long>(n);
    scan45::copy_Short(out + w, d + copied, n - copied);
    return static_cast<long>(w + n - copied);
}

// Line k as it was read becomes line k as the sweeps see it, with its reference flag.
// scratch is reused from line to line.
// New text goes into arena.
void store_Line45(Text45& a, TextArena& arena, const Marks45* marks, long k, std::string& scratch,
                  const Pass45Env& env) {
    const std::string_view line = a.line[static_cast<size_t>(k)];
    auto take = [&](size_t n) { return arena.take(n); };
    std::string_view result = line;
    bool address = false, full = false, stek = false, constants = false;
    char* out = nullptr;
    long w = 0;
    if (marks && marks->covers(line)) {
        const uint64_t hash = marks->bits(Marks45::kHash, line);
        const uint64_t rare = marks->bits(Marks45::kRare, line);
        constants = hash != 0;
        // Where a "Stek", "+ -" or "bin32(" may begin: which one stands there.
        bool plus_minus = false, bin32 = false;
        for (uint64_t m = rare; m; m &= m - 1) {
            const std::string_view at = line.substr(static_cast<size_t>(std::countr_zero(m)));
            stek |= starts_with(at, "Stek");
            plus_minus |= starts_with(at, "+ -");
            bin32 |= starts_with(at, "bin32(");
        }
        if (stek || plus_minus) {
            full = constants || stek;  // (a "+ -" alone stays)
        } else if (hash) {
            w = short_Constants(line, MaskPlaces{hash}, [&] { return bin32; }, take, out, address);
            full = w < 0;
        }
    } else {
        const Shape45 shape = shape_Of(line);
        constants = shape.constants != 0;
        stek = shape.stek;
        if (shape.stek || shape.plus_minus || shape.constants > Shape45::kMaxConstants) {
            full = constants || stek;
        } else if (constants) {
            w = short_Constants(line, ShapePlaces{shape}, [&] { return contains(line, "bin32("); }, take, out,
                                address);
            full = w < 0;
        }
    }
    if (full) {
        // A halt names the line as it was read.
        at_line(env.file, k, line, [&] { normal_Line(line, stek, constants, scratch); });
        // Without a "#" in the line as read there is none after the rewriting either.
        address = constants && has_Str(scratch, "#8C");
        if (scratch != line) result = arena.keep(scratch);
    } else if (out) {
        result = {out, static_cast<size_t>(w)};
    }
    // The line is rewritten before it is stored, so a line past the end of the array halts
    // in its rewriting first.
    if (k > kLines45) {
        Stop s(StopKind::runtime, "index out of range: the line array holds at most " +
                                      std::to_string(kLines45) + " lines");
        s.at(env.file, k, line);
        throw s;
    }
    a.ref[static_cast<size_t>(k)] = address ? 1 : 0;
    a.line[static_cast<size_t>(k)] = result;
    a.kind[static_cast<size_t>(k)] = kind_Of(result);
}

void sweep_All(Text45& a, const Pass45Env& env) {
    restore_Labels(a, env);
    delete_Labels(a, env);
    mark_Loops(a, env);
    find_Bounds(a, env);
}

// The lines of an output, each with CR LF: the same bytes as a write_Line per line. Lines
// that follow each other in the text they were read from, with CR LF between them, go to
// the file as one run, copied from the text at once.
class Block45 {
public:
    Block45(Files& files, int number, const std::string* source) : files_(files), number_(number) {
        if (source) {
            lo_ = reinterpret_cast<uintptr_t>(source->data());
            hi_ = lo_ + source->size();
        }
    }
    void line(std::string_view s) {
        const auto p = reinterpret_cast<uintptr_t>(s.data());
        if (run_ && p == run_end_ + 2 && p + s.size() <= hi_ && p >= lo_ + 2 && run_end_ >= lo_ &&
            s.data()[-2] == '\r' && s.data()[-1] == '\n') {
            run_end_ = p + s.size();
            return;
        }
        end_Run();
        run_ = reinterpret_cast<const char*>(p);
        run_end_ = p + s.size();
    }
    void flush() { end_Run(); }

private:
    void end_Run() {
        if (!run_) return;
        files_.write_Line(number_, std::string_view(run_, run_end_ - reinterpret_cast<uintptr_t>(run_)));
        run_ = nullptr;
    }

    Files& files_;
    int number_;
    uintptr_t lo_ = 0, hi_ = 0;  // the text read
    const char* run_ = nullptr;  // the run so far: run_ to run_end_
    uintptr_t run_end_ = 0;
};

}  // namespace

// Loading a line:
//   load_wd32(Stek0010)       ->  load_wd32(Stek10)
//   $a0 = load_wd32(Stek00)   ->  $a0 = load_wd32(Stek00)     (the offset-zero slot alone)
//   $v0 = $a0 + #00000010     ->  $v0 = $a0 + 16
std::string load_Line45(std::string_view line) {
    std::string text(line);
    Text45 a;
    a.line.push_back(text);
    load_Text45(a);
    return std::string(a.line[1]);
}

namespace {

}  // namespace

void load_Text45(Text45& a, const Pass45Env& env) {
    a.ref.assign(a.line.size(), 0);
    a.kind.assign(a.line.size(), Kind45::plain);
    if (!a.line.empty()) a.kind[0] = kind_Of(a.line[0]);
    if (a.source && !a.marks) a.marks = std::make_shared<const Marks45>(*a.source);
    const Marks45* marks = a.marks.get();
    std::string scratch;
    for (long k = 1; k <= a.last(); ++k) {
        const long read = k - 1;  // Text1 shows every 500th line read
        if (read % 500 == 0 && env.host) env.host->progress(read);
        store_Line45(a, a.arena, marks, k, scratch, env);
    }
}

Lines45 load_Lines45(std::vector<std::string> file_lines, const Pass45Env& env) {
    // The lines as read go after index 0.
    Text45 a;
    a.line.reserve(file_lines.size() + 1);
    for (const std::string& s : file_lines) a.line.emplace_back(s);
    load_Text45(a, env);
    Lines45 out;
    out.text = strings_Of(a);
    out.ref = std::move(a.ref);
    return out;
}

Text45 views_Of(const std::vector<std::string>& text) {
    Text45 a;
    a.line.assign(text.begin(), text.end());
    a.ref.assign(text.size(), 0);
    return a;
}

Text45 views_Of(const Lines45& lines) {
    Text45 a = views_Of(lines.text);
    a.ref = lines.ref;
    a.ref.resize(a.line.size(), 0);
    return a;
}

std::vector<std::string> strings_Of(const Text45& a) {
    return std::vector<std::string>(a.line.begin(), a.line.end());
}

void restore_Labels(Lines45& a, const Pass45Env& env) {
    Text45 t = views_Of(a);
    restore_Labels(t, env);
    a.text = strings_Of(t);
}

void delete_Labels(std::vector<std::string>& text, const Pass45Env& env) {
    Text45 t = views_Of(text);
    delete_Labels(t, env);
    text = strings_Of(t);
}

void mark_Loops(std::vector<std::string>& text, const Pass45Env& env) {
    Text45 t = views_Of(text);
    mark_Loops(t, env);
    text = strings_Of(t);
}

void find_Bounds(std::vector<std::string>& text, const Pass45Env& env) {
    Text45 t = views_Of(text);
    // A stop leaves the lines as the sweep had rewritten them up to there.
    try {
        find_Bounds(t, env);
    } catch (...) {
        text = strings_Of(t);
        throw;
    }
    text = strings_Of(t);
}

std::vector<std::string> run_Sweeps45(Lines45& a, const Pass45Env& env) {
    Text45 t = views_Of(a);
    sweep_All(t, env);
    std::vector<std::string> out;
    out.reserve(t.line.size());
    for (std::string_view s : t.line) {
        s = trim_view(s);
        if (!s.empty()) out.emplace_back(s);
    }
    a.text = strings_Of(t);
    return out;
}

bool cmd_dop_obr_4_5(Host& host) {
    // Both file names follow the half chosen when the pass starts.
    const Half half{host.check1()};
    Pass45Env env{&host, half.stage(4)};
    Files files(host, host.folders().program);

    files.open_File(env.file, 1, "input");
    // One more line than the array holds, so that the line past its end is reported; a
    // missing input ends the run here, its stop naming the file.
    Text45 a;
    a.source = files.read_Text(1, 0).text;
    // after index 0, which a Text45 holds from the start
    if (a.source) split_Text_Lines(*a.source, static_cast<size_t>(kLines45) + 1, a.line);
    load_Text45(a, env);
    files.close_All();

    sweep_All(a, env);

    host.set_text2("saving..");
    files.open_File(half.stage(5), 2, "output");
    const long n = a.last();
    Block45 out(files, 2, a.source.get());
    for (long k = 0; k <= n; ++k) {
        if (k % 100 == 0) host.progress(k);
        const std::string_view s = trim_view(a.line[static_cast<size_t>(k)]);
        if (!s.empty()) out.line(s);
    }
    out.flush();
    files.close_All();
    host.message("ok-5");
    return true;
}

}  // namespace w4
