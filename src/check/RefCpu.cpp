#include "check/RefCpu.h"

#include <sys/mman.h>

#include <algorithm>

#include "check/Unicorn.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"

namespace w4::check {

namespace {

constexpr uint32_t kImageBase = 0x8C000000u;
constexpr uint32_t kPage = 0x1000;
// Everything below 2 GiB is memory: kuseg (untranslated while ERL is set, as after reset)
// and, folded, kseg0 and kseg1. One block of the host's memory stands behind it; pages that
// nothing wrote stay the system's zero page.
constexpr uint64_t kMemorySize = 0x80000000ull;
// Pages written outside the image are given back to the system (they read as zero again)
// when there are more than this many.
constexpr size_t kWrittenPagesMax = 4096;

// Unicorn's numbers of the MIPS exceptions a routine can meet.
constexpr int kExcAdEL = 12, kExcAdES = 13, kExcIBE = 15, kExcSyscall = 17, kExcBreak = 18, kExcCpU = 19, kExcRI = 20,
              kExcOverflow = 21, kExcTrap = 22, kExcTLBL = 26, kExcTLBS = 27, kExcDBE = 28;

void check_uc(uc_err e, const char* what) {
    if (e != UC_ERR_OK) runtime_stop(std::string("the MIPS emulator: ") + what + ": " + unicorn().strerror(e));
}

//   op:6 rs:5 rt:5 rd:5 sa:5 funct:6
constexpr uint32_t op_of(uint32_t w) { return w >> 26; }
constexpr uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
constexpr uint32_t funct_of(uint32_t w) { return w & 63; }

constexpr bool is_cop0(uint32_t w) { return op_of(w) == 0x10; }
// wait: COP0 with the CO bit (25) and funct 0x20
constexpr bool is_wait(uint32_t w) { return is_cop0(w) && (w & (1u << 25)) && funct_of(w) == 0x20; }
constexpr bool is_div(uint32_t w) { return op_of(w) == 0 && (funct_of(w) == 0x1A || funct_of(w) == 0x1B); }

}  // namespace

std::string exception_name(int number) {
    switch (number) {
    case kExcAdEL:
        return "address error on load or fetch";
    case kExcAdES:
        return "address error on store";
    case kExcIBE:
        return "bus error on fetch";
    case kExcSyscall:
        return "syscall";
    case kExcBreak:
        return "break";
    case kExcCpU:
        return "coprocessor unusable";
    case kExcRI:
        return "reserved instruction";
    case kExcOverflow:
        return "overflow";
    case kExcTrap:
        return "trap (teq, tne ...)";
    case kExcTLBL:
        return "TLB miss on load or fetch";
    case kExcTLBS:
        return "TLB miss on store";
    case kExcDBE:
        return "bus error on data";
    default:
        return "exception " + std::to_string(number);
    }
}

// The hooks, with access to the CPU's run state.
struct RefHooks {
    static void code(uc_engine* uc, uint64_t address, uint32_t /*size*/, void* user) {
        auto& cpu = *static_cast<RefCpu*>(user);
        RefEnd& end = cpu.end_;
        const auto pc = static_cast<uint32_t>(address);
        end.pc = pc;
        cpu.log_before_pc_ = cpu.log_.size();
        if (cpu.trace_) cpu.trace_->on_pc(pc);
        if (++end.steps > cpu.limit_) {
            end.kind = RefEndKind::step_limit;
            end.why = "step limit (" + std::to_string(cpu.limit_) + " instructions)";
            unicorn().emu_stop(uc);
            return;
        }
        const bool back = pc < cpu.last_pc_;
        cpu.last_pc_ = pc;
        if (back && end.steps > RefCpu::kLoopsFrom && ++cpu.back_jumps_ % 16 == 0 && cpu.comes_round(pc)) {
            end.kind = RefEndKind::endless;
            end.why = "loops for ever at " + hex8(int32_t(pc)) + " (the same registers and memory again)";
            unicorn().emu_stop(uc);
            return;
        }
        // the firmware's code is its image: a jump out of it (through a register that holds
        // no code address) would run whatever the memory holds there
        const uint32_t folded = fold_address(pc);
        if (folded < cpu.image_start_ || folded - cpu.image_start_ + 4 > cpu.image_.size()) {
            end.kind = RefEndKind::exception;
            end.why = "a jump out of the firmware's code to " + hex8(int32_t(pc));
            unicorn().emu_stop(uc);
            return;
        }
        const uint8_t* p = cpu.image_.data() + (folded - cpu.image_start_);
        const uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        if (is_wait(w)) {
            end.kind = RefEndKind::wait;
            end.why = "wait at " + hex8(int32_t(pc));
            unicorn().emu_stop(uc);
        } else if (is_cop0(w)) {
            if (!end.cp0) end.cp0_pc = pc;
            end.cp0 = true;
        } else if (is_div(w) && !end.div_by_zero) {
            uint32_t divisor = 1;
            unicorn().reg_read(uc, UC_MIPS_REG_0 + int(rt_of(w)), &divisor);
            if (divisor == 0) {
                end.div_by_zero = true;
                end.div_pc = pc;
            }
        }
    }

    static void interrupt(uc_engine* uc, uint32_t number, void* user) {
        auto& cpu = *static_cast<RefCpu*>(user);
        RefEnd& end = cpu.end_;
        const int n = static_cast<int>(number);
        end.exception = n;
        // a store that traps writes nothing, though the write hook has seen it
        cpu.log_.resize(cpu.log_before_pc_);
        end.kind = (n == kExcBreak || n == kExcTrap || n == kExcSyscall) ? RefEndKind::trap : RefEndKind::exception;
        end.why = exception_name(n) + " at " + hex8(int32_t(end.pc));
        unicorn().emu_stop(uc);
    }

    static void write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* user) {
        auto& cpu = *static_cast<RefCpu*>(user);
        const auto a = static_cast<uint32_t>(address);
        for (int i = 0; i < size; ++i)
            cpu.log_.emplace_back(fold_address(a + uint32_t(i)), uint8_t(uint64_t(value) >> (8 * i)));
    }

    // Below 2 GiB all is memory; what reaches further ends the run: a fetch from nowhere, or
    // kseg2/kseg3, which only the TLB maps.
    static bool unmapped(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* user) {
        auto& cpu = *static_cast<RefCpu*>(user);
        const auto a = static_cast<uint32_t>(address);
        RefEnd& end = cpu.end_;
        end.kind = RefEndKind::exception;
        cpu.log_.resize(cpu.log_before_pc_);
        const char* what = type == UC_MEM_FETCH_UNMAPPED   ? "a fetch from "
                           : type == UC_MEM_WRITE_UNMAPPED ? "a store to "
                                                           : "a load from ";
        end.why = std::string(what) + hex8(int32_t(a)) +
                  (a >= 0xC0000000u ? " (kseg2/kseg3, mapped only by the TLB)" : "") + " at " + hex8(int32_t(end.pc));
        return false;
    }
};

RefCpu::RefCpu(std::span<const uint8_t> image) : image_(image.begin(), image.end()) {
    uc_engine* uc = nullptr;
    check_uc(unicorn().open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc), "open");
    uc_ = uc;
    image_start_ = fold_address(kImageBase);
    void* host = mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (host == MAP_FAILED) runtime_stop("the MIPS emulator: no room for its memory");
    host_ = static_cast<uint8_t*>(host);
    check_uc(unicorn().mem_map_ptr(uc, 0, kMemorySize, UC_PROT_ALL, host_), "map the memory");
    if (!image_.empty())
        check_uc(unicorn().mem_write(uc, image_start_, image_.data(), image_.size()), "load the image");
    uc_hook h;
    check_uc(unicorn().hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&RefHooks::code), this, 1, 0),
             "code hook");
    check_uc(unicorn().hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&RefHooks::interrupt), this, 1, 0),
             "interrupt hook");
    check_uc(unicorn().hook_add(uc, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&RefHooks::write), this, 1, 0),
             "write hook");
    check_uc(unicorn().hook_add(uc, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&RefHooks::unmapped), this, 1, 0),
             "unmapped hook");
    uc_context* ctx = nullptr;
    check_uc(unicorn().context_alloc(uc, &ctx), "context");
    context_ = ctx;
    check_uc(unicorn().context_save(uc, ctx), "save the context");
}

// At an address jumped back to: whether the run stood here before with the same registers and the same memory.
// The memory is compared only once the registers have come round.
bool RefCpu::comes_round(uint32_t pc) {
    Visit& v = visits_[pc];
    const RegFile now = registers_now();
    if (now != v.regs) {
        v.regs = now;
        v.has_memory = false;
        return false;
    }
    std::map<uint32_t, uint8_t> mem = written();
    if (v.has_memory && mem == v.memory) return true;
    v.memory = std::move(mem);
    v.has_memory = true;
    return false;
}

RefCpu::~RefCpu() {
    if (context_) unicorn().context_free(static_cast<uc_context*>(context_));
    if (uc_) unicorn().close(uc_);
    if (host_) munmap(host_, kMemorySize);
}

namespace {

// Unicorn's register numbers in the order of the slots.
struct RegIds {
    std::array<int, kRegSlots> ids{};
    RegIds() {
        for (int i = 0; i < kRegSlots; ++i)
            ids[size_t(i)] = i < 32 ? UC_MIPS_REG_0 + i : (i == kRegHi ? UC_MIPS_REG_HI : UC_MIPS_REG_LO);
    }
};
const RegIds kRegIds;

}  // namespace

RegFile RefCpu::registers_now() const {
    std::array<int, kRegSlots> ids = kRegIds.ids;
    std::array<uint32_t, kRegSlots> vals{};
    std::array<void*, kRegSlots> ptrs{};
    for (size_t i = 0; i < ptrs.size(); ++i) ptrs[i] = &vals[i];
    unicorn().reg_read_batch(uc_, ids.data(), ptrs.data(), kRegSlots);
    RegFile r{};
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<int32_t>(vals[i]);
    return r;
}

RefEnd RefCpu::run(uint32_t address, RegFile& regs, uint64_t step_limit, PcTrace* trace) {
    uc_engine* uc = uc_;
    check_uc(unicorn().context_restore(uc, static_cast<uc_context*>(context_)), "restore the context");
    std::array<int, kRegSlots> ids = kRegIds.ids;
    std::array<uint32_t, kRegSlots> vals{};
    std::array<void*, kRegSlots> ptrs{};
    for (int i = 0; i < kRegSlots; ++i) {
        vals[size_t(i)] = static_cast<uint32_t>(regs[size_t(i)]);
        ptrs[size_t(i)] = &vals[size_t(i)];
    }
    vals[0] = 0;
    vals[31] = kSentinel;
    check_uc(unicorn().reg_write_batch(uc, ids.data(), ptrs.data(), kRegSlots), "set the registers");

    end_ = RefEnd{};
    visits_.clear();
    last_pc_ = 0;
    back_jumps_ = 0;
    limit_ = step_limit;
    trace_ = trace;
    const uc_err e = unicorn().emu_start(uc, address, kSentinel, 0, 0);
    trace_ = nullptr;

    check_uc(unicorn().reg_read_batch(uc, ids.data(), ptrs.data(), kRegSlots), "read the registers");
    for (int i = 0; i < kRegSlots; ++i) regs[size_t(i)] = static_cast<int32_t>(vals[size_t(i)]);
    uint32_t pc = 0;
    unicorn().reg_read(uc, UC_MIPS_REG_PC, &pc);
    if (end_.kind == RefEndKind::returned) {
        if (e != UC_ERR_OK) {
            end_.kind = RefEndKind::error;
            end_.why = std::string(unicorn().strerror(e)) + " at " + hex8(int32_t(end_.pc));
        } else if (pc != kSentinel) {
            end_.kind = RefEndKind::error;
            end_.why = "ended at " + hex8(int32_t(pc)) + " without returning";
        }
    }
    return end_;
}

std::map<uint32_t, uint8_t> RefCpu::written() const {
    std::map<uint32_t, uint8_t> m;
    for (const auto& [a, v] : log_) m[a] = v;
    return m;
}

uint32_t RefCpu::word_at(uint32_t address) const {
    const uint32_t folded = fold_address(address);
    if (folded < image_start_ || folded - image_start_ + 4 > image_.size()) return 0;
    const uint8_t* p = image_.data() + (folded - image_start_);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint8_t RefCpu::original_byte(uint32_t folded) const {
    if (folded >= image_start_ && folded - image_start_ < image_.size()) return image_[folded - image_start_];
    return 0;
}

void RefCpu::restore() {
    const uint32_t image_end = image_start_ + uint32_t(image_.size());
    for (const auto& [a, v] : log_) {
        (void)v;
        const uint8_t b = original_byte(a);
        unicorn().mem_write(uc_, a, &b, 1);
        if (a < image_start_ || a >= image_end) written_pages_.insert(a & ~(kPage - 1));
    }
    log_.clear();
    if (written_pages_.size() > kWrittenPagesMax) {
        for (uint32_t page : written_pages_) madvise(host_ + page, kPage, MADV_DONTNEED);
        written_pages_.clear();
    }
}

}  // namespace w4::check
