// Running a sub of the compact form: statements in order, jumps by index, calls by recursion
// with a frame of slots per call. A run-time error of the BASIC (Overflow, Division by zero,
// a stop, the step limit) unwinds to run_sub, which reports it with its line.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "run/BasicCode.h"
#include "run/BasicRun.h"

namespace w4::run {

using namespace detail;

// ---- registers --------------------------------------------------------------------------

namespace {

// A comparison of the BASIC: = <> < > <= >=.
template <class T>
bool compare(Cmp c, const T& x, const T& y) {
    switch (c) {
    case Cmp::eq:
        return x == y;
    case Cmp::ne:
        return x != y;
    case Cmp::lt:
        return x < y;
    case Cmp::gt:
        return x > y;
    case Cmp::le:
        return x <= y;
    case Cmp::ge:
        return x >= y;
    }
    return false;
}

// The names after "R" in the BASIC, by MIPS number; hi and lo after them.
constexpr const char* kRegNames[kRegCount] = {"00", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3",
                                              "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7",
                                              "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra", "hi", "lo"};

}  // namespace

int reg_index(std::string_view name) {
    if (name.size() == 4 && (name[0] | 0x20) == 'z' && (name[1] | 0x20) == 'e' && (name[2] | 0x20) == 'r' &&
        (name[3] | 0x20) == 'o')
        return 0;
    if (name.size() != 2) return -1;
    // The two characters, lower case, as 0-9 and a-z, index a table made once.
    static const auto table = [] {
        std::array<int8_t, 36 * 36> t;
        t.fill(-1);
        auto code = [](char ch) { return ch <= '9' ? ch - '0' : ch - 'a' + 10; };
        for (int i = 0; i < kRegCount; ++i)
            t[static_cast<size_t>(code(kRegNames[i][0]) * 36 + code(kRegNames[i][1]))] = static_cast<int8_t>(i);
        return t;
    }();
    int k[2];
    for (int i = 0; i < 2; ++i) {
        const char ch = name[static_cast<size_t>(i)];
        if (ch >= '0' && ch <= '9')
            k[i] = ch - '0';
        else if (ch >= 'a' && ch <= 'z')
            k[i] = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'Z')
            k[i] = ch - 'A' + 10;
        else
            return -1;
    }
    return table[static_cast<size_t>(k[0] * 36 + k[1])];
}

const char* reg_name(int index) { return index >= 0 && index < kRegCount ? kRegNames[index] : "??"; }

// ---- memory -----------------------------------------------------------------------------

Memory::Memory(const Memory& other) : log_(other.log_) {
    for (size_t b = 0; b < blocks_.size(); ++b) {
        if (!other.blocks_[b]) continue;
        blocks_[b] = std::make_unique<Block>();
        for (size_t p = 0; p < blocks_[b]->size(); ++p)
            if ((*other.blocks_[b])[p]) (*blocks_[b])[p] = std::make_unique<Page>(*(*other.blocks_[b])[p]);
    }
}

Memory& Memory::operator=(const Memory& other) {
    if (this != &other) {
        Memory copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Memory::Page& Memory::page_at(uint32_t a) {
    auto& block = blocks_[a >> kBlockShift];
    if (!block) block = std::make_unique<Block>();
    auto& page = (*block)[(a >> kPageShift) & kPageMask];
    if (!page) page = std::make_unique<Page>();
    return *page;
}

void Memory::load(uint32_t address, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint32_t a = fold(address + static_cast<uint32_t>(i));
        page_at(a).bytes[a & kByteMask] = bytes[i];
    }
}

void Memory::write_byte(uint32_t address, uint8_t value) {
    const uint32_t a = fold(address);
    Page& page = page_at(a);
    const uint32_t i = a & kByteMask;
    uint64_t& bits = page.written[i >> 6];
    const uint64_t bit = uint64_t{1} << (i & 63);
    if (!(bits & bit)) {
        bits |= bit;
        log_.push_back(Undo{a, page.bytes[i]});
    }
    page.bytes[i] = value;
}

std::map<uint32_t, uint8_t> Memory::written() const {
    std::map<uint32_t, uint8_t> out;
    for (const Undo& u : log_) out.emplace(u.address, read_byte(u.address));
    return out;
}

void Memory::restore() {
    for (const Undo& u : log_) {
        Page& page = page_at(u.address);
        const uint32_t i = u.address & kByteMask;
        page.bytes[i] = u.old;
        page.written[i >> 6] &= ~(uint64_t{1} << (i & 63));
    }
    log_.clear();
}

// ---- the machine ------------------------------------------------------------------------

namespace {

struct Slot {
    int32_t l = 0;
    double d = 0;
    std::string_view s;
};

// How a run ends early; thrown from wherever it happens, caught by run_sub.
struct Ending {
    EndKind kind;
    int vb_error;
    std::string text;  // for an error: what went wrong; otherwise empty (the line's text is used)
};

constexpr int kMaxDepth = 1000;  // nested calls before "Out of stack space"

class Machine {
public:
    Machine(const Code& code, Registers& regs, Memory& memory, uint64_t limit, Trace* trace)
        : c_(code), regs_(regs), mem_(memory), limit_(limit), trace_(trace), globals_(code.globals.size()) {
        stack_.reserve(4096);
    }

    void run(int32_t proc) { call(proc, 0, 0); }

    uint64_t steps = 0;
    int32_t pc = -1;      // the statement running
    int32_t bas_pc = -1;  // the statement of the BASIC file running (file 0)

private:
    [[noreturn]] void overflow() { throw Ending{EndKind::overflow, 6, "Overflow"}; }
    [[noreturn]] void error(int vb, std::string text) { throw Ending{EndKind::error, vb, std::move(text)}; }

    int32_t checked(int64_t v) {
        if (v < INT32_MIN || v > INT32_MAX) overflow();
        return static_cast<int32_t>(v);
    }

    // CLng: half to even, and Overflow outside a Long.
    int32_t to_long(double d) {
        if (std::isnan(d)) overflow();
        const double r = std::nearbyint(d);  // the default rounding: to nearest, ties to even
        if (r < -2147483648.0 || r > 2147483647.0) overflow();
        return static_cast<int32_t>(r);
    }

    Slot& local(int32_t slot) { return stack_[base_ + static_cast<size_t>(slot)]; }

    int32_t ev_l(int32_t n);
    double ev_d(int32_t n);
    std::string_view ev_s(int32_t n);
    Slot ev(int32_t n, Type t) {
        Slot s;
        switch (t) {
        case Type::int_:
        case Type::long_:
            s.l = ev_l(n);
            break;
        case Type::dbl:
            s.d = ev_d(n);
            break;
        case Type::str:
            s.s = ev_s(n);
            break;
        case Type::none:
            break;
        }
        return s;
    }
    Slot call(int32_t proc, int32_t first_arg, int32_t count);
    void exec(const Proc& p);

    const Code& c_;
    Registers& regs_;
    Memory& mem_;
    const uint64_t limit_;
    Trace* trace_;
    std::vector<Slot> globals_;
    std::vector<Slot> stack_;
    size_t base_ = 0;
    int depth_ = 0;
};

int32_t Machine::ev_l(int32_t index) {
    const Node& n = c_.nodes[static_cast<size_t>(index)];
    switch (n.op) {
    case NodeOp::lit_long:
        return n.a;
    case NodeOp::reg:
        return regs_.r[static_cast<size_t>(n.a)];
    case NodeOp::local:
        return local(n.a).l;
    case NodeOp::global:
        return globals_[static_cast<size_t>(n.a)].l;
    case NodeOp::element: {
        const int32_t i = ev_l(n.c);
        if (i < 0 || i >= n.b) error(9, "Subscript out of range");
        return globals_[static_cast<size_t>(n.a + i)].l;
    }
    case NodeOp::undefined:
        error(n.c, std::string(c_.text(n.a, n.b)));
    case NodeOp::neg:
        return checked(-static_cast<int64_t>(ev_l(n.a)));
    case NodeOp::not_:
        return ~ev_l(n.a);
    case NodeOp::add:
        return checked(static_cast<int64_t>(ev_l(n.a)) + ev_l(n.b));
    case NodeOp::sub:
        return checked(static_cast<int64_t>(ev_l(n.a)) - ev_l(n.b));
    case NodeOp::mul:
        return checked(static_cast<int64_t>(ev_l(n.a)) * ev_l(n.b));
    case NodeOp::idiv: {
        const int64_t x = ev_l(n.a), y = ev_l(n.b);
        if (y == 0) error(11, "Division by zero");
        return checked(x / y);
    }
    case NodeOp::mod: {
        const int64_t x = ev_l(n.a), y = ev_l(n.b);
        if (y == 0) error(11, "Division by zero");
        return static_cast<int32_t>(x % y);
    }
    case NodeOp::and_:
        return ev_l(n.a) & ev_l(n.b);
    case NodeOp::or_:
        return ev_l(n.a) | ev_l(n.b);
    case NodeOp::xor_:
        return ev_l(n.a) ^ ev_l(n.b);
    case NodeOp::cmp_long: {
        const int32_t x = ev_l(n.a), y = ev_l(n.b);
        return compare(static_cast<Cmp>(n.c), x, y) ? -1 : 0;
    }
    case NodeOp::cmp_dbl: {
        const double x = ev_d(n.a), y = ev_d(n.b);
        return compare(static_cast<Cmp>(n.c), x, y) ? -1 : 0;
    }
    case NodeOp::cmp_str: {
        const int k = ev_s(n.a).compare(ev_s(n.b));
        return compare(static_cast<Cmp>(n.c), k, 0) ? -1 : 0;
    }
    case NodeOp::to_long:
        return to_long(ev_d(n.a));
    case NodeOp::chk16: {
        const int32_t v = ev_l(n.a);
        if (v < -32768 || v > 32767) overflow();
        return v;
    }
    case NodeOp::iif: {
        const int32_t cond = ev_l(n.a);
        const int32_t x = ev_l(c_.args[static_cast<size_t>(n.b)]);
        const int32_t y = ev_l(c_.args[static_cast<size_t>(n.b) + 1]);
        return cond ? x : y;
    }
    case NodeOp::len:
        return static_cast<int32_t>(ev_s(n.a).size());
    case NodeOp::asc: {
        const std::string_view s = ev_s(n.a);
        if (s.empty()) error(5, "Invalid procedure call or argument (Asc of an empty string)");
        return static_cast<unsigned char>(s[0]);
    }
    case NodeOp::instr: {
        const int32_t start = ev_l(n.a);
        const std::string_view s = ev_s(n.b), f = ev_s(n.c);
        if (start < 1) error(5, "Invalid procedure call or argument (InStr start below 1)");
        if (static_cast<size_t>(start) > s.size() + 1) return 0;
        const size_t at = s.find(f, static_cast<size_t>(start - 1));
        return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
    }
    case NodeOp::call:
        return call(n.a, n.b, n.c).l;
    case NodeOp::read_byte:
        return mem_.read_byte(static_cast<uint32_t>(ev_l(n.a)));
    default:
        break;
    }
    error(0, "runner: a node of the wrong type");
}

double Machine::ev_d(int32_t index) {
    const Node& n = c_.nodes[static_cast<size_t>(index)];
    switch (n.op) {
    case NodeOp::lit_dbl:
        return c_.doubles[static_cast<size_t>(n.a)];
    case NodeOp::local:
        return local(n.a).d;
    case NodeOp::global:
        return globals_[static_cast<size_t>(n.a)].d;
    case NodeOp::to_dbl:
        return ev_l(n.a);
    case NodeOp::fadd:
        return ev_d(n.a) + ev_d(n.b);
    case NodeOp::fsub:
        return ev_d(n.a) - ev_d(n.b);
    case NodeOp::fmul:
        return ev_d(n.a) * ev_d(n.b);
    case NodeOp::fneg:
        return -ev_d(n.a);
    case NodeOp::fdiv: {
        const double x = ev_d(n.a), y = ev_d(n.b);
        if (y == 0) {
            if (x == 0) overflow();  // VB: 0 / 0 is Overflow
            error(11, "Division by zero");
        }
        return x / y;
    }
    case NodeOp::fpow:
        return std::pow(ev_d(n.a), ev_d(n.b));
    case NodeOp::int_dbl:
        return std::floor(ev_d(n.a));
    case NodeOp::iif: {
        const int32_t cond = ev_l(n.a);
        const double x = ev_d(c_.args[static_cast<size_t>(n.b)]);
        const double y = ev_d(c_.args[static_cast<size_t>(n.b) + 1]);
        return cond ? x : y;
    }
    case NodeOp::call:
        return call(n.a, n.b, n.c).d;
    default:
        break;
    }
    error(0, "runner: a node of the wrong type");
}

std::string_view Machine::ev_s(int32_t index) {
    const Node& n = c_.nodes[static_cast<size_t>(index)];
    switch (n.op) {
    case NodeOp::lit_str:
        return c_.text(n.a, n.b);
    case NodeOp::local:
        return local(n.a).s;
    case NodeOp::global:
        return globals_[static_cast<size_t>(n.a)].s;
    case NodeOp::mid: {
        const std::string_view s = ev_s(n.a);
        const int32_t start = ev_l(n.b);
        const int32_t count = n.c < 0 ? INT32_MAX : ev_l(n.c);
        if (start < 1 || count < 0) error(5, "Invalid procedure call or argument (Mid)");
        if (static_cast<size_t>(start) > s.size()) return {};
        return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
    }
    case NodeOp::iif: {
        const int32_t cond = ev_l(n.a);
        const std::string_view x = ev_s(c_.args[static_cast<size_t>(n.b)]);
        const std::string_view y = ev_s(c_.args[static_cast<size_t>(n.b) + 1]);
        return cond ? x : y;
    }
    case NodeOp::call:
        return call(n.a, n.b, n.c).s;
    default:
        break;
    }
    error(0, "runner: a node of the wrong type");
}

Slot Machine::call(int32_t proc, int32_t first_arg, int32_t count) {
    const Proc& p = c_.procs[static_cast<size_t>(proc)];
    if (depth_ >= kMaxDepth) error(28, "Out of stack space");
    // The new frame, made before its arguments are worked out in the caller's frame: a call
    // among them puts its own frame above this one and takes it away again.
    const size_t frame = stack_.size();
    stack_.resize(frame + p.slots.size());
    for (int32_t i = 0; i < count; ++i) {
        const Slot v = ev(c_.args[static_cast<size_t>(first_arg + i)], p.params[static_cast<size_t>(i)]);
        stack_[frame + static_cast<size_t>(i)] = v;
    }
    const int32_t saved_pc = pc, saved_bas = bas_pc;
    const size_t saved_base = base_;
    base_ = frame;
    ++depth_;
    exec(p);
    --depth_;
    Slot result;
    if (p.result_slot >= 0) result = stack_[frame + static_cast<size_t>(p.result_slot)];
    stack_.resize(frame);
    base_ = saved_base;
    pc = saved_pc;
    bas_pc = saved_bas;
    return result;
}

void Machine::exec(const Proc& p) {
    int32_t at = p.first;
    for (;;) {
        const Stmt& s = c_.stmts[static_cast<size_t>(at)];
        pc = at;
        if (s.counts) {
            if (steps >= limit_) throw Ending{EndKind::step_limit, 0, {}};
            ++steps;
            if (s.file == 0) bas_pc = at;
            if (trace_) trace_->on_line(s.file, s.line);
        }
        ++at;
        switch (s.op) {
        case StmtOp::nop:
            break;
        case StmtOp::set_reg: {
            const int32_t v = ev_l(s.b);
            if (s.a != 0) {
                regs_.r[static_cast<size_t>(s.a)] = v;
                regs_.set[static_cast<size_t>(s.a)] = true;
            }
            break;
        }
        case StmtOp::set_local: {
            const Type t = p.slots[static_cast<size_t>(s.a)];
            const Slot v = ev(s.b, t);
            local(s.a) = v;
            break;
        }
        case StmtOp::set_global: {
            const Slot v = ev(s.b, c_.globals[static_cast<size_t>(s.a)]);
            globals_[static_cast<size_t>(s.a)] = v;
            break;
        }
        case StmtOp::set_element: {
            const Node& e = c_.nodes[static_cast<size_t>(s.a)];
            const int32_t i = ev_l(e.c);
            const int32_t v = ev_l(s.b);
            if (i < 0 || i >= e.b) error(9, "Subscript out of range");
            globals_[static_cast<size_t>(e.a + i)].l = v;
            break;
        }
        case StmtOp::call:
            call(s.a, s.b, s.c);
            break;
        case StmtOp::write_byte: {
            const int32_t address = ev_l(s.a);
            const int32_t value = ev_l(s.b);
            mem_.write_byte(static_cast<uint32_t>(address), static_cast<uint8_t>(value & 0xFF));
            break;
        }
        case StmtOp::go:
            at = s.a;
            break;
        case StmtOp::if_not:
            if (ev_l(s.a) == 0) at = s.b;
            break;
        case StmtOp::stop:
            throw Ending{EndKind::stopped, 0, {}};
        case StmtOp::exit_proc:
            return;
        case StmtOp::fail:
            error(s.c, std::string(c_.text(s.a, s.b)));
        }
    }
}

}  // namespace

std::string describe(const RunEnd& end) {
    const std::string where = end.file + ":" + std::to_string(end.line);
    switch (end.kind) {
    case EndKind::returned:
        return "returned";
    case EndKind::stopped:
        return "stopped at line " + std::to_string(end.line) + " of " + end.file;
    case EndKind::overflow:
        return "run-time error 6 (Overflow) at " + where;
    case EndKind::step_limit:
        return "step limit reached at " + where;
    case EndKind::error:
        if (end.vb_error) return "run-time error " + std::to_string(end.vb_error) + " (" + end.text + ") at " + where;
        return end.text + " at " + where;
    }
    return "?";
}

RunEnd run_sub(const Program& program, uint32_t address, Registers& regs, Memory& memory, uint64_t step_limit,
               Trace* trace) {
    const Code& code = program.code();
    RunEnd end;
    auto it = code.sub_by_address.find(address);
    if (it == code.sub_by_address.end()) {
        end.kind = EndKind::error;
        end.file = code.files[0];
        char name[16];
        std::snprintf(name, sizeof name, "s%08X", address);
        end.text = std::string("Sub or Function not defined: ") + name;
        end.vb_error = 35;
        return end;
    }
    regs.r[0] = 0;
    Machine m(code, regs, memory, step_limit, trace);
    try {
        m.run(it->second);
        end.kind = EndKind::returned;
    } catch (const Ending& e) {
        end.kind = e.kind;
        end.vb_error = e.vb_error;
        const Stmt& s = code.stmts[static_cast<size_t>(m.pc)];
        end.file = code.files[s.file];
        end.line = s.line;
        const std::string_view text = code.line(s.file, s.line);
        end.text = e.kind == EndKind::error ? e.text : std::string(text);
        end.bas_line = m.bas_pc >= 0 ? code.stmts[static_cast<size_t>(m.bas_pc)].line : 0;
    }
    end.steps = m.steps;
    return end;
}

}  // namespace w4::run
