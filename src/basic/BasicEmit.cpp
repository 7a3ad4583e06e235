#include "basic/BasicEmit.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__) && !defined(W4_NO_SIMD)
#include <emmintrin.h>
#endif

#include "basic/AsmToBas.h"
#include "toolkit/File_IO.h"
#include "toolkit/TextArena.h"
#include "toolkit/Half.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

constexpr std::string_view kOutName = "all_out.bas";
constexpr std::string_view kRule = "'------------------";

// Header kinds: a called routine is an "s" sub, any other entry a "t" sub.
struct HeaderKind {
    std::string_view prefix, sub;
};
constexpr std::array<HeaderKind, 4> kHeaders{{
    {"C:", "sub s8C"},
    {"c:", "sub s8C"},
    {"T:", "sub t8C"},
    {"S:", "sub t8C"},
}};

// The header kind a line begins with, or nullptr.
const HeaderKind* header_Of(std::string_view line) {
    if (line.size() < 2 || line[1] != ':') return nullptr;
    for (const auto& h : kHeaders)
        if (line[0] == h.prefix[0]) return &h;
    return nullptr;
}

// Whether a short line holds the literal p: character by character, without a call (the
// lines are a few dozen characters, the literals rare in them).
template <size_t N>
bool holds_Short(std::string_view s, const char (&p)[N]) {
    constexpr size_t n = N - 1;
    for (size_t i = 0; i + n <= s.size(); ++i)
        if (s[i] == p[0] && std::memcmp(s.data() + i + 1, p + 1, n - 1) == 0) return true;
    return false;
}

// How far past the end of a text holds_Padded reads.
constexpr size_t kPastEnd = 16;

// Whether s holds the literal p (of two characters or more), where kPastEnd characters past
// the end of s may be read (what stands there is never taken for part of a match): sixteen
// places at a time are looked at for the first two characters of p, and p is compared whole
// only where both stand.
template <size_t N>
bool holds_Padded(std::string_view s, const char (&p)[N]) {
    constexpr size_t n = N - 1;
    static_assert(n >= 2);
#if defined(__SSE2__) && !defined(W4_NO_SIMD)
    if (s.size() < n) return false;
    const size_t last = s.size() - n;  // the last place p may begin
    for (size_t i = 0; i <= last; i += 16) {  // reads up to i + 17 <= s.size() + kPastEnd
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 1));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(p[0])), _mm_cmpeq_epi8(next, _mm_set1_epi8(p[1])))));
        if (last - i < 15) m &= (2u << (last - i)) - 1;  // places past the last are no match
        for (; m; m &= m - 1)
            if (std::memcmp(s.data() + i + static_cast<size_t>(__builtin_ctz(m)), p, n) == 0) return true;
    }
    return false;
#else
    return holds_Short(s, p);
#endif
}

// The capacity is checked before anything is stored or moved, so that a stop leaves the line
// as it was read, for the report.
void check_Room(const BasEntries& e, size_t entries) {
    if (e.text.size() + entries - 1 > kBasEntriesMax)
        runtime_stop("index error: more than " + std::to_string(kBasEntriesMax) +
                     " lines and brace parts for the line array");
}

// A brace part, "[" and "]" already read as "{" and "}": both braces become ":". Each
// character as a brace part writes it, without "]" among the braces (plain) and with it
// (square).
struct PartChars {
    std::array<char, 256> plain, square;
};
constexpr PartChars kPartChars = [] {
    PartChars t{};
    for (size_t c = 0; c < 256; ++c) t.plain[c] = t.square[c] = static_cast<char>(c);
    for (char c : {'{', '}', '['}) t.plain[static_cast<unsigned char>(c)] = t.square[static_cast<unsigned char>(c)] = ':';
    t.square[']'] = ':';
    return t;
}();

// The characters of from written into to by the table.
void map_Chars(std::string_view from, char* to, const std::array<char, 256>& table) {
    for (size_t k = 0; k < from.size(); ++k) to[k] = table[static_cast<unsigned char>(from[k])];
}

// A line with a brace part as its two entries, their text kept in arena. With a "[", "[" and
// "]" count as "{" and "}" everywhere in the line.
//   $v0 = $a0 ] x [$v1 = 1]  ->  ":$v1 = 1:", "$v0 = $a0 } x"
void split_Parts(std::string_view line, TextArena& arena, std::string_view& part_out, std::string_view& rest_out) {
    const size_t square_at = line.find('['), p = std::min(square_at, line.find('{'));
    const bool square = square_at != std::string_view::npos;
    const std::string_view rest = trim_view(line.substr(0, p));
    const std::string_view tail = trim_view(line.substr(p));
    // A comment inside or behind the brace part goes to the end of the line.
    const size_t q = tail.find("//");
    const std::string_view part = tail.substr(0, q);
    const std::string_view comment = q == std::string_view::npos ? std::string_view() : tail.substr(q);

    const auto& braces = square ? kPartChars.square : kPartChars.plain;
    char* w = arena.take(part.size());
    map_Chars(part, w, braces);
    part_out = std::string_view(w, part.size());

    const size_t n = rest.size() + (comment.empty() ? 0 : 1 + comment.size());
    w = arena.take(n);
    if (square) {  // "]" reads as "}"
        for (size_t k = 0; k < rest.size(); ++k) w[k] = rest[k] == ']' ? '}' : rest[k];
    } else if (!rest.empty()) {
        std::memcpy(w, rest.data(), rest.size());
    }
    if (!comment.empty()) {
        w[rest.size()] = ' ';
        map_Chars(comment, w + rest.size() + 1, braces);
    }
    rest_out = std::string_view(w, n);
}

// Stores a line, its brace part first. brace and bin32 say whether line holds "[" or "{",
// "bin32".
void store_Line(BasEntries& e, std::string_view line, int32_t line_no, bool brace, bool bin32) {
    check_Room(e, brace ? 2 : 1);
    if (!brace) {
        e.text.push_back(e.arena.keep(line));
        e.from.push_back(line_no);
        e.bin32.push_back(bin32);
        return;
    }
    std::string_view part, rest;
    split_Parts(line, e.arena, part, rest);
    for (std::string_view t : {part, rest}) {
        e.text.push_back(t);
        e.from.push_back(line_no);
        e.bin32.push_back(bin32);
    }
}

// The lines (0-based, in order, each once) of a text that hold "[" or "{" (braces) and
// "bin32" (bins): one walk over the text, sixteen characters at a time where the one after
// them is in the text too, that counts the line ends on the way. A line is what ends in LF,
// and what follows the last one.
void find_Marks(std::string_view text, std::vector<size_t>& braces, std::vector<size_t>& bins) {
    size_t line = 0;  // the line of the character looked at
    auto add = [](std::vector<size_t>& v, size_t n) {
        if (v.empty() || v.back() != n) v.push_back(n);
    };
    auto look = [&](size_t p, size_t n) {
        const char c = text[p];
        if (c == '[' || c == '{') add(braces, n);
        else if (c == 'b' && text.substr(p, 5) == "bin32") add(bins, n);
    };
    size_t i = 0;
#if defined(__SSE2__) && !defined(W4_NO_SIMD)
    // Sixty-four characters at a time, as four chunks of sixteen. The line ends are counted
    // per lane, in bytes (at most four per block), and summed into line every 63 blocks; the
    // line of a mark is line, what the lanes hold, and the ends before it in its block.
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    size_t blocks = 0;
    auto counted = [&] {
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        return line + static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    };
    auto ones = [](uint64_t x) {  // the bits set
        x -= (x >> 1) & 0x5555555555555555u;
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return static_cast<size_t>((x * 0x0101010101010101u) >> 56);
    };
    auto chunk = [&](size_t at, __m128i& lf) {  // the marks of the sixteen at at, and their line ends
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + 1));
        lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('[')), _mm_cmpeq_epi8(v, _mm_set1_epi8('{'))),
            _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('b')), _mm_cmpeq_epi8(next, _mm_set1_epi8('i')))))));
    };
    auto bits = [](__m128i v) { return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))); };
    for (; i + 65 <= text.size(); i += 64) {
        __m128i lf0, lf1, lf2, lf3;
        uint64_t m = chunk(i, lf0) | chunk(i + 16, lf1) << 16 | chunk(i + 32, lf2) << 32 | chunk(i + 48, lf3) << 48;
        if (m) {
            const uint64_t ends = bits(lf0) | bits(lf1) << 16 | bits(lf2) << 32 | bits(lf3) << 48;
            const size_t before = counted();
            for (; m; m &= m - 1) {
                const unsigned k = static_cast<unsigned>(__builtin_ctzll(m));
                look(i + k, before + ones(ends & ((uint64_t{1} << k) - 1)));
            }
        }
        // an end is 0xFF: one more in its lane
        lanes = _mm_sub_epi8(lanes, _mm_add_epi8(_mm_add_epi8(lf0, lf1), _mm_add_epi8(lf2, lf3)));
        if (++blocks == 63) {
            line = counted();
            lanes = zero;
            blocks = 0;
        }
    }
    line = counted();
#endif
    for (; i < text.size(); ++i) {
        look(i, line);
        line += text[i] == '\n';
    }
}

// The marked lines that were read: those below count.
std::vector<size_t> lines_Read(std::vector<size_t> marked, size_t count) {
    marked.erase(std::lower_bound(marked.begin(), marked.end(), count), marked.end());
    return marked;
}

}  // namespace

void split_Line(BasEntries& e, std::string_view line, long line_no) {
    const bool brace = line.find('[') != std::string_view::npos || line.find('{') != std::string_view::npos;
    store_Line(e, line, static_cast<int32_t>(line_no), brace, contains(line, "bin32"));
}

BasEntries split_Braces(const std::vector<std::string>& lines) {
    BasEntries e;
    e.text.reserve(lines.size() + lines.size() / 8 + 1);
    e.from.reserve(e.text.capacity());
    e.bin32.reserve(e.text.capacity());
    for (size_t i = 0; i < lines.size(); ++i) split_Line(e, lines[i], static_cast<long>(i + 1));
    return e;
}

void rewrite_Bin32(BasEntries& e, Host* host, std::string_view file) {
    std::string conv;
    for (size_t i = 0; i < e.text.size(); ++i) {
        if (host && i % 1000 == 0) host->progress(static_cast<long>(i));
        if (!e.bin32[i] || !contains(e.text[i], "bin32")) continue;
        at_line(file, e.from[i], e.text[i], [&] {
            conv_Bin32_into(e.text[i], conv);
            e.text[i] = e.arena.keep(conv);
        });
    }
}

namespace {

// Whether s begins with the literal p, compared character by character: the first
// character settles most lines, without a call.
template <size_t N>
bool begins(std::string_view s, const char (&p)[N]) {
    if (s.size() < N - 1) return false;
    for (size_t k = 0; k < N - 1; ++k)
        if (s[k] != p[k]) return false;
    return true;
}

// The rules of the write sweep for a line that is no header, before and after its
// translation, appended to out.
class LineWriter {
public:
    LineWriter(BasText& out, bool& open, const std::string& sub) : out_(out), open_(open), sub_(sub) {}

    // Most lines hold none of the marks the rules before the translation look for: they are
    // translated straight into the output, and the rare characters found on the way say
    // whether that holds. Any other line is taken back and goes through every rule.
    // reach: the end of the text line lies in, when it may be read up to there.
    void write(std::string_view line, const char* reach) {
        // JMP #8C001250 if($v0 <> 0)  ->  if($v0 <> 0)then goto n_001250, as the rules below
        // would make it; the line goes on through every rule unless it holds no mark at all.
        if (begins(line, "JMP #8C")) {
            // "if(" from column 10 on, the ")" after it: looked at character by character
            const size_t n = line.size();
            size_t p0 = 9;
            while (p0 + 3 <= n && !(line[p0] == 'i' && line[p0 + 1] == 'f' && line[p0 + 2] == '(')) ++p0;
            size_t q0 = p0 + 3;
            while (q0 < n && line[q0] != ')') ++q0;
            if (q0 < n) {
                const size_t p = p0 + 1, q = q0 + 1;  // 1-based, as instr gives them
                // another "JM" of the line, which may be another "JMP #8C" for the rules to turn
                const std::string_view after_j = line.substr(1);
                const bool other_jm = reach && static_cast<size_t>(reach - after_j.data()) >= after_j.size() + kPastEnd
                                          ? holds_Padded(after_j, "JM")
                                          : holds_Short(after_j, "JM");
                if (!other_jm) {
                    // the one "JMP #8C" of the line is the one of the jump: put in at once
                    constexpr std::string_view kGoto = "then goto n_";
                    const size_t cond = q0 - p0 + 1, after = n - q0 - 1;
                    jump_.resize(cond + kGoto.size() + 6 + after);
                    char* w = jump_.data();
                    std::memcpy(w, line.data() + p0, cond);
                    std::memcpy(w + cond, kGoto.data(), kGoto.size());
                    std::memcpy(w + cond + kGoto.size(), line.data() + 7, 6);  // q0 > p0 + 2 >= 11: all six there
                    std::memcpy(w + cond + kGoto.size() + 6, line.data() + q0 + 1, after);
                } else {
                    jump_.assign(mid(line, p, q - p + 1)).append(left(line, 13)).append(mid(line, q + 1));
                    replace_all_via(jump_, "JMP #8C", "then goto n_", scratch_);
                }
                const size_t start = out_.size();
                uint8_t chars = 0;
                const uint32_t fired = translate(jump_, &chars);
                // The rules look for an end mark and a "~" in the line as it was, for the
                // rest in the line as it is now. What the line loses is what stood between
                // the address and "if(", and the pieces it keeps join in no mark: unless the
                // part lost holds a "/" or a "~", the marks of both are those of the new line.
                size_t lost = 13;
                while (lost < p0 && line[lost] != '/' && line[lost] != '~') ++lost;
                const bool kept_all = lost >= p0;
                const bool marks = (chars & (kCharTilde | kCharX | kCharF)) ||
                                   ((chars & kCharSlash) && (p0 < 13 || holds_Short(jump_, "//end_sub") ||
                                                             holds_Short(jump_, "//STOP?")));
                if (kept_all && !marks) {
                    finish(start, chars, fired);
                    return;
                }
                out_.cut(start);
            }
            write_With_Rules(line, line_Chars(line));
            return;
        }
        if (!begins(line, "$hl")) {
            const size_t start = out_.size();
            uint8_t chars = 0;
            const uint32_t fired = translate(line, &chars, reach);
            if (!needs_Rules(line, chars, reach)) {
                finish(start, chars, fired);
                return;
            }
            out_.cut(start);
            write_With_Rules(line, chars);
            return;
        }
        write_With_Rules(line, line_Chars(line));
    }

private:
    // The translation of line written straight into the output, with its line end.
    uint32_t translate(std::string_view line, uint8_t* chars, const char* reach = nullptr) {
        uint32_t fired = 0;
        char* room = out_.room(bas_Room(line.size()));
        const std::string_view put = asm_to_Bas_into(line, room, scratch_, &fired, chars, reach);
        if (put.data() == scratch_.data()) {  // went through the rules one by one
            out_.put(put);
            out_.put("\r\n");
            return fired;
        }
        if (put.data() != room) std::memmove(room, put.data(), put.size());  // a space taken off the front
        room[put.size()] = '\r';  // the room holds the line end too: see bas_Room
        room[put.size() + 1] = '\n';
        out_.grow(put.size() + 2);
        return fired;
    }

    // Whether a rule before the translation changes the line or halts.
    // reach as for write.
    static bool needs_Rules(std::string_view line, uint8_t chars, const char* reach) {
        if (chars & kCharTilde) return true;
        if (!(chars & (kCharSlash | kCharF | kCharX))) return false;
        const bool padded = reach && static_cast<size_t>(reach - line.data()) >= line.size() + kPastEnd;
        auto holds = [&](const auto& p) { return padded ? holds_Padded(line, p) : holds_Short(line, p); };
        return ((chars & kCharSlash) && (holds("//end_sub") || holds("//STOP?"))) ||
               ((chars & kCharF) && holds("rfe")) || ((chars & kCharX) && holds("ext"));
    }

    // The line as translated into out from start on (its line end included): the marks after
    // the translation.
    __attribute__((always_inline)) void finish(size_t start, uint8_t chars, uint32_t fired) {
        // A "goto" comes from the line or from the rows "JUMP #8C" and "JUMP $"; "call sA"
        // from the line or the row "CALL #".
        const bool may_goto = (chars & kCharGo) || (fired & ((uint32_t{1} << 10) | (uint32_t{1} << 11)));
        const bool may_call = (chars & kCharSA) || (fired & (uint32_t{1} << 14));
        if (may_goto || may_call) put_Marks(start, may_goto, may_call);
    }
    // The stops put in before a line that jumps to or calls one of the routines marked for it.
    __attribute__((noinline)) void put_Marks(size_t start, bool may_goto, bool may_call) {
        out_.room(kPastEnd);  // what holds_Padded may read past the line (there already: no move)
        const std::string_view put = out_.bytes().substr(start);
        int marks = 0;
        if (may_goto && holds_Padded(put, "goto n_002484")) ++marks;
        if (may_call && holds_Padded(put, "call sAC010000")) ++marks;
        if (marks) out_.insert(start, std::string_view("stop: 'stop: '").substr(0, 7 * marks));
    }

    // The line of a "$hl" product or quotient, with the extra line written before it.
    //   $hl = $a0 * $a1  ->  mult64 Ra0, Ra1         then  '//$hi = 0 //$lo = $a0 * $a1
    //   $hl = $a0 / $a1  ->  Rhi = Ra0 mod Ra1       then  $lo = int($a0 / $a1)
    void split_Hl(std::string& line) {
        const size_t eq = line.find('=');
        const std::string_view r = eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1);
        if (const size_t star = r.find('*'); star != std::string_view::npos) {
            const std::string_view l = trim_view(r.substr(0, star)), m = trim_view(r.substr(star + 1));
            extra_.assign("mult64 ").append(l).append(", ").append(m);
            translate(extra_, nullptr);
            hl_.assign("'//$hi = 0 //$lo = ").append(l).append(" * ").append(m);
            line.swap(hl_);
            return;
        }
        const size_t slash = r.find('/');
        if (slash == std::string_view::npos)
            halt("a line of the $hl pair that is neither a product \"*\" nor a quotient \"/\"");
        const std::string_view l = trim_view(r.substr(0, slash));
        std::string_view m = trim_view(r.substr(slash + 1));
        extra_.assign("$hi = ").append(l).append(" mod ").append(m);
        translate(extra_, nullptr);
        // A comment behind the divisor goes after the closing parenthesis, so that it does not
        // swallow it: $lo = int($a0 / $a1) //(sign)
        std::string_view comment;
        if (const size_t c = m.find("//"); c != std::string_view::npos) {
            comment = m.substr(c);
            m = trim_view(m.substr(0, c));
        }
        hl_.assign("$lo = int(").append(l).append(" / ").append(m).append(")");
        if (!comment.empty()) hl_.append(" ").append(comment);
        line.swap(hl_);
    }

    // chars: the rare characters of the line.
    void write_With_Rules(std::string_view entry, uint8_t chars) {
        std::string_view line = entry;
        bool in_work = false;  // line is a view of work_
        auto own = [&]() -> std::string& {
            if (!in_work) work_.assign(line);
            in_work = true;
            return work_;
        };
        // JUMP (return) //end_sub_001234  ->  (nothing left: the sub ends)
        if ((chars & kCharSlash) && holds_Short(line, "//end_sub")) {
            mark_.assign("//end_sub_").append(sub_);
            // the end mark nearly every routine has, with nothing else: nothing is left
            constexpr std::string_view kReturn = "JUMP (return) ";
            if (line.size() == kReturn.size() + mark_.size() && line.substr(0, kReturn.size()) == kReturn &&
                line.substr(kReturn.size()) == mark_) {
                open_ = false;
                return;
            }
            if (!contains(line, mark_)) halt("an end mark that does not name the routine it stands in (" + sub_ + ")");
            std::string& w = own();
            replace_all_via(w, mark_, "", scratch_);
            replace_all_via(w, "JUMP (return)", "", scratch_);
            trim_in_place(w);
            line = w;
            open_ = false;
        }
        if (line.empty()) return;
        if (chars & kCharTilde) {
            // $v0 = ~$a0  ->  $v0 = bin_dop($a0)
            if (match_Mask(line, "$** = ~$**")) {
                std::string& w = own();
                replace_all_via(w, "~", "bin_dop(", scratch_);
                w += ")";
                line = w;
            }
            if (contains(line, "~")) halt("a complement \"~\" of a form other than $xx = ~$yy");
        }
        if (starts_with(line, "$hl")) {
            std::string& w = own();
            split_Hl(w);
            line = w;
            chars = line_Chars(w);
        }
        // JMP #8C001250 if($v0 <> 0)  ->  if($v0 <> 0)then goto n_001250
        if (starts_with(line, "JMP #8C")) {
            size_t p = instr(line, "if(", 10);
            size_t q = p ? instr(line, ")", p) : 0;
            if (q == 0) runtime_stop("a conditional jump without its condition if(...)");
            scratch_.assign(mid(line, p, q - p + 1)).append(left(line, 13)).append(mid(line, q + 1));
            work_.swap(scratch_);
            in_work = true;
            replace_all_via(work_, "JMP #8C", "then goto n_", scratch_);
            line = work_;
            chars |= kCharGo;
        }
        auto put_before = [&](std::string_view p) {
            std::string& w = own();
            w.insert(0, p);
            line = w;
        };
        if ((chars & kCharF) && contains(line, "rfe")) put_before("stop: '");
        if ((chars & kCharX) && contains(line, "ext")) put_before("stop: '");
        if ((chars & kCharSlash) && contains(line, "//STOP?")) put_before("stop: ");  // the statement stays live
        const size_t start = out_.size();
        const uint32_t fired = translate(line, nullptr);
        finish(start, chars, fired);
    }

    BasText& out_;
    bool& open_;
    const std::string& sub_;
    std::string work_, scratch_, mark_, jump_, extra_, hl_;
};

// Where the write sweep stands between two entries: inside a sub or not, and the six digits
// of the last header.
struct SweepState {
    bool open = false;
    std::string sub;
};

// Entries first..last-1 of the write sweep; next(i, from, reach) gives entry i and its line
// number, for i = first, first + 1, ... in turn, and where the text it lies in ends when it
// may be read up to there (or nullptr). Text1 shows every 200th entry.
template <class Next>
void write_Entries(size_t first, size_t last, Next&& next, BasText& out, Host* host, std::string_view file,
                   SweepState& st) {
    LineWriter writer(out, st.open, st.sub);
    for (size_t i = first; i < last; ++i) {
        if (i % 200 == 0 && host) host->progress(static_cast<long>(i));
        out.pass_On();
        int32_t from = 0;
        const char* reach = nullptr;
        const std::string_view line = next(i, from, reach);
        at_line(file, from, line, [&] {
            // C:001234 -----  ->  sub s8C001234()
            const HeaderKind* h = header_Of(line);
            if (h) {
                if (st.open) halt("a routine begins before the one above it has ended (no end mark)");
                st.sub.assign(mid(line, 3, 6));
                out.add(h->sub, st.sub, "()");
                st.open = true;
            } else if (!line.empty()) {
                writer.write(line, reach);
            }
            if (!st.open) {
                out.add("end sub '", st.sub);
                out.add(kRule);
            }
        });
    }
}

// The write sweep over count entries (entry 0 included, not written).
template <class Next>
void write_Sweep(size_t count, Next&& next, BasText& out, Host* host, std::string_view file) {
    out.add("Option Explicit");
    SweepState st;
    write_Entries(1, count, next, out, host, file, st);
    out.add("end sub");
}

}  // namespace

void write_Basic(const BasEntries& e, BasText& out, Host* host, std::string_view file) {
    write_Sweep(
        e.text.size(),
        [&](size_t i, int32_t& from, const char*&) {
            from = e.from[i];
            return e.text[i];
        },
        out, host, file);
}

std::vector<std::string> BasText::lines() const {
    std::vector<std::string> v;
    std::string_view rest = bytes();
    while (!rest.empty()) {
        size_t nl = rest.find("\r\n");  // a line holds no LF, so the first CR LF ends it
        v.emplace_back(rest.substr(0, nl));
        rest.remove_prefix(nl + 2);
    }
    return v;
}

void write_Basic(const BasEntries& e, std::vector<std::string>& out, Host* host, std::string_view file) {
    BasText text;
    try {
        write_Basic(e, text, host, file);
    } catch (const Stop&) {
        for (auto& l : text.lines()) out.push_back(std::move(l));
        throw;
    }
    for (auto& l : text.lines()) out.push_back(std::move(l));
}

std::vector<std::string> to_Basic(const std::vector<std::string>& stage_lines) {
    BasEntries e = split_Braces(stage_lines);
    rewrite_Bin32(e, nullptr, "");
    std::vector<std::string> out;
    write_Basic(e, out, nullptr, "");
    return out;
}

bool plain_File_Name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}

namespace {

// The marked lines a sweep comes to a few steps after marked[b], asked for now: they lie far
// apart in the text, where the processor does not look ahead by itself.
void ask_Ahead(const std::vector<std::string_view>& lines, const std::vector<size_t>& marked, size_t b) {
    if (b + 8 < marked.size()) __builtin_prefetch(lines[marked[b + 8]].data());
    if (b + 16 < marked.size()) __builtin_prefetch(&lines[marked[b + 16]]);
}

// The line array of the command, made as the sweeps come to its entries rather than stored:
// nearly every line is its own entry, as the view read; only the few lines with a brace part
// (two entries each) and the entries a bit operation rewrites are kept on the side. The
// sweeps see the same entries, line numbers, progress and stops as over a stored array.
class StageEntries {
public:
    // lines are the lines of text from its start on, as read: views into it.
    StageEntries(const std::vector<std::string_view>& lines, std::string_view text)
        : lines_(lines), text_end_(text.data() + text.size()) {}

    // The read sweep: finds the lines with a brace part or a bit operation, and stops where
    // the line array would be full, as storing line by line would.
    void read(std::string_view text, Host& host, std::string_view file) {
        std::vector<size_t> braces, bins;
        const size_t n_lines = lines_.size();
        find_Marks(text, braces, bins);
        const std::vector<size_t> brace_lines = lines_Read(std::move(braces), n_lines);
        bin_lines_ = lines_Read(std::move(bins), n_lines);
        if (n_lines + brace_lines.size() > kBasEntriesMax) {
            // Line n needs n + (brace parts before it) + 1 or 2 entries after entry 0.
            size_t before = 0, b = 0;
            for (size_t n = 0; n < n_lines; ++n) {
                if (n % 500 == 0 && n > 0) host.progress(static_cast<long>(n));
                const bool brace = b < brace_lines.size() && brace_lines[b] == n;
                if (n + before + (brace ? 2 : 1) > kBasEntriesMax)
                    at_line(file, static_cast<long>(n + 1), lines_[n], [] {
                        runtime_stop("index error: more than " + std::to_string(kBasEntriesMax) +
                                     " lines and brace parts for the line array");
                    });
                if (brace) ++before, ++b;
            }
        }
        for (size_t n = 500; n < n_lines; n += 500) host.progress(static_cast<long>(n));
        if (n_lines > 0 && n_lines % 500 == 0 && n_lines < static_cast<size_t>(kBasReadMax))
            host.progress(static_cast<long>(n_lines));
        splits_.reserve(brace_lines.size());
        for (size_t b = 0; b < brace_lines.size(); ++b) {
            const size_t n = brace_lines[b];
            ask_Ahead(lines_, brace_lines, b);
            Split s{n, {}, {}};
            split_Parts(lines_[n], arena_, s.part, s.rest);
            splits_.push_back(s);
        }
        count_ = 1 + n_lines + splits_.size();
    }

    // The rewrite sweep over the entries of the lines that may hold "bin32"; Text1 counts
    // every 1000 entries from entry 0.
    void rewrite_Bin32(Host& host, std::string_view file) {
        size_t shown = 0;  // the next entry index Text1 shows
        auto show_To = [&](size_t i) {
            for (; shown <= i && shown < count_; shown += 1000) host.progress(static_cast<long>(shown));
        };
        std::string conv;
        auto rewrite = [&](size_t entry, size_t n, std::string_view text) {
            show_To(entry);
            if (!contains(text, "bin32")) return;
            at_line(file, static_cast<long>(n + 1), text, [&] {
                conv_Bin32_into(text, conv);
                rewrites_.push_back({entry, arena_.keep(conv)});
            });
        };
        size_t s = 0;  // splits before line n
        for (size_t b = 0; b < bin_lines_.size(); ++b) {
            const size_t n = bin_lines_[b];
            ask_Ahead(lines_, bin_lines_, b);
            while (s < splits_.size() && splits_[s].line < n) ++s;
            const size_t entry = 1 + n + s;
            if (s < splits_.size() && splits_[s].line == n) {
                rewrite(entry, n, splits_[s].part);
                rewrite(entry + 1, n, splits_[s].rest);
            } else {
                rewrite(entry, n, lines_[n]);
            }
        }
        show_To(count_ - 1);
    }

    // The write sweep.
    void write(BasText& out, Host& host, std::string_view file) const {
        out.add("Option Explicit");
        SweepState st;
        Cursor c(*this, 0);
        write_Entries(1, count_, c, out, &host, file, st);
        out.add("end sub");
    }

private:
    struct Split {
        size_t line;
        std::string_view part, rest;
    };
    struct Rewrite {
        size_t entry;
        std::string_view text;
    };
    // Gives the entries of the sweep in turn from the entry of a line on: next(i, from, reach)
    // as write_Entries asks for them.
    class Cursor {
    public:
        Cursor(const StageEntries& e, size_t line) : e_(e), n_(line) {
            s_ = static_cast<size_t>(std::lower_bound(e.splits_.begin(), e.splits_.end(), line,
                                                      [](const Split& x, size_t l) { return x.line < l; }) -
                                     e.splits_.begin());
            r_ = static_cast<size_t>(std::lower_bound(e.rewrites_.begin(), e.rewrites_.end(), entry(),
                                                      [](const Rewrite& x, size_t i) { return x.entry < i; }) -
                                     e.rewrites_.begin());
            split_line_ = s_ < e.splits_.size() ? e.splits_[s_].line : kNone;
            rewrite_entry_ = r_ < e.rewrites_.size() ? e.rewrites_[r_].entry : kNone;
        }
        // The entry of the next line.
        size_t entry() const { return 1 + n_ + s_; }

        std::string_view operator()(size_t i, int32_t& from, const char*& reach) {
            std::string_view t;
            from = static_cast<int32_t>(n_ + 1);
            if (n_ != split_line_) {
                t = e_.lines_[n_++];
                reach = e_.text_end_;
            } else if (rest_) {
                t = e_.splits_[s_++].rest;
                split_line_ = s_ < e_.splits_.size() ? e_.splits_[s_].line : kNone;
                rest_ = false;
                ++n_;
            } else {
                t = e_.splits_[s_].part;
                rest_ = true;
            }
            if (i == rewrite_entry_) {
                t = e_.rewrites_[r_++].text;
                reach = nullptr;
                rewrite_entry_ = r_ < e_.rewrites_.size() ? e_.rewrites_[r_].entry : kNone;
            }
            return t;
        }

    private:
        static constexpr size_t kNone = ~size_t{0};
        const StageEntries& e_;
        size_t n_, s_ = 0, r_ = 0;  // the next line, split, rewrite
        bool rest_ = false;         // the next entry is the rest of split s_
        // the line of split s_ and the entry of rewrite r_, kNone past the last
        size_t split_line_ = kNone, rewrite_entry_ = kNone;
    };

    const std::vector<std::string_view>& lines_;
    const char* text_end_;  // where the text of lines_ ends
    std::vector<Split> splits_;      // in line order
    std::vector<size_t> bin_lines_;  // the lines that may hold "bin32", in order
    std::vector<Rewrite> rewrites_;  // in entry order
    size_t count_ = 1;               // entries, entry 0 included
    TextArena arena_;
};

}  // namespace

bool cmd_to_basic_5(Host& host) {
    std::string name;
    if (host.check2()) {
        name = host.text3();
        if (!plain_File_Name(name))
            halt("the input named in Text3 (\"" + name +
                 "\") must be a plain file name in the program folder, without a folder or \"..\"");
    } else {
        name = Half{host.check1()}.stage(5);
    }

    Files files(host, host.folders().program);
    files.open_File(name, 1, "input");
    // Text1 counts the lines read every 500, from 0 to the end of the file.
    host.progress(0);
    TextLines stage;
    if (!files.eof(1)) stage = files.read_Text(1, kBasReadMax);

    const std::string_view text = stage.text ? std::string_view(*stage.text) : std::string_view();  // none when empty
    StageEntries e(stage.lines, text);
    e.read(text, host, name);
    files.close(1);
    e.rewrite_Bin32(host, name);


    files.open_Path(host.folders().current / kOutName, 2, "output");
    BasText out;
    out.room(BasText::kPassAt + (1 << 16));
    out.sink = [&](std::string_view b) { files.write_Raw(2, b.data(), b.size()); };
    try {
        e.write(out, host, name);
    } catch (const Stop&) {
        files.write_Raw(2, out.bytes().data(), out.size());  // kept as far as it got
        throw;
    }
    files.write_Raw(2, out.bytes().data(), out.size());
    files.close_All();
    host.message("ok to basic");
    return true;
}

}  // namespace w4
