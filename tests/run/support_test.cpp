// The support module data/support.bas against the MIPS meaning of what calls it: every
// operator of bin32 / bin32r / bin32s, the masks, the complement, the 64-bit product and the
// loads and stores of every width and sign, run through the runner on values that reach the
// edges (0, -1, &h7FFFFFFF, &h80000000, shifts by 0 and 31). Nothing in the module may overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run/BasicRun.h"

using namespace w4::run;

namespace {

// Binary mode hands the module to the parser with its stored line ends. Each call reads the file
// again, so the programs under test share no text.
std::string read_support() {
    std::ifstream in(std::string(W4_SOURCE_DIR) + "/data/support.bas", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The values sit on both sides of each sign edge: &h7F and &h80 for a byte, &h7FFF and &h8000 for
// a half, and the highest and lowest Long. That is where Integer typing or a checked sum in the
// BASIC code would go wrong.
const int32_t kValues[] = {0,
                           1,
                           2,
                           7,
                           -1,
                           -2,
                           -7,
                           0x7F,
                           0x80,
                           0xFF,
                           0x7FFF,
                           0x8000,
                           0xFFFF,
                           0x10000,
                           0x12345678,
                           static_cast<int32_t>(0xFEDCBA98u),
                           0x7FFFFFFF,
                           static_cast<int32_t>(0x80000000u),
                           static_cast<int32_t>(0x80000001u),
                           static_cast<int32_t>(0xFFFF0000u),
                           0x00FF00FF};
// MIPS uses the low five bits of a shift count, so the counts beyond 31 test the masking: 32 acts
// as 0, 33 as 1 and -1 as 31.
const int32_t kCounts[] = {0, 1, 2, 4, 15, 16, 17, 24, 30, 31, 32, 33, -1};

// Shifts as unsigned so that bits moving into or past the sign are simply dropped; for instance
// 0x80000001 by 1 gives 2.
int32_t sll(int32_t x, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(x) << (n & 31)); }
// The unsigned type makes zeros come in from the left: -1 by 31 gives 1.
int32_t srl(int32_t x, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(x) >> (n & 31)); }
// Stays signed, so copies of the sign come in: -1 by 31 is still -1, and -7 by 1 gives -4. This
// counts on an arithmetic shift of negative values, which C++20 guarantees.
int32_t sra(int32_t x, int32_t n) { return x >> (n & 31); }

// One sub per form; a0 and a1 in, v0 (or hi/lo, or memory) out.
struct Form {
    const char* body;
    // The expected result, worked out in C++ without the module. Being a plain function pointer,
    // it accepts both the shift functions above and lambdas that capture nothing.
    int32_t (*mips)(int32_t a, int32_t b);
};

// The shifts appear under bin32 as well as bin32r because both must take a count that is known
// only at run time. The bit operators with a register operand are tested through bin32r.
const Form kForms[] = {
    {"Rv0 = bin32r(Ra0,\"<<\",Ra1)", sll},
    {"Rv0 = bin32r(Ra0,\">>\",Ra1)", srl},
    {"Rv0 = bin32r(Ra0,\">>A\",Ra1)", sra},
    {"Rv0 = bin32r(Ra0,\"&\",Ra1)", [](int32_t a, int32_t b) { return a & b; }},
    {"Rv0 = bin32r(Ra0,\"|\",Ra1)", [](int32_t a, int32_t b) { return a | b; }},
    {"Rv0 = bin32r(Ra0,\"^\",Ra1)", [](int32_t a, int32_t b) { return a ^ b; }},
    {"Rv0 = bin32(Ra0,\"<<\",Ra1)", sll},
    {"Rv0 = bin32(Ra0,\">>\",Ra1)", srl},
    {"Rv0 = bin32(Ra0,\">>A\",Ra1)", sra},
};

// Holds no state of its own, only static helpers, so the tests cannot influence each other.
class Support : public ::testing::Test {
protected:
    static Program program_for(const std::string& bas) {
        return Program::parse(bas, "t.bas", read_support(), "support.bas");
    }

    // Runs "sub s00000001()" of a one-sub file made of body; the end must be a return.
    static Registers run_body(const std::string& body, Registers regs, Memory* memory = nullptr) {
        Program p = program_for("sub s00000001()\r\n" + body + "\r\nend sub\r\n");
        Memory scratch;
        // Registers arrive by value and the changed copy is returned, so the caller's set is
        // untouched unless it assigns the result. With no memory given, the run uses an empty one
        // that is dropped afterwards; pass one to look at the stores.
        RunEnd end = run_sub(p, 1, regs, memory ? *memory : scratch, 100000);
        // EXPECT and not ASSERT, because gtest's fatal assertions can be used only in functions
        // that return void.
        EXPECT_EQ(end.kind, EndKind::returned) << body << ": " << describe(end) << " " << end.text;
        return regs;
    }
};

TEST_F(Support, OperatorsWithARegisterAsSecondOperand) {
    for (const Form& f : kForms) {
        // one program per form, every pair of values through it
        Program p = program_for(std::string("sub s00000001()\r\n") + f.body + "\r\nend sub\r\n");
        for (int32_t a : kValues) {
            for (int32_t b : kCounts) {
                // The second operand is a shift count first and then a wide bit pattern made from
                // a, which gives the bit operators something to work on in all four bytes. Used as
                // a count, the pattern again tests the masking: for a = 0 its low five bits are
                // 26.
                for (int32_t second : {b, a ^ 0x5A5A5A5A}) {
                    Registers r;
                    r.r[4] = a;
                    r.r[5] = second;
                    Memory m;
                    RunEnd end = run_sub(p, 1, r, m, 100000);
                    // A run that did not return has no result worth comparing, so the test stops
                    // here, while a wrong value below is reported and the loop goes on.
                    ASSERT_EQ(end.kind, EndKind::returned)
                        << f.body << " a0=" << a << " a1=" << second << ": " << describe(end);
                    EXPECT_EQ(r.r[2], f.mips(a, second)) << f.body << " a0=" << a << " a1=" << second;
                }
            }
        }
    }
}

// The count is part of the program text, so each count needs its own program. The three shifts
// write different registers and leave Ra0 alone, which lets one run check all of them.
TEST_F(Support, ShiftsByAConstantCount) {
    // bin32 takes the count as written in the output (the shifts by 17 and more stay calls).
    for (int n : {0, 1, 16, 17, 24, 31}) {
        const std::string count = std::to_string(n);
        const std::string body = "Rv0 = bin32(Ra0,\"<<\"," + count + ")\r\nRt0 = bin32(Ra0,\">>\"," + count +
                                 ")\r\nRv1 = bin32(Ra0,\">>A\"," + count + ")";
        Program p = program_for("sub s00000001()\r\n" + body + "\r\nend sub\r\n");
        for (int32_t a : kValues) {
            Registers r;
            r.r[4] = a;
            Memory m;
            ASSERT_EQ(run_sub(p, 1, r, m, 100000).kind, EndKind::returned);
            EXPECT_EQ(r.r[2], sll(a, n)) << "<< " << n << " of " << a;
            EXPECT_EQ(r.r[8], srl(a, n)) << ">> " << n << " of " << a;
            EXPECT_EQ(r.r[3], sra(a, n)) << ">>A " << n << " of " << a;
        }
    }
}

// Passing the digits as a string avoids VB's typing of hex literals: &h8000 would be -32768 and
// would reach a Long as &hFFFF8000. With Ra0 = -1, and with "8000" must give 32768, with the upper
// half cleared.
TEST_F(Support, ConstantsGivenAsHexDigitsAreWithoutSign) {
    // andi / ori / xori: the 16-bit constant is zero-extended; eight digits are the 32 bits.
    struct Row {
        const char* digits;
        uint32_t value;
    } rows[] = {{"FFFF", 0xFFFF},
                {"8000", 0x8000},
                {"07FF", 0x7FF},
                {"0F0F", 0xF0F},
                {"3F00", 0x3F00},
                {"FF", 0xFF},
                {"0F", 0xF},
                {"FFFFFFFE", 0xFFFFFFFE},
                {"80000000", 0x80000000},
                {"7FFFFFFF", 0x7FFFFFFF},
                {"1234", 0x1234},
                {"00000001", 1}};
    for (const Row& row : rows) {
        const std::string d = row.digits;
        Program p =
            program_for("sub s00000001()\r\nRv0 = bin32s(Ra0,\"&\",\"" + d + "\")\r\nRv1 = bin32s(Ra0,\"|\",\"" + d +
                        "\")\r\nRt0 = bin32s(Ra0,\"^\",\"" + d + "\")\r\nend sub\r\n");
        // Keeps the 32 bits and changes only the type, so FFFFFFFE becomes -2 and can be compared
        // with the signed registers.
        const int32_t c = static_cast<int32_t>(row.value);
        for (int32_t a : kValues) {
            Registers r;
            r.r[4] = a;
            Memory m;
            ASSERT_EQ(run_sub(p, 1, r, m, 100000).kind, EndKind::returned) << d;
            EXPECT_EQ(r.r[2], a & c) << d << " & " << a;
            EXPECT_EQ(r.r[3], a | c) << d << " | " << a;
            EXPECT_EQ(r.r[8], a ^ c) << d << " ^ " << a;
        }
    }
}

// For -1 the masks give 15, 255 and 65535. The last shows that and_FFFF must not use a 16-bit -1
// as its mask, since that would let the upper half through.
TEST_F(Support, MasksAndComplement) {
    Program p = program_for(
        "sub s00000001()\r\nRv0 = and_0F(Ra0)\r\nRv1 = and_FF(Ra0)\r\nRt0 = and_FFFF(Ra0)\r\nRt1 = bin_dop(Ra0)\r\nend "
        "sub\r\n");
    for (int32_t a : kValues) {
        Registers r;
        r.r[4] = a;
        Memory m;
        ASSERT_EQ(run_sub(p, 1, r, m, 1000).kind, EndKind::returned);
        EXPECT_EQ(r.r[2], a & 0xF);
        EXPECT_EQ(r.r[3], a & 0xFF);
        EXPECT_EQ(r.r[8], a & 0xFFFF);
        EXPECT_EQ(r.r[9], ~a);  // nor with register 0
    }
}

// mult64 has no result value; it writes Rhi and Rlo of the caller's registers directly. All pairs
// of edge values must pass without Overflow, although most VB Long products of that size would not
// fit.
TEST_F(Support, Mult64IsTheSignedProductInHiAndLo) {
    Program p = program_for("sub s00000001()\r\nmult64 Ra0, Ra1\r\nend sub\r\n");
    for (int32_t a : kValues) {
        for (int32_t b : kValues) {
            Registers r;
            r.r[4] = a;
            r.r[5] = b;
            Memory m;
            ASSERT_EQ(run_sub(p, 1, r, m, 1000).kind, EndKind::returned) << a << " * " << b;
            // One operand is widened before multiplying, so the product is formed in 64 bits. For
            // -1 * 2 it is -2, giving hi = -1 and lo = -2; the lowest Long squared is 2 ^ 62,
            // giving hi = 0x40000000 and lo = 0.
            const int64_t product = static_cast<int64_t>(a) * b;
            EXPECT_EQ(r.r[kHi], static_cast<int32_t>(static_cast<uint64_t>(product) >> 32)) << a << " * " << b;
            EXPECT_EQ(r.r[kLo], static_cast<int32_t>(static_cast<uint32_t>(product))) << a << " * " << b;
            // Both halves must be marked as written, even where the value stored is the 0 that was
            // there before.
            EXPECT_TRUE(r.set[kHi] && r.set[kLo]);
        }
    }
}

// The lowest address holds the lowest byte. For 34 82 56 12 the half is 0x8234, which with sign is
// 0x8234 - 0x10000 = -0x7DCC, and the word is 0x12568234. The row 80 00 00 80 tells the widths
// apart: its byte is negative with sign, its half is not.
TEST_F(Support, LoadsBuildLittleEndianValuesWithAndWithoutSign) {
    struct Row {
        uint8_t bytes[4];
        int32_t byte, sign_byte, wd16, sign_wd16, wd32;
    } rows[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0, 0, 0, 0, 0},
        {{0x7F, 0x7F, 0x7F, 0x7F}, 0x7F, 0x7F, 0x7F7F, 0x7F7F, 0x7F7F7F7F},
        {{0x80, 0x00, 0x00, 0x80}, 0x80, -128, 0x80, 0x80, static_cast<int32_t>(0x80000080u)},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFF, -1, 0xFFFF, -1, -1},
        {{0x34, 0x82, 0x56, 0x12}, 0x34, 0x34, 0x8234, -0x7DCC, 0x12568234},
        {{0x00, 0x00, 0x00, 0x80}, 0, 0, 0, 0, static_cast<int32_t>(0x80000000u)},
    };
    // The same word is read twice, the second time with a capital L and an added offset of 0, a
    // spelling that must lead to the same function.
    Program p = program_for(
        "sub s00000001()\r\nRv0 = load_byte(Ra0)\r\nRv1 = load_sign_byte(Ra0)\r\nRt0 = load_wd16(Ra0)\r\n"
        "Rt1 = load_sign_wd16(Ra0)\r\nRt2 = load_wd32(Ra0)\r\nRt3 = Load_wd32(Ra0 + &h0000)\r\nend sub\r\n");
    for (const Row& row : rows) {
        Memory m;
        m.load(0x8C001000, row.bytes);
        Registers r;
        r.r[4] = static_cast<int32_t>(0xAC001000u);  // through kseg1: the same bytes
        ASSERT_EQ(run_sub(p, 1, r, m, 1000).kind, EndKind::returned);
        EXPECT_EQ(r.r[2], row.byte);
        EXPECT_EQ(r.r[3], row.sign_byte);
        EXPECT_EQ(r.r[8], row.wd16);
        EXPECT_EQ(r.r[9], row.sign_wd16);
        EXPECT_EQ(r.r[10], row.wd32);
        EXPECT_EQ(r.r[11], row.wd32);
        // Loads must leave the write log empty, and so must the image put in by load.
        EXPECT_TRUE(m.written().empty());
    }
}

// The four stores cover separate addresses: offset 0, 2 to 3, 4 to 7 and 8 to 11. Offset 1 is left
// out on purpose of the layout, so a byte store that wrote too much would show there.
TEST_F(Support, StoresWriteLittleEndianBytes) {
    Program p = program_for(
        "sub s00000001()\r\nsave_byte(Ra0 + &h0000),Ra1\r\nsave_wd16(Ra0 + &h0002),Ra1\r\nsave_wd32(Ra0 + "
        "&h0004),Ra1\r\n"
        "Save_wd32(Ra0 + &h08),Ra1\r\nend sub\r\n");
    for (int32_t v : kValues) {
        Memory m;
        Registers r;
        r.r[4] = static_cast<int32_t>(0x8C100000u);
        r.r[5] = v;
        ASSERT_EQ(run_sub(p, 1, r, m, 1000).kind, EndKind::returned) << v;
        const uint32_t u = static_cast<uint32_t>(v);
        // Byte k counted from the low end: for 0x12345678, byte(0) is 0x78 and byte(3) is 0x12.
        auto byte = [u](int k) { return static_cast<uint8_t>(u >> (8 * k)); };
        const std::map<uint32_t, uint8_t> want = {{0x0C100000, byte(0)}, {0x0C100002, byte(0)}, {0x0C100003, byte(1)},
                                                  {0x0C100004, byte(0)}, {0x0C100005, byte(1)}, {0x0C100006, byte(2)},
                                                  {0x0C100007, byte(3)}, {0x0C100008, byte(0)}, {0x0C100009, byte(1)},
                                                  {0x0C10000A, byte(2)}, {0x0C10000B, byte(3)}};
        // Comparing the whole log catches a stray extra byte as well as a wrong one. Its keys are
        // physical, so 0x8C100000 appears as 0x0C100000.
        EXPECT_EQ(m.written(), want) << v;
    }
}

// Words need an address divisible by 4 and halves one divisible by 2; 0x8C000002 would do for a
// half but not for a word.
TEST_F(Support, MisalignedHalvesAndWordsStopAsAnAddressErrorWould) {
    struct Row {
        const char* body;
        uint32_t address;
    } rows[] = {
        {"Rv0 = load_wd32(Ra0)", 0x8C000002}, {"Rv0 = load_wd32(Ra0)", 0x8C000001},
        {"Rv0 = load_wd16(Ra0)", 0x8C000001}, {"Rv0 = load_sign_wd16(Ra0)", 0x8C000003},
        {"save_wd32(Ra0),Ra1", 0x8C000006},   {"save_wd16(Ra0),Ra1", 0x8C000005},
    };
    for (const Row& row : rows) {
        Program p = program_for(std::string("sub s00000001()\r\n") + row.body + "\r\nend sub\r\n");
        Registers r;
        r.r[4] = static_cast<int32_t>(row.address);
        Memory m;
        RunEnd end = run_sub(p, 1, r, m, 1000);
        EXPECT_EQ(end.kind, EndKind::stopped) << row.body;
        // The stop statement that ends the run is inside the module, so file names support.bas,
        // and bas_line is what leads back to the calling statement.
        EXPECT_EQ(end.file, "support.bas");
        EXPECT_EQ(end.bas_line, 2) << "the line of the BASIC file that called";
        // The alignment check has to come before the first byte is stored, or a half-finished
        // store would remain.
        EXPECT_TRUE(m.written().empty());
    }
    // the byte routines take any address
    Registers r;
    r.r[4] = static_cast<int32_t>(0x8C000003u);
    // Stores the low byte of the address, 3, at that odd address and reads it back in the same
    // run, since the memory does not outlive run_body. Bit 7 is clear, so the signed load gives 3
    // as well.
    r = run_body("save_byte(Ra0),Ra0\r\nRv0 = load_sign_byte(Ra0)", r);
    EXPECT_EQ(r.r[2], 3);
}

TEST_F(Support, Coprocessor0RegistersKeepWhatIsWritten) {
    Registers r;
    r.r[4] = static_cast<int32_t>(0x80000001u);
    // Reads register 12 before and after the write, with a write to register 9 in between, so a
    // single shared cell would return 7 for both.
    r = run_body("Rv0 = load_c0(12)\r\nsave_c0(12), Ra0\r\nsave_c0(9), 7\r\nRv1 = load_c0(12)\r\nRt0 = load_c0(9)", r);
    EXPECT_EQ(r.r[2], 0) << "0 until written";
    EXPECT_EQ(r.r[3], static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(r.r[8], 7);
}

// Checks that the names and call forms are accepted and return; the values they produce are tested
// above.
TEST_F(Support, DefinesEveryNameTheOutputCalls) {
    // The names conv_Bin32, asm_to_Bas and the emitter write, each called once as they write it.
    const char* calls[] = {"Rv0 = bin32(Ra0,\"&\",7)",
                           "Rv0 = bin32r(Ra0,\"|\",Ra1)",
                           "Rv0 = bin32s(Ra0,\"^\",\"3F00\")",
                           "Rv0 = and_0F(Ra0)",
                           "Rv0 = and_FF(Ra0)",
                           "Rv0 = and_FFFF(Ra0)",
                           "Rv0 = bin_dop(Ra0)",
                           "mult64 Ra0, Ra1 '//(sign)",
                           "Save_wd32(Rsp + &h1C),Rra",
                           "Rra = Load_wd32(Rsp + &h1C)",
                           "save_wd32(&h8C18BB48),Rs0",
                           "Rv0 = load_wd32(Rsp + &h0014)",
                           "save_wd16(Rsp + &h0012),Rt3",
                           "save_byte(Rsp + &h0010),Rt2",
                           "Rv0 = load_wd16(Rsp)",
                           "Rv0 = load_sign_wd16(Rsp)",
                           "Rv0 = load_byte(&hA8002004)",
                           "Rv0 = load_sign_byte(Rsp + &h0035)",
                           "Rt0 = load_c0(12)",
                           "save_c0(12), 0",
                           "save_c0(12), Rt0"};
    for (const char* call : calls) {
        Registers r;
        // Rsp needs an aligned base, because the calls add word offsets such as &h1C and half
        // offsets such as &h12, and a misaligned address would stop the run. The odd offset &h35
        // is used by a byte load, which has no such rule.
        r.r[29] = static_cast<int32_t>(0x8C1F0000u);
        run_body(call, r);
    }
}

}  // namespace
