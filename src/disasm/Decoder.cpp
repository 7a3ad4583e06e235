// The instruction table and the decoder.
#include <algorithm>

#include "disasm/Disasm.h"
#include "disasm/Templates.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {
constexpr int kAny = 255;

[[noreturn]] void stop_at(StopKind kind, std::string condition, std::string_view file, long line,
                          std::string_view text) {
    Stop s(kind, std::move(condition));
    s.at(file, line, text);
    throw s;
}
}  // namespace

// "09??????????" -> 09 FF FF FF FF FF;  "00????????" -> 00 FF FF FF FF 00 (the sixth pair is
// missing and reads 0);  "0?" -> 0F (an ordinary value, not "any").
ParsedMask parse_mask(std::string_view mask) {
    ParsedMask p;
    std::string m(mask);
    std::replace(m.begin(), m.end(), '?', 'F');
    std::replace(m.begin(), m.end(), '#', 'F');
    try {
        for (size_t k = 0; k < 6; ++k) p.pair[k] = hex2_to_dec(m, 2 * k + 1);
    } catch (const Stop&) {
        // Reported when the entry is first compared with a word, as a plain comparison would.
        p.bad = m.size() < 2 ? "the mask \"" + std::string(mask) +
                                   "\" is shorter than two characters (the line is shorter than 44 characters)"
                             : "the mask \"" + std::string(mask) + "\" holds a character that is no hex digit";
    }
    return p;
}

//   09??????????  ->  bits FC000000, value 24000000
//   00??????0021  ->  bits FC0007FF, value 00000021
WordTest word_test(const ParsedMask& p) {
    WordTest t;
    if (!p.bad.empty()) return t;
    static constexpr int kShift[6] = {26, 21, 16, 11, 6, 0};
    static constexpr int kTop[6] = {63, 31, 31, 31, 31, 63};
    for (size_t k = 0; k < 6; ++k) {
        if (k > 0 && p.pair[k] == kAny) continue;
        if (p.pair[k] > kTop[k]) t.never = true;
        t.bits |= uint32_t(kTop[k]) << kShift[k];
        t.value |= (uint32_t(p.pair[k]) & uint32_t(kTop[k])) << kShift[k];
    }
    return t;
}

void Disasm::load_table(const std::vector<std::string>& lines, std::string_view file) {
    table_file_ = std::string(file);
    if (lines.size() < kInstrTableLines) {
        Stop s(StopKind::runtime, "file error: the instruction table has " + std::to_string(lines.size()) + " lines, " +
                                      std::to_string(kInstrTableLines) + " are needed");
        s.in_file(file);
        throw s;
    }
    entries_.clear();
    entries_.reserve(kInstrTableLines);
    for (size_t i = 0; i < kInstrTableLines; ++i) {
        const std::string& l = lines[i];
        InstrEntry e;
        e.mnemonic = trim(mid(l, 1, 14));
        e.mask = std::string(mid(l, 43, 12));
        e.parsed = parse_mask(e.mask);
        e.test = word_test(e.parsed);
        e.line = static_cast<int>(i + 1);
        e.text = l;
        entries_.push_back(std::move(e));
    }

    // Index the entries by op and funct. A list keeps file order, so the first entry of the
    // list that matches is the first entry of the file that matches. An entry whose mask
    // cannot be read stands in every list: reaching it halts, as a scan would. An entry that
    // can never agree stands in none.
    constexpr size_t kKeys = 64 * 64;
    auto each_key = [](const InstrEntry& e, auto&& f) {
        const ParsedMask& p = e.parsed;
        if (p.bad.empty() && e.test.never) return;
        for (int op = 0; op < 64; ++op) {
            if (p.bad.empty() && p.pair[0] != op) continue;
            for (int fn = 0; fn < 64; ++fn)
                if (!p.bad.empty() || p.pair[5] == kAny || p.pair[5] == fn) f(size_t(op * 64 + fn));
        }
    };
    // count, then fill in file order
    first_.assign(kKeys + 1, 0);
    for (const InstrEntry& e : entries_) each_key(e, [&](size_t k) { ++first_[k + 1]; });
    for (size_t k = 0; k < kKeys; ++k) first_[k + 1] += first_[k];
    items_.assign(first_[kKeys], IndexItem{});
    std::vector<uint32_t> next(first_.begin(), first_.end() - 1);
    for (size_t i = 0; i < entries_.size(); ++i) {
        const InstrEntry& e = entries_[i];
        const IndexItem item{e.test.bits, e.test.value, static_cast<uint16_t>(i), !e.parsed.bad.empty()};
        each_key(e, [&](size_t k) { items_[next[k]++] = item; });
    }
    // Where the first entry of a list tests no field but op and funct, every word of that
    // op and funct gets it.
    constexpr uint32_t kOpFunct = 0xFC00003Fu;
    direct_.assign(kKeys, kScan);
    for (size_t k = 0; k < kKeys; ++k) {
        if (first_[k] == first_[k + 1]) {
            direct_[k] = -1;
            continue;
        }
        const IndexItem& head = items_[first_[k]];
        if (!head.bad && (head.bits & ~kOpFunct) == 0) direct_[k] = static_cast<int16_t>(head.entry);
    }

    entry_template_.assign(entries_.size(), -1);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (const Template* t = find_template(entries_[i].mnemonic))
            entry_template_[i] = static_cast<int16_t>(t - templates().data());
}

void Disasm::set_image(std::span<const uint8_t> bytes, std::string name) {
    image_ = bytes;
    image_name_ = std::move(name);
}

void Disasm::no_word(int32_t addr) const {
    if (static_cast<int32_t>(static_cast<uint32_t>(addr) - kImageBase) < 0)
        halt("address " + hex8(addr) + " lies below the image start 8C000000");
    runtime_stop("file error: the image " + image_name_ + " ends at byte " + std::to_string(image_.size()) +
                 ": no word at address " + hex8(addr));
}

std::string_view Disasm::hex_text() {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    uint32_t w = static_cast<uint32_t>(word);
    for (int i = 7; i >= 0; --i, w >>= 4) hex_text_[i] = kDigits[w & 15];
    return {hex_text_, 8};
}

bool Disasm::srav_Instr(const ParsedMask& p) const {
    if (!p.bad.empty()) halt(p.bad);
    auto agrees = [](int field, int pair) { return field == pair || pair == kAny; };
    return op == p.pair[0] && agrees(rs, p.pair[1]) && agrees(rt, p.pair[2]) && agrees(rd, p.pair[3]) &&
           agrees(sa, p.pair[4]) && agrees(funct, p.pair[5]);
}

bool Disasm::srav_Instr(std::string_view mask) const { return srav_Instr(parse_mask(mask)); }

bool Disasm::try_entry(const InstrEntry& e) {
    if (!e.parsed.bad.empty()) stop_at(StopKind::halt, e.parsed.bad, table_file_, e.line, e.text);
    if (!srav_Instr(e.parsed)) return false;
    last_entry_ = static_cast<int>(&e - entries_.data());
    return true;
}

std::string_view Disasm::decode_Instr(int32_t addr) {
    read_word(addr);
    return find_instr();
}

int Disasm::scan_entry() {
    const uint32_t u = static_cast<uint32_t>(word);
    const size_t key = size_t(op) * 64 + funct;
    for (uint32_t k = first_[key], end = first_[key + 1]; k < end; ++k) {
        const IndexItem& item = items_[k];
        if (item.bad) [[unlikely]] {
            const InstrEntry& e = entries_[item.entry];
            stop_at(StopKind::halt, e.parsed.bad, table_file_, e.line, e.text);
        }
        if ((u & item.bits) == item.value) return item.entry;
    }
    return -1;
}

std::string_view Disasm::find_instr() {
    if (first_.empty()) return hex_text();  // no table loaded
    last_entry_ = match_entry();
    return last_entry_ >= 0 ? std::string_view(entries_[size_t(last_entry_)].mnemonic) : hex_text();
}

std::string_view Disasm::decode_Instr_by_scan(int32_t addr) {
    read_word(addr);
    for (const InstrEntry& e : entries_)
        if (try_entry(e)) return e.mnemonic;
    return hex_text();
}

}  // namespace w4
