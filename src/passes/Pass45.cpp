#include "passes/Pass45.h"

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

// What the load needs to know of a line as read, from one look at its characters.
struct Shape45 {
    bool constants = false;  // a "#"
    bool stek = false;       // a "Stek"
    // Every "#" opens a firmware address "#8C" + six hex digits that stands alone, and
    // there is no "+ -": the constants keep their form, so the line stays as it stands.
    bool addresses_only = true;
};

// The characters the look stops at; every other one is passed over.
constexpr auto kMarks = [] {
    struct { bool at[256] = {}; } t;
    t.at[static_cast<unsigned char>('#')] = true;
    t.at[static_cast<unsigned char>('S')] = true;
    t.at[static_cast<unsigned char>('+')] = true;
    return t;
}();

bool hex_Char(char c) { return !not_Hex(c); }

//   $a0 = #8C191C70                  ->  constants, addresses only
//   CALL #8C001234 {$a0 = #00000005}  ->  constants (the second one gets its short form)
//   $a0 = load_wd32(Stek0010)        ->  stek
Shape45 shape_Of(std::string_view s) {
    Shape45 r;
    const char* d = s.data();
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        if (!kMarks.at[static_cast<unsigned char>(d[i])]) continue;
        if (d[i] == '#') {
            r.constants = true;
            if (!r.addresses_only) continue;
            bool address = i + 9 <= n && d[i + 1] == '8' && d[i + 2] == 'C' && (i + 9 == n || not_Hex(d[i + 9]));
            for (size_t j = i + 3; address && j < i + 9; ++j) address = hex_Char(d[j]);
            r.addresses_only = address;
        } else if (d[i] == 'S') {
            if (i + 4 <= n && d[i + 1] == 't' && d[i + 2] == 'e' && d[i + 3] == 'k') r.stek = true;
        } else if (i + 2 < n && d[i + 1] == ' ' && d[i + 2] == '-') {  // "+ -"
            r.addresses_only = false;
        }
    }
    return r;
}

// Line k as it was read becomes line k as the sweeps see it, with its reference flag.
// scratch is reused from line to line.
void store_Line45(Text45& a, long k, std::string& scratch, const Pass45Env& env) {
    const std::string_view line = a.line[static_cast<size_t>(k)];
    const Shape45 shape = shape_Of(line);
    // Most lines hold neither a stack slot nor a constant other than a firmware address,
    // and stay as they stand.
    const bool rewrite = shape.stek || (shape.constants && !shape.addresses_only);
    // A halt names the line as it was read.
    if (rewrite) at_line(env.file, k, line, [&] { normal_Line(line, shape.stek, shape.constants, scratch); });
    // The line is rewritten before it is stored, so a line past the end of the array halts
    // in its rewriting first.
    if (k > kLines45) {
        Stop s(StopKind::runtime, "index out of range: the line array holds at most " +
                                      std::to_string(kLines45) + " lines");
        s.at(env.file, k, line);
        throw s;
    }
    if (!shape.constants) {
        // no "#8C" either: the flag stays clear
        if (rewrite && scratch != line) a.line[static_cast<size_t>(k)] = a.arena.keep(scratch);
        return;
    }
    if (!rewrite) {
        a.ref[static_cast<size_t>(k)] = 1;  // it holds an address
        return;
    }
    // Without a "#" in the line as read there is none after the rewriting either.
    a.ref[static_cast<size_t>(k)] = has_Str(scratch, "#8C") ? 1 : 0;
    if (scratch != line) a.line[static_cast<size_t>(k)] = a.arena.keep(scratch);
}

void sweep_All(Text45& a, const Pass45Env& env) {
    restore_Labels(a, env);
    delete_Labels(a, env);
    mark_Loops(a, env);
    find_Bounds(a, env);
}

// A line as written: without the spaces around it.
std::string_view trimmed(std::string_view s) {
    if (s.empty() || (s.front() != ' ' && s.back() != ' ')) return s;
    return trim_view(s);
}

}  // namespace

// Loading a line:
//   load_wd32(Stek0010)       ->  load_wd32(Stek10)
//   $a0 = load_wd32(Stek00)   ->  $a0 = load_wd32(Stek00)     (the offset-zero slot alone)
//   $v0 = $a0 + #00000010     ->  $v0 = $a0 + 16
std::string load_Line45(std::string_view line) {
    const bool constants = has_Str(line, "#"), stek = has_Str(line, "Stek");
    if (!constants && !stek) return std::string(line);
    std::string out;
    normal_Line(line, stek, constants, out);
    return out;
}

void load_Text45(Text45& a, const Pass45Env& env) {
    a.ref.assign(a.line.size(), 0);
    std::string scratch;
    const long n = a.last();
    for (long k = 1; k <= n; ++k) {
        const long read = k - 1;
        if (env.host && read % 500 == 0) env.host->progress(read);
        store_Line45(a, k, scratch, env);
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
        s = trimmed(s);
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
    TextLines read;
    try {
        // One more line than the array holds, so that the line past its end is reported.
        read = files.read_Text(1, static_cast<size_t>(kLines45) + 1);
    } catch (Stop& s) {
        s.in_file(env.file);  // a missing input ends the run at its first read
        throw;
    }
    Text45 a;
    a.source = read.text;
    a.line.reserve(read.lines.size() + 1);
    a.line.insert(a.line.end(), read.lines.begin(), read.lines.end());
    read = {};
    load_Text45(a, env);
    files.close_All();

    sweep_All(a, env);

    host.set_text2("saving..");
    files.open_File(half.stage(5), 2, "output");
    const long n = a.last();
    for (long k = 0; k <= n; ++k) {
        if (k % 100 == 0) host.progress(k);
        const std::string_view s = trimmed(a.line[static_cast<size_t>(k)]);
        if (!s.empty()) files.write_Line(2, s);
    }
    files.close_All();
    host.message("ok-5");
    return true;
}

}  // namespace w4
