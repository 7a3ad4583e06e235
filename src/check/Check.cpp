#include "check/Check.h"

#include <algorithm>

#include "check/Losses.h"
#include "toolkit/HexTools.h"

namespace w4::check {

namespace {

constexpr int kV0 = 2, kV1 = 3, kK0 = 26, kK1 = 27, kSp = 29, kRa = 31;
constexpr int kExcAdEL = 12, kExcAdES = 13, kExcOverflow = 21;
constexpr int kVbDivByZero = 11, kVbNotDefined = 35;  // "Division by zero", "Sub or Function not defined"
// BASIC statements a run may take per firmware instruction, and beyond them: a support
// routine runs several statements for one instruction. Where the firmware went on to its
// step limit, the BASIC goes on to kBasicPerLimit times it.
constexpr uint64_t kBasicPerInstruction = 16, kBasicSlack = 10000, kBasicPerLimit = 4;
// Statements or instructions a run takes before it looks for itself going round for ever.
constexpr uint64_t kLoopsFrom = 1000;
// What a trace keeps at most.
constexpr size_t kLinesMax = 4000000;

// The stack below the routine's own $sp (down to the start of the check's stack): its frame
// and its callees', dead once it returns.
constexpr bool in_dead_stack(uint32_t folded) {
    return folded >= (fold_address(RefCpu::kStackTop) & 0xFFF00000u) && folded < fold_address(RefCpu::kStackTop);
}

// A folded address as a program would write it: in kseg0 where it can be.
uint32_t shown_address(uint32_t folded) { return folded < 0x20000000u ? folded | 0x80000000u : folded; }

std::string reg_text(int r) { return std::string("$") + run::reg_name(r); }

// A run of the BASIC that came back to a line with the registers and the memory it had there
// before: thrown out of the runner by its trace, as the runner has no other way to end a run
// early.
struct Endless {
    long line;
};

// Watches a BASIC run for going round for ever, once it has run from statements: at every
// 16th jump back to an earlier line of the same sub, within one call of it, the registers
// are compared with those of the last time there, and where they are the same, the memory
// too. The calls are followed from the lines: a call line, then a line of the sub it names,
// is a call; a line of another sub without one is a return.
struct LoopWatch : run::Trace {
    const BasLines& bl;
    const run::Registers& regs;
    const run::Memory& memory;
    uint64_t from = 0, count = 0, back_jumps = 0;
    long prev = 0;
    struct Frame {
        int32_t sub;
        uint64_t id;
    };
    std::vector<Frame> frames;
    uint64_t next_id = 0;
    struct Visit {
        std::array<int32_t, run::kRegCount> regs{};
        bool has_memory = false;
        std::map<uint32_t, uint8_t> memory;
    };
    std::map<std::pair<long, uint64_t>, Visit> visits;

    LoopWatch(const BasLines& lines, const run::Registers& r, const run::Memory& m, uint64_t f)
        : bl(lines), regs(r), memory(m), from(f) {}

    void watch_loop(int file_index, long line) {
        ++count;
        if (file_index != 0 || line <= 0 || size_t(line) >= bl.sub_of.size()) return;
        const int32_t sub = bl.sub_of[size_t(line)];
        bool back = false;
        if (!prev) {
            frames.push_back({sub, next_id++});
        } else {
            const int32_t callee = bl.callee_of[size_t(prev)];
            if (callee >= 0 && sub == callee && (sub != frames.back().sub || line <= prev)) {
                frames.push_back({sub, next_id++});
            } else if (sub != frames.back().sub) {
                while (frames.size() > 1 && frames.back().sub != sub) frames.pop_back();
                frames.back().sub = sub;
            } else {
                back = line < prev;
            }
        }
        prev = line;
        if (!back || count <= from || ++back_jumps % 16 != 0) return;
        Visit& v = visits[{line, frames.back().id}];
        if (regs.r != v.regs) {
            v.regs = regs.r;
            v.has_memory = false;
            return;
        }
        std::map<uint32_t, uint8_t> mem = memory.written();
        if (v.has_memory && mem == v.memory) throw Endless{line};
        v.memory = std::move(mem);
        v.has_memory = true;
    }
    void on_line(int file_index, long line) override { watch_loop(file_index, line); }
};

// Registers whose values both runs should take in the same order: all but $zero, $at (the
// translation's own temporary), $k0, $k1 and $ra (a call in the BASIC keeps no return address).
constexpr bool followed(int r) { return r != 0 && r != 1 && r != kK0 && r != kK1 && r != kRa; }

// What happens to a register during a run, in order. The firmware's: the values it changes
// to, with the instruction that changed it. The BASIC's: every assignment (one of the value it
// held too), with when (how many BASIC lines had run) and the line.
struct FwChange {
    int32_t value;
    uint32_t pc;
    bool constant;  // made by lui, by addiu or ori from $zero or $gp, or by the second half of a lui pair
};

struct BasWrite {
    int32_t value;
    size_t at;
    long line;
};

//   op:6 rs:5 rt:5 imm:16
// Whether the instruction w (after the one before it) loads a constant.
bool loads_constant(uint32_t w, uint32_t before) {
    const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
    if (op == 0x0F) return true;                 // lui
    if (op != 0x09 && op != 0x0D) return false;  // addiu, ori
    if (rs == 0 || rs == 28) return true;        // from $zero, or from $gp (folded to its value)
    return rs == rt && before >> 26 == 0x0F && ((before >> 16) & 31) == rt;  // lui rt / ori rt,rt
}
// The firmware's run: the values its registers take.
struct RefTrace : PcTrace {
    const RefCpu& cpu;
    std::array<std::vector<FwChange>, kRegSlots> changes;
    RegFile prev;
    uint32_t prev_pc = 0;
    RefTrace(const RefCpu& c, const RegFile& start) : cpu(c), prev(start) {}
    void see(const RegFile& now) {
        for (int r = 0; r < kRegSlots; ++r) {
            if (!followed(r) || now[size_t(r)] == prev[size_t(r)] || changes[size_t(r)].size() >= kLinesMax) continue;
            const bool constant = loads_constant(cpu.word_at(prev_pc), cpu.word_at(prev_pc - 4));
            changes[size_t(r)].push_back({now[size_t(r)], prev_pc, constant});
        }
        prev = now;
    }
    void on_pc(uint32_t pc) override {
        see(cpu.registers_now());
        prev_pc = pc;
    }
};

// The BASIC's run: the lines it runs, the assignments to its registers, and the last line
// that changed one watched byte. It clears the runner's marks of registers written before
// each statement, to see which the statement before wrote.
struct BasTrace : LoopWatch {
    run::Registers& live;
    bool watching = false;
    uint32_t watch = 0;
    uint8_t watch_value = 0;
    long watch_writer = 0;
    std::vector<long> ran;  // the BASIC lines run, in order
    std::array<std::vector<BasWrite>, kRegSlots> writes;
    long last = 0;

    BasTrace(const BasLines& lines, run::Registers& r, const run::Memory& m, uint64_t loops_from)
        : LoopWatch(lines, r, m, loops_from), live(r) {
        live.set.fill(false);
    }

    void see() {
        check_watch();
        for (int r = 0; r < kRegSlots; ++r) {
            if (!live.set[size_t(r)]) continue;
            live.set[size_t(r)] = false;
            if (followed(r) && writes[size_t(r)].size() < kLinesMax)
                writes[size_t(r)].push_back({live.r[size_t(r)], ran.size(), last});
        }
    }
    void check_watch() {
        if (!watching) return;
        const uint8_t v = memory.read_byte(watch);
        if (v != watch_value) {
            watch_value = v;
            watch_writer = last;
        }
    }
    void on_line(int file_index, long line) override {
        see();
        watch_loop(file_index, line);
        if (file_index != 0) return;
        if (ran.size() < kLinesMax) ran.push_back(line);
        last = line;
    }
};

// Where the BASIC first leaves what the firmware does with one register. Its changes must be
// the firmware's, in order; only a constant the firmware loads (lui, addiu or ori from $zero or
// $gp, the second half of a lui pair) may have no change of its own in the BASIC, which folded it
// or moved it into its use. A change the firmware does not make is a stray write; a change of
// the firmware's that the BASIC does not make, the BASIC's next assignment that kept the old
// value (or, without one, a write left out).
struct Stray {
    size_t at = SIZE_MAX;  // when (BASIC lines run); SIZE_MAX: nothing strays
    long line = 0;         // the BASIC line; 0 with at set: a write the BASIC leaves out
    uint32_t fw_pc = 0;    // for a write left out: the firmware's instruction
};

// in_routine(pc, line): whether a BASIC line stands in the routine of a firmware address.
template <class InRoutine>
Stray first_stray(const std::vector<FwChange>& fw, const std::vector<BasWrite>& bas, int32_t start, int32_t fw_end,
                  int32_t bas_end, InRoutine in_routine) {
    Stray s;
    size_t i = 0;
    int32_t cur = start;
    std::vector<const BasWrite*> kept;  // the assignments of the old value since the last change
    // the one that stands for the firmware's change fw[k]: the first in the same routine
    auto kept_for = [&](size_t k) {
        for (const BasWrite* w : kept)
            if (in_routine(fw[k].pc, w->line)) return w;
        return kept.front();
    };
    // past the firmware's constants from i on that are not v
    auto past_constants = [&](size_t k, int32_t v) {
        while (k < fw.size() && fw[k].value != v && fw[k].constant) ++k;
        return k;
    };
    for (const BasWrite& w : bas) {
        const size_t k = past_constants(i, w.value);
        const bool found = k < fw.size() && fw[k].value == w.value;
        if (w.value == cur) {
            if (found && k > i && fw[k].constant) {
                i = k + 1;  // constants of the firmware that come back to this value
                kept.clear();
            } else {
                kept.push_back(&w);
            }
            continue;
        }
        if (!found) {
            // the BASIC kept the old value where the firmware changed it, when it goes on with
            // the firmware's change after that one; else this change is the stray one
            const bool missed = !kept.empty() && i + 1 < fw.size() && fw[i + 1].value == w.value;
            const BasWrite& b = missed ? *kept_for(i) : w;
            s.at = b.at;
            s.line = b.line;
            return s;
        }
        i = k + 1;
        cur = w.value;
        kept.clear();
    }
    if (i < fw.size() && fw_end != bas_end) {
        // what is left only constants: moved into their use, and not made at all
        bool constants_left = true;
        for (size_t k = i; k < fw.size(); ++k) constants_left = constants_left && fw[k].constant;
        if (!kept.empty() && !constants_left) {
            const BasWrite* b = kept_for(i);
            s.at = b->at;
            s.line = b->line;
        } else {
            s.at = SIZE_MAX - 1;  // left out: it counts only where nothing strays
            s.fw_pc = fw[i].pc;
        }
    }
    return s;
}

// A line of the BASIC that the runner cannot run, named by what VB would say.
std::string error_loss(const run::RunEnd& e) {
    if (e.vb_error == kVbNotDefined) return "a call of a sub the BASIC file does not have (the other half's)";
    if (e.text.rfind("Label not defined", 0) == 0) return "a jump into another routine (goto a label of another sub)";
    return "the BASIC cannot go on: " + line_shape(e.text);
}

}  // namespace

const char* outcome_name(Outcome o) {
    switch (o) {
    case Outcome::differs:
        return "differs";
    case Outcome::stops:
        return "BASIC stops";
    case Outcome::overflows:
        return "BASIC overflows";
    case Outcome::agrees:
        return "agrees";
    case Outcome::not_comparable:
        return "not comparable";
    }
    return "?";
}

uint64_t basic_step_limit(uint64_t firmware_steps, bool firmware_at_limit, uint64_t firmware_limit) {
    return firmware_at_limit ? kBasicPerLimit * firmware_limit : kBasicPerInstruction * firmware_steps + kBasicSlack;
}

Checker::Checker(const run::Program& program, const HalfData& half, const CheckSettings& settings)
    : program_(program), half_(half), settings_(settings), ref_(half.image) {
    layout_.gp = half.boot ? 0x8C00A8C0u : 0x8C191C70u;  // as Half::gp() writes them
    layout_.image_start = 0x8C000000u;
    layout_.image_size = static_cast<uint32_t>(half.image.size());
    map_ = map_lines(half.bas, half.asm5);
    memory_.load(0x8C000000u, half.image);
    const size_t n = half.bas.size();
    lines_.sub_of.assign(n + 2, -1);
    lines_.callee_of.assign(n + 2, -1);
    std::map<uint32_t, int32_t> sub_at;
    int32_t sub = -1, subs = 0;
    for (size_t l = 1; l <= n; ++l) {
        const std::string& text = half.bas[l - 1];
        if (text.rfind("sub ", 0) == 0) {
            sub = subs++;
            if (const uint32_t a = label_address(text)) sub_at.emplace(a, sub);
        }
        if (text.rfind("sub ", 0) == 0)
            if (const uint32_t a = label_address(text)) sub_starts_.emplace_back(a, sub);
        lines_.sub_of[l] = sub;
        if (text.rfind("end sub", 0) == 0) sub = -1;
    }
    std::sort(sub_starts_.begin(), sub_starts_.end());
    for (size_t l = 1; l <= n; ++l) {
        const std::string& text = half.bas[l - 1];
        if (text.rfind("call s8C", 0) != 0 || text.size() < 14) continue;
        const uint32_t a = label_address("sub " + text.substr(5, 9) + "()");
        const auto it = sub_at.find(a);
        if (it != sub_at.end()) lines_.callee_of[l] = it->second;
    }
}

Checker::~Checker() = default;

std::vector<uint32_t> Checker::routines() const { return program_.subs(); }

RoutineResult Checker::check_routine(uint32_t address) {
    RoutineResult res;
    res.address = address;
    res.sub_line = program_.sub_line(address);
    for (size_t l = size_t(res.sub_line); l >= 1 && l <= half_.bas.size(); ++l) {
        ++res.sub_length;
        if (half_.bas[l - 1].rfind("end sub", 0) == 0) break;
    }
    std::array<bool, kOutcomes> have{};
    std::array<InputFinding, kOutcomes> first;
    for (int n = 0; n < settings_.inputs; ++n) {
        // where the two part is looked for on the first input that differs
        InputFinding f = run_input(address, n, !have[size_t(Outcome::differs)]);
        const auto k = size_t(f.outcome);
        ++res.counts[k];
        res.both_loop += f.both_loop;
        const bool loss =
            f.outcome == Outcome::differs || f.outcome == Outcome::stops || f.outcome == Outcome::overflows;
        if (loss && !f.loss.empty() &&
            std::none_of(res.losses.begin(), res.losses.end(), [&](const InputFinding& g) { return g.loss == f.loss; }))
            res.losses.push_back(f);
        if (!have[k]) {
            have[k] = true;
            first[k] = std::move(f);
        }
    }
    res.verdict = Outcome::not_comparable;
    for (Outcome o : {Outcome::differs, Outcome::stops, Outcome::overflows, Outcome::agrees})
        if (have[size_t(o)]) {
            res.verdict = o;
            break;
        }
    res.shown = first[size_t(res.verdict)];
    // an agreeing routine still says why some inputs could not be compared
    if (res.verdict == Outcome::agrees && have[size_t(Outcome::not_comparable)]) {
        const InputFinding& nc = first[size_t(Outcome::not_comparable)];
        res.aside = nc.loss + ": " + nc.what;
    }
    return res;
}

InputFinding Checker::run_input(uint32_t address, int n, bool find_where) {
    const InputState in = make_input(layout_, settings_.seed, address, n);
    InputFinding f;
    f.input = n;
    f.input_text = describe_input(in);

    RegFile rr = in.regs;
    const RefEnd re = ref_.run(address, rr, settings_.step_limit);
    const std::map<uint32_t, uint8_t> rw = ref_.written();
    ref_.restore();

    run::Registers br;
    std::copy(in.regs.begin(), in.regs.end(), br.r.begin());
    const uint64_t limit = basic_step_limit(re.steps, re.kind == RefEndKind::step_limit, settings_.step_limit);
    run::RunEnd be;
    bool bas_endless = false;
    LoopWatch watch(lines_, br, memory_, kLoopsFrom);
    try {
        be = run::run_sub(program_, address, br, memory_, limit, &watch);
    } catch (const Endless& e) {
        bas_endless = true;
        be.kind = run::EndKind::step_limit;
        be.file = program_.file_name(0);
        be.line = be.bas_line = e.line;
    }
    const std::map<uint32_t, uint8_t> bw = memory_.written();
    memory_.restore();

    const bool in_bas = be.file == program_.file_name(0);
    auto where_bas = [&] {
        f.bas_line = be.bas_line ? be.bas_line : (in_bas ? be.line : 0);
        if (f.bas_line > 0 && size_t(f.bas_line) < map_.asm_of.size()) f.asm_line = map_.asm_of[size_t(f.bas_line)];
    };
    auto not_comparable_because = [&](std::string reason, std::string what) {
        f.outcome = Outcome::not_comparable;
        f.loss = std::move(reason);
        f.what = std::move(what);
        return f;
    };
    const bool ref_fault =
        re.kind == RefEndKind::trap || re.kind == RefEndKind::exception || re.kind == RefEndKind::error;
    auto named = [&](Outcome o) {
        f.outcome = o;
        where_bas();
        f.loss = name_loss(o, f.asm_line ? half_.asm5[size_t(f.asm_line - 1)] : "",
                           f.bas_line ? half_.bas[size_t(f.bas_line - 1)] : "");
        return f;
    };
    // The first byte written outside the dead stack that the two leave differently.
    uint32_t watch_byte = 0;
    auto bytes_differ = [&] {
        for (auto ri = rw.begin(), bi = bw.begin(); ri != rw.end() || bi != bw.end();) {
            uint32_t a;
            if (bi == bw.end() || (ri != rw.end() && ri->first < bi->first))
                a = (ri++)->first;
            else if (ri == rw.end() || bi->first < ri->first)
                a = (bi++)->first;
            else
                a = (ri++, bi++)->first;
            if (in_dead_stack(a)) continue;
            const auto rf = rw.find(a), bf = bw.find(a);
            const uint8_t fv = rf != rw.end() ? rf->second : ref_.original_byte(a);
            const uint8_t bv = bf != bw.end() ? bf->second : ref_.original_byte(a);
            if (fv == bv) continue;
            f.what = "byte " + hex8(int32_t(shown_address(a))) + ": firmware " + hex2_Byte(fv) +
                     (rf == rw.end() ? " (not written)" : "") + ", BASIC " + hex2_Byte(bv) +
                     (bf == bw.end() ? " (not written)" : "");
            watch_byte = a;
            return true;
        }
        return false;
    };

    // 1. a stop the translation wrote, or a line the BASIC cannot run (whatever the firmware
    //    meets later, the BASIC does not get past it)
    if (be.kind == run::EndKind::stopped && in_bas) {
        f.what = "stop at " + be.file + ":" + std::to_string(be.line);
        return named(Outcome::stops);
    }
    if (be.kind == run::EndKind::error && be.vb_error != kVbDivByZero) {
        f.what = run::describe(be);
        named(Outcome::stops);
        if (f.loss.rfind("stops at ", 0) == 0) f.loss = error_loss(be);
        return f;
    }
    // 2. what the BASIC does not hold
    if (re.div_by_zero)
        return not_comparable_because("division by zero", "a division by zero at " + hex8(int32_t(re.div_pc)));
    if (re.kind == RefEndKind::wait) return not_comparable_because("wait", re.why);
    if (re.cp0) return not_comparable_because("coprocessor-0 state", "coprocessor 0 at " + hex8(int32_t(re.cp0_pc)));
    // the BASIC may have run further than the firmware's step limit let it
    if (re.kind == RefEndKind::step_limit && be.kind != run::EndKind::step_limit)
        return not_comparable_because("a step limit on one side only",
                                      "the firmware reaches the step limit, the BASIC: " + run::describe(be));
    // 3. ends of the firmware the BASIC shares: an overflow that traps, a word or half at an
    //    address that is no multiple of its size (the support module stops there); what was
    //    written before must agree
    if (re.kind == RefEndKind::exception && re.exception == kExcOverflow) {
        if (be.kind != run::EndKind::overflow) {
            f.outcome = Outcome::differs;
            f.what = "the firmware traps on overflow at " + hex8(int32_t(re.pc)) + ", the BASIC " + run::describe(be);
            where_bas();
            f.loss = "an addition that traps on overflow goes on in the BASIC (addi, sub)";
            return f;
        }
        f.what = "both overflow";
    } else if (re.kind == RefEndKind::exception && (re.exception == kExcAdEL || re.exception == kExcAdES) &&
               be.kind == run::EndKind::stopped && be.text.find("address error") != std::string::npos) {
        f.what = "both stop at an unaligned address";
    } else if (ref_fault) {
        return not_comparable_because("the firmware takes an exception", re.why);
    }
    if (!f.what.empty()) {
        const std::string both = f.what;
        if (!bytes_differ()) {
            f.outcome = Outcome::agrees;
            return f;
        }
        f.what += " (" + both + ")";
        f.outcome = Outcome::differs;
        if (find_where) where_parted(address, in, f, -1, true, watch_byte);
        return f;
    }
    // 4. Long arithmetic where the firmware wraps
    if (be.kind == run::EndKind::overflow) {
        f.what = "overflow at " + be.file + ":" + std::to_string(be.line);
        return named(Outcome::overflows);
    }
    // a stop of the support module (an unaligned address), or a division by zero, where the
    // firmware went on: the two parted before it
    if (be.kind == run::EndKind::stopped || be.kind == run::EndKind::error) {
        f.outcome = Outcome::differs;
        f.what = "the BASIC " +
                 (be.kind == run::EndKind::stopped ? "stops at " + be.file + ":" + std::to_string(be.line)
                                                   : run::describe(be)) +
                 ", the firmware " + (re.kind == RefEndKind::endless ? re.why : "returns");
        if (find_where) where_parted(address, in, f, -1, false, 0);
        return f;
    }
    // 5. runs that do not return: a loop for ever (a poll of a device) is one on both sides
    const bool ref_endless = re.kind == RefEndKind::endless;
    const bool ref_on = ref_endless || re.kind == RefEndKind::step_limit;
    const bool bas_on = be.kind == run::EndKind::step_limit;
    if (ref_on && bas_on) {
        f.outcome = Outcome::agrees;
        f.both_loop = ref_endless && bas_endless;
        f.what = f.both_loop ? "both loop for ever" : "both go on to the step limit";
        return f;
    }
    if (ref_endless || bas_endless) {
        f.outcome = Outcome::differs;
        f.what = ref_endless ? "the firmware " + re.why + ", the BASIC returns"
                             : "the BASIC loops for ever at " + half_.bas_name + ":" + std::to_string(be.line) +
                                   ", the firmware returns";
        if (find_where) where_parted(address, in, f, -1, false, 0);
        return f;
    }
    if (ref_on || bas_on)
        return not_comparable_because("a step limit on one side only",
                                      ref_on ? "the firmware reaches the step limit, the BASIC returns"
                                             : "the BASIC reaches the step limit (" + std::to_string(limit) +
                                                   " statements), the firmware returns");
    // 6. both returned: what they leave
    int effect_reg = -1;
    auto reg_differs = [&](int r) {
        if (rr[size_t(r)] == br.r[size_t(r)]) return false;
        f.what = reg_text(r) + ": firmware " + hex8(rr[size_t(r)]) + ", BASIC " + hex8(br.r[size_t(r)]);
        effect_reg = r;
        return true;
    };
    bool differs = reg_differs(kV0) || reg_differs(kV1) || reg_differs(kSp);
    for (int r : {kRegHi, kRegLo}) {
        if (differs) break;
        if (br.set[size_t(r)] || rr[size_t(r)] != in.regs[size_t(r)]) differs = reg_differs(r);
    }
    const bool watch_is_byte = !differs && bytes_differ();
    differs = differs || watch_is_byte;
    if (!differs) {
        f.outcome = Outcome::agrees;
        return f;
    }
    f.outcome = Outcome::differs;
    if (find_where) where_parted(address, in, f, effect_reg, watch_is_byte, watch_byte);
    return f;
}

// Runs the input once more on both sides with traces and finds where the two part: the first
// BASIC line that strays from what the firmware does with a register (first_stray); where
// none does, the last line that wrote the differing byte. A register the firmware sets and
// the BASIC never does is a loss of its own.
void Checker::where_parted(uint32_t address, const InputState& in, InputFinding& f, int effect_reg, bool watch_is_byte,
                           uint32_t watch_byte) {
    RegFile rr = in.regs;
    RegFile start = in.regs;
    start[kRa] = int32_t(RefCpu::kSentinel);
    RefTrace rt(ref_, start);
    const RefEnd re = ref_.run(address, rr, settings_.step_limit, &rt);
    rt.see(rr);
    ref_.restore();

    run::Registers br;
    std::copy(in.regs.begin(), in.regs.end(), br.r.begin());
    BasTrace bt(lines_, br, memory_, kLoopsFrom);
    if (watch_is_byte) {
        bt.watching = true;
        bt.watch = watch_byte;
        bt.watch_value = ref_.original_byte(watch_byte);
    }
    const uint64_t limit = basic_step_limit(re.steps, re.kind == RefEndKind::step_limit, settings_.step_limit);
    try {
        run::run_sub(program_, address, br, memory_, limit, &bt);
    } catch (const Endless&) {
    }
    bt.see();
    memory_.restore();

    // the routine of a firmware address: the last sub that starts at or before it
    auto in_routine = [&](uint32_t pc, long line) {
        auto it = std::upper_bound(sub_starts_.begin(), sub_starts_.end(), std::make_pair(pc, INT32_MAX));
        if (it == sub_starts_.begin() || line <= 0 || size_t(line) >= lines_.sub_of.size()) return false;
        return std::prev(it)->second == lines_.sub_of[size_t(line)];
    };
    // the earliest stray of any register
    size_t when = SIZE_MAX;
    long line = 0;
    std::vector<std::pair<int, uint32_t>> left_out;  // registers the BASIC leaves, with the firmware's instruction
    for (int r = 0; r < kRegSlots; ++r) {
        if (!followed(r)) continue;
        const Stray st = first_stray(rt.changes[size_t(r)], bt.writes[size_t(r)], in.regs[size_t(r)], rr[size_t(r)],
                                     br.r[size_t(r)], in_routine);
        if (st.at != SIZE_MAX && !st.line) left_out.emplace_back(r, st.fw_pc);
        if (st.at >= when || !st.line) continue;
        when = st.at;
        line = st.line;
    }
    // where nothing strays: a register the firmware sets and the BASIC never does, when it is
    // the one that differs, or the one the line that wrote the differing byte stored
    auto kept_where_changed = [&](int r, uint32_t pc, long at_line) {
        f.what += " (the firmware sets " + reg_text(r) + " at " + hex8(int32_t(pc)) + ", the BASIC leaves it)";
        f.loss = "an assignment left out (the firmware sets the register, the BASIC not)";
        f.bas_line = at_line;
        if (at_line > 0 && size_t(at_line) < map_.asm_of.size()) f.asm_line = map_.asm_of[size_t(at_line)];
    };
    if (!line) {
        for (const auto& [r, pc] : left_out) {
            if (r == effect_reg) return kept_where_changed(r, pc, 0);
            if (watch_is_byte && bt.watch_writer > 0 &&
                half_.bas[size_t(bt.watch_writer - 1)].find("R" + std::string(run::reg_name(r))) != std::string::npos)
                return kept_where_changed(r, pc, bt.watch_writer);
        }
    }
    if (!line && watch_is_byte) line = bt.watch_writer;
    if (!line && !bt.ran.empty()) line = bt.ran.back();
    f.bas_line = line;
    if (line > 0 && size_t(line) < map_.asm_of.size()) f.asm_line = map_.asm_of[size_t(line)];
    f.loss = name_loss(Outcome::differs, f.asm_line ? half_.asm5[size_t(f.asm_line - 1)] : "",
                       f.bas_line ? half_.bas[size_t(f.bas_line - 1)] : "");
}

}  // namespace w4::check
