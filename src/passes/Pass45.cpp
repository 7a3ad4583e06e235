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

// Line k as it was read becomes line k as the sweeps see it, with its reference flag.
// scratch is reused from line to line; new text goes into the array's arena.
void store_Line45(Text45& a, long k, std::string& scratch, const Pass45Env& env) {
    const std::string_view line = a.line[static_cast<size_t>(k)];
    std::string_view result = line;
    const bool stek = contains(line, "Stek"), constants = contains(line, "#");
    bool address = false;
    if (stek || constants) {
        // A halt names the line as it was read.
        at_line(env.file, k, line, [&] { normal_Line(line, stek, constants, scratch); });
        // Without a "#" in the line as read there is none after the rewriting either.
        address = constants && has_Str(scratch, "#8C");
        if (scratch != line) result = a.arena.keep(scratch);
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
    std::string scratch;
    for (long k = 1; k <= a.last(); ++k) {
        const long read = k - 1;  // Text1 shows every 500th line read
        if (read % 500 == 0 && env.host) env.host->progress(read);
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
        s = trim_view(s);
        if (!s.empty()) out.emplace_back(s);
    }
    a.text = strings_Of(t);
    return out;
}

bool cmd_dop_obr_4_5(Host& host, const CommandFiles& f) {
    // Both file names follow the half chosen when the pass starts.
    Pass45Env env{&host, f.reads.at(0).name};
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
