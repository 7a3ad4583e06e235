// The reference CPU on a few words of firmware built here: how each kind of run ends, what it
// leaves in the registers, what the write log holds and that restore() undoes it.
#include <gtest/gtest.h>

#include <vector>

#include "check/Inputs.h"
#include "check/RefCpu.h"
#include "check/Unicorn.h"
#include "toolkit/Stop.h"

using namespace w4::check;

namespace {

//   op:6 rs:5 rt:5 rd:5 sa:5 funct:6
constexpr uint32_t R(uint32_t op, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    return op << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
//   op:6 rs:5 rt:5 imm:16
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}

constexpr uint32_t kJr = R(0, 31, 0, 0, 0, 8);  // jr $ra
constexpr uint32_t kNop = 0;
constexpr int a0 = 4, a1 = 5, v0 = 2, t0 = 8;

// Each case its own routine, 0x100 bytes apart, in one image.
struct Case {
    const char* name;
    std::vector<uint32_t> words;
    int32_t a0, a1;
    RefEndKind kind;
    int exception;  // -1: none
    int32_t v0;     // for returned runs
};

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"returns", {I(9, 0, v0, 7), kJr, kNop}, 0, 0, RefEndKind::returned, -1, 7},  // addiu $v0,$zero,7
        {"add in delay slot", {kJr, R(0, a0, a1, v0, 0, 0x21)}, 40, 2, RefEndKind::returned, -1, 42},  // addu
        {"break", {0x0007000D, kJr, kNop}, 0, 0, RefEndKind::trap, 18, 0},
        {"teq", {R(0, 0, 0, 0, 0, 0x34), kJr, kNop}, 0, 0, RefEndKind::trap, 22, 0},
        {"syscall", {0x0000000C, kJr, kNop}, 0, 0, RefEndKind::trap, 17, 0},
        {"unaligned lw", {I(0x23, a0, v0, 0), kJr, kNop}, int32_t(0x8C000001), 0, RefEndKind::exception, 12, 0},
        {"unaligned sw", {I(0x2B, a0, a1, 0), kJr, kNop}, int32_t(0x8C000F02), 7, RefEndKind::exception, 13, 0},
        {"addi overflows", {I(8, a0, v0, 1), kJr, kNop}, 0x7FFFFFFF, 0, RefEndKind::exception, 21, 0},
        {"lw from kseg2", {I(0x23, a0, v0, 0), kJr, kNop}, int32_t(0xC0000000), 0, RefEndKind::exception, -1, 0},
        {"jump out of the image", {R(0, a0, 0, 0, 0, 8), kNop}, 0x00100000, 0, RefEndKind::exception, -1, 0},  // jr $a0
        {"wait", {0x42000020, I(9, 0, v0, 9), kJr, kNop}, 0, 0, RefEndKind::wait, -1, 0},
        {"endless loop", {I(4, 0, 0, 0xFFFF), kNop}, 0, 0, RefEndKind::step_limit, -1, 0},  // beq $0,$0,-1
        // lw from a low address and from far in kseg1: zeros, as in the runner
        {"lw low", {I(0x23, a0, v0, 0), kJr, kNop}, 0x00100000, 0, RefEndKind::returned, -1, 0},
        {"lw kseg1", {I(0x23, a0, v0, 0), kJr, kNop}, int32_t(0xB0000000), 0, RefEndKind::returned, -1, 0},
        // a division by zero does not trap: lo = the dividend
        {"div by zero",
         {R(0, a0, a1, 0, 0, 0x1A), R(0, 0, 0, v0, 0, 0x12), kJr, kNop},
         77,
         0,
         RefEndKind::returned,
         -1,
         77},
        // mtc0 $zero,$12 clears ERL: the next run must still see low memory untranslated
        {"mtc0 status", {R(0x10, 4, 0, 12, 0, 0), kJr, kNop}, 0, 0, RefEndKind::returned, -1, 0},
        {"lw low after mtc0", {I(0x23, a0, v0, 0), kJr, kNop}, 0x00100000, 0, RefEndKind::returned, -1, 0},
    };
    return c;
}

std::vector<uint8_t> image_of(const std::vector<Case>& cs) {
    std::vector<uint8_t> img(cs.size() * 0x100 + 0x100, 0);
    for (size_t i = 0; i < cs.size(); ++i)
        for (size_t k = 0; k < cs[i].words.size(); ++k)
            for (int b = 0; b < 4; ++b) img[i * 0x100 + k * 4 + size_t(b)] = uint8_t(cs[i].words[k] >> (8 * b));
    return img;
}

RegFile regs_with(int32_t x0, int32_t x1) {
    RegFile r{};
    r[29] = int32_t(RefCpu::kStackTop);
    r[a0] = x0;
    r[a1] = x1;
    return r;
}

}  // namespace

TEST(RefCpu, EachKindOfEnd) {
    const auto& cs = cases();
    const auto img = image_of(cs);
    RefCpu cpu(img);
    for (size_t i = 0; i < cs.size(); ++i) {
        const Case& c = cs[i];
        SCOPED_TRACE(c.name);
        RegFile r = regs_with(c.a0, c.a1);
        const uint32_t at = 0x8C000000u + uint32_t(i) * 0x100;
        const RefEnd end = cpu.run(at, r, 1000);
        if (c.kind != RefEndKind::returned) {
            EXPECT_TRUE(cpu.written().empty());  // a store that traps writes nothing
        }
        cpu.restore();
        EXPECT_EQ(int(end.kind), int(c.kind)) << end.why;
        EXPECT_EQ(end.exception, c.exception);
        if (c.kind == RefEndKind::returned) {
            EXPECT_EQ(r[v0], c.v0);
            EXPECT_TRUE(end.why.empty());
        } else {
            EXPECT_FALSE(end.why.empty());
        }
        if (c.exception >= 0) {
            // the PC reads 0 after an exception; the code hook kept the address
            EXPECT_EQ(end.pc, at + (c.words[0] == 0x42000020 ? 4u : 0u));
        }
        if (c.kind == RefEndKind::step_limit) {
            EXPECT_EQ(end.steps, 1001u);
        }
    }
}

TEST(RefCpu, MarksWhatIsNotComparable) {
    const std::vector<uint32_t> words = {R(0x10, 0, t0, 12, 0, 0),  // mfc0 $t0,$12
                                         R(0, a0, a1, 0, 0, 0x1B),  // divu $a0,$a1
                                         kJr, kNop};
    std::vector<uint8_t> img(0x100, 0);
    for (size_t k = 0; k < words.size(); ++k)
        for (int b = 0; b < 4; ++b) img[k * 4 + size_t(b)] = uint8_t(words[k] >> (8 * b));
    RefCpu cpu(img);
    RegFile r = regs_with(5, 0);
    RefEnd end = cpu.run(0x8C000000u, r, 100);
    EXPECT_EQ(int(end.kind), int(RefEndKind::returned));
    EXPECT_TRUE(end.cp0);
    EXPECT_EQ(end.cp0_pc, 0x8C000000u);
    EXPECT_TRUE(end.div_by_zero);
    EXPECT_EQ(end.div_pc, 0x8C000004u);
    r = regs_with(5, 2);
    end = cpu.run(0x8C000004u, r, 100);
    EXPECT_FALSE(end.cp0);
    EXPECT_FALSE(end.div_by_zero);
}

TEST(RefCpu, WriteLogAndRestore) {
    // sw $a1,0($a0) / sb $a1,5($a0) / sh $a1,6($a0) / jr $ra / sw $a1,-4($sp)
    const std::vector<uint32_t> words = {I(0x2B, a0, a1, 0), I(0x28, a0, a1, 5), I(0x29, a0, a1, 6), kJr,
                                         I(0x2B, 29, a1, 0xFFFC)};
    std::vector<uint8_t> img(0x200, 0xEE);
    for (size_t k = 0; k < words.size(); ++k)
        for (int b = 0; b < 4; ++b) img[k * 4 + size_t(b)] = uint8_t(words[k] >> (8 * b));
    RefCpu cpu(img);
    // through kseg1: logged under the folded address
    RegFile r = regs_with(int32_t(0xAC000100), 0x12345678);
    ASSERT_EQ(int(cpu.run(0x8C000000u, r, 100).kind), int(RefEndKind::returned));
    const auto w = cpu.written();
    const std::map<uint32_t, uint8_t> want = {{0x0C000100, 0x78}, {0x0C000101, 0x56}, {0x0C000102, 0x34},
                                              {0x0C000103, 0x12}, {0x0C000105, 0x78}, {0x0C000106, 0x78},
                                              {0x0C000107, 0x56}, {0x0E0FFEFC, 0x78}, {0x0E0FFEFD, 0x56},
                                              {0x0E0FFEFE, 0x34}, {0x0E0FFEFF, 0x12}};
    EXPECT_EQ(w, want);
    cpu.restore();
    EXPECT_TRUE(cpu.written().empty());
    // after restore the next run reads what the image held there: lbu $v0,0x101($a0) at
    // 0x8C000040, after a run that wrote over that byte
    const uint32_t lbu = I(0x24, a0, v0, 0x101);
    std::vector<uint8_t> img2 = img;
    for (int b = 0; b < 4; ++b) img2[0x40 + size_t(b)] = uint8_t(lbu >> (8 * b));
    for (int b = 0; b < 4; ++b) img2[0x44 + size_t(b)] = uint8_t(kJr >> (8 * b));
    RefCpu cpu2(img2);
    r = regs_with(int32_t(0x8C000000), 0x12345678);
    cpu2.run(0x8C000000u, r, 100);
    cpu2.restore();
    r = regs_with(int32_t(0x8C000000), 0);
    cpu2.run(0x8C000040u, r, 100);
    EXPECT_EQ(r[v0], 0xEE);
    EXPECT_EQ(cpu2.original_byte(0x0C000101), 0xEE);
    EXPECT_EQ(cpu2.original_byte(0x0E000000), 0);
}

TEST(Inputs, SeededAndReproducible) {
    const HalfLayout half{0x8C191C70u, 0x8C000000u, 1653106};
    const InputState a = make_input(half, 1, 0x8C0100F8u, 5);
    const InputState b = make_input(half, 1, 0x8C0100F8u, 5);
    EXPECT_EQ(a.regs, b.regs);
    EXPECT_NE(make_input(half, 2, 0x8C0100F8u, 5).regs, a.regs);
    EXPECT_NE(make_input(half, 1, 0x8C0100FCu, 5).regs, a.regs);
    EXPECT_EQ(a.regs[0], 0);
    EXPECT_EQ(uint32_t(a.regs[28]), 0x8C191C70u);
    EXPECT_EQ(uint32_t(a.regs[29]), RefCpu::kStackTop);
    EXPECT_EQ(uint32_t(a.regs[31]), RefCpu::kSentinel);
    // input 0: small numbers; over many inputs every kind comes, each in its range
    const InputState z = make_input(half, 1, 0x8C0100F8u, 0);
    for (int k = 0; k < 4; ++k) EXPECT_LT(uint32_t(z.regs[size_t(4 + k)]), 32u);
    int seen[4] = {};
    for (int n = 1; n < 64; ++n) {
        const InputState in = make_input(half, 7, 0x8C0100F8u, n);
        for (int k = 0; k < 4; ++k) {
            const auto v = uint32_t(in.regs[size_t(4 + k)]);
            ++seen[int(in.kinds[k])];
            switch (in.kinds[k]) {
            case ArgKind::small:
                EXPECT_LT(v, 32u);
                break;
            case ArgKind::image:
                EXPECT_GE(v, half.image_start);
                EXPECT_LT(v, half.image_start + half.image_size);
                EXPECT_EQ(v % 4, 0u);
                break;
            case ArgKind::data:
                EXPECT_GE(v, half.gp - 0x8000);
                EXPECT_LT(v, half.gp + 0x8000);
                EXPECT_EQ(v % 4, 0u);
                break;
            case ArgKind::any:
                break;
            }
        }
    }
    for (int k = 0; k < 4; ++k) EXPECT_GT(seen[k], 0);
    EXPECT_EQ(describe_input(z).substr(0, 3), "a0=");
}

// Unicorn missing, or a library in its place without its functions: a run-time stop that says
// so, never a crash.
TEST(RefCpu, MissingUnicornIsAStop) {
    struct Missing {
        const char* library;
        const char* names;  // what the message must name
    };
    for (const Missing& m : {Missing{"libunicorn-missing.so.0", "libunicorn-missing.so.0"},
                             Missing{"libc.so.6", "libc.so.6 has no uc_open"}}) {
        SCOPED_TRACE(m.library);
        try {
            load_unicorn(m.library);
            ADD_FAILURE() << "loaded";
        } catch (const w4::Stop& s) {
            EXPECT_EQ(s.kind(), w4::StopKind::runtime);
            EXPECT_EQ(s.condition().rfind("the MIPS emulator Unicorn (libunicorn2) is not installed: ", 0), 0u)
                << s.condition();
            EXPECT_NE(s.condition().find(m.names), std::string::npos) << s.condition();
        }
    }
    EXPECT_NE(load_unicorn(kUnicornLibrary).open, nullptr);
}
