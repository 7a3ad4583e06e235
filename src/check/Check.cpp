#include "check/Check.h"

#include <algorithm>

#include "check/Losses.h"
#include "toolkit/HexTools.h"

namespace w4::check {

namespace {

constexpr int kV0 = 2, kV1 = 3, kK0 = 26, kK1 = 27, kSp = 29, kRa = 31;
constexpr int kExcOverflow = 21;
// BASIC statements a run may take per firmware instruction, and beyond them: a support
// routine runs several statements for one instruction. Where the firmware went on to its
// step limit, the BASIC goes on to kBasicPerLimit times it.
constexpr uint64_t kBasicPerInstruction = 16, kBasicSlack = 10000, kBasicPerLimit = 4;
// Statements or instructions a run takes before it looks for itself going round for ever.
constexpr uint64_t kLoopsFrom = 1000;
// What a trace keeps at most.
constexpr size_t kEventsMax = 50000, kLinesMax = 4000000;

// The stack below the routine's own $sp (down to the start of the check's stack): its frame
// and its callees', dead once it returns.
constexpr bool in_Dead_Stack(uint32_t folded) {
    return folded >= (fold_Address(RefCpu::kStackTop) & 0xFFF00000u) && folded < fold_Address(RefCpu::kStackTop);
}

// A folded address as a program would write it: in kseg0 where it can be.
uint32_t shown_Address(uint32_t folded) { return folded < 0x20000000u ? folded | 0x80000000u : folded; }

std::string reg_Text(int r) { return std::string("$") + run::reg_name(r); }

// Registers that must agree where both runs meet a label: all but $zero, $k0, $k1 and $ra
// (a call in the BASIC keeps no return address).
bool regs_Agree(const RegFile& a, const RegFile& b, std::vector<int>* differ = nullptr) {
    bool same = true;
    for (int r = 1; r < kRegSlots; ++r) {
        if (r == kK0 || r == kK1 || r == kRa) continue;
        if (a[size_t(r)] != b[size_t(r)]) {
            same = false;
            if (differ) differ->push_back(r);
        }
    }
    return same;
}

// The register a BASIC line assigns first: ":Ra0 = 5:" -> a0, "mult64 ..." -> hi; -1 for none.
int assigned_Reg(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == ':')) line.remove_prefix(1);
    if (line.substr(0, 7) == "mult64 ") return kRegHi;
    if (line.size() >= 5 && (line[0] == 'R' || line[0] == 'r') && line.substr(3, 2) == " =")
        return run::reg_index(line.substr(1, 2));
    return -1;
}

// A run of the BASIC that came back to a label with the registers and the memory it had there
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

    void watch_Loop(int file_index, long line) {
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
    void on_line(int file_index, long line) override { watch_Loop(file_index, line); }
};

struct Event {
    uint32_t address;
    RegFile regs;
    size_t at;  // BASIC side: how many BASIC lines had run before it
};

// Labels the firmware passes, with its registers there.
struct RefTrace : PcTrace {
    const RefCpu& cpu;
    const std::vector<uint32_t>& labels;
    std::vector<Event> events;
    RefTrace(const RefCpu& c, const std::vector<uint32_t>& l) : cpu(c), labels(l) {}
    void on_pc(uint32_t pc) override {
        if (events.size() < kEventsMax && std::binary_search(labels.begin(), labels.end(), pc))
            events.push_back({pc, cpu.registers_Now(), 0});
    }
};

// The BASIC lines run, the labels passed with the registers there, and the last line that
// changed one watched byte.
struct BasTrace : LoopWatch {
    bool watching = false;
    uint32_t watch = 0;
    uint8_t watch_value = 0;
    long watch_writer = 0;
    std::vector<long> ran;  // the BASIC lines run, in order
    std::vector<Event> events;
    long last = 0;

    BasTrace(const BasLines& lines, const run::Registers& r, const run::Memory& m, uint64_t loops_from)
        : LoopWatch(lines, r, m, loops_from) {}

    void check_Watch() {
        if (!watching) return;
        const uint8_t v = memory.read_byte(watch);
        if (v != watch_value) {
            watch_value = v;
            watch_writer = last;
        }
    }
    void on_line(int file_index, long line) override {
        check_Watch();
        watch_Loop(file_index, line);
        if (file_index != 0) return;
        const size_t l = size_t(line);
        if (l < bl.label_of.size() && bl.label_of[l] && (bl.is_label[l] || last != line - 1) &&
            events.size() < kEventsMax) {
            RegFile r;
            std::copy(regs.r.begin(), regs.r.end(), r.begin());
            events.push_back({bl.label_of[l], r, ran.size()});
        }
        if (ran.size() < kLinesMax) ran.push_back(line);
        last = line;
    }
};

}  // namespace

const char* outcome_Name(Outcome o) {
    switch (o) {
    case Outcome::differs: return "differs";
    case Outcome::stops: return "BASIC stops";
    case Outcome::overflows: return "BASIC overflows";
    case Outcome::agrees: return "agrees";
    case Outcome::not_comparable: return "not comparable";
    }
    return "?";
}

uint64_t basic_Step_Limit(uint64_t firmware_steps, bool firmware_at_limit, uint64_t firmware_limit) {
    return firmware_at_limit ? kBasicPerLimit * firmware_limit : kBasicPerInstruction * firmware_steps + kBasicSlack;
}

Checker::Checker(const run::Program& program, const HalfData& half, const CheckSettings& settings)
    : program_(program), half_(half), settings_(settings), ref_(half.image) {
    layout_.gp = half.boot ? 0x8C00A8C0u : 0x8C191C70u;
    layout_.image_start = 0x8C000000u;
    layout_.image_size = static_cast<uint32_t>(half.image.size());
    map_ = map_Lines(half.bas, half.asm5);
    memory_.load(0x8C000000u, half.image);
    const size_t n = half.bas.size();
    lines_.label_of.assign(n + 2, 0);
    lines_.is_label.assign(n + 2, 0);
    lines_.sub_of.assign(n + 2, -1);
    lines_.callee_of.assign(n + 2, -1);
    std::map<uint32_t, int32_t> sub_at;
    int32_t sub = -1, subs = 0;
    for (size_t l = 1; l <= n; ++l) {
        const std::string& text = half.bas[l - 1];
        if (text.rfind("sub ", 0) == 0) {
            sub = subs++;
            if (const uint32_t a = label_Address(text)) sub_at.emplace(a, sub);
        }
        lines_.sub_of[l] = sub;
        if (text.rfind("end sub", 0) == 0) sub = -1;
        const uint32_t a = label_Address(text);
        if (!a) continue;
        labels_.push_back(a);
        lines_.label_of[l] = a;
        lines_.is_label[l] = 1;
        // a runner that does not stop at label lines meets the label at the line after it
        if (l < n && !label_Address(half.bas[l])) lines_.label_of[l + 1] = a;
    }
    for (size_t l = 1; l <= n; ++l) {
        const std::string& text = half.bas[l - 1];
        if (text.rfind("call s8C", 0) != 0 || text.size() < 14) continue;
        const uint32_t a = label_Address("sub " + text.substr(5, 9) + "()");
        const auto it = sub_at.find(a);
        if (it != sub_at.end()) lines_.callee_of[l] = it->second;
    }
    std::sort(labels_.begin(), labels_.end());
    labels_.erase(std::unique(labels_.begin(), labels_.end()), labels_.end());
}

Checker::~Checker() = default;

std::vector<uint32_t> Checker::routines() const { return program_.subs(); }

RoutineResult Checker::check_Routine(uint32_t address) {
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
        InputFinding f = run_Input(address, n);
        const auto k = size_t(f.outcome);
        ++res.counts[k];
        const bool loss = f.outcome == Outcome::differs || f.outcome == Outcome::stops || f.outcome == Outcome::overflows;
        if (loss && std::none_of(res.losses.begin(), res.losses.end(), [&](const InputFinding& g) { return g.loss == f.loss; }))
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

InputFinding Checker::run_Input(uint32_t address, int n) {
    const InputState in = make_Input(layout_, settings_.seed, address, n);
    InputFinding f;
    f.input = n;
    f.input_text = input_Text(in);

    RegFile rr = in.regs;
    const RefEnd re = ref_.run(address, rr, settings_.step_limit);
    const std::map<uint32_t, uint8_t> rw = ref_.written();
    ref_.restore();

    run::Registers br;
    std::copy(in.regs.begin(), in.regs.end(), br.r.begin());
    const uint64_t limit =
        basic_Step_Limit(re.steps, re.kind == RefEndKind::step_limit, settings_.step_limit);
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
    auto where_Bas = [&] {
        f.bas_line = be.bas_line ? be.bas_line : (in_bas ? be.line : 0);
        if (f.bas_line > 0 && size_t(f.bas_line) < map_.asm_of.size()) f.asm_line = map_.asm_of[size_t(f.bas_line)];
    };
    auto not_Comparable = [&](std::string reason, std::string what) {
        f.outcome = Outcome::not_comparable;
        f.loss = std::move(reason);
        f.what = std::move(what);
        return f;
    };
    const bool ref_fault = re.kind == RefEndKind::trap || re.kind == RefEndKind::exception || re.kind == RefEndKind::error;

    // 1. a stop the translation wrote; one in the support module where the firmware also
    //    takes an exception (an unaligned address) is the same end on both sides
    if (be.kind == run::EndKind::stopped && (in_bas || !ref_fault)) {
        f.outcome = Outcome::stops;
        f.what = "stop at " + be.file + ":" + std::to_string(be.line);
        where_Bas();
        f.loss = name_Loss(Outcome::stops, f.asm_line ? half_.asm5[size_t(f.asm_line - 1)] : "",
                           f.bas_line ? half_.bas[size_t(f.bas_line - 1)] : "");
        return f;
    }
    // 2. what the BASIC does not hold
    if (re.div_by_zero) return not_Comparable("division by zero", "a division by zero at " + hex8(int32_t(re.div_pc)));
    if (re.kind == RefEndKind::wait) return not_Comparable("wait", re.why);
    if (re.cp0) return not_Comparable("coprocessor-0 state", "coprocessor 0 at " + hex8(int32_t(re.cp0_pc)));
    // the BASIC may have run further than the firmware's step limit let it
    if (re.kind == RefEndKind::step_limit && be.kind != run::EndKind::step_limit)
        return not_Comparable("a step limit on one side only",
                              "the firmware reaches the step limit, the BASIC: " + run::describe(be));
    // 3. an overflow the firmware traps on
    if (re.kind == RefEndKind::exception && re.exception == kExcOverflow) {
        if (be.kind == run::EndKind::overflow) {
            f.outcome = Outcome::agrees;
            f.what = "both overflow";
            return f;
        }
        f.outcome = Outcome::differs;
        f.what = "the firmware traps on overflow at " + hex8(int32_t(re.pc)) + ", the BASIC " + run::describe(be);
        where_Bas();
        f.loss = "an addition that traps on overflow goes on in the BASIC (addi, sub)";
        return f;
    }
    if (ref_fault) return not_Comparable("the firmware takes an exception", re.why);
    // 4. Long arithmetic where the firmware wraps
    if (be.kind == run::EndKind::overflow) {
        f.outcome = Outcome::overflows;
        f.what = "overflow at " + be.file + ":" + std::to_string(be.line);
        where_Bas();
        f.loss = name_Loss(Outcome::overflows, f.asm_line ? half_.asm5[size_t(f.asm_line - 1)] : "",
                           f.bas_line ? half_.bas[size_t(f.bas_line - 1)] : "");
        return f;
    }
    if (be.kind == run::EndKind::error) {
        f.outcome = Outcome::stops;
        f.what = run::describe(be);
        where_Bas();
        f.loss = "the BASIC cannot go on: " + line_Shape(be.text);
        return f;
    }
    // 5. runs that do not return: a loop for ever (a poll of a device) is one on both sides
    const bool ref_endless = re.kind == RefEndKind::endless;
    const bool ref_on = ref_endless || re.kind == RefEndKind::step_limit;
    const bool bas_on = be.kind == run::EndKind::step_limit;
    if (ref_on && bas_on) {
        f.outcome = Outcome::agrees;
        f.what = ref_endless && bas_endless ? "both loop for ever" : "both go on to the step limit";
        return f;
    }
    if (ref_endless || bas_endless) {
        f.outcome = Outcome::differs;
        f.what = ref_endless ? "the firmware " + re.why + ", the BASIC returns"
                             : "the BASIC loops for ever at " + half_.bas_name + ":" + std::to_string(be.line) +
                                   ", the firmware returns";
        locate(address, in, f, 0, 0);
        f.loss = name_Loss(Outcome::differs, f.asm_line ? half_.asm5[size_t(f.asm_line - 1)] : "",
                           f.bas_line ? half_.bas[size_t(f.bas_line - 1)] : "");
        return f;
    }
    if (ref_on || bas_on)
        return not_Comparable("a step limit on one side only",
                              ref_on ? "the firmware reaches the step limit, the BASIC returns"
                                     : "the BASIC reaches the step limit (" + std::to_string(limit) +
                                           " statements), the firmware returns");
    // 6. both returned: what they leave
    uint32_t watch_byte = 0;
    bool watch_is_byte = false;
    auto reg_Differs = [&](int r) {
        if (rr[size_t(r)] == br.r[size_t(r)]) return false;
        f.what = reg_Text(r) + ": firmware " + hex8(rr[size_t(r)]) + ", BASIC " + hex8(br.r[size_t(r)]);
        return true;
    };
    bool differs = reg_Differs(kV0) || reg_Differs(kV1) || reg_Differs(kSp);
    for (int r : {kRegHi, kRegLo}) {
        if (differs) break;
        if (br.set[size_t(r)] || rr[size_t(r)] != in.regs[size_t(r)]) differs = reg_Differs(r);
    }
    if (!differs) {
        auto ri = rw.begin();
        auto bi = bw.begin();
        while (ri != rw.end() || bi != bw.end()) {
            uint32_t a;
            if (bi == bw.end() || (ri != rw.end() && ri->first < bi->first)) a = (ri++)->first;
            else if (ri == rw.end() || bi->first < ri->first) a = (bi++)->first;
            else a = (ri++, bi++)->first;
            if (in_Dead_Stack(a)) continue;
            const auto rf = rw.find(a), bf = bw.find(a);
            const uint8_t fv = rf != rw.end() ? rf->second : ref_.original_Byte(a);
            const uint8_t bv = bf != bw.end() ? bf->second : ref_.original_Byte(a);
            if (fv == bv) continue;
            f.what = "byte " + hex8(int32_t(shown_Address(a))) + ": firmware " + hex2_Byte(fv) +
                     (rf == rw.end() ? " (not written)" : "") + ", BASIC " + hex2_Byte(bv) +
                     (bf == bw.end() ? " (not written)" : "");
            watch_byte = a;
            watch_is_byte = true;
            differs = true;
            break;
        }
    }
    if (!differs) {
        f.outcome = Outcome::agrees;
        return f;
    }
    f.outcome = Outcome::differs;
    locate(address, in, f, watch_is_byte ? 1 : 0, watch_byte);
    f.loss = name_Loss(Outcome::differs, f.asm_line ? half_.asm5[size_t(f.asm_line - 1)] : "",
                       f.bas_line ? half_.bas[size_t(f.bas_line - 1)] : "");
    return f;
}

// Runs the input once more on both sides with traces and finds where the two part: the first
// label where they stand at different places (the BASIC line before it decided otherwise), or
// with different registers (the first line since the label before that assigns one of them);
// where they meet every label alike, the line since the last label that assigns a register
// that differs at the end, or the last line that wrote the differing byte.
void Checker::locate(uint32_t address, const InputState& in, InputFinding& f, int32_t watch_is_byte,
                     uint32_t watch_byte) {
    RegFile rr = in.regs;
    RefTrace rt(ref_, labels_);
    const RefEnd re = ref_.run(address, rr, settings_.step_limit, &rt);
    ref_.restore();

    run::Registers br;
    std::copy(in.regs.begin(), in.regs.end(), br.r.begin());
    BasTrace bt(lines_, br, memory_, kLoopsFrom);
    if (watch_is_byte) {
        bt.watching = true;
        bt.watch = watch_byte;
        bt.watch_value = ref_.original_Byte(watch_byte);
    }
    const uint64_t limit = basic_Step_Limit(re.steps, re.kind == RefEndKind::step_limit, settings_.step_limit);
    try {
        run::run_sub(program_, address, br, memory_, limit, &bt);
    } catch (const Endless&) {
    }
    bt.check_Watch();
    memory_.restore();

    // the first line of lines[from, to) that assigns one of regs, else the last
    auto first_Assigning = [&](size_t from, size_t to, const std::vector<int>& regs) -> long {
        for (size_t i = from; i < to && i < bt.ran.size(); ++i) {
            const int r = assigned_Reg(half_.bas[size_t(bt.ran[i] - 1)]);
            if (r >= 0 && std::find(regs.begin(), regs.end(), r) != regs.end()) return bt.ran[i];
            if (r == kRegHi && std::find(regs.begin(), regs.end(), kRegLo) != regs.end()) return bt.ran[i];
        }
        return to > from && to <= bt.ran.size() ? bt.ran[to - 1] : 0;
    };

    long line = 0;
    const size_t common = std::min(rt.events.size(), bt.events.size());
    size_t k = 0;
    for (; k < common && !line; ++k) {
        const Event& a = rt.events[k];
        const Event& b = bt.events[k];
        if (a.address != b.address) {
            line = b.at > 0 && b.at <= bt.ran.size() ? bt.ran[b.at - 1] : 0;
            break;
        }
        std::vector<int> differ;
        if (!regs_Agree(a.regs, b.regs, &differ)) {
            const size_t from = k ? bt.events[k - 1].at : 0;
            line = first_Assigning(from, b.at, differ);
        }
    }
    if (!line && rt.events.size() != bt.events.size() && k == common) {
        // one side passes a label the other does not come to
        if (bt.events.size() > common) {
            const size_t at = bt.events[common].at;
            line = at > 0 && at <= bt.ran.size() ? bt.ran[at - 1] : 0;
        } else if (!bt.ran.empty()) {
            line = bt.ran.back();
        }
    }
    if (!line) {
        std::vector<int> differ;
        RegFile b;
        std::copy(br.r.begin(), br.r.end(), b.begin());
        const size_t from = bt.events.empty() ? 0 : bt.events.back().at;
        if (!regs_Agree(rr, b, &differ)) line = first_Assigning(from, bt.ran.size(), differ);
        else if (watch_is_byte && bt.watch_writer) line = bt.watch_writer;
        else if (!bt.ran.empty()) line = bt.ran.back();
    }
    f.bas_line = line;
    if (line > 0 && size_t(line) < map_.asm_of.size()) f.asm_line = map_.asm_of[size_t(line)];
}

}  // namespace w4::check
