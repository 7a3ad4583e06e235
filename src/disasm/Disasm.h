// The disassembler of "disasm 1": the instruction table read from instr.out, the decoder
// that splits one word of the image into its MIPS32 fields and finds the first table entry
// whose mask matches, and the formatter that turns the decoded word into one line of
// stage file 1 from the mnemonic templates.
//
//   op:6 | rs:5 | rt:5 | rd:5 | sa:5 | funct:6
//   31-26  25-21  20-16  15-11  10-6   5-0
//
// A mask gives the six fields as two hex digits each; "??" (or "##", "FF") is any value,
// except in the op pair, which must equal the op field:
//   addu   00??????0021      addiu  09??????????
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Host.h"

namespace w4 {

inline constexpr const char* kInstrTableName = "instr.out";
inline constexpr size_t kInstrTableLines = 291;
inline constexpr uint32_t kImageBase = 0x8C000000u;

// A mask read once: the six pairs as numbers (255: any), or why comparing it halts.
struct ParsedMask {
    std::array<int, 6> pair{};  // op, rs, rt, rd, sa, funct
    std::string bad;            // not empty: comparing this mask halts with this condition
};

// "?" and "#" become "F"; the pairs at columns 1, 3, ..., 11 are read as hex (a pair beyond
// the end of a short mask reads 0, a lone last digit its own value).
ParsedMask parse_mask(std::string_view mask);

// A readable mask as a test on the whole word: (word & bits) == value. A pair outside its
// field's range ("3F" for rs, an op of "??") can never agree.
struct WordTest {
    uint32_t bits = 0, value = 0;
    bool never = false;
};
WordTest word_test(const ParsedMask& mask);

// One line of instr.out: columns 1-14 the mnemonic, 43-54 the mask.
struct InstrEntry {
    std::string mnemonic;
    std::string mask;
    ParsedMask parsed;
    WordTest test;
    int line = 0;      // 1-based line of instr.out
    std::string text;  // the whole line, for reports
};

// Register n as the listings write it: "$00", "$at", ... "$ra"; above 31 empty
// (above 32 after "err name_reg").
std::string_view name_Reg(int n, Messenger* m = nullptr);

// Whether a template, its placeholders filled from any word, could hold "reg" or "hex" in
// any letter case (the test for a placeholder left unfilled). The letters that placeholders
// put in are few: those of the register names and the hex digits A-F.
bool may_spell_reg_hex(std::string_view tmpl);

struct Template;

class Disasm {
public:
    explicit Disasm(Messenger& m);

    // --- instruction table ---
    // The first 291 lines of instr.out, in file order. Fewer lines end the run.
    void load_table(const std::vector<std::string>& lines, std::string_view file = kInstrTableName);
    const std::vector<InstrEntry>& entries() const { return entries_; }

    // --- image ---
    // The bytes of the image from address 0x8C000000 on; decode_Instr reads words from here.
    void set_image(std::span<const uint8_t> bytes, std::string name);

    // --- decoder ---
    // Reads the word at address, sets the fields, gives the mnemonic of the first entry
    // whose mask matches, else the word as eight hex digits.
    std::string_view decode_Instr(int32_t address);
    // The same search by a plain scan of the table in file order (reference for tests).
    std::string_view decode_Instr_by_scan(int32_t address);
    // True when the fields of the last decoded word match the mask.
    bool srav_Instr(std::string_view mask) const;
    bool srav_Instr(const ParsedMask& mask) const;
    // The target of a branch at the current address: next word + 4 * signed offset.
    uint32_t branch_target() const;
    // Sets the current address and word and splits it into fields (no table search).
    //   op:6 rs:5 rt:5 rd:5 sa:5 funct:6
    void set_word(int32_t addr, int32_t w) {
        address = addr;
        word = w;
        const uint32_t u = static_cast<uint32_t>(w);
        op = static_cast<uint8_t>(u >> 26);
        rs = static_cast<uint8_t>((u >> 21) & 31);
        rt = static_cast<uint8_t>((u >> 16) & 31);
        rd = static_cast<uint8_t>((u >> 11) & 31);
        sa = static_cast<uint8_t>((u >> 6) & 31);
        funct = static_cast<uint8_t>(u & 63);
        last_entry_ = -1;
    }

    // --- formatter ---
    // The stage-file line of the word last decoded (without CR LF), given the decoder's text.
    // Shows "непонятно=" and "???" for a text without template. Valid until the next call.
    const std::string& exe_Bin(std::string_view text);
    // The same line written at out, which has space for kLineMax characters; gives its end.
    char* put_line(char* out, std::string_view text);

    // --- one word, decoded and formatted ---
    // The line of the word at address written at out (space for kLineMax characters), as
    // put_line(out, decode_Instr(address)) writes it; gives its end. The usual word goes
    // through the one program made for its template and forms, which makes "disasm 1" a
    // third faster than put_line for every word; data, unknown words and words that halt go
    // through put_line.
    char* put_word(char* out, int32_t address);

    // decoder state
    int32_t address = 0;
    int32_t word = 0;
    uint8_t op = 0, rs = 0, rt = 0, rd = 0, sa = 0, funct = 0;

    // Room for one part (listing or code) of a line; every template fits (checked when the
    // templates are first read).
    static constexpr size_t kPartMax = 256;
    // Room to spare after each part: short pieces are moved in fixed-size blocks.
    static constexpr size_t kSlack = 32;
    // address, space, listing, TABs and "| ", code
    static constexpr size_t kLineMax = 9 + kPartMax + 2 + 3 + kPartMax + kSlack;

private:
    // The byte at image offset N is the byte at address 0x8C000000 + N; words are little-endian.
    void read_word(int32_t addr) {
        const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(addr) - kImageBase);
        if (offset < 0 || static_cast<uint64_t>(offset) + 4 > image_.size()) no_word(addr);
        const uint8_t* b = image_.data() + offset;
        const uint32_t w = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        set_word(addr, static_cast<int32_t>(w));
    }
    // The stop for an address with no word in the image.
    [[noreturn, gnu::cold, gnu::noinline]] void no_word(int32_t address) const;
    std::string_view find_instr();  // decode_Instr for the word read last
    // The entry the word read last matches, -1: none (a table is loaded).
    int match_entry() {
        const int e = direct_[size_t(op) * 64 + funct];
        return e != kScan ? e : scan_entry();
    }
    int scan_entry();  // match_entry through the list of the word's op and funct
    bool try_entry(const InstrEntry& e);
    const Template* find_template(std::string_view mnemonic) const;

    Messenger& m_;
    std::string table_file_ = kInstrTableName;
    std::vector<InstrEntry> entries_;
    // Entries that can match a word of a given op and funct, in file order:
    // items_[first_[op * 64 + funct] .. first_[op * 64 + funct + 1]).
    struct IndexItem {
        uint32_t bits, value;  // the entry matches when (word & bits) == value
        uint16_t entry;
        bool bad;  // its mask cannot be read: reaching it halts
    };
    std::vector<uint32_t> first_;
    std::vector<IndexItem> items_;
    // By op and funct: the entry every such word matches, -1 none, kScan: the list decides.
    static constexpr int16_t kScan = -2;
    std::vector<int16_t> direct_;
    std::vector<int16_t> entry_template_;  // index in templates() of each entry, -1: none

    std::span<const uint8_t> image_;
    std::string image_name_;

    std::string_view hex_text();  // the current word as eight hex digits
    char hex_text_[8] = {};
    int last_entry_ = -1;  // entry found by the last decode_Instr, -1: none
    std::array<char, kLineMax> line_buf_{};
    std::string line_;
};

}  // namespace w4
