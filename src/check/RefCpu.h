// The reference CPU of the check: Unicorn's MIPS32 (little-endian) with the memory image at
// 0x8C000000, set up once and used for many runs.
//
// Unicorn folds kseg0 and kseg1 to physical addresses (0x8C000000 is 0x0C000000 in its
// region list), and so does the log here: every address below is folded. All memory below
// 2 GiB reads as zero where the image does not stand, as in the BASIC runner. A run starts a
// routine at its address with $ra at a sentinel and ends when it returns there, or at a trap,
// an exception, `wait` or the step limit. A code hook counts the steps and keeps the address
// of the last instruction (after an exception the PC reads 0); an interrupt hook stops the run
// at break, teq, syscall and every other exception and keeps its number; a memory-write hook
// logs every byte written, so that restore() puts back only those bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct uc_struct;

namespace w4::check {

// Register slots as the BASIC runner numbers them: MIPS 0..31, then hi and lo.
inline constexpr int kRegHi = 32, kRegLo = 33, kRegSlots = 34;
using RegFile = std::array<int32_t, kRegSlots>;

// kseg0 and kseg1 (0x80000000-0xBFFFFFFF) to the physical address; others as they are.
constexpr uint32_t fold_address(uint32_t a) { return (a >> 30) == 2 ? a & 0x1FFFFFFFu : a; }

// endless: the run jumped back to an address where it had stood before with the same
// registers and the same memory (a poll of a device that reads as zero): it would go round
// for ever.
enum class RefEndKind { returned, trap, exception, wait, step_limit, endless, error };

struct RefEnd {
    RefEndKind kind = RefEndKind::returned;
    int exception = -1;  // Unicorn's interrupt number, for trap and exception
    uint32_t pc = 0;     // the last instruction that ran (or began to)
    uint64_t steps = 0;  // instructions run
    bool cp0 = false;    // an instruction of coprocessor 0 ran (mtc0, mfc0, eret, rfe, ...)
    uint32_t cp0_pc = 0;
    bool div_by_zero = false;  // a div or divu ran with a zero divisor (it does not trap here)
    uint32_t div_pc = 0;
    std::string why;  // for every end but returned: what ended the run, in words
};

// Told the address of every instruction before it runs (for finding where two runs part).
struct PcTrace {
    virtual ~PcTrace() = default;
    virtual void on_pc(uint32_t pc) = 0;
};

// What an exception number of Unicorn's MIPS stands for: "break", "address error on load"...
std::string exception_name(int number);

class RefCpu {
public:
    // The memory image, as the device sees it from 0x8C000000 on.
    explicit RefCpu(std::span<const uint8_t> image);
    ~RefCpu();
    RefCpu(const RefCpu&) = delete;
    RefCpu& operator=(const RefCpu&) = delete;

    // Once a run has taken this many instructions, every 16th jump back to a lower address
    // looks whether the run has come round to a state it had there before.
    static constexpr uint64_t kLoopsFrom = 1000;

    // Where a routine returns to: $ra at the start of every run.
    static constexpr uint32_t kSentinel = 0x8E0FFFF0u;
    // The stack of the check: $sp starts here, in memory of its own.
    static constexpr uint32_t kStackTop = 0x8E0FFF00u;

    // Runs the routine at address from regs ($ra is set to the sentinel), leaves the
    // registers it ends with in regs. The CPU state (coprocessor 0 included) is the one
    // after setup at every start; memory is what restore() left.
    RefEnd run(uint32_t address, RegFile& regs, uint64_t step_limit, PcTrace* trace = nullptr);

    // The registers as they stand; for a trace, from inside a run.
    RegFile registers_now() const;

    // Every byte written since the last restore: folded address -> final value.
    std::map<uint32_t, uint8_t> written() const;
    // Puts back the bytes written since the last restore, from the log.
    void restore();
    // The word of the image at an address (kseg0 or kseg1); 0 outside the image.
    uint32_t word_at(uint32_t address) const;
    // The byte at a folded address as it stood before any run: the image, or 0.
    uint8_t original_byte(uint32_t folded) const;

private:
    friend struct RefHooks;
    bool comes_round(uint32_t pc);

    uc_struct* uc_ = nullptr;
    void* context_ = nullptr;  // the CPU state after setup
    std::vector<uint8_t> image_;
    uint32_t image_start_ = 0;                       // folded
    std::vector<std::pair<uint32_t, uint8_t>> log_;  // folded address, value, in write order
    size_t log_before_pc_ = 0;                       // its length before the running instruction
    uint8_t* host_ = nullptr;                        // the memory below 2 GiB
    std::set<uint32_t> written_pages_;               // outside the image, since they were last cleared
    // state of the running run, for the hooks
    RefEnd end_;
    uint64_t limit_ = 0;
    PcTrace* trace_ = nullptr;
    uint32_t last_pc_ = 0;
    uint64_t back_jumps_ = 0;
    struct Visit {
        RegFile regs{};
        bool has_memory = false;
        std::map<uint32_t, uint8_t> memory;
    };
    std::map<uint32_t, Visit> visits_;  // per address jumped back to, during a run
};

}  // namespace w4::check
