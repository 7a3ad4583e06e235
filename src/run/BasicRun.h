// The BASIC runner: runs one sub of the BASIC output (all_out.bas, 00000.bas, 10000.bas, a
// Call-Bas module) together with the support module data/support.bas, from a given state of
// registers and memory, the way a VB user would see it run.
//
// The two files are parsed once into a compact form (names resolved to slots, labels to
// statement indexes, calls to procedure indexes, expressions to nodes); a run walks that form
// with no allocation per statement. Long arithmetic follows VB: + - * outside 32 bits is
// run-time error 6 "Overflow", which ends the run as a finding with its line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace w4::run {

// Register slots: MIPS numbers 0..31 ($00 is 0 and stays 0), then hi and lo.
inline constexpr int kHi = 32, kLo = 33, kRegCount = 34;
// "v0" -> 2, "a0" -> 4, "sp" -> 29, "hi" -> 32, "lo" -> 33 ... (the names after "R" in the BASIC,
// case-insensitive; "00" and "zero" are register 0); -1 for a name that is not a register.
int reg_index(std::string_view name);
const char* reg_name(int index);  // 2 -> "v0", 0 -> "00"

struct Registers {
    std::array<int32_t, kRegCount> r{};
    std::array<bool, kRegCount> set{};  // written by the run (even if to the same value)
};

// Bytes at 32-bit addresses. Reads where nothing was loaded or written give 0. kseg0 and kseg1
// (0x80000000-0xBFFFFFFF) fold to physical addresses (addr & 0x1FFFFFFF), as the reference CPU
// folds them, so 0x8C000000 and 0xAC000000 are one byte.
class Memory {
public:
    Memory() = default;
    Memory(const Memory& other);
    Memory& operator=(const Memory& other);
    Memory(Memory&&) noexcept = default;
    Memory& operator=(Memory&&) noexcept = default;
    ~Memory() = default;

    void load(uint32_t address, std::span<const uint8_t> bytes);  // the base contents (not logged)
    uint8_t read_byte(uint32_t address) const {
        const uint32_t a = fold(address);
        const Block* block = blocks_[a >> kBlockShift].get();
        if (!block) return 0;
        const Page* page = (*block)[(a >> kPageShift) & kPageMask].get();
        return page ? page->bytes[a & kByteMask] : 0;
    }
    void write_byte(uint32_t address, uint8_t value);  // logged
    // Every byte written since load/restore: folded address -> final value, in address order.
    std::map<uint32_t, uint8_t> written() const;
    void restore();  // undo the writes, from the log

    // The address a byte is kept under: kseg0 and kseg1 fold to physical addresses.
    static uint32_t fold(uint32_t address) {
        return (address - 0x80000000u) < 0x40000000u ? (address & 0x1FFFFFFFu) : address;
    }

private:
    // Two levels of 4 KiB pages, made on first write. A page marks the bytes written since
    // load/restore, so that the log holds each of them once, with the value it had before.
    static constexpr int kPageShift = 12, kBlockShift = 22;
    static constexpr uint32_t kPageMask = 1023, kByteMask = 4095;
    struct Page {
        std::array<uint8_t, 4096> bytes{};
        std::array<uint64_t, 64> written{};
    };
    using Block = std::array<std::unique_ptr<Page>, 1024>;
    Page& page_at(uint32_t folded);

    std::array<std::unique_ptr<Block>, 1024> blocks_{};
    struct Undo {
        uint32_t address;  // folded
        uint8_t old;
    };
    std::vector<Undo> log_;
};

enum class EndKind { returned, stopped, overflow, step_limit, error };
struct RunEnd {
    EndKind kind = EndKind::returned;
    std::string file;    // where it ended (for stopped/overflow/step_limit/error)
    long line = 0;       // 1-based line in that file
    std::string text;    // the line's text, or for an error what the runner could not do
    uint64_t steps = 0;  // statements executed
    // For a run-time error of the BASIC itself, VB's error number: 6 Overflow (kind overflow),
    // 11 Division by zero, 28 Out of stack space (kind error); 0 otherwise.
    int vb_error = 0;
    // The line of the BASIC file (file 0) that was running when the run ended: the same as line
    // for an end in the BASIC file, the calling line for an end inside the support module.
    long bas_line = 0;
};

// "returned", "stopped at line N", "overflow at line N" ... for messages.
std::string describe(const RunEnd& end);

// Optional: told each statement's line before it runs (for finding where two runs part).
struct Trace {
    virtual ~Trace() = default;
    virtual void on_line(int file_index, long line) = 0;
};

namespace detail {
struct Code;
}

class Program {
public:
    // Parses the BASIC file and the support module once. A line it does not know, a missing file:
    // a w4::Stop (halt for input it was not built for, runtime for a missing file) naming file and line.
    static Program load(const std::filesystem::path& bas, const std::filesystem::path& support);
    static Program parse(std::string_view bas_text, std::string bas_name, std::string_view support_text,
                         std::string support_name);
    bool has_sub(uint32_t address) const;                // "sub s8C0100F8()"
    std::vector<uint32_t> subs() const;                  // every s8C... sub of the BASIC file, file order
    long sub_line(uint32_t address) const;               // its "sub" line
    const std::string& file_name(int file_index) const;  // 0: the BASIC file, 1: support

    // Statements in the compact form (both files), for the benchmark's figures.
    size_t statement_count() const;

    const detail::Code& code() const { return *code_; }

private:
    explicit Program(std::shared_ptr<const detail::Code> code) : code_(std::move(code)) {}
    static Program from_texts(std::string bas_text, std::string bas_name, std::string support_text,
                              std::string support_name);
    std::shared_ptr<const detail::Code> code_;
};

// Runs one sub from the given state until it returns or ends otherwise. Never throws for
// anything the program does (stop, overflow, unknown call target at run time, step limit):
// that is the RunEnd.
RunEnd run_sub(const Program& program, uint32_t address, Registers& regs, Memory& memory, uint64_t step_limit,
               Trace* trace = nullptr);

}  // namespace w4::run
