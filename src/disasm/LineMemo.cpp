/*
 * Keeps finished texts by 32-bit word in an open-addressing hash table whose slots point into
 * large chunks of characters. A text is written once, behind a small header, into the newest
 * chunk, and its slot then records chunk and offset in one number. Lookup and insertion walk the
 * same path from the hashed slot, one step at a time with wrap-around. That walk ends because the
 * slot count is a power of two and at most half of the slots are taken; single entries are not
 * removed, which would break the walks passing over them.
 */
#include "disasm/LineMemo.h"

#include <bit>

namespace w4 {

namespace {
constexpr size_t kFirstSlots = size_t(1) << 16;
}  // namespace

void LineMemo::clear() {
    slots_.assign(kFirstSlots, Slot{});
    mask_ = kFirstSlots - 1;
    // The slot index is the top bits of the 32-bit product: 65536 slots need 16 bits, so the shift
    // is 32 - 16 = 16.
    shift_ = 32 - std::countr_zero(kFirstSlots);
    used_ = 0;
    // Frees the characters, so every view that find gave out before is dangling from here on.
    chunks_.clear();
    chunk_used_ = 0;
}

void LineMemo::add(uint32_t word, std::string_view text, uint16_t target_at) {
    constexpr size_t kChunk = size_t(1) << kChunkBits;
    // The spare block is part of the room asked for, because copy reads whole blocks and may run
    // up to 31 bytes past the end of a text.
    const size_t need = kHeader + text.size() + kBlock;
    // The first text kept for a word stays; a later one is ignored. A longer text is not kept
    // because its length has two bytes in the header.
    if (find(word).text.data() || text.size() > 0xFFFF) return;
    // Grows before the new entry would make the table more than half full: with 65536 slots, the
    // 32769th word doubles it.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    if (chunks_.empty() || chunk_used_ + need > kChunk) {
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
        chunk_used_ = 1;  // offset 0 of chunk 0 would read as a free slot
    }
    char* p = chunks_.back().get() + chunk_used_;
    const uint16_t head[2] = {static_cast<uint16_t>(text.size()), target_at};
    std::memcpy(p, head, kHeader);
    std::memcpy(p + kHeader, text.data(), text.size());
    // Chunk 2 with offset 5 gives 2 << 20 | 5 = 0x200005, which known_at splits again by shift and
    // mask.
    const uint32_t at = static_cast<uint32_t>((chunks_.size() - 1) << kChunkBits | chunk_used_);
    // The spare block is not counted as used: the next header may lie in it, since copy only needs
    // those bytes to be readable.
    chunk_used_ += kHeader + text.size();
    size_t i = slot_of(word);
    while (slots_[i].at != 0) i = (i + 1) & mask_;
    slots_[i] = {word, at};
    ++used_;
}

void LineMemo::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    // Twice the slots need one more index bit, so the shift drops by one, from 16 to 15 at the
    // first growth. It must change before slot_of is called below.
    --shift_;
    for (const Slot& s : old) {
        if (s.at == 0) continue;
        // Every entry is placed anew because its index depends on the shift. The words are
        // distinct, so a free slot is all that is looked for, and the texts stay where they are.
        size_t i = slot_of(s.word);
        while (slots_[i].at != 0) i = (i + 1) & mask_;
        slots_[i] = s;
    }
}

}  // namespace w4
