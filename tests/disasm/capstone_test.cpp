// Our listings against capstone (MIPS32, little-endian), a disassembler written elsewhere.
// For every sampled word whose mnemonic our formatter knows, the mnemonic and the operands
// (registers, immediates, branch and jump targets) must agree with capstone's decoding.
//
// capstone prints aliases; they are mapped back to the instruction they stand for:
//   move rd,rs -> or/addu rd,rs,$zero     not rd,rs -> nor rd,rs,$zero
//   neg rd,rt  -> sub rd,$zero,rt         negu rd,rt -> subu rd,$zero,rt
//   b t        -> beq $zero,$zero,t       beqz rs,t -> beq rs,$zero,t    bnez rs,t -> bne rs,$zero,t
//   ehb / ssnop / pause -> sll $zero,$zero,3 / 1 / 5
//   jalr rs    -> jalr $ra,rs             jr rs (funct 9) -> jalr $zero,rs
//              div/divu print a $zero that the operands do not hold
//
// Differences that our output intends, each checked the way its comment says:
//   flagged   a listing "mnemonic?" marks unused fields that are not zero; it has no operands.
//             capstone either refuses the word or reads the same mnemonic (or its ".hb" form).
//   rfe       the MIPS I return from exception: capstone's MIPS32 mode does not know it.
//   break     the listing is a fixed text ("break 1C0" / "break????"), not the code field.
//   rdhwr     written exactly as ext, so its listing begins with "ext"; operands rt and rd
//             are compared. capstone knows hardware register 29 only and refuses the others.
//   c0 select mtc0/mfc0 listings show rt and rd only, not the select field.
//   mfc0 funct  bits 5..3 of mfc0 are not among the fields that flag it; capstone refuses it.
//   halt      addi with $00, nor with rs not $00, add: the run stops there by design.
//   jump target  ours is 0x80000000 + 4 * index, capstone's takes the top bits of the next
//             address; both agree for every address of the firmware (0x8C...), and the check
//             below holds that.
#include <capstone/capstone.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "DisasmFixture.h"
#include "disasm/Templates.h"
#include "toolkit/Text.h"

using namespace w4;
using namespace w4::test;

namespace {

struct Op {
    char kind;  // 'r' register, 'i' immediate or target, 'm' base register + displacement
    int64_t v;
    int base = 0;
    bool operator==(const Op&) const = default;
};

struct Insn {
    std::string mnemonic;
    std::vector<Op> ops;
};

std::string show(const Insn& x) {
    std::ostringstream s;
    s << x.mnemonic;
    for (const Op& o : x.ops) {
        if (o.kind == 'r')
            s << " r" << o.v;
        else if (o.kind == 'i')
            s << " #" << std::hex << o.v << std::dec;
        else
            s << " " << std::hex << o.v << std::dec << "(r" << o.base << ")";
    }
    return s.str();
}

int gpr_of(std::string_view name) {
    static const char* names[] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                  "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                  "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
    for (int i = 0; i < 32; ++i)
        if (name == names[i]) return i;
    if (name == "s8") return 30;
    return -1;
}

int our_reg(std::string_view tok) {
    for (int i = 0; i < 32; ++i)
        if (tok == name_Reg(i)) return i;
    ADD_FAILURE() << "not a register: " << tok;
    return -1;
}

const std::set<std::string> kImm16 = {"lui", "addi", "addiu", "andi", "ori", "xori", "slti", "sltiu"};
const std::set<std::string> kMem = {"sw", "sh", "sb", "lw", "lbu", "lb", "lh", "lhu"};
const std::set<std::string> kBranch1 = {"blez", "bgez", "bgtz", "bltz"};
const std::set<std::string> kBranch2 = {"beq", "bne"};
const std::set<std::string> kShift = {"sll", "sra", "srl"};

class Capstone {
public:
    Capstone() {
        ok_ = cs_open(CS_ARCH_MIPS, cs_mode(CS_MODE_MIPS32 | CS_MODE_LITTLE_ENDIAN), &h_) == CS_ERR_OK;
        if (ok_) cs_option(h_, CS_OPT_DETAIL, CS_OPT_ON);
    }
    ~Capstone() {
        if (ok_) cs_close(&h_);
    }
    bool ok() const { return ok_; }

    // capstone's reading, aliases mapped back; nullopt when it refuses the word.
    std::optional<Insn> decode(uint32_t word, uint32_t addr) {
        uint8_t b[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        cs_insn* in = nullptr;
        if (cs_disasm(h_, b, 4, addr, 1, &in) != 1) return std::nullopt;
        Insn x{in->mnemonic, {}};
        const cs_mips& m = in->detail->mips;
        for (int k = 0; k < m.op_count; ++k) {
            const cs_mips_op& o = m.operands[k];
            if (o.type == MIPS_OP_REG)
                x.ops.push_back({'r', gpr_of(cs_reg_name(h_, o.reg))});
            else if (o.type == MIPS_OP_IMM)
                x.ops.push_back({'i', o.imm});
            else
                x.ops.push_back({'m', o.mem.disp, gpr_of(cs_reg_name(h_, o.mem.base))});
        }
        cs_free(in, 1);
        unalias(x, word);
        return x;
    }

private:
    static void unalias(Insn& x, uint32_t word) {
        const Op zero{'r', 0};
        uint32_t funct = word & 63;
        if (x.mnemonic == "move") {
            x.mnemonic = funct == 0x25 ? "or" : "addu";
            x.ops.push_back(zero);
        } else if (x.mnemonic == "not") {
            x.mnemonic = "nor";
            x.ops.push_back(zero);
        } else if (x.mnemonic == "neg" || x.mnemonic == "negu") {
            x.mnemonic = x.mnemonic == "neg" ? "sub" : "subu";
            x.ops.insert(x.ops.begin() + 1, zero);
        } else if (x.mnemonic == "b") {
            x.mnemonic = "beq";
            x.ops.insert(x.ops.begin(), {zero, zero});
        } else if (x.mnemonic == "beqz" || x.mnemonic == "bnez") {
            x.mnemonic = x.mnemonic == "beqz" ? "beq" : "bne";
            x.ops.insert(x.ops.begin() + 1, zero);
        } else if (x.mnemonic == "ehb" || x.mnemonic == "ssnop" || x.mnemonic == "pause") {
            x.ops = {zero, zero, {'i', x.mnemonic == "ehb" ? 3 : x.mnemonic == "ssnop" ? 1 : 5}};
            x.mnemonic = "sll";
        } else if (x.mnemonic == "jalr" && x.ops.size() == 1) {
            x.ops.insert(x.ops.begin(), Op{'r', 31});
        } else if (x.mnemonic == "jr" && funct == 9) {  // jalr $zero,rs
            x.mnemonic = "jalr";
            x.ops.insert(x.ops.begin(), zero);
        }
        if (kImm16.count(x.mnemonic) && !x.ops.empty()) x.ops.back().v &= 0xFFFF;
        if ((kBranch1.count(x.mnemonic) || kBranch2.count(x.mnemonic) || x.mnemonic == "j" || x.mnemonic == "jal") &&
            !x.ops.empty())
            x.ops.back().v &= 0xFFFFFFFF;
        for (Op& o : x.ops)
            if (o.kind == 'm') o.v &= 0xFFFF;
    }
    csh h_ = 0;
    bool ok_ = false;
};

// Our line read back into capstone's operand order.
Insn ours(const std::string& line) {
    size_t bar = line.find("| ");
    std::string listing = trim(line.substr(9, line.find('\t') - 9));
    std::string code = line.substr(bar + 2);
    std::vector<std::string> t;
    std::istringstream in(listing);
    for (std::string s; in >> s;) t.push_back(s);
    auto reg = [&](size_t i) { return Op{'r', our_reg(t.at(i))}; };
    auto hex = [&](size_t i) { return Op{'i', int64_t(std::stoull(t.at(i).substr(1), nullptr, 16))}; };
    auto dec = [&](size_t i) { return Op{'i', std::stoll(t.at(i))}; };
    auto target = [&] {  // "JMP #8C000A50 ..."
        size_t p = code.find('#');
        return Op{'i', int64_t(std::stoull(code.substr(p + 1, 8), nullptr, 16))};
    };
    Insn x{t.at(0), {}};
    const std::string& m = x.mnemonic;
    if (kImm16.count(m))
        x.ops = m == "lui" ? std::vector<Op>{reg(1), hex(2)} : std::vector<Op>{reg(1), reg(2), hex(3)};
    else if (m == "j" || m == "jal")
        x.ops = {hex(1)};
    else if (m == "jalr")
        x.ops = {reg(2), reg(1)};
    else if (kMem.count(m))
        x.ops = {reg(2), Op{'m', hex(3).v, int(reg(1).v)}};
    else if (kBranch1.count(m))
        x.ops = {reg(1), target()};
    else if (kBranch2.count(m))
        x.ops = {reg(1), reg(2), target()};
    else if (kShift.count(m))
        x.ops = {reg(1), reg(2), dec(3)};
    else if (m == "mtc0" || m == "mfc0")
        x.ops = {reg(1), Op{'r', std::stoll(t.at(2).substr(1))}};
    else if (m == "ext") {
        // "ext rs rt rd sa funct": capstone's ext rt, rs, pos = sa, size = rd + 1
        x.ops = {reg(2), reg(1), Op{'i', reg(4).v}, Op{'i', reg(3).v + 1}};
    } else {
        for (size_t i = 1; i < t.size(); ++i) x.ops.push_back(reg(i));
    }
    return x;
}

}  // namespace

TEST(Capstone, ListingsAgree) {
    Capstone cs;
    ASSERT_TRUE(cs.ok());

    // Every encoding the table knows, with random free fields, then random words.
    std::mt19937 rng(2024);
    std::vector<uint32_t> words;
    for (const auto& l : shipped_table()) {
        ParsedMask p = parse_mask(l.substr(42, 12));
        const int shift[6] = {26, 21, 16, 11, 6, 0}, width[6] = {6, 5, 5, 5, 5, 6};
        for (int v = 0; v < 64; ++v) {
            uint32_t w = 0;
            for (int k = 0; k < 6; ++k) {
                uint32_t f = p.pair[k] == 255 ? rng() & ((1u << width[k]) - 1) : uint32_t(p.pair[k]);
                // in half of the samples most free fields are zero, as unused fields are
                if (v % 2 && p.pair[k] == 255 && rng() % 4) f = 0;
                w |= f << shift[k];
            }
            words.push_back(w);
        }
    }
    for (int i = 0; i < 300000; ++i) words.push_back(rng());

    std::map<std::string, long> excepted, compared;
    Bench b;
    const uint32_t base = 0x8C010000;
    for (size_t i = 0; i < words.size(); ++i) {
        uint32_t w = words[i];
        if (w == 0) continue;
        uint32_t addr = base + 4 * uint32_t(i % 4096);
        std::string line;
        b.msgs.got.clear();
        auto stop = stop_of([&] { line = b.line(addr, w); });
        std::string mnemonic(b.d.decode_Instr(int32_t(addr)));
        const bool known = !mnemonic.empty() && std::any_of(templates().begin(), templates().end(),
                                                            [&](const Template& t) { return t.mnemonic == mnemonic; });
        if (!known) continue;
        SCOPED_TRACE(::testing::Message() << std::hex << w << " at " << addr << ": " << line);
        auto theirs = cs.decode(w, addr);
        if (stop) {
            ASSERT_EQ(stop->kind(), StopKind::halt);
            ASSERT_TRUE(mnemonic == "add" || mnemonic == "addi" || mnemonic == "nor");
            ++excepted["halt"];
            continue;
        }
        std::string listing = trim(line.substr(9, line.find('\t') - 9));
        if (mnemonic == "rfe") {
            EXPECT_FALSE(theirs);
            ++excepted["rfe"];
            continue;
        }
        if (listing == mnemonic + "?") {
            if (theirs) {
                EXPECT_TRUE(theirs->mnemonic == mnemonic || theirs->mnemonic == mnemonic + ".hb") << show(*theirs);
            }
            ++excepted["flagged"];
            continue;
        }
        if (mnemonic == "mfc0" && (w & 0x38)) {
            EXPECT_FALSE(theirs);
            ++excepted["mfc0 funct"];
            continue;
        }
        if (mnemonic == "rdhwr" && b.d.rd != 29) {
            EXPECT_FALSE(theirs);
            ++excepted["rdhwr not 29"];
            continue;
        }
        if (!theirs) {
            ADD_FAILURE() << "capstone refuses a word we list";
            continue;
        }
        if (mnemonic == "break") {
            EXPECT_EQ(theirs->mnemonic, "break");
            ++excepted["break"];
            continue;
        }
        Insn mine = ours(line);
        if (mnemonic == "rdhwr") {
            EXPECT_EQ(mine.mnemonic, "ext");
            EXPECT_EQ(theirs->mnemonic, "rdhwr");
            ASSERT_EQ(theirs->ops.size(), 2u);
            EXPECT_EQ(mine.ops[0], theirs->ops[0]);        // rt
            EXPECT_EQ((Op{'r', b.d.rd}), theirs->ops[1]);  // rd
            ++excepted["rdhwr"];
            continue;
        }
        if (mnemonic == "mtc0" || mnemonic == "mfc0") {
            ASSERT_EQ(theirs->ops.size(), 3u);
            EXPECT_EQ(theirs->ops[2], (Op{'i', w & 7}));
            theirs->ops.pop_back();
            ++excepted["c0 select"];
        }
        if (mnemonic == "j" || mnemonic == "jal") {
            uint32_t capstone_rule = ((addr + 4) & 0xF0000000u) | ((w & 0x3FFFFFF) << 2);
            ASSERT_EQ(uint32_t(mine.ops[0].v), capstone_rule);
        }
        EXPECT_EQ(mine.mnemonic, theirs->mnemonic);
        EXPECT_EQ(show(mine), show(*theirs));
        ++compared[mnemonic];
    }
    // every mnemonic that has operands was compared in full at least once
    for (const Template& t : templates()) {
        std::string m(t.mnemonic);
        if (m == "add" || m == "rfe" || m == "break" || m == "rdhwr") continue;
        EXPECT_GT(compared[m], 0) << m;
    }
    std::ostringstream s;
    for (auto& [k, n] : excepted) s << k << "=" << n << " ";
    std::cout << "intended differences: " << s.str() << "\n";
}
