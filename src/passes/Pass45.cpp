#include "passes/Pass45.h"

#include "toolkit/Command.h"
#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

// A line as it is loaded, into out: the stack slots when it holds "Stek", the constants
// when it holds "#" (the caller has looked for both).
void normal_line(std::string_view line, bool stek, bool constants, std::string& out) {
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

// Line k as it was read becomes line k as the sweeps see it, with its reference flag.
// scratch is reused from line to line; new text goes into the array's arena.
void store_line45(MarkedLines& a, long k, std::string& scratch, const Pass45Env& env) {
    const std::string_view line = a.line[static_cast<size_t>(k)];
    std::string_view result = line;
    const bool stek = contains(line, "Stek"), constants = contains(line, "#");
    bool address = false;
    if (stek || constants) {
        // A halt names the line as it was read.
        at_line(env.file, k, line, [&] { normal_line(line, stek, constants, scratch); });
        // Without a "#" in the line as read there is none after the rewriting either.
        address = constants && has_Str(scratch, "#8C");
        if (scratch != line) result = a.arena.keep(scratch);
    }
    // The line is rewritten before it is stored, so a line past the end of the array halts
    // in its rewriting first.
    if (k > kLines45) {
        Stop s(StopKind::runtime,
               "index out of range: the line array holds at most " + std::to_string(kLines45) + " lines");
        s.at(env.file, k, line);
        throw s;
    }
    a.ref[static_cast<size_t>(k)] = address ? 1 : 0;
    a.line[static_cast<size_t>(k)] = result;
    a.kind[static_cast<size_t>(k)] = start_of(result);
}

void sweep_all(MarkedLines& a, const Pass45Env& env) {
    restore_labels(a, env);
    delete_labels(a, env);
    mark_loops(a, env);
    find_bounds(a, env);
}

}  // namespace

// Loading a line:
//   load_wd32(Stek0010)       ->  load_wd32(Stek10)
//   $a0 = load_wd32(Stek00)   ->  $a0 = load_wd32(Stek00)     (the offset-zero slot alone)
//   $v0 = $a0 + #00000010     ->  $v0 = $a0 + 16
std::string load_line45(std::string_view line) {
    std::string text(line);
    MarkedLines a;
    a.line.push_back(text);
    load_text45(a);
    return std::string(a.line[1]);
}

namespace {}  // namespace

void load_text45(MarkedLines& a, const Pass45Env& env) {
    a.ref.assign(a.line.size(), 0);
    a.kind.assign(a.line.size(), LineStart::plain);
    if (!a.line.empty()) a.kind[0] = start_of(a.line[0]);
    std::string scratch;
    for (long k = 1; k <= a.last(); ++k) {
        const long read = k - 1;  // Text1 shows every 500th line read
        if (read % 500 == 0 && env.host) env.host->progress(read);
        store_line45(a, k, scratch, env);
    }
}

MarkedStrings load_lines45(std::vector<std::string> file_lines, const Pass45Env& env) {
    // The lines as read go after index 0.
    MarkedLines a;
    a.line.reserve(file_lines.size() + 1);
    for (const std::string& s : file_lines) a.line.emplace_back(s);
    load_text45(a, env);
    MarkedStrings out;
    out.text = strings_of(a);
    out.ref = std::move(a.ref);
    return out;
}

MarkedLines views_of(const std::vector<std::string>& text) {
    MarkedLines a;
    a.line.assign(text.begin(), text.end());
    a.ref.assign(text.size(), 0);
    return a;
}

MarkedLines views_of(const MarkedStrings& lines) {
    MarkedLines a = views_of(lines.text);
    a.ref = lines.ref;
    a.ref.resize(a.line.size(), 0);
    return a;
}

std::vector<std::string> strings_of(const MarkedLines& a) {
    return std::vector<std::string>(a.line.begin(), a.line.end());
}

void restore_labels(MarkedStrings& a, const Pass45Env& env) {
    MarkedLines t = views_of(a);
    restore_labels(t, env);
    a.text = strings_of(t);
}

void delete_labels(std::vector<std::string>& text, const Pass45Env& env) {
    MarkedLines t = views_of(text);
    delete_labels(t, env);
    text = strings_of(t);
}

void mark_loops(std::vector<std::string>& text, const Pass45Env& env) {
    MarkedLines t = views_of(text);
    mark_loops(t, env);
    text = strings_of(t);
}

void find_bounds(std::vector<std::string>& text, const Pass45Env& env) {
    MarkedLines t = views_of(text);
    // A stop leaves the lines as the sweep had rewritten them up to there.
    try {
        find_bounds(t, env);
    } catch (...) {
        text = strings_of(t);
        throw;
    }
    text = strings_of(t);
}

std::vector<std::string> run_sweeps45(MarkedStrings& a, const Pass45Env& env) {
    MarkedLines t = views_of(a);
    sweep_all(t, env);
    std::vector<std::string> out;
    out.reserve(t.line.size());
    for (std::string_view s : t.line) {
        s = trim_view(s);
        if (!s.empty()) out.emplace_back(s);
    }
    a.text = strings_of(t);
    return out;
}

bool cmd_dop_obr_4_5(Host& host, const CommandFiles& f) {
    // Both file names follow the half chosen when the pass starts.
    Pass45Env env{&host, f.reads.at(0).name};
    Files files(host, host.folders().program);

    files.open_File(env.file, 1, "input");
    // One more line than the array holds, so that the line past its end is reported; a
    // missing input ends the run here, its stop naming the file.
    MarkedLines a;
    a.source = files.read_Text(1, 0).text;
    // after index 0, which a MarkedLines holds from the start
    if (a.source) split_Text_Lines(a.source->view(), static_cast<size_t>(kLines45) + 1, a.line);
    load_text45(a, env);
    files.close_All();

    sweep_all(a, env);

    host.set_text2("saving..");
    files.open_File(f.writes.at(0).name, 2, "output");
    const long n = a.last();
    for (long k = 0; k <= n; ++k) {
        if (k % 100 == 0) host.progress(k);
        const std::string_view s = trim_view(a.line[static_cast<size_t>(k)]);
        if (!s.empty()) files.write_Line(2, s);
    }
    files.close_All();
    host.message("ok-5");
    return true;
}

}  // namespace w4
