// The instruction table and the decoder: mask reading, first match in file order, the
// op/funct index against a plain scan, bad tables and images.
#include <random>

#include "DisasmFixture.h"
#include "toolkit/Text.h"

using namespace w4;
using namespace w4::test;

namespace {

// A table of 291 lines: the given lines first, then entries that never match (op "??").
std::vector<std::string> table_of(std::vector<std::string> lines) {
    while (lines.size() < kInstrTableLines) lines.push_back(table_line("never", "????????????"));
    return lines;
}

}  // namespace

TEST(Decoder, SplitsLittleEndianWordIntoFields) {
    Bench b;
    b.image = {0, 0, 0, 0, 0xE8, 0xFF, 0xBD, 0x27};
    b.d.set_image(b.image, "t");
    EXPECT_EQ(b.d.decode_Instr(int32_t(0x8C000004u)), "addiu");
    EXPECT_EQ(b.d.word, 0x27BDFFE8);
    EXPECT_EQ(b.d.address, int32_t(0x8C000004u));
    EXPECT_EQ((std::vector<int>{b.d.op, b.d.rs, b.d.rt, b.d.rd, b.d.sa, b.d.funct}),
              (std::vector<int>{9, 29, 29, 31, 31, 40}));
}

TEST(Decoder, MaskPairsAndTheirReading) {
    struct Case {
        const char* mask;
        uint32_t word;
        bool match;
    } cases[] = {
        {"00??????0021", R(0, 4, 5, 2, 0, 0x21), true},   // addu
        {"00??????0021", R(0, 4, 5, 2, 1, 0x21), false},  // sa must be 0
        {"09??????????", I(9, 29, 29, 0xFFE8), true},
        {"##########21", R(0, 1, 2, 3, 4, 0x21), false},  // op "##" reads 255: never
        {"00##########", R(0, 1, 2, 3, 4, 0x21), true},   // "#" is "any" like "?"
        {"00FFFFFFFFFF", R(0, 1, 2, 3, 4, 0x21), true},   // "FF" is "any" too
        {"000?????????", R(0, 0x0F, 2, 3, 4, 5), true},   // "0?" reads 0F: an ordinary value
        {"000?????????", R(0, 0x1F, 2, 3, 4, 5), false},
        {"00????????", R(0, 1, 2, 3, 4, 0), true},  // missing sixth pair reads 0
        {"00????????", R(0, 1, 2, 3, 4, 9), false},
        {"00?", R(0, 15, 0, 0, 0, 0), true},  // a lone last digit reads its own value
        {"00?", R(0, 31, 0, 0, 0, 0), false},
        {"0f??????????", I(0xF, 0, 2, 1), true},  // lower-case hex reads too
    };
    Recorder r;
    Disasm d(r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        d.set_word(0, int32_t(c.word));
        EXPECT_EQ(d.srav_Instr(c.mask), c.match);
    }
}

TEST(Decoder, UnreadableMasksHaltWhenCompared) {
    Recorder r;
    Disasm d(r);
    d.set_word(0, 0);
    for (const char* m : {"", "0", "0G??????????", "09??????  ??"}) {
        SCOPED_TRACE(m);
        auto s = stop_of([&] { d.srav_Instr(m); });
        ASSERT_TRUE(s);
        EXPECT_EQ(s->kind(), StopKind::halt);
    }
}

TEST(Decoder, FirstMatchInFileOrderWins) {
    Bench b(table_of({table_line("general", "00??????????"), table_line("addu", "00??????0021")}));
    b.put(0x8C000000, R(0, 4, 5, 2, 0, 0x21));
    EXPECT_EQ(b.d.decode_Instr(int32_t(0x8C000000u)), "general");

    Bench c(table_of({table_line("addu", "00??????0021"), table_line("general", "00??????????")}));
    c.put(0x8C000000, R(0, 4, 5, 2, 0, 0x21));
    EXPECT_EQ(c.d.decode_Instr(int32_t(0x8C000000u)), "addu");
    c.put(0x8C000000, R(0, 4, 5, 2, 0, 0x20));
    EXPECT_EQ(c.d.decode_Instr(int32_t(0x8C000000u)), "general");
}

TEST(Decoder, UnmatchedWordGivesItsHexText) {
    Bench b;
    b.put(0x8C000000, 0xFC000001);  // op 3F: no entry
    EXPECT_EQ(b.d.decode_Instr(int32_t(0x8C000000u)), "FC000001");
}

TEST(Decoder, MnemonicIsTrimmedAndOnlyFirst291LinesCount) {
    std::vector<std::string> t = table_of({"  lui         " + std::string(28, 'x') + "0F??????????"});
    t.push_back(table_line("late", "3F??????????"));  // line 292: not read
    Bench b(t);
    EXPECT_EQ(b.d.entries().size(), kInstrTableLines);
    b.put(0x8C000000, I(0xF, 0, 2, 1));
    EXPECT_EQ(b.d.decode_Instr(int32_t(0x8C000000u)), "lui");
    b.put(0x8C000000, 0xFC000001);
    EXPECT_EQ(b.d.decode_Instr(int32_t(0x8C000000u)), "FC000001");
}

// A short line halts only once a word reaches it, and the report names its line.
TEST(Decoder, ShortTableLineHaltsWithItsLineNumber) {
    Bench b(table_of({table_line("addiu", "09??????????"), "too short"}));
    b.put(0x8C000000, I(9, 0, 4, 5));
    EXPECT_EQ(b.d.decode_Instr(int32_t(0x8C000000u)), "addiu");  // found before line 2
    b.put(0x8C000000, I(0xF, 0, 4, 5));
    auto s = stop_of([&] { b.d.decode_Instr(int32_t(0x8C000000u)); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), StopKind::halt);
    EXPECT_EQ(s->file(), "instr.out");
    EXPECT_EQ(s->line(), 2);
    EXPECT_NE(s->condition().find("44 characters"), std::string::npos);
    // 43 characters: a one-character mask, the same halt
    Bench c(table_of({std::string(42, ' ') + "0"}));
    c.put(0x8C000000, 0);
    EXPECT_TRUE(stop_of([&] { c.d.decode_Instr(int32_t(0x8C000000u)); }));
}

TEST(Decoder, TableWithTooFewLinesStops) {
    Recorder r;
    Disasm d(r);
    auto s = stop_of([&] { d.load_table(std::vector<std::string>(290, table_line("j", "02??????????"))); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), StopKind::runtime);
    EXPECT_EQ(s->file(), "instr.out");
    EXPECT_NE(s->condition().find("290 lines"), std::string::npos);
}

TEST(Decoder, AddressOutsideTheImage) {
    Bench b;
    b.put(0x8C000000, 0x27BDFFE8);
    b.image.resize(6);  // one full word, then two bytes
    b.d.set_image(b.image, "8C000000.ram");
    auto below = stop_of([&] { b.d.decode_Instr(int32_t(0x8BFFFFFCu)); });
    ASSERT_TRUE(below);
    EXPECT_EQ(below->kind(), StopKind::halt);
    auto past = stop_of([&] { b.d.decode_Instr(int32_t(0x8C000004u)); });
    ASSERT_TRUE(past);
    EXPECT_EQ(past->kind(), StopKind::runtime);
    EXPECT_NE(past->condition().find("8C000000.ram"), std::string::npos);
    EXPECT_NE(past->condition().find("8C000004"), std::string::npos);
}

// The op/funct index gives what a scan of all 291 entries in file order gives: every
// encoding the shipped table names, its neighbours, and random words; then a table with
// overlapping and unreadable masks.
TEST(Decoder, IndexAgreesWithPlainScan) {
    std::mt19937 rng(7);
    std::vector<uint32_t> words;
    for (const auto& l : shipped_table()) {
        ParsedMask p = parse_mask(l.substr(42, 12));
        uint32_t base = uint32_t(p.pair[0]) << 26;
        const int shift[6] = {26, 21, 16, 11, 6, 0};
        for (int k = 1; k < 6; ++k)
            if (p.pair[k] != 255) base |= uint32_t(p.pair[k]) << shift[k];
        for (int v = 0; v < 8; ++v) words.push_back(base | (rng() & ~(0x3Fu << 26) & ~0x3Fu) | (rng() & 0x3F));
        words.push_back(base);
    }
    for (int i = 0; i < 60000; ++i) words.push_back(rng());

    std::vector<std::string> odd = table_of(
        {table_line("any00", "00??????????"), table_line("addu", "00??????0021"), table_line("short", "00?"),
         table_line("j", "02??????????"), table_line("rs 3F", "003F????????"), table_line("fn 7F", "00????????7F"),
         table_line("lower", "0f00????????"), "cut", table_line("after", "03??????????")});
    for (const auto& table : {shipped_table(), odd}) {
        Bench fast(table), scan(table);
        for (uint32_t w : words) {
            fast.put(0x8C000000, w);
            scan.put(0x8C000000, w);
            auto a = stop_of([&] { (void)fast.d.decode_Instr(int32_t(0x8C000000u)); });
            auto b = stop_of([&] { (void)scan.d.decode_Instr_by_scan(int32_t(0x8C000000u)); });
            ASSERT_EQ(bool(a), bool(b)) << std::hex << w;
            if (a) {
                ASSERT_EQ(a->line(), b->line()) << std::hex << w;
                continue;
            }
            ASSERT_EQ(fast.d.decode_Instr(int32_t(0x8C000000u)), scan.d.decode_Instr_by_scan(int32_t(0x8C000000u)))
                << std::hex << w;
        }
    }
}

// The shipped table: at least 291 lines of 54 characters, every formatter mnemonic, and
// no entry that an earlier one covers entirely.
TEST(ShippedTable, LayoutAndOrder) {
    auto lines = shipped_table();
    ASSERT_GE(lines.size(), kInstrTableLines);
    std::string raw = read_file(fs::path(W4_SOURCE_DIR) / "data" / "instr.out");
    EXPECT_EQ(raw.find("\n"), raw.find("\r\n") + 1) << "lines end in CR LF";
    std::vector<ParsedMask> masks;
    for (size_t i = 0; i < kInstrTableLines; ++i) {
        SCOPED_TRACE(lines[i]);
        ASSERT_EQ(lines[i].size(), 54u);
        masks.push_back(parse_mask(lines[i].substr(42)));
        ASSERT_TRUE(masks.back().bad.empty());
        ASSERT_LT(masks.back().pair[0], 64);
        for (size_t j = 0; j < i; ++j) {
            bool covers = masks[j].pair[0] == masks[i].pair[0];
            for (int k = 1; k < 6 && covers; ++k)
                covers = masks[j].pair[k] == 255 || masks[j].pair[k] == masks[i].pair[k];
            EXPECT_FALSE(covers) << "covered by line " << j + 1 << ": " << lines[j];
        }
    }
    for (const char* m :
         {"lui",  "addi", "addiu", "andi", "ori",  "xori",  "jal",  "j",     "jalr",  "jr",   "sw",   "sh",
          "sb",   "lw",   "lbu",   "lb",   "lh",   "lhu",   "blez", "bgez",  "bgtz",  "bltz", "beq",  "bne",
          "or",   "xor",  "nor",   "and",  "add",  "addu",  "sub",  "subu",  "sll",   "sllv", "srlv", "sra",
          "srav", "srl",  "slt",   "sltu", "slti", "sltiu", "mult", "multu", "div",   "divu", "madd", "movz",
          "movn", "mthi", "mfhi",  "mtlo", "mflo", "mtc0",  "mfc0", "rfe",   "break", "ext",  "rdhwr"}) {
        bool found = false;
        for (size_t i = 0; i < kInstrTableLines; ++i) found |= trim(lines[i].substr(0, 14)) == m;
        EXPECT_TRUE(found) << m;
    }
}

// The shipped table leaves free the fields that a flag or a halt tests, so that such words
// still reach their mnemonic: an "add" with a shift amount still halts, an "addu" with one is
// flagged, rather than both turning into unknown words.
TEST(ShippedTable, FieldsAFlagOrHaltTestsAreFree) {
    Bench b;
    struct Row {
        uint32_t word;
        const char* mnemonic;
    } rows[] = {
        {0x00851060, "add"},                                              // add $v0,$a0,$a1 with sa 1
        {0x00851061, "addu"},                                             // addu with sa 1
        {0x00851062, "sub"},  {0x00851063, "subu"}, {0x3C228C01, "lui"},  // lui with rs 1
        {0x0085102A, "slt"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mnemonic);
        b.put(0x8C000A00, r.word);
        EXPECT_EQ(b.d.decode_Instr(int32_t(0x8C000A00u)), r.mnemonic);
    }
}
