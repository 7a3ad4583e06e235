#include "basic/BasicEmit.h"

#include <array>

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

// The capacity is checked before anything is stored or moved, so that a stop leaves the line
// as it was read, for the report.
void check_Room(const BasEntries& e, size_t entries) {
    if (e.text.size() + entries - 1 > kBasEntriesMax)
        runtime_stop("index error: more than " + std::to_string(kBasEntriesMax) +
                     " lines and brace parts for the line array");
}

// The line of a "$hl" product or quotient, with the extra line written before it.
//   $hl = $a0 * $a1  ->  mult64 Ra0, Ra1         then  '//$hi = 0 //$lo = $a0 * $a1
//   $hl = $a0 / $a1  ->  Rhi = Ra0 mod Ra1       then  $lo = int($a0 / $a1)
void split_Hl(std::string& line, BasText& out) {
    size_t eq = line.find('=');
    std::string_view r = eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1);
    if (size_t star = r.find('*'); star != std::string_view::npos) {
        std::string l = trim(r.substr(0, star)), m = trim(r.substr(star + 1));
        out.add(asm_to_Bas("mult64 " + l + ", " + m));
        line = "'//$hi = 0 //$lo = " + l + " * " + m;
        return;
    }
    size_t slash = r.find('/');
    if (slash == std::string_view::npos)
        halt("a line of the $hl pair that is neither a product \"*\" nor a quotient \"/\"");
    std::string l = trim(r.substr(0, slash)), m = trim(r.substr(slash + 1));
    out.add(asm_to_Bas("$hi = " + l + " mod " + m));
    // A comment behind the divisor goes after the closing parenthesis, so that it does not
    // swallow it: $lo = int($a0 / $a1) //(sign)
    std::string comment;
    if (size_t c = m.find("//"); c != std::string::npos) {
        comment = " " + m.substr(c);
        m = trim(std::string_view(m).substr(0, c));
    }
    line = "$lo = int(" + l + " / " + m + ")" + comment;
}

constexpr std::array<uint8_t, 256> kBasChars = [] {
    std::array<uint8_t, 256> t{};
    t['~'] = kHasTilde;
    t['/'] = kHasSlash;
    t['x'] = kHasX;
    t['f'] = kHasF;
    t['['] = kHasBrace;
    t['{'] = kHasBrace;
    t['b'] = kHasB;
    t['g'] = kHasG;
    t['A'] = kHasUpperA;
    return t;
}();

// A brace part, "[" and "]" already read as "{" and "}": both braces become ":".
char part_Char(char c, bool square) {
    if (c == '{' || c == '}' || c == '[' || (square && c == ']')) return ':';
    return c;
}

// Stores a line; with stage set, line is a view into e.stage and a line without a brace part
// is stored as that view.
void store_Line(BasEntries& e, std::string_view line, long line_no, bool stage) {
    const uint8_t chars = bas_Chars(line);
    const bool brace = chars & kHasBrace;
    check_Room(e, brace ? 2 : 1);
    if (!brace) {
        e.text.push_back(stage ? line : e.arena.keep(line));
        e.from.push_back(line_no);
        e.chars.push_back(chars);
        return;
    }
    // With a "[", "[" and "]" count as "{" and "}" everywhere in the line.
    //   $v0 = $a0 ] x [$v1 = 1]  ->  ":$v1 = 1:", "$v0 = $a0 } x"
    const bool square = line.find('[') != std::string_view::npos;
    const size_t p = line.find_first_of(square ? "[{" : "{");
    const std::string_view rest = trim_view(line.substr(0, p));
    const std::string_view tail = trim_view(line.substr(p));
    // A comment inside or behind the brace part goes to the end of the line.
    const size_t q = tail.find("//");
    const std::string_view part = tail.substr(0, q);
    const std::string_view comment = q == std::string_view::npos ? std::string_view() : tail.substr(q);

    char* w = e.arena.take(part.size());
    for (size_t k = 0; k < part.size(); ++k) w[k] = part_Char(part[k], square);
    e.text.push_back(std::string_view(w, part.size()));
    e.from.push_back(line_no);
    e.chars.push_back(chars);

    const size_t n = rest.size() + (comment.empty() ? 0 : 1 + comment.size());
    w = e.arena.take(n);
    for (size_t k = 0; k < rest.size(); ++k) w[k] = square && rest[k] == ']' ? '}' : rest[k];
    if (!comment.empty()) {
        w[rest.size()] = ' ';
        for (size_t k = 0; k < comment.size(); ++k) w[rest.size() + 1 + k] = part_Char(comment[k], square);
    }
    e.text.push_back(std::string_view(w, n));
    e.from.push_back(line_no);
    e.chars.push_back(chars);  // the characters of both are among those of the line read
}

}  // namespace

uint8_t bas_Chars(std::string_view line) {
    uint8_t m = 0;
    for (char c : line) m |= kBasChars[static_cast<unsigned char>(c)];
    return m;
}

void split_Line(BasEntries& e, std::string_view line, long line_no) { store_Line(e, line, line_no, false); }

BasEntries split_Braces(const std::vector<std::string>& lines) {
    BasEntries e;
    e.text.reserve(lines.size() + lines.size() / 8 + 1);
    e.from.reserve(e.text.capacity());
    e.chars.reserve(e.text.capacity());
    for (size_t i = 0; i < lines.size(); ++i) split_Line(e, lines[i], static_cast<long>(i + 1));
    return e;
}

void rewrite_Bin32(BasEntries& e, Host* host, std::string_view file) {
    for (size_t i = 0; i < e.text.size(); ++i) {
        if (host && i % 1000 == 0) host->progress(static_cast<long>(i));
        if (!(e.chars[i] & kHasB) || !contains(e.text[i], "bin32")) continue;
        at_line(file, e.from[i], e.text[i], [&] {
            const std::string r = conv_Bin32(e.text[i]);
            e.text[i] = e.arena.keep(r);
            e.chars[i] = bas_Chars(r);
        });
    }
}

// Most lines go from their entry straight into the output: only a line that one of the
// rules before the translation changes is copied into a buffer first. The rare characters
// of each entry decide which searches a line needs at all.
void write_Basic(const BasEntries& e, BasText& out, Host* host, std::string_view file) {
    out.add("Option Explicit");
    bool open = false;
    std::string sub;  // the six digits of the last header
    std::string work, scratch, mark;
    for (size_t i = 1; i < e.text.size(); ++i) {
        if (host && i % 200 == 0) host->progress(static_cast<long>(i));
        at_line(file, e.from[i], e.text[i], [&] {
            std::string_view line = e.text[i];
            uint8_t chars = e.chars[i];
            bool in_work = false;  // line is a view of work
            auto own = [&]() -> std::string& {
                if (!in_work) work.assign(line);
                in_work = true;
                return work;
            };
            // C:001234 -----  ->  sub s8C001234()
            if (line.size() >= 2 && line[1] == ':')
                for (const auto& h : kHeaders) {
                    if (!starts_with(line, h.prefix)) continue;
                    if (open) halt("a routine begins before the one above it has ended (no end mark)");
                    sub.assign(mid(line, 3, 6));
                    out.add(h.sub, sub, "()");
                    line = {};
                    open = true;
                    break;
                }
            // JUMP (return) //end_sub_001234  ->  (nothing left: the sub ends)
            if ((chars & kHasSlash) && contains(line, "//end_sub")) {
                mark.assign("//end_sub_").append(sub);
                if (!contains(line, mark))
                    halt("an end mark that does not name the routine it stands in (" + sub + ")");
                std::string& w = own();
                replace_all_via(w, mark, "", scratch);
                replace_all_via(w, "JUMP (return)", "", scratch);
                trim_in_place(w);
                line = w;
                open = false;
            }
            if (!line.empty()) {
                if (chars & kHasTilde) {
                    // $v0 = ~$a0  ->  $v0 = bin_dop($a0)
                    if (match_Mask(line, "$** = ~$**")) {
                        std::string& w = own();
                        replace_all_via(w, "~", "bin_dop(", scratch);
                        w += ")";
                        line = w;
                    }
                    if (contains(line, "~")) halt("a complement \"~\" of a form other than $xx = ~$yy");
                }
                if (starts_with(line, "$hl")) {
                    std::string& w = own();
                    split_Hl(w, out);
                    line = w;
                    chars = bas_Chars(w);
                }
                // JMP #8C001250 if($v0 <> 0)  ->  if($v0 <> 0)then goto n_001250
                if (starts_with(line, "JMP #8C")) {
                    size_t p = instr(line, "if(", 10);
                    size_t q = p ? instr(line, ")", p) : 0;
                    if (q == 0) runtime_stop("a conditional jump without its condition if(...)");
                    scratch.assign(mid(line, p, q - p + 1)).append(left(line, 13)).append(mid(line, q + 1));
                    work.swap(scratch);
                    in_work = true;
                    replace_all_via(work, "JMP #8C", "then goto n_", scratch);
                    line = work;
                    chars |= kHasG;
                }
                auto put_before = [&](std::string_view p) {
                    std::string& w = own();
                    w.insert(0, p);
                    line = w;
                };
                if ((chars & kHasF) && contains(line, "rfe")) put_before("stop: '");
                if ((chars & kHasX) && contains(line, "ext")) put_before("stop: '");
                if ((chars & kHasSlash) && contains(line, "//STOP?")) put_before("stop: ");  // the statement stays live
                // The translation goes straight into the output; a mark for the line goes
                // before it there.
                const size_t start = out.bytes.size();
                const uint32_t fired = asm_to_Bas_append(line, out.bytes, scratch);
                const std::string_view put = std::string_view(out.bytes).substr(start);
                // the rows that put in a "goto": "JUMP #8C" and "JUMP $"
                const bool may_goto = (chars & kHasG) || (fired & ((uint32_t{1} << 10) | (uint32_t{1} << 11)));
                int marks = 0;
                if (may_goto && contains(put, "goto n_002484")) ++marks;
                if ((chars & kHasUpperA) && contains(put, "call sAC010000")) ++marks;
                if (marks) out.bytes.insert(start, std::string_view("stop: 'stop: '").substr(0, 7 * marks));
                out.bytes.append("\r\n", 2);
            }
            if (!open) {
                out.add("end sub '", sub);
                out.add(kRule);
            }
        });
    }
    out.add("end sub");
}

std::vector<std::string> BasText::lines() const {
    std::vector<std::string> v;
    std::string_view rest = bytes;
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
    BasEntries e;
    e.text.reserve(kBasEntriesMax + 1);  // address space only: pages are taken as lines come
    e.from.reserve(kBasEntriesMax + 1);
    e.chars.reserve(kBasEntriesMax + 1);
    // Text1 counts the lines read every 500, from 0 to the end of the file.
    host.progress(0);
    TextLines stage;
    try {
        if (!files.eof(1)) stage = files.read_Text(1, kBasReadMax);
    } catch (Stop& s) {
        s.in_file(name);
        throw;
    }
    e.stage = stage.text;
    for (size_t n = 0; n < stage.lines.size(); ++n) {
        if (n % 500 == 0 && n > 0) host.progress(static_cast<long>(n));
        const long line_no = static_cast<long>(n + 1);
        at_line(name, line_no, stage.lines[n], [&] { store_Line(e, stage.lines[n], line_no, true); });
    }
    if (const size_t n = stage.lines.size(); n > 0 && n % 500 == 0 && n < static_cast<size_t>(kBasReadMax))
        host.progress(static_cast<long>(n));
    files.close(1);

    rewrite_Bin32(e, &host, name);

    files.open_Path(host.folders().current / kOutName, 2, "output");
    BasText out;
    out.bytes.reserve(e.text.size() * 32);
    try {
        write_Basic(e, out, &host, name);
    } catch (const Stop&) {
        files.write_Raw(2, out.bytes.data(), out.bytes.size());  // kept as far as it got
        throw;
    }
    files.write_Raw(2, out.bytes.data(), out.bytes.size());
    files.close_All();
    host.message("ok to basic");
    return true;
}

}  // namespace w4
