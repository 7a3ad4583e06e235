// Times "dop obr 4-5" on a main half of realistic size.
//
//   bench_pass45                  generates a 10000.asm.4 of about 215,000 lines
//   bench_pass45 --lines 100000   ... of about that many lines (at most 220,000)
//   bench_pass45 --input FILE     takes a 10000.asm.4 as it stands
//   bench_pass45 --rescan         also times label repair by a rescan per T: label
//   bench_pass45 --repeat N       the fastest of N runs of each (default 1)
//
// The pass runs in-process with a quiet host: once on files (load, sweeps, write), then
// each step on its own in memory.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Chain.h"
#include "passes/Pass45.h"
#include "toolkit/File_IO.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace fs = std::filesystem;
using namespace w4;

using w4::bench::QuietHost;

namespace {

std::string six(uint32_t addr) { return hex8(static_cast<int32_t>(addr)).substr(2); }
std::string label(char kind, uint32_t addr) { return std::string(1, kind) + ":" + six(addr) + " -----"; }

struct Routine {
    uint32_t addr = 0;
    char kind = 'c';
    int length = 0;  // statements
};

// A main half as pass 3-4 leaves it: routines from entry labels to their returns, local
// labels with loops and forward branches, calls, constants in every form the load
// rewrites, and T: labels of all kinds (called once, only loaded as constants, called
// twice, unreached; and unreached ones right before a local label, which are dropped).
std::vector<std::string> generate(size_t target_lines) {
    std::mt19937 rng(4545);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };

    std::vector<Routine> routines;
    uint32_t addr = 0x8C010000u;
    size_t planned = 0;
    while (planned < target_lines * 12 / 10) {
        Routine r;
        r.addr = addr;
        r.length = 20 + static_cast<int>(rng() % 280);
        int k = static_cast<int>(rng() % 100);
        r.kind = routines.empty() ? 't' : k < 40 ? 'c' : k < 50 ? 'C' : 'T';
        routines.push_back(r);
        addr += 4u * static_cast<uint32_t>(r.length);
        planned += static_cast<size_t>(r.length) * 115 / 100 + 1;
    }

    // References the T: entries need, handed out to call and load sites in random order.
    struct Ref {
        uint32_t addr;
        bool call;
    };
    std::vector<Ref> refs;
    std::vector<uint32_t> called;  // entries of kind c:/C:, called freely
    for (const Routine& r : routines) {
        if (r.kind == 'c' || r.kind == 'C') called.push_back(r.addr);
        if (r.kind != 'T') continue;
        int k = static_cast<int>(rng() % 100);
        if (k < 35)
            refs.push_back({r.addr, true});  // becomes c:
        else if (k < 60)
            refs.push_back({r.addr, false});  // becomes S:
        else if (k < 80)
            refs.insert(refs.end(), {{r.addr, true}, {r.addr, true}});  // stays T:
        // else: no reference, stays T:
    }
    std::shuffle(refs.begin(), refs.end(), rng);

    std::vector<std::string> out;
    out.reserve(target_lines + 1000);
    for (const Routine& r : routines) {
        // stop at a routine boundary near the size asked for; a routine is at most ~400 lines
        if (out.size() + 150 >= target_lines || out.size() + 400 > static_cast<size_t>(kLines45)) break;
        out.push_back(label(r.kind, r.addr));

        // local labels at least three statements apart, never on the first statement
        std::vector<int> at_label(static_cast<size_t>(r.length), 0);
        std::vector<uint32_t> locals;
        for (int i = 3 + static_cast<int>(rng() % 12); i < r.length - 2; i += 3 + static_cast<int>(rng() % 25)) {
            at_label[static_cast<size_t>(i)] = 1;
            locals.push_back(r.addr + 4u * static_cast<uint32_t>(i));
        }
        bool after_jump = false;
        for (int i = 0; i < r.length; ++i) {
            const uint32_t here = r.addr + 4u * static_cast<uint32_t>(i);
            if (at_label[static_cast<size_t>(i)]) {
                const char* kinds = after_jump ? "tm" : "tmMsntt";
                const char kind = kinds[rng() % (after_jump ? 2 : 7)];
                // an unreached T: right before a t: or m: label is dropped by the pass
                if ((kind == 't' || kind == 'm') && chance(10)) out.push_back(label('T', here - 4));
                out.push_back(label(kind, here));
            }
            after_jump = false;
            if (i == r.length - 1) {
                out.push_back("JUMP (return)");
                break;
            }
            const bool label_next = at_label[static_cast<size_t>(i + 1)] != 0;
            const int k = static_cast<int>(rng() % 100);
            if (label_next && k < 15) {
                out.push_back("JUMP #8C" + six(locals[rng() % locals.size()]));
                after_jump = true;
            } else if (!locals.empty() && k < 22) {
                out.push_back("JMP #8C" + six(locals[rng() % locals.size()]) + " if($v0 <> 0)" +
                              (chance(30) ? " {$a1 = #00000002}" : ""));
            } else if (k < 30) {
                if (!refs.empty() && chance(60)) {
                    Ref f = refs.back();
                    refs.pop_back();
                    out.push_back(f.call ? "CALL #8C" + six(f.addr) + " {$a0 = #00000005}" : "$a0 = #8C" + six(f.addr));
                } else {
                    out.push_back("CALL #8C" + six(called[rng() % called.size()]) +
                                  (chance(50) ? " {$a0 = #8C191C70}" : ""));
                }
            } else {
                static const char* const kPlain[] = {
                    "$v0 = $a0 + #00000010",
                    "$sp = $sp + #FFFFFFF0",
                    "$v0 = load_wd32(#8C191C80)",
                    "$a1 = #8C1A0000",
                    "$v0 = bin32($v1,&,#000000FF)",
                    "$v0 = bin32($v1,|,#00012345)",
                    "save_wd32($a0 + #0014),$v0",
                    "$a0 = load_wd32(Stek0010)",
                    "$a0 = load_wd32(Stek00)",
                    "S(s14),$ra",
                    "$sp -= 24",
                    "$v0 = $v0 + $a1",
                    "$t0 = load_byte($a2 + #0001)",
                    "$v1 = iif($a0 < #FFFF,1,0) //(sign)",
                };
                out.push_back(kPlain[rng() % (sizeof kPlain / sizeof kPlain[0])]);
            }
        }
    }
    out[0] = "t:010000 -----";
    return out;
}

std::vector<std::string> read_all(const fs::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p, std::ios::binary);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

void write_all(const fs::path& p, const std::vector<std::string>& lines) {
    std::ofstream out(p, std::ios::binary);
    for (const auto& l : lines) out << l << "\r\n";
}

// Label repair as a scan of every flagged line for every T: label.
void restore_by_rescan(MarkedStrings& a) {
    for (long k = 0; k <= a.last(); ++k) {
        std::string& s = a.text[static_cast<size_t>(k)];
        if (!starts_with(s, "T:")) continue;
        const std::string target = "8C" + std::string(mid(s, 3, 6));
        const std::string call = "CALL #" + target;
        int refs = 0, calls = 0;
        for (long j = 0; j <= a.last(); ++j) {
            if (!a.ref[static_cast<size_t>(j)]) continue;
            const std::string& t = a.text[static_cast<size_t>(j)];
            if (t.find(target) == std::string::npos) continue;
            ++refs;
            if (left(t, 14) == call) ++calls;
        }
        if (refs == 1 && calls == 1)
            s[0] = 'c';
        else if (refs >= 1 && calls == 0)
            s[0] = 'S';
    }
}

template <class F>
double ms(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int usage() {
    std::fprintf(stderr, "usage: bench_pass45 [--lines N] [--input FILE] [--rescan] [--repeat N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    size_t lines = 215000;
    std::string input;
    bool rescan = false;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--lines" && i + 1 < argc) {
            lines = std::strtoul(argv[++i], nullptr, 10);
            if (lines == 0 || lines > static_cast<size_t>(kLines45)) return usage();
        } else if (a == "--input" && i + 1 < argc) {
            input = argv[++i];
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--rescan") {
            rescan = true;
        } else {
            return usage();
        }
    }

    std::vector<std::string> stage4 = input.empty() ? generate(lines) : read_all(input);
    long t_labels = 0;
    for (const auto& l : stage4) t_labels += starts_with(l, "T:");

    // A folder of our own for the stage files.
    std::string templ = (fs::temp_directory_path() / "bench45-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
        std::perror("bench_pass45: mkdtemp");
        return 1;
    }
    const fs::path dir = templ;
    int rc = 0;
    try {
        write_all(dir / "10000.asm.4", stage4);
        QuietHost host(dir);
        double whole = 1e99;
        for (int r = 0; r < repeat; ++r) whole = std::min(whole, ms([&] { call_command(cmd_dop_obr_4_5, host); }));
        size_t written = read_all(dir / "10000.asm.5").size();

        Pass45Env env{nullptr, "10000.asm.4"};
        // The steps over lines as views into the text of the file, as the command runs them.
        std::string joined;
        for (const auto& l : stage4) joined.append(l).append("\r\n");
        std::shared_ptr<const FileText> text = FileText::copy_of(joined);
        std::vector<std::string_view> views;
        split_Text_Lines(text->view(), SIZE_MAX, views);
        MarkedLines a;
        MarkedStrings copy;
        long flagged = 0;
        double t_load = 1e99, t1 = 1e99, t2 = 1e99, t3 = 1e99, t4 = 1e99;
        for (int r = 0; r < repeat; ++r) {
            a = MarkedLines();
            a.source = text;
            a.line.insert(a.line.end(), views.begin(), views.end());
            t_load = std::min(t_load, ms([&] { load_text45(a, env); }));
            flagged = 0;
            for (unsigned char f : a.ref) flagged += f;
            if (rescan) {
                copy.text = strings_of(a);
                copy.ref = a.ref;
            }
            t1 = std::min(t1, ms([&] { restore_labels(a, env); }));
            t2 = std::min(t2, ms([&] { delete_labels(a, env); }));
            t3 = std::min(t3, ms([&] { mark_loops(a, env); }));
            t4 = std::min(t4, ms([&] { find_bounds(a, env); }));
        }

        std::printf("input: %zu lines, %ld T: labels, %ld lines with firmware addresses\n", stage4.size(), t_labels,
                    flagged);
        std::printf("dop obr 4-5 on files: %.1f ms (%zu lines written, %ld progress updates, \"%s\")\n", whole, written,
                    host.updates, host.last.c_str());
        long kinds[5] = {0, 0, 0, 0, 0};
        for (std::string_view l : a.line) {
            kinds[0] += starts_with(l, "c:");
            kinds[1] += starts_with(l, "S:");
            kinds[2] += starts_with(l, "T:");
            kinds[3] += contains(l, " //end_sub_");
            kinds[4] += contains(l, " //LOOP?") || contains(l, " //STOP?");
        }
        std::printf("output: %ld c:, %ld S:, %ld T: labels, %ld routine ends, %ld loop marks\n", kinds[0], kinds[1],
                    kinds[2], kinds[3], kinds[4]);
        std::printf("  load and normalise:    %8.1f ms\n", t_load);
        std::printf("  restore lost labels:   %8.1f ms\n", t1);
        std::printf("  delete extra labels:   %8.1f ms\n", t2);
        std::printf("  loop marks:            %8.1f ms\n", t3);
        std::printf("  routine boundaries:    %8.1f ms\n", t4);
        if (rescan) {
            MarkedStrings b = copy;
            restore_labels(copy, env);
            double tr = ms([&] { restore_by_rescan(b); });
            std::printf("  restore by rescan:     %8.1f ms (%s)\n", tr,
                        b.text == copy.text ? "same labels" : "LABELS DIFFER");
            if (b.text != copy.text) rc = 1;
        }
    } catch (const Stop& s) {
        std::fprintf(stderr, "bench_pass45: %s\n", s.what());
        rc = 1;
    }

    std::error_code ec;
    if (!dir.empty() && dir.parent_path() == fs::temp_directory_path() &&
        dir.filename().string().rfind("bench45-", 0) == 0)
        fs::remove_all(dir, ec);
    return rc;
}
