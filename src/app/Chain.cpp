#include "app/Chain.h"

#include <array>
#include <stdexcept>

#include "analysis/Analiz.h"
#include "analysis/StrLookup.h"
#include "basic/BasicEmit.h"
#include "basic/CallBas.h"
#include "basic/CallGraph.h"
#include "disasm/DisasmPass.h"
#include "disasm/MemImage.h"
#include "passes/Pass12.h"
#include "passes/Pass23.h"
#include "passes/Pass34.h"
#include "passes/Pass45.h"

namespace w4 {

namespace {
// clang-format off
// button      caption        cli            run              reads                        writes                 dis    again  text1  all
constexpr std::array<CommandRow, 10> kChain{{
    {"Command2", "to mem", "to-mem", cmd_to_mem, "w4/FW-W4-V1.BIN", "w4/8C000000.mem", true, false, false, true},
    {"Command1", "disasm 1", "disasm-1", cmd_disasm_1, "instr.out w4/8C000000.mem|Check3:w4/8C000000.ram", "{h}.asm.1", true, false, false, true},
    {"Command3", "dop obr 1-2", "dop-obr-1-2", cmd_dop_obr_1_2, "{h}.asm.1 tabl_adr.{half}", "{h}.asm.2", true, false, false, true},
    {"Command4", "dop obr 2-3", "dop-obr-2-3", cmd_dop_obr_2_3, "{h}.asm.2", "{h}.asm.3", true, false, false, true},
    {"Command5", "dop obr 3-4", "dop-obr-3-4", cmd_dop_obr_3_4, "{h}.asm.3", "{h}.asm.4", true, false, false, true},
    {"Command8", "dop obr 4-5", "dop-obr-4-5", cmd_dop_obr_4_5, "{h}.asm.4", "{h}.asm.5", true, false, false, true},
    {"Command9", "analiz 5", "analiz-5", cmd_analiz_5, "{h}.asm.5", "{h}.a", true, false, false, true},
    {"Command7", "to basic 5", "to-basic-5", cmd_to_basic_5, "{h}.asm.5|Check2:<Text3>", "cwd/all_out.bas", true, false, false, true},
    {"Command11", "Call-Bas", "call-bas", cmd_call_bas, "cwd/list.sub cwd/10000.bas", "cwd/<start>.bas", true, true, false, false},
    {"Command12", "str po adr", "str-po-adr", cmd_str_po_adr, "w4/8C000000.mem", "", false, false, true, false},
}};

// Commands of the batch front end alone, with no button in the window.
// run-basic and check-basic take options of their own and are run by their front end
// (app/Subcommands.h); their rows name their files.
constexpr std::array<CommandRow, 3> kBatchOnly{{
    {"", "call-graph", "call-graph", cmd_call_graph, "cwd/list.sub cwd/10000.bas", "cwd/<start>.dot", false, false, false, false},
    {"", "run basic", "run-basic", nullptr, "cwd/{h}.bas w4/8C000000.mem", "", false, false, false, false},
    {"", "check basic", "check-basic", nullptr, "cwd/{h}.bas {h}.asm.5 w4/8C000000.mem", "{h}.check", false, false, false, false},
}};
// clang-format on

void replace_mark(std::string& s, std::string_view mark, std::string_view by) {
    for (size_t p = s.find(mark); p != std::string::npos; p = s.find(mark, p + by.size()))
        s.replace(p, mark.size(), by);
}

bool box_set(std::string_view box, const Host& host) {
    if (box == "Check1") return host.check1();
    if (box == "Check2") return host.check2();
    if (box == "Check3") return host.check3();
    throw std::logic_error("the chain table names an unknown box \"" + std::string(box) + "\"");
}

// One name of a row: the alternative its box chooses, its folder, its marks filled in.
CommandFile file_of(std::string_view entry, const Host& host, const Half& half) {
    if (const size_t bar = entry.find('|'); bar != std::string_view::npos) {
        const std::string_view other = entry.substr(bar + 1);
        const size_t colon = other.find(':');
        if (colon == std::string_view::npos)
            throw std::logic_error("the chain table has \"|\" without a box in \"" + std::string(entry) + "\"");
        entry = box_set(other.substr(0, colon), host) ? other.substr(colon + 1) : entry.substr(0, bar);
    }
    const Folders& f = host.folders();
    std::filesystem::path folder = f.program;
    if (entry.starts_with("w4/")) {
        folder = f.w4;
        entry.remove_prefix(3);
    } else if (entry.starts_with("cwd/")) {
        folder = f.current;
        entry.remove_prefix(4);
    }
    std::string name(entry);
    replace_mark(name, "{h}", half.prefix());
    replace_mark(name, "{half}", half.boot ? "boot" : "main");
    if (name.find("<start>") != std::string::npos) replace_mark(name, "<start>", start_address(host.text3()));
    if (name.find("<Text3>") != std::string::npos) replace_mark(name, "<Text3>", host.text3());
    return CommandFile{name, folder / name};
}

std::vector<CommandFile> files_in(std::string_view list, const Host& host, const Half& half) {
    std::vector<CommandFile> files;
    for (size_t p = 0; p < list.size();) {
        size_t q = list.find(' ', p);
        if (q == std::string_view::npos) q = list.size();
        if (q > p) files.push_back(file_of(list.substr(p, q - p), host, half));
        p = q + 1;
    }
    return files;
}
}  // namespace

// The span views a constant table that lives as long as the program, so callers may keep pointers
// to its rows.
std::span<const CommandRow> chain() { return kChain; }

std::span<const CommandRow> batch_only() { return kBatchOnly; }

// The match is exact and case-sensitive; nullptr means no such row, which is also the answer for
// "all".
const CommandRow* find_command(std::string_view cli_name) {
    for (const auto& row : kChain)
        if (cli_name == row.cli) return &row;
    return nullptr;
}

const CommandRow& batch_only_command(std::string_view cli_name) {
    for (const auto& row : kBatchOnly)
        if (cli_name == row.cli) return row;
    throw std::logic_error("the chain table has no batch-only command \"" + std::string(cli_name) + "\"");
}

const CommandRow* find_command(CommandFn run) {
    for (std::span<const CommandRow> rows : {chain(), batch_only()})
        for (const auto& row : rows)
            if (row.run == run) return &row;
    return nullptr;
}

CommandFiles files_of(const CommandRow& row, const Host& host) {
    CommandFiles files;
    files.half = Half{host.check1()};
    files.reads = files_in(row.reads, host, files.half);
    files.writes = files_in(row.writes, host, files.half);
    return files;
}

CommandFiles files_of(const CommandRow& row, const Folders& folders, bool boot) {
    // The boxes of a batch command without a window: only the half and the folders are set.
    struct Boxes : Host {
        Folders f;
        bool boot;
        Boxes(Folders folders, bool b) : f(std::move(folders)), boot(b) {}
        bool check1() const override { return boot; }
        bool check2() const override { return false; }
        bool check3() const override { return false; }
        std::string text3() const override { return ""; }
        void set_text1(std::string_view) override {}
        void set_text2(std::string_view) override {}
        void process_events() override {}
        void message(std::string_view) override {}
        const Folders& folders() const override { return f; }
    } boxes(folders, boot);
    return files_of(row, boxes);
}

bool call_command(const CommandRow& row, Host& host) { return row.run(host, files_of(row, host)); }

bool call_command(CommandFn run, Host& host) {
    const CommandRow* row = find_command(run);
    if (!row) throw std::logic_error("call_command: the command is not in the chain table");
    return call_command(*row, host);
}

}  // namespace w4
