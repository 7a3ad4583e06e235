#include "basic/BasicEmit.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "basic/AsmToBas.h"
#include "toolkit/Command.h"
#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"
#include "toolkit/TextArena.h"

namespace w4 {

namespace {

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
const HeaderKind* header_of(std::string_view line) {
    if (line.size() < 2 || line[1] != ':') return nullptr;
    for (const auto& h : kHeaders)
        if (line[0] == h.prefix[0]) return &h;
    return nullptr;
}

// The capacity is checked before anything is stored or moved, so that a stop leaves the line
// as it was read, for the report.
void check_capacity(const BasEntries& e, size_t entries) {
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
    for (char c : {'{', '}', '['})
        t.plain[static_cast<unsigned char>(c)] = t.square[static_cast<unsigned char>(c)] = ':';
    t.square[']'] = ':';
    return t;
}();

// The characters of from written into to by the table.
void map_chars(std::string_view from, char* to, const std::array<char, 256>& table) {
    for (size_t k = 0; k < from.size(); ++k) to[k] = table[static_cast<unsigned char>(from[k])];
}

// A line with a brace part as its two entries, their text kept in arena. With a "[", "[" and
// "]" count as "{" and "}" everywhere in the line.
//   $v0 = $a0 ] x [$v1 = 1]  ->  ":$v1 = 1:", "$v0 = $a0 } x"
void split_parts(std::string_view line, TextArena& arena, std::string_view& part_out, std::string_view& rest_out) {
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
    map_chars(part, w, braces);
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
        map_chars(comment, w + rest.size() + 1, braces);
    }
    rest_out = std::string_view(w, n);
}

}  // namespace

std::vector<uint8_t> read_marks(std::string_view text, const std::vector<std::string_view>& lines) {
    std::vector<uint8_t> marks(lines.size(), 0);
    mark_lines(text, lines, "[", kReadBrace, marks);
    mark_lines(text, lines, "{", kReadBrace, marks);
    mark_lines(text, lines, "bin32", kReadBin32, marks);
    return marks;
}

void split_line(BasEntries& e, std::string_view line, long line_no, uint8_t marks) {
    check_capacity(e, marks & kReadBrace ? 2 : 1);
    const bool bin32 = marks & kReadBin32;
    if (!(marks & kReadBrace)) {
        e.text.push_back(line);
        e.from.push_back(static_cast<int32_t>(line_no));
        e.bin32.push_back(bin32);
        return;
    }
    std::string_view part, rest;
    split_parts(line, e.arena, part, rest);
    for (std::string_view t : {part, rest}) {
        e.text.push_back(t);
        e.from.push_back(static_cast<int32_t>(line_no));
        e.bin32.push_back(bin32);
    }
}

void split_line(BasEntries& e, std::string_view line, long line_no) {
    split_line(e, line, line_no, read_marks(line, {line})[0]);
}

BasEntries split_braces(const std::vector<std::string>& lines) {
    BasEntries e;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    e.stage = FileText::copy_of(text);
    std::vector<std::string_view> views;
    split_Text_Lines(e.stage->view(), lines.size(), views);
    const std::vector<uint8_t> marks = read_marks(e.stage->view(), views);
    for (size_t i = 0; i < views.size(); ++i) split_line(e, views[i], static_cast<long>(i + 1), marks[i]);
    return e;
}

void rewrite_bin32(BasEntries& e, Host* host, std::string_view file) {
    for (size_t i = 0; i < e.text.size(); ++i) {
        if (host && i % 1000 == 0) host->progress(static_cast<long>(i));
        if (!e.bin32[i] || !contains(e.text[i], "bin32")) continue;
        at_line(file, e.from[i], e.text[i], [&] { e.text[i] = e.arena.keep(conv_Bin32(e.text[i])); });
    }
}

namespace {

// The rules of the write sweep for a line that is no header, before and after its
// translation, appended to out.
class LineWriter {
public:
    LineWriter(BasText& out, bool& open, const std::string& sub) : out_(out), open_(open), sub_(sub) {}

    // Most lines hold none of the marks the rules before the translation look for: they are
    // translated straight into the output, and the rare characters found on the way say
    // whether that holds. Any other line is taken back and goes through every rule.
    void write(std::string_view line) {
        if (starts_with(line, "$hl") || starts_with(line, "JMP #8C")) {
            write_with_rules(line, line_chars(line));
            return;
        }
        const size_t start = out_.size();
        uint8_t chars = 0;
        const uint32_t fired = translate(line, &chars);
        if (!needs_rules(line, chars)) {
            put_marks(start, chars, fired);
            return;
        }
        out_.cut(start);
        write_with_rules(line, chars);
    }

private:
    // Whether a rule before the translation changes the line or halts.
    static bool needs_rules(std::string_view line, uint8_t chars) {
        return (chars & kCharTilde) ||
               ((chars & kCharSlash) && (contains(line, "//end_sub") || contains(line, "//STOP?"))) ||
               ((chars & kCharF) && contains(line, "rfe")) || ((chars & kCharX) && contains(line, "ext"));
    }

    // The translation of line written straight into the output, with its line end; chars,
    // when given, gets the rare characters of the line.
    uint32_t translate(std::string_view line, uint8_t* chars = nullptr) {
        uint32_t fired = 0;
        char* space = out_.write_space(bas_space(line.size()));
        const std::string_view put = asm_to_Bas_into(line, space, scratch_, &fired, chars);
        if (put.data() == scratch_.data()) {  // went through the rules one by one
            out_.put(put);
            out_.put("\r\n");
            return fired;
        }
        if (put.data() != space) std::memmove(space, put.data(), put.size());  // a space taken off the front
        space[put.size()] = '\r';                                              // the line end fits too: see bas_space
        space[put.size() + 1] = '\n';
        out_.grow(put.size() + 2);
        return fired;
    }

    // The stops put in before a line (written into out from start on) that jumps to or calls
    // one of the routines marked for it. A "goto" comes from the line or from the rows
    // "JUMP #8C" and "JUMP $"; "call s" from the row "CALL #" or the line, with its "c".
    void put_marks(size_t start, uint8_t chars, uint32_t fired) {
        const bool may_goto = (chars & kCharGo) || (fired & ((uint32_t{1} << 10) | (uint32_t{1} << 11)));
        const bool may_call = (chars & kCharC) || (fired & (uint32_t{1} << 14));
        if (!may_goto && !may_call) return;
        const std::string_view put = out_.bytes().substr(start);
        int marks = 0;
        if (may_goto && contains(put, "goto n_002484")) ++marks;
        if (may_call && contains(put, "call sAC010000")) ++marks;
        if (marks) out_.insert(start, std::string_view("stop: 'stop: '").substr(0, 7 * marks));
    }

    // The line of a "$hl" product or quotient, with the extra line written before it.
    //   $hl = $a0 * $a1  ->  mult64 Ra0, Ra1         then  '//$hi = 0 //$lo = $a0 * $a1
    //   $hl = $a0 / $a1  ->  Rhi = Ra0 mod Ra1       then  $lo = int($a0 / $a1)
    void split_hl(std::string& line) {
        const size_t eq = line.find('=');
        const std::string_view r = eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1);
        if (const size_t star = r.find('*'); star != std::string_view::npos) {
            const std::string_view l = trim_view(r.substr(0, star)), m = trim_view(r.substr(star + 1));
            extra_.assign("mult64 ").append(l).append(", ").append(m);
            translate(extra_);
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
        translate(extra_);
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
    void write_with_rules(std::string_view entry, uint8_t chars) {
        std::string_view line = entry;
        bool in_work = false;  // line is a view of work_
        auto own = [&]() -> std::string& {
            if (!in_work) work_.assign(line);
            in_work = true;
            return work_;
        };
        // JUMP (return) //end_sub_001234  ->  (nothing left: the sub ends)
        if ((chars & kCharSlash) && contains(line, "//end_sub")) {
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
            replace_all(w, mark_, "");
            replace_all(w, "JUMP (return)", "");
            trim_in_place(w);
            line = w;
            open_ = false;
        }
        if (line.empty()) return;
        if (chars & kCharTilde) {
            // $v0 = ~$a0  ->  $v0 = bin_dop($a0)
            if (match_Mask(line, "$** = ~$**")) {
                std::string& w = own();
                replace_all(w, "~", "bin_dop(");
                w += ")";
                line = w;
            }
            if (contains(line, "~")) halt("a complement \"~\" of a form other than $xx = ~$yy");
        }
        if (starts_with(line, "$hl")) {
            std::string& w = own();
            split_hl(w);
            line = w;
            chars = line_chars(w);
        }
        // JMP #8C001250 if($v0 <> 0)  ->  if($v0 <> 0)then goto n_001250
        if (starts_with(line, "JMP #8C")) {
            size_t p = instr(line, "if(", 10);
            size_t q = p ? instr(line, ")", p) : 0;
            if (q == 0) runtime_stop("a conditional jump without its condition if(...)");
            scratch_.assign(mid(line, p, q - p + 1)).append(left(line, 13)).append(mid(line, q + 1));
            work_.swap(scratch_);
            in_work = true;
            replace_all(work_, "JMP #8C", "then goto n_");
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
        const uint32_t fired = translate(line);
        put_marks(start, chars, fired);
    }

    BasText& out_;
    bool& open_;
    const std::string& sub_;
    std::string work_, scratch_, mark_, extra_, hl_;
};

// Where the write sweep stands between two entries: inside a sub or not, and the six digits
// of the last header.
struct SweepState {
    bool open = false;
    std::string sub;
};

}  // namespace

void write_basic(const BasEntries& e, BasText& out, Host* host, std::string_view file) {
    out.add("Option Explicit");
    SweepState st;
    LineWriter writer(out, st.open, st.sub);
    for (size_t i = 1; i < e.text.size(); ++i) {
        if (i % 200 == 0 && host) host->progress(static_cast<long>(i));
        out.pass_on();
        const std::string_view line = e.text[i];
        at_line(file, e.from[i], line, [&] {
            // C:001234 -----  ->  sub s8C001234()
            const HeaderKind* h = header_of(line);
            if (h) {
                if (st.open) halt("a routine begins before the one above it has ended (no end mark)");
                st.sub.assign(mid(line, 3, 6));
                out.add(h->sub, st.sub, "()");
                st.open = true;
            } else if (!line.empty()) {
                writer.write(line);
            }
            if (!st.open) {
                out.add("end sub '", st.sub);
                out.add(kRule);
            }
        });
    }
    out.add("end sub");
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

void write_basic(const BasEntries& e, std::vector<std::string>& out, Host* host, std::string_view file) {
    BasText text;
    try {
        write_basic(e, text, host, file);
    } catch (const Stop&) {
        for (auto& l : text.lines()) out.push_back(std::move(l));
        throw;
    }
    for (auto& l : text.lines()) out.push_back(std::move(l));
}

std::vector<std::string> to_basic(const std::vector<std::string>& stage_lines) {
    BasEntries e = split_braces(stage_lines);
    rewrite_bin32(e, nullptr, "");
    std::vector<std::string> out;
    write_basic(e, out, nullptr, "");
    return out;
}

bool plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}

bool cmd_to_basic_5(Host& host, const CommandFiles& f) {
    // The half's .asm.5, or with Check2 the name typed into Text3.
    const std::string& name = f.reads.at(0).name;
    if (!plain_file_name(name))
        halt("the input named in Text3 (\"" + name +
             "\") must be a plain file name in the program folder, without a folder or \"..\"");

    Files files(host, host.folders().program);
    files.open_File(name, 1, "input");
    // Text1 counts the lines read every 500, from 0 to the end of the file.
    host.progress(0);
    TextLines stage;
    if (!files.eof(1)) stage = files.read_Text(1, 0);  // the text alone: its lines are split here
    BasEntries e;
    e.stage = stage.text;
    const std::string_view text = stage.text ? stage.text->view() : std::string_view();
    e.text.reserve(std::min(text.size(), kBasEntriesMax) + 1);
    e.from.reserve(e.text.capacity());
    e.bin32.reserve(e.text.capacity());
    // The lines a block at a time, so that one small vector of views serves them all.
    constexpr size_t kBlock = 4096;
    std::vector<std::string_view> block;
    block.reserve(kBlock);
    size_t cur = 0, n = 0;
    while (cur < text.size() && n < static_cast<size_t>(kBasReadMax)) {
        block.clear();
        split_Lines(text, cur, std::min(kBlock, static_cast<size_t>(kBasReadMax) - n),
                    [&](std::string_view l) { block.push_back(l); });
        const char* begin = block.front().data();
        const std::string_view span(begin, static_cast<size_t>(block.back().data() + block.back().size() - begin));
        const std::vector<uint8_t> marks = read_marks(span, block);
        for (size_t b = 0; b < block.size(); ++b, ++n) {
            if (n > 0 && n % 500 == 0) host.progress(static_cast<long>(n));
            const std::string_view line = block[b];
            at_line(name, static_cast<long>(n + 1), line,
                    [&] { split_line(e, line, static_cast<long>(n + 1), marks[b]); });
        }
    }
    if (n > 0 && n % 500 == 0 && n < static_cast<size_t>(kBasReadMax)) host.progress(static_cast<long>(n));
    files.close(1);
    rewrite_bin32(e, &host, name);

    files.open_Path(f.writes.at(0).path, 2, "output");
    BasText out;
    out.sink = [&](std::string_view b) { files.write_Raw(2, b.data(), b.size()); };
    try {
        write_basic(e, out, &host, name);
    } catch (const Stop& s) {
        files.write_Raw(2, out.bytes().data(), out.size());
        files.close_All_after_stop(s);  // a halt keeps it as far as it got, a run-time stop the earlier file
        throw;
    }
    files.write_Raw(2, out.bytes().data(), out.size());
    files.close_All();
    host.message("ok to basic");
    return true;
}

}  // namespace w4
