#include "passes/Pass45.h"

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
// scratch is reused from line to line.
void store_Line45(Lines45& a, long k, std::string& scratch, const Pass45Env& env) {
    std::string& line = a.text[static_cast<size_t>(k)];
    // Most lines hold neither a stack slot nor a constant and stay as they stand.
    const bool constants = line.find('#') != std::string::npos;
    const bool stek = has_Str(line, "Stek");
    // A halt names the line as it was read.
    if (constants || stek) at_line(env.file, k, line, [&] { normal_Line(line, stek, constants, scratch); });
    // The line is rewritten before it is stored, so a line past the end of the array halts
    // in its rewriting first.
    if (k > kLines45) {
        Stop s(StopKind::runtime, "index out of range: the line array holds at most " +
                                      std::to_string(kLines45) + " lines");
        s.at(env.file, k, line);
        throw s;
    }
    if (!constants && !stek) return;  // no "#8C" either: the flag stays clear
    line.assign(scratch);
    // Without a "#" in the line as read there is none after the rewriting either.
    a.ref[static_cast<size_t>(k)] = constants && has_Str(line, "#8C") ? 1 : 0;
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

Lines45 load_Lines45(std::vector<std::string> file_lines, const Pass45Env& env) {
    // The lines stay where they were read; index 0 goes in front of them.
    Lines45 a;
    a.text = std::move(file_lines);
    a.text.insert(a.text.begin(), std::string());
    a.ref.assign(a.text.size(), 0);
    std::string scratch;
    const long n = a.last();
    for (long k = 1; k <= n; ++k) {
        const long read = k - 1;
        if (env.host && read % 500 == 0) env.host->progress(read);
        store_Line45(a, k, scratch, env);
    }
    return a;
}

namespace {

void sweep_All(Lines45& a, const Pass45Env& env) {
    restore_Labels(a, env);
    delete_Labels(a.text, env);
    mark_Loops(a.text, env);
    find_Bounds(a.text, env);
}

}  // namespace

std::vector<std::string> run_Sweeps45(Lines45& a, const Pass45Env& env) {
    sweep_All(a, env);

    std::vector<std::string> out;
    out.reserve(a.text.size());
    for (std::string& s : a.text) {
        trim_in_place(s);
        if (!s.empty()) out.push_back(std::move(s));
    }
    return out;
}

bool cmd_dop_obr_4_5(Host& host) {
    // Both file names follow the half chosen when the pass starts.
    const Half half{host.check1()};
    Pass45Env env{&host, half.stage(4)};
    Files files(host, host.folders().program);

    files.open_File(env.file, 1, "input");
    std::vector<std::string> lines;
    try {
        // One more line than the array holds, so that the line past its end is reported.
        lines = files.read_Lines(1, static_cast<size_t>(kLines45) + 1);
    } catch (Stop& s) {
        s.in_file(env.file);  // a missing input ends the run at its first read
        throw;
    }
    Lines45 a = load_Lines45(std::move(lines), env);
    files.close_All();

    sweep_All(a, env);

    host.set_text2("saving..");
    files.open_File(half.stage(5), 2, "output");
    const long n = a.last();
    for (long k = 0; k <= n; ++k) {
        if (k % 100 == 0) host.progress(k);
        const std::string_view s = trim_view(a.text[static_cast<size_t>(k)]);
        if (!s.empty()) files.write_Line(2, s);
    }
    files.close_All();
    host.message("ok-5");
    return true;
}

}  // namespace w4
