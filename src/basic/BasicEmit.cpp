#include "basic/BasicEmit.h"

#include <array>

#include "basic/AsmToBas.h"
#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

constexpr std::string_view kOutName = "all_out.bas";
constexpr std::string_view kRule = "'------------------";

// The texts every line is searched for.
constexpr Needle kEndMark("//end_sub");
constexpr Needle kComplement("~");
constexpr Needle kRfe("rfe");
constexpr Needle kExt("ext");
constexpr Needle kStopMark("//STOP?");
constexpr Needle kGotoDead("goto n_002484");
constexpr Needle kCallUncached("call sAC010000");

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

}  // namespace

void split_Line(BasEntries& e, std::string& line, long line_no) {
    const bool square = line.find('[') != std::string::npos;
    const bool brace = square || line.find('{') != std::string::npos;
    check_Room(e, brace ? 2 : 1);
    if (brace) {
        if (square) {
            replace_all(line, "[", "{");
            replace_all(line, "]", "}");
        }
        const size_t p = line.find('{');
        std::string part = trim(std::string_view(line).substr(p));
        line = trim(std::string_view(line).substr(0, p));
        replace_all(part, "}", ":");
        replace_all(part, "{", ":");
        if (size_t q = part.find("//"); q != std::string::npos) {
            line += " ";
            line.append(part, q, std::string::npos);
            part.erase(q);
        }
        e.text.push_back(std::move(part));
        e.from.push_back(line_no);
    }
    e.text.push_back(std::move(line));
    e.from.push_back(line_no);
}

void split_Line(BasEntries& e, std::string&& line, long line_no) { split_Line(e, line, line_no); }

BasEntries split_Braces(const std::vector<std::string>& lines) {
    BasEntries e;
    e.text.reserve(lines.size() + lines.size() / 8 + 1);
    e.from.reserve(e.text.capacity());
    for (size_t i = 0; i < lines.size(); ++i) split_Line(e, std::string(lines[i]), static_cast<long>(i + 1));
    return e;
}

void rewrite_Bin32(BasEntries& e, Host* host, std::string_view file) {
    for (size_t i = 0; i < e.text.size(); ++i) {
        if (host && i % 1000 == 0) host->progress(static_cast<long>(i));
        if (!contains(e.text[i], "bin32")) continue;
        at_line(file, e.from[i], e.text[i], [&] { e.text[i] = conv_Bin32(e.text[i]); });
    }
}

// The tests before the translation look at a CharSet of the line first (most lines hold
// none of "~", "rfe", "ext", "//"); a change of the line renews it.
void write_Basic(const BasEntries& e, BasText& out, Host* host, std::string_view file) {
    out.add("Option Explicit");
    bool open = false;
    std::string sub;  // the six digits of the last header
    std::string line, scratch, mark;
    for (size_t i = 1; i < e.text.size(); ++i) {
        if (host && i % 200 == 0) host->progress(static_cast<long>(i));
        line.assign(e.text[i]);
        at_line(file, e.from[i], e.text[i], [&] {
            // C:001234 -----  ->  sub s8C001234()
            if (line.size() >= 2 && line[1] == ':')
                for (const auto& h : kHeaders) {
                    if (!starts_with(line, h.prefix)) continue;
                    if (open) halt("a routine begins before the one above it has ended (no end mark)");
                    sub.assign(mid(line, 3, 6));
                    out.add(h.sub, sub, "()");
                    line.clear();
                    open = true;
                    break;
                }
            CharSet present;
            present.add(line);
            auto has = [&](const Needle& n) { return holds(line, present, n); };
            // JUMP (return) //end_sub_001234  ->  (nothing left: the sub ends)
            if (has(kEndMark)) {
                mark.assign("//end_sub_").append(sub);
                if (!contains(line, mark))
                    halt("an end mark that does not name the routine it stands in (" + sub + ")");
                replace_all_via(line, mark, "", scratch);
                replace_all_via(line, "JUMP (return)", "", scratch);
                trim_in_place(line);
                open = false;
            }
            if (!line.empty()) {
                // $v0 = ~$a0  ->  $v0 = bin_dop($a0)
                if (match_Mask(line, "$** = ~$**")) {
                    replace_all_via(line, "~", "bin_dop(", scratch);
                    line += ")";
                    present.add(std::string_view("bin_dop()"));
                }
                if (has(kComplement)) halt("a complement \"~\" of a form other than $xx = ~$yy");
                if (starts_with(line, "$hl")) {
                    split_Hl(line, out);
                    present = CharSet{};
                    present.add(line);
                }
                // JMP #8C001250 if($v0 <> 0)  ->  if($v0 <> 0)then goto n_001250
                if (starts_with(line, "JMP #8C")) {
                    size_t p = instr(line, "if(", 10);
                    size_t q = p ? instr(line, ")", p) : 0;
                    if (q == 0) runtime_stop("a conditional jump without its condition if(...)");
                    scratch.assign(mid(line, p, q - p + 1)).append(left(line, 13)).append(mid(line, q + 1));
                    line.swap(scratch);
                    replace_all_via(line, "JMP #8C", "then goto n_", scratch);
                    present.add(std::string_view("then goto n_"));
                }
                auto put_before = [&](std::string_view p) {
                    line.insert(0, p);
                    present.add(p);
                };
                if (has(kRfe)) put_before("stop: '");
                if (has(kExt)) put_before("stop: '");
                if (has(kStopMark)) put_before("stop: ");  // the statement stays live
                const CharSet after = asm_to_Bas_in_place(line, scratch, present);
                if (holds(line, after, kGotoDead)) line.insert(0, "stop: '");
                if (holds(line, after, kCallUncached)) line.insert(0, "stop: '");
                out.add(line);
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
    for (long n = 0; n < kBasReadMax; ++n) {
        if (n % 500 == 0) host.progress(n);
        try {
            if (files.eof(1)) break;
        } catch (Stop& s) {
            s.in_file(name);
            throw;
        }
        std::string line = files.read_Line(1);
        at_line(name, n + 1, line, [&] { split_Line(e, line, n + 1); });  // moves line in
    }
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
