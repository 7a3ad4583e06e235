// Helpers shared by the disassembler tests: MIPS32 encodings, the shipped instruction
// table, a decoder over a small image built in the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "disasm/Disasm.h"
#include "toolkit/Stop.h"

namespace w4::test {

//   op:6 rs:5 rt:5 rd:5 sa:5 funct:6
constexpr uint32_t R(uint32_t op, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    return op << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
//   op:6 rs:5 rt:5 imm:16
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
//   op:6 target:26
constexpr uint32_t J(uint32_t op, uint32_t target) { return op << 26 | (target & 0x3FFFFFF); }

inline std::vector<std::string> shipped_table() { return read_lines(fs::path(W4_SOURCE_DIR) / "data" / "instr.out"); }

// A table line in the layout of instr.out: mnemonic in 1-14, mask from 43.
inline std::string table_line(const std::string& mnemonic, const std::string& mask) {
    std::string l = mnemonic;
    l.resize(42, ' ');
    return l + mask;
}

// "→" stands for one TAB.
inline std::string tabs(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 3, "\xE2\x86\x92") == 0) {
            out.push_back('\t');
            i += 3;
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

struct Recorder : Messenger {
    std::vector<std::string> got;
    void message(std::string_view t) override { got.emplace_back(t); }
};

// A decoder over an image that holds words at chosen addresses (zeros elsewhere).
struct Bench {
    Recorder msgs;
    Disasm d{msgs};
    std::vector<uint8_t> image;

    explicit Bench(const std::vector<std::string>& table = shipped_table()) { d.load_table(table); }

    void put(uint32_t addr, uint32_t word) {
        size_t off = addr - kImageBase;
        if (image.size() < off + 4) image.resize(off + 4, 0);
        for (int i = 0; i < 4; ++i) image[off + i] = uint8_t(word >> (8 * i));
        d.set_image(image, "test.img");
    }
    // decode + format one word at an address
    std::string line(uint32_t addr, uint32_t word) {
        put(addr, word);
        return d.exe_Bin(d.decode_Instr(int32_t(addr)));
    }
};

}  // namespace w4::test
