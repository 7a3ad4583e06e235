// Lines already written, by word: most words of a firmware occur many times, and the line of
// a word that is not data is the same at every address but for the address and, for a
// branch, its target.
//   27BDFFE8 -> "addiu $sp $sp #FFE8<TAB>| $sp = $sp + #FFFFFFE8"
//   1040000C -> "beq $v0 $00 #000C<TAB>| JMP #8C012034 if($v0 = 0) + NextInstr"  (target at 26)
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace w4 {

class LineMemo {
public:
    // Room to spare after each text kept, so that a text can be copied in whole blocks.
    static constexpr size_t kBlock = 32;
    static constexpr uint16_t kNoTarget = 0xFFFE;

    struct Known {
        std::string_view text;            // null: not kept
        uint16_t target_at = kNoTarget;  // where the eight digits of a branch target stand
    };

    LineMemo() { clear(); }
    Known find(uint32_t word) const {
        for (size_t i = slot_of(word);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.at == 0) return {};
            if (s.word == word) return known_at(s.at);
        }
    }
    // Keeps the text for a word not kept yet.
    void add(uint32_t word, std::string_view text, uint16_t target_at = kNoTarget);
    void clear();
    size_t size() const { return used_; }

    // Copies a text found here to out, which has kBlock characters to spare; gives the end.
    static char* copy(char* out, std::string_view text) {
        for (size_t i = 0; i < text.size(); i += kBlock) std::memcpy(out + i, text.data() + i, kBlock);
        return out + text.size();
    }

private:
    static constexpr int kChunkBits = 20;
    struct Slot {
        uint32_t word = 0;
        uint32_t at = 0;  // chunk << kChunkBits | offset of the text's header; 0: free
    };
    // before each text: its length and its target_at, two bytes each
    static constexpr size_t kHeader = 4;
    size_t slot_of(uint32_t word) const { return (word * 0x9E3779B1u) >> shift_ & mask_; }
    Known known_at(uint32_t at) const {
        const char* p = chunks_[at >> kChunkBits].get() + (at & ((1u << kChunkBits) - 1));
        uint16_t head[2];
        std::memcpy(head, p, kHeader);
        return {{p + kHeader, head[0]}, head[1]};
    }
    void grow();

    std::vector<Slot> slots_;
    size_t mask_ = 0, used_ = 0;
    int shift_ = 0;
    // The texts in chunks that never move once written.
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t chunk_used_ = 0;
};

}  // namespace w4
