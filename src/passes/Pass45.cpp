#include "passes/Pass45.h"

#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

// Loading a line:
//   load_wd32(Stek0010)       ->  load_wd32(Stek10)
//   $a0 = load_wd32(Stek00)   ->  $a0 = load_wd32(Stek00)     (the offset-zero slot alone)
//   $v0 = $a0 + #00000010     ->  $v0 = $a0 + 16
std::string load_Line45(std::string line) {
    if (has_Str(line, "Stek")) {
        replace_all(line, "Stek00", "Stek");
        replace_all(line, "(Stek)", "(Stek00)");
    }
    if (has_Str(line, "#")) line = dec_Const(line);
    return line;
}

void store_Line45(Lines45& a, std::string line, const Pass45Env& env) {
    long k = a.last() + 1;
    if (k > kLines45) {
        Stop s(StopKind::runtime, "index out of range: the line array holds at most " +
                                      std::to_string(kLines45) + " lines");
        s.at(env.file, k, line);
        throw s;
    }
    if (has_Str(line, "Stek") || has_Str(line, "#")) {
        // A halt names the line as it was read.
        at_line(env.file, k, line, [&] {
            std::string normal = load_Line45(line);
            line.swap(normal);
        });
    }
    a.ref.push_back(has_Str(line, "#8C") ? 1 : 0);
    a.text.push_back(std::move(line));
}

Lines45 load_Lines45(const std::vector<std::string>& file_lines, const Pass45Env& env) {
    Lines45 a;
    a.text.reserve(file_lines.size() + 1);
    a.ref.reserve(file_lines.size() + 1);
    for (size_t read = 0; read < file_lines.size(); ++read) {
        if (env.host && read % 500 == 0) env.host->progress(static_cast<long>(read));
        store_Line45(a, file_lines[read], env);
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
    Lines45 a;
    try {
        for (long read = 0; !files.eof(1); ++read) {
            if (read % 500 == 0) host.progress(read);
            store_Line45(a, files.read_Line(1), env);
        }
    } catch (Stop& s) {
        s.in_file(env.file);  // a missing input ends the run at its first read
        throw;
    }
    files.close_All();

    sweep_All(a, env);

    host.set_text2("saving..");
    files.open_File(half.stage(5), 2, "output");
    const long n = a.last();
    for (long k = 0; k <= n; ++k) {
        if (k % 100 == 0) host.progress(k);
        std::string& s = a.text[static_cast<size_t>(k)];
        trim_in_place(s);
        if (!s.empty()) files.write_Line(2, s);
    }
    files.close_All();
    host.message("ok-5");
    return true;
}

}  // namespace w4
