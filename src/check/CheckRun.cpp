#include "check/CheckRun.h"

#include <fstream>
#include <iterator>

#include "toolkit/File_IO.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"

namespace w4::check {

namespace {

std::string read_Whole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) runtime_stop("missing file: " + p.string());
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) runtime_stop("cannot read " + p.string());
    return s;
}

std::vector<std::string> read_Lines(const std::filesystem::path& p) {
    const std::string text = read_Whole(p);
    std::vector<std::string_view> views;
    split_Text_Lines(text, text.size() + 1, views);
    return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace

HalfData load_half(bool boot, const CheckPaths& paths) {
    HalfData h;
    h.boot = boot;
    h.bas_name = paths.bas.filename().string();
    h.asm_name = paths.asm5.filename().string();
    h.bas = read_Lines(paths.bas);
    h.asm5 = read_Lines(paths.asm5);
    const std::string img = read_Whole(paths.image);
    h.image.assign(img.begin(), img.end());
    return h;
}

HalfCheck check_half(const run::Program& program, const HalfData& half, const CheckSettings& settings,
                     std::optional<uint32_t> sub, const std::function<void(size_t, size_t)>& progress) {
    HalfCheck c;
    c.half = &half;
    c.settings = settings;
    Checker checker(program, half, settings);
    std::vector<uint32_t> todo = checker.routines();
    if (sub) {
        if (!program.has_sub(*sub)) runtime_stop("no sub s" + hex8(int32_t(*sub)) + " in " + half.bas_name);
        todo = {*sub};
    } else {
        for (const std::string& l : half.bas)
            if (l.rfind("sub t8C", 0) == 0) ++c.t_subs;
    }
    c.routines.reserve(todo.size());
    for (size_t i = 0; i < todo.size(); ++i) {
        if (progress && i % 16 == 0) progress(i, todo.size());
        c.routines.push_back(checker.check_routine(todo[i]));
    }
    if (progress) progress(todo.size(), todo.size());
    return c;
}

}  // namespace w4::check
