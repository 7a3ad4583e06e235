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

void store(BasEntries& e, std::string text, long line_no) {
    if (e.text.size() > kBasEntriesMax)
        runtime_stop("index error: more than " + std::to_string(kBasEntriesMax) +
                     " lines and brace parts for the line array");
    e.text.push_back(std::move(text));
    e.from.push_back(line_no);
}

// The line of a "$hl" product or quotient, with the extra line written before it.
//   $hl = $a0 * $a1  ->  mult64 Ra0, Ra1         then  '//$hi = 0 //$lo = $a0 * $a1
//   $hl = $a0 / $a1  ->  Rhi = Ra0 mod Ra1       then  $lo = int($a0 / $a1)
void split_Hl(std::string& line, std::vector<std::string>& out) {
    size_t eq = line.find('=');
    std::string_view r = eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1);
    if (size_t star = r.find('*'); star != std::string_view::npos) {
        std::string l = trim(r.substr(0, star)), m = trim(r.substr(star + 1));
        out.push_back(asm_to_Bas("mult64 " + l + ", " + m));
        line = "'//$hi = 0 //$lo = " + l + " * " + m;
        return;
    }
    size_t slash = r.find('/');
    if (slash == std::string_view::npos)
        halt("a line of the $hl pair that is neither a product \"*\" nor a quotient \"/\"");
    std::string l = trim(r.substr(0, slash)), m = trim(r.substr(slash + 1));
    out.push_back(asm_to_Bas("$hi = " + l + " mod " + m));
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

void split_Line(BasEntries& e, std::string line, long line_no) {
    if (contains(line, "[")) {
        replace_all(line, "[", "{");
        replace_all(line, "]", "}");
    }
    if (size_t p = line.find('{'); p != std::string::npos) {
        std::string brace = trim(std::string_view(line).substr(p));
        line = trim(std::string_view(line).substr(0, p));
        replace_all(brace, "}", ":");
        replace_all(brace, "{", ":");
        if (size_t q = brace.find("//"); q != std::string::npos) {
            line += " ";
            line.append(brace, q, std::string::npos);
            brace.erase(q);
        }
        store(e, std::move(brace), line_no);
    }
    store(e, std::move(line), line_no);
}

BasEntries split_Braces(const std::vector<std::string>& lines) {
    BasEntries e;
    e.text.reserve(lines.size() + lines.size() / 8 + 1);
    e.from.reserve(e.text.capacity());
    for (size_t i = 0; i < lines.size(); ++i) split_Line(e, lines[i], static_cast<long>(i + 1));
    return e;
}

void rewrite_Bin32(BasEntries& e, Host* host, std::string_view file) {
    for (size_t i = 0; i < e.text.size(); ++i) {
        if (host && i % 1000 == 0) host->progress(static_cast<long>(i));
        if (!contains(e.text[i], "bin32")) continue;
        at_line(file, e.from[i], e.text[i], [&] { e.text[i] = conv_Bin32(e.text[i]); });
    }
}

void write_Basic(const BasEntries& e, std::vector<std::string>& out, Host* host, std::string_view file) {
    out.push_back("Option Explicit");
    bool open = false;
    std::string sub;  // the six digits of the last header
    std::string line;
    for (size_t i = 1; i < e.text.size(); ++i) {
        if (host && i % 200 == 0) host->progress(static_cast<long>(i));
        line.assign(e.text[i]);
        at_line(file, e.from[i], e.text[i], [&] {
            // C:001234 -----  ->  sub s8C001234()
            for (const auto& h : kHeaders) {
                if (!starts_with(line, h.prefix)) continue;
                if (open) halt("a routine begins before the one above it has ended (no end mark)");
                sub = std::string(mid(line, 3, 6));
                out.push_back(std::string(h.sub) + sub + "()");
                line.clear();
                open = true;
                break;
            }
            // JUMP (return) //end_sub_001234  ->  (nothing left: the sub ends)
            if (contains(line, "//end_sub")) {
                const std::string mark = "//end_sub_" + sub;
                if (!contains(line, mark))
                    halt("an end mark that does not name the routine it stands in (" + sub + ")");
                replace_all(line, mark, "");
                replace_all(line, "JUMP (return)", "");
                trim_in_place(line);
                open = false;
            }
            if (!line.empty()) {
                // $v0 = ~$a0  ->  $v0 = bin_dop($a0)
                if (match_Mask(line, "$** = ~$**")) {
                    replace_all(line, "~", "bin_dop(");
                    line += ")";
                }
                if (contains(line, "~")) halt("a complement \"~\" of a form other than $xx = ~$yy");
                if (starts_with(line, "$hl")) split_Hl(line, out);
                // JMP #8C001250 if($v0 <> 0)  ->  if($v0 <> 0)then goto n_001250
                if (starts_with(line, "JMP #8C")) {
                    size_t p = instr(line, "if(", 10);
                    size_t q = p ? instr(line, ")", p) : 0;
                    if (q == 0) runtime_stop("a conditional jump without its condition if(...)");
                    line = std::string(mid(line, p, q - p + 1)) + std::string(left(line, 13)) +
                           std::string(mid(line, q + 1));
                    replace_all(line, "JMP #8C", "then goto n_");
                }
                if (contains(line, "rfe")) line.insert(0, "stop: '");
                if (contains(line, "ext")) line.insert(0, "stop: '");
                if (contains(line, "//STOP?")) line.insert(0, "stop: ");  // the statement stays live
                line = asm_to_Bas(line);
                if (contains(line, "goto n_002484")) line.insert(0, "stop: '");
                if (contains(line, "call sAC010000")) line.insert(0, "stop: '");
                out.push_back(line);
            }
            if (!open) {
                out.push_back("end sub '" + sub);
                out.push_back(std::string(kRule));
            }
        });
    }
    out.push_back("end sub");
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
    e.text.reserve(kBasEntriesMax / 4);
    e.from.reserve(kBasEntriesMax / 4);
    for (long n = 0; n < kBasReadMax; ++n) {
        if (n % 500 == 0) host.progress(n);
        try {
            if (files.eof(1)) break;
        } catch (Stop& s) {
            s.in_file(name);
            throw;
        }
        std::string line = files.read_Line(1);
        at_line(name, n + 1, line, [&] { split_Line(e, line, n + 1); });
    }
    files.close(1);

    rewrite_Bin32(e, &host, name);

    files.open_Path(host.folders().current / kOutName, 2, "output");
    std::vector<std::string> out;
    out.reserve(e.text.size() + e.text.size() / 4 + 16);
    try {
        write_Basic(e, out, &host, name);
    } catch (const Stop&) {
        for (const auto& l : out) files.write_Line(2, l);  // kept as far as it got
        throw;
    }
    for (const auto& l : out) files.write_Line(2, l);
    files.close_All();
    host.message("ok to basic");
    return true;
}

}  // namespace w4
