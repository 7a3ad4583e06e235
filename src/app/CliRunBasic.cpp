/*
 * Runs one sub of a BASIC file on a memory image and prints what it did to registers and memory,
 * as text or as one JSON object. run_basic_cli checks the arguments first, then loads the program
 * with its support module, makes sure the sub exists, loads the image and runs the sub on a copy
 * of the start registers. That copy and the bytes written go to print_text or print_json. A
 * missing image or support module is thrown as a Stop and reported in the same place as stops from
 * loading and running.
 */
#include "app/CliRunBasic.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>

#include "app/Install.h"
#include "app/Runner.h"
#include "app/Subcommands.h"
#include "run/BasicRun.h"
#include "toolkit/Half.h"
#include "toolkit/Stop.h"

namespace w4 {

namespace fs = std::filesystem;

namespace {

// "5", "-1", "0x1234", "0xFFFFFFFF": a 32-bit value (0x: up to eight hex digits; decimal from
// -2147483648 to 4294967295).
bool parse_value(const std::string& text, int32_t& out) {
    if (text.empty()) return false;
    try {
        size_t used = 0;
        // A bare "0x" is too short for this branch and falls through to the decimal one, which
        // reads the "0", leaves the "x" unread and so refuses it.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            // Ten characters are "0x" and eight digits, the most that fit in 32 bits.
            if (text.size() > 10) return false;
            const unsigned long v = std::stoul(text.substr(2), &used, 16);
            // The conversion stops quietly at the first character that is no digit, so the count
            // has to cover the whole text: "0x12G4" uses 2 of 4 and is refused.
            if (used != text.size() - 2) return false;
            out = static_cast<int32_t>(static_cast<uint32_t>(v));
            return true;
        }
        const long long v = std::stoll(text, &used, 10);
        // The range joins the signed and the unsigned reading of 32 bits, so -1 and 4294967295 are
        // both accepted and give the same register value.
        if (used != text.size() || v < -2147483648LL || v > 4294967295LL) return false;
        // Going through the unsigned types keeps the low 32 bits: 4294967295 becomes 0xFFFFFFFF,
        // which is stored as -1.
        out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
        return true;
    } catch (const std::exception&) {
        // The library conversions throw when they find no digits or a number too large; both
        // become a plain refusal, with out left as it was.
        return false;
    }
}

// "8C0100F8", "0x8C0100F8" or "s8C0100F8".
bool parse_sub(std::string text, uint32_t& out) {
    // The "s" is dropped before the "0x", so both prefixes may appear together in that order.
    if (!text.empty() && (text[0] == 's' || text[0] == 'S')) text.erase(0, 1);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    if (text.empty() || text.size() > 8) return false;
    // Checking each character first keeps signs and blanks, which stoul would accept, out of the
    // address; with one to eight digits left the conversion cannot fail.
    for (char ch : text)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    out = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return true;
}

std::string hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

std::string json_text(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", u);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// These words are the "kind" values of the JSON output, so renaming one changes what its readers
// see.
const char* kind_word(run::EndKind k) {
    switch (k) {
    case run::EndKind::returned:
        return "returned";
    case run::EndKind::stopped:
        return "stopped";
    case run::EndKind::overflow:
        return "overflow";
    case run::EndKind::step_limit:
        return "step_limit";
    case run::EndKind::error:
        return "error";
    }
    return "?";
}

std::vector<uint8_t> read_image(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Thrown inside run_basic_cli's try block, this ends as one line on the error stream and
        // Outcome::stopped.
        Stop s(StopKind::runtime, "no File=" + path.string() + " (the memory image: run to-mem first)");
        s.in_file(path.filename().string());
        throw s;
    }
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The registers from before the run serve only to mark values that did not change.
void print_text(std::ostream& out, uint32_t sub, const run::Program& program, const run::RunEnd& end,
                const run::Registers& before, const run::Registers& after, const std::map<uint32_t, uint8_t>& bytes) {
    out << "s" << hex8(sub) << " (" << program.file_name(0) << ":" << program.sub_line(sub)
        << "): " << run::describe(end) << ", " << end.steps << " statements\n";
    if (end.kind != run::EndKind::returned && end.kind != run::EndKind::error && !end.text.empty())
        out << "  " << end.text << "\n";
    // When the run ended in another file, such as the support module, this adds the line of the
    // BASIC file it was reached from, provided there is one.
    if (end.file != program.file_name(0) && end.bas_line > 0)
        out << "  called from " << program.file_name(0) << ":" << end.bas_line << "\n";
    out << "registers written:\n";
    bool any = false;
    for (int i = 0; i < run::kRegCount; ++i) {
        // The set flag picks the registers, not a comparison of values: one that was written with
        // the value it already had is still listed, marked "unchanged".
        if (!after.set[static_cast<size_t>(i)]) continue;
        any = true;
        const int32_t v = after.r[static_cast<size_t>(i)];
        out << "  R" << run::reg_name(i) << " = &h" << hex8(static_cast<uint32_t>(v)) << " (" << v << ")";
        if (v == before.r[static_cast<size_t>(i)]) out << " unchanged";
        out << "\n";
    }
    if (!any) out << "  none\n";
    out << "memory written (physical addresses):\n";
    if (bytes.empty()) out << "  none\n";
    // Runs of consecutive bytes, up to 16 a line.
    uint32_t next = 0;
    // The map is sorted by address, so neighbours in memory are neighbours here. Eighteen bytes
    // from 8C1F0000 give a line of 16 and then one of 2 headed 8C1F0010; a gap in the addresses
    // also begins a new line. next is compared only once a line has been started, so its first
    // value does not matter.
    int in_line = 0;
    for (const auto& [address, value] : bytes) {
        if (in_line == 0 || address != next || in_line == 16) {
            if (in_line) out << "\n";
            out << "  " << hex8(address) << ":";
            in_line = 0;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, " %02X", value);
        out << buf;
        ++in_line;
        next = address + 1;
    }
    // The loop ends a line only when it begins another, so the last one is closed here.
    if (in_line) out << "\n";
}

// Register values and memory addresses and bytes are written as hex strings, since JSON has no hex
// numbers; line numbers and counts are plain numbers.
void print_json(std::ostream& out, uint32_t sub, const run::Program& program, const run::RunEnd& end,
                const run::Registers& after, const std::map<uint32_t, uint8_t>& bytes) {
    out << "{\"sub\":\"" << hex8(sub) << "\",\"file\":" << json_text(program.file_name(0))
        << ",\"line\":" << program.sub_line(sub) << ",\"end\":{\"kind\":\"" << kind_word(end.kind)
        << "\",\"file\":" << json_text(end.file) << ",\"line\":" << end.line << ",\"bas_line\":" << end.bas_line
        << ",\"text\":" << json_text(end.text) << ",\"vb_error\":" << end.vb_error << ",\"steps\":" << end.steps
        << "},\"registers\":{";
    bool first = true;
    for (int i = 0; i < run::kRegCount; ++i) {
        if (!after.set[static_cast<size_t>(i)]) continue;
        out << (first ? "" : ",") << "\"" << run::reg_name(i) << "\":\"0x"
            << hex8(static_cast<uint32_t>(after.r[static_cast<size_t>(i)])) << "\"";
        first = false;
    }
    out << "},\"memory\":{";
    // The flag is set again because the memory object needs its own first entry without a comma.
    first = true;
    for (const auto& [address, value] : bytes) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02X", value);
        out << (first ? "" : ",") << "\"0x" << hex8(address) << "\":\"" << buf << "\"";
        first = false;
    }
    out << "}}\n";
}

}  // namespace

// A support.bas in the program folder wins over the shipped one, and an empty path means neither
// was found; callers must test for that. With the error code passed, a folder that cannot be read
// counts as having no file instead of throwing.
fs::path find_support(const Folders& folders) {
    std::error_code ec;
    if (fs::path p = folders.program / "support.bas"; fs::is_regular_file(p, ec)) return p;
    if (auto shipped = shipped_data_folder())
        if (fs::path p = *shipped / "support.bas"; fs::is_regular_file(p, ec)) return p;
    return {};
}

// Returns 0 once the sub has been run, however that run ended; the kind of end is in the printed
// result. Usage errors and an unknown sub give 2, and a Stop gives the status of its outcome.
int run_basic_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"w4 run-basic: runs one sub of a BASIC output with the support module"};
    app.name("w4 run-basic");
    std::string dir, w4dir, cwd, sub_text, support_text, text3;
    std::vector<std::string> regs, words;
    bool main_half = false, boot = false, json = false;
    uint64_t steps = 100000000;
    app.add_option("--dir", dir, "program folder (default: the executable's folder)");
    app.add_option("--w4", w4dir, "firmware folder: the memory image 8C000000.mem (default: w4 in the program folder)");
    app.add_option("--cwd", cwd, "current directory: the BASIC files (default: the process's own)");
    auto* b = app.add_flag("--boot", boot, "the boot half's 00000.bas (the default)");
    auto* m = app.add_flag("--main", main_half, "the main half's 10000.bas");
    b->excludes(m);
    app.add_option("--text3", text3, "taken for the other commands' sake; not used here");
    app.add_option("--sub", sub_text, "the sub to run: its address, 8C0100F8")->required();
    app.add_option("--reg", regs, "a register's value at the start: a0=5, sp=0x8C1F0000 (decimal or 0x hex)");
    app.add_option("--steps", steps, "the most statements to run (default 100000000)");
    app.add_option("--support", support_text,
                   "the support module (default: support.bas in the program folder, then the shipped one)");
    app.add_flag("--json", json, "one JSON object on standard output");
    app.add_option("FILE", words,
                   "the BASIC file (default: the half's 00000.bas / 10000.bas in the current directory)");
    if (auto status = parse_options(app, args, out, err, "w4: error: ", "see w4 run-basic --help")) return *status;
    // The words are collected in a list so that a second file name gets this message.
    if (words.size() > 1) {
        err << "w4: error: run-basic takes at most one BASIC file\n";
        return 2;
    }
    const Folders folders = chosen_folders(dir, w4dir, cwd);

    uint32_t sub = 0;
    if (!parse_sub(sub_text, sub)) {
        err << "w4: error: --sub takes a sub's address of up to eight hex digits, such as 8C0100F8\n";
        return 2;
    }
    run::Registers start;
    for (const std::string& r : regs) {
        const size_t eq = r.find('=');
        // Without "=" the whole text is taken as the name, and the check below then refuses it.
        std::string name = eq == std::string::npos ? r : r.substr(0, eq);
        // Accepts the spelling print_text uses, "Ra0" for a0; the length test keeps shorter names
        // that begin with r whole.
        if (name.size() == 3 && (name[0] == 'R' || name[0] == 'r')) name.erase(0, 1);
        const int index = run::reg_index(name);
        int32_t value = 0;
        if (eq == std::string::npos || index < 0 || !parse_value(r.substr(eq + 1), value)) {
            err << "w4: error: --reg " << r << ": write a register and a value, such as a0=5 or sp=0x8C1F0000\n";
            return 2;
        }
        // Register 0 is held at 0 whatever value was asked for. When a register is given twice,
        // the last value stands.
        start.r[static_cast<size_t>(index)] = index == 0 ? 0 : value;
    }
    const Half half{!main_half};
    const CommandFiles files = files_of(batch_only_command("run-basic"), folders, half.boot);
    // A file named on the command line is used as typed and is not joined to --cwd. The indexes
    // follow the order of the row's reads: the BASIC file first, the image second.
    const fs::path bas = words.size() == 1 ? fs::path(words[0]) : files.reads.at(0).path;
    fs::path support = support_text.empty() ? find_support(folders) : fs::path(support_text);
    try {
        if (support.empty()) {
            Stop s(StopKind::runtime,
                   "no support.bas in " + folders.program.string() + " nor in the shipped data folder");
            s.in_file("support.bas");
            throw s;
        }
        const run::Program program = run::Program::load(bas, support);
        // Tested before the image is read, so a wrong address is reported even when there is no
        // image.
        if (!program.has_sub(sub)) {
            err << "w4: error: " << program.file_name(0) << " has no sub s" << hex8(sub) << "\n";
            return 2;
        }
        run::Memory memory;
        const std::vector<uint8_t> image = read_image(files.reads.at(1).path);
        memory.load(0x8C000000u, image);
        // The run changes its registers in place; start stays as it was for the comparison in
        // print_text.
        run::Registers regs_now = start;
        const run::RunEnd end = run::run_sub(program, sub, regs_now, memory, steps);
        const auto bytes = memory.written();
        if (json)
            print_json(out, sub, program, end, regs_now, bytes);
        else
            print_text(out, sub, program, end, start, regs_now, bytes);
        return 0;
    } catch (const Stop& s) {
        err << "w4: run-basic: " << s.what() << "\n";
        return static_cast<int>(s.kind() == StopKind::halt ? Outcome::halted : Outcome::stopped);
    } catch (const std::bad_alloc&) {
        err << "w4: run-basic: stop: out of memory\n";
        return static_cast<int>(Outcome::stopped);
    }
}

}  // namespace w4
