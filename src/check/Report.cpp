#include "check/Report.h"

#include <algorithm>
#include <map>

#include "toolkit/HexTools.h"

namespace w4::check {

namespace {

std::string pad(std::string s, size_t n) {
    if (s.size() < n) s.resize(n, ' ');
    return s;
}

std::string right(const std::string& s, size_t n) { return s.size() < n ? std::string(n - s.size(), ' ') + s : s; }

// 00000.bas:123 "Rt3 = iif(Rt0 < Rt1,1,0)"
std::string line_at(const std::string& name, const std::vector<std::string>& lines, long line) {
    if (line <= 0 || size_t(line) > lines.size()) return "";
    return name + ":" + std::to_string(line) + " \"" + lines[size_t(line - 1)] + "\"";
}

// Where the two part: the BASIC line and the stage line nearest to it.
std::string where_text(const InputFinding& f, const HalfData& half) {
    std::string s = line_at(half.bas_name, half.bas, f.bas_line);
    const std::string a = line_at(half.asm_name, half.asm5, f.asm_line);
    if (!a.empty()) s += (s.empty() ? "" : " ~ ") + a;
    return s;
}

std::string counts_text(const RoutineResult& r, int inputs) {
    if (r.counts[size_t(r.verdict)] == inputs) return std::to_string(inputs) + " of " + std::to_string(inputs);
    std::string s;
    for (Outcome o : {Outcome::agrees, Outcome::differs, Outcome::stops, Outcome::overflows, Outcome::not_comparable}) {
        const int n = r.counts[size_t(o)];
        if (!n) continue;
        if (!s.empty()) s += ", ";
        s += std::to_string(n) + " " + outcome_name(o);
    }
    return s;
}

int total_inputs(const RoutineResult& r) {
    int n = 0;
    for (int c : r.counts) n += c;
    return n;
}

}  // namespace

std::string routine_line(const RoutineResult& r, const HalfData& half) {
    std::string s =
        hex8(int32_t(r.address)) + "  " + pad(outcome_name(r.verdict), 16) + counts_text(r, total_inputs(r));
    const InputFinding& f = r.shown;
    switch (r.verdict) {
    case Outcome::agrees:
        if (r.both_loop) s += "; both loop for ever on " + std::to_string(r.both_loop);
        if (!r.aside.empty()) s += "; not comparable: " + r.aside;
        break;
    case Outcome::not_comparable:
        s += "; " + f.loss + ": " + f.what + "; input " + std::to_string(f.input) + " (" + f.input_text + ")";
        break;
    default: {
        s += "; " + f.what + "; input " + std::to_string(f.input) + " (" + f.input_text + ")";
        const std::string w = where_text(f, half);
        if (!w.empty()) s += "; " + w;
        s += "; " + f.loss;
    }
    }
    return s;
}

std::vector<std::string> summary_lines(const HalfCheck& c) {
    const HalfData& half = *c.half;
    std::vector<std::string> out;
    out.push_back("Check of " + half.bas_name + " against the firmware (" + (half.boot ? "boot" : "main") + " half): " +
                  std::to_string(c.settings.inputs) + " inputs per routine, seed " + std::to_string(c.settings.seed));
    std::array<int, kOutcomes> count{};
    std::array<std::map<std::string, int>, kOutcomes> causes;
    for (const RoutineResult& r : c.routines) {
        ++count[size_t(r.verdict)];
        causes[size_t(r.verdict)][r.shown.loss]++;
    }
    auto row = [&](const std::string& name, int n, size_t indent) {
        out.push_back(pad(std::string(indent, ' ') + name, 76) + right(std::to_string(n), 6));
    };
    row("routines checked", int(c.routines.size()), 2);
    for (Outcome o : {Outcome::agrees, Outcome::differs, Outcome::stops, Outcome::overflows, Outcome::not_comparable}) {
        row(outcome_name(o), count[size_t(o)], 2);
        if (o == Outcome::agrees) continue;
        std::vector<std::pair<std::string, int>> by(causes[size_t(o)].begin(), causes[size_t(o)].end());
        std::stable_sort(by.begin(), by.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [name, n] : by) row(name, n, 4);
    }
    if (c.t_subs) row("t8C subs (entries of the address table) not run", int(c.t_subs), 2);
    return out;
}

std::vector<std::string> loss_lines(const HalfCheck& c) {
    const HalfData& half = *c.half;
    struct Loss {
        int routines = 0;
        const RoutineResult* example = nullptr;
        const InputFinding* finding = nullptr;
        size_t first = 0;  // order of first appearance
    };
    std::map<std::string, Loss> losses;
    size_t order = 0;
    for (const RoutineResult& r : c.routines)
        for (const InputFinding& f : r.losses) {
            Loss& l = losses[f.loss];
            if (!l.routines) l.first = order++;
            ++l.routines;
            if (!l.example || r.sub_length < l.example->sub_length) {
                l.example = &r;
                l.finding = &f;
            }
        }
    std::vector<std::pair<std::string, Loss>> list(losses.begin(), losses.end());
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.second.routines != b.second.routines ? a.second.routines > b.second.routines
                                                      : a.second.first < b.second.first;
    });
    std::vector<std::string> out;
    out.push_back("Translation losses (routines that show each; the shortest such sub as its example)");
    if (list.empty()) out.push_back("  none");
    int n = 0;
    for (const auto& [name, l] : list) {
        const InputFinding& f = *l.finding;
        out.push_back("  " + std::to_string(++n) + ". " + name + ": " + std::to_string(l.routines) +
                      (l.routines == 1 ? " routine" : " routines"));
        out.push_back("     " + hex8(int32_t(l.example->address)) + ", input " + std::to_string(f.input) + " (" +
                      f.input_text + "): " + f.what);
        if (f.asm_line > 0) out.push_back("       firmware  " + line_at(half.asm_name, half.asm5, f.asm_line));
        if (f.bas_line > 0) out.push_back("       BASIC     " + line_at(half.bas_name, half.bas, f.bas_line));
    }
    return out;
}

std::vector<std::string> report_lines(const HalfCheck& c) {
    std::vector<std::string> out;
    for (const RoutineResult& r : c.routines) out.push_back(routine_line(r, *c.half));
    out.push_back("");
    for (auto& l : summary_lines(c)) out.push_back(std::move(l));
    out.push_back("");
    for (auto& l : loss_lines(c)) out.push_back(std::move(l));
    return out;
}

}  // namespace w4::check
