// Parsing the BASIC output and the support module into the compact form of BasicCode.h.
//
// Two sweeps over both files: the first finds every procedure and module variable (so that a
// call may name a sub written further down), the second compiles the statements of each
// procedure. Names are case-insensitive, as in VB: Load_wd32 and load_wd32 are one name.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "run/BasicCode.h"
#include "run/BasicRun.h"
#include "toolkit/Stop.h"

namespace w4::run {

using namespace detail;

namespace {

// ---- tokens ---------------------------------------------------------------------------

enum class Tok : uint8_t { end, ident, number, string, op };

// Operators of one or two characters; the two-character ones get a code of their own.
enum : char { op_le = 'l', op_ge = 'g', op_ne = 'n' };

// The reserved words the runner knows, found once when a line is cut into tokens.
enum class Kw : uint8_t {
    none,
    and_,
    as,
    byref,
    byval,
    call,
    dim,
    do_,
    else_,
    elseif,
    end,
    exit,
    for_,
    function,
    global,
    goto_,
    if_,
    let,
    loop,
    mod,
    next,
    not_,
    option,
    or_,
    private_,
    public_,
    rem,
    static_,
    step,
    stop,
    sub,
    then,
    to,
    xor_,
    return_,
    wend,
    while_
};
// The position of a word here is the numeric value of its Kw, because keyword_of casts the index
// and expect_word indexes back for its message. A new word goes at the same place in both lists;
// one longer than eight letters also needs a larger limit and buffer in keyword_of.
constexpr std::string_view kKeywords[] = {
    "",     "and",  "as",     "byref",    "byval",   "call",   "dim",  "do",     "else", "elseif",
    "end",  "exit", "for",    "function", "global",  "goto",   "if",   "let",    "loop", "mod",
    "next", "not",  "option", "or",       "private", "public", "rem",  "static", "step", "stop",
    "sub",  "then", "to",     "xor",      "return",  "wend",   "while"};

Kw keyword_of(std::string_view text);

// One piece of a line. Its text is a view into the program's text, so a token can be copied
// freely, but the text behind it must stay where it is.
struct Token {
    Tok kind = Tok::end;
    Kw kw = Kw::none;  // an identifier that is a reserved word
    char op = 0;
    bool is_dbl = false;
    bool is_int = false;    // a number that VB types as an Integer
    std::string_view text;  // as written (for an identifier: without a type suffix $)
    union {
        // Both number forms share this storage: dval holds the value when is_dbl is set, ival
        // otherwise. Reading the wrong one gives a meaningless value.
        int64_t ival = 0;
        double dval;
    };
};

// Being noreturn, it can stand where a function would need a return value, as at the end of
// parse_type or primary.
[[noreturn]] void fail(const std::string& what) { halt(what); }

// Folds only the ASCII letters, whatever the locale. CaseHash, iequals and lower_into all use it,
// so they agree on which names are equal.
char lower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

void lower_into(std::string& out, std::string_view s) {
    out.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) out[i] = lower(s[i]);
}

Kw keyword_of(std::string_view text) {
    // The bounds are those of the shortest and longest words in the table, and the upper one also
    // keeps the eight-byte buffer from overflowing.
    if (text.size() < 2 || text.size() > 8) return Kw::none;
    char low[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch >= 'a' && ch <= 'z')
            low[i] = ch;
        else if (ch >= 'A' && ch <= 'Z')
            low[i] = static_cast<char>(ch + 32);
        else
            return Kw::none;  // reserved words are letters only
    }
    const std::string_view w(low, text.size());
    // Starts at 1 because entry 0 is empty and has no first character to look at. Comparing the
    // first letter beforehand avoids most of the full comparisons.
    for (size_t k = 1; k < std::size(kKeywords); ++k)
        if (kKeywords[k][0] == low[0] && kKeywords[k] == w) return static_cast<Kw>(k);
    return Kw::none;
}

bool is_keyword(std::string_view name) { return keyword_of(name) != Kw::none; }

// The value of one hex digit in either case, or -1, which lex_line takes as the end of a literal
// and sub_address as a name that is no address.
int hex_value_of(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

bool is_ident_start(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; }
bool is_ident_char(char ch) { return is_ident_start(ch) || (ch >= '0' && ch <= '9'); }

// One line into tokens; a comment (' outside a string) ends the line.
//   Rt0 = bin32s(Rt0,"&","FFFFFFFE")  ->  Rt0 = bin32s ( Rt0 , "&" , "FFFFFFFE" )
// &h literals follow VB: one to four digits are an Integer (16 bits, so &hFFFF is -1), five to
// eight digits a Long; a trailing & makes any of them a Long (&hFFFF& is 65535).
void lex_line(std::string_view s, std::vector<Token>& out) {
    out.clear();
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const char ch = s[i];
        if (ch == ' ' || ch == '\t') {
            ++i;
            continue;
        }
        if (ch == '\'') break;
        // The reference stays valid for the rest of this round, since no other token is added
        // before the next one begins.
        Token& t = out.emplace_back();  // filled in place
        const size_t start = i;
        if (is_ident_start(ch)) {
            while (i < n && is_ident_char(s[i])) ++i;
            t.kind = Tok::ident;
            t.text = s.substr(start, i - start);
            t.kw = keyword_of(t.text);
            // The suffix is consumed but left out of the text, so that the lookup by name in
            // builtin finds the plain form.
            if (i < n && s[i] == '$') ++i;  // Mid$ is Mid
        } else if (ch >= '0' && ch <= '9') {
            while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
            bool dbl = false;
            // A point belongs to the number only when a digit follows. In 1.5 it is taken here; in
            // 1. it is left over and then refused as an unknown character.
            if (i + 1 < n && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9') {
                dbl = true;
                ++i;
                while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
            }
            t.kind = Tok::number;
            t.text = s.substr(start, i - start);
            if (!dbl) {
                uint64_t v = 0;
                // Up to 15 digits always fit in 64 bits, so from_chars cannot overflow. Longer
                // runs of digits go straight to Double, even when they are mostly leading zeros.
                bool big = t.text.size() > 15;
                if (!big) std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
                // 2147483647 is the last value kept as a Long; 2147483648 becomes a Double.
                if (big || v > 0x7FFFFFFFull) {
                    dbl = true;  // beyond Long: VB makes it a Double
                } else {
                    t.ival = static_cast<int64_t>(v);
                    // 32767 is an Integer and 32768 a Long. The difference matters in combine,
                    // where arithmetic on two Integers is checked against 16 bits.
                    t.is_int = v <= 32767;
                }
            }
            // A trailing & makes a small number a Long: 200& * 200 is worked out in 32 bits, while
            // 200 * 200 is checked against 16. A number that is already a Double is refused.
            if (i < n && s[i] == '&') {
                if (dbl) fail("number too large for a Long: " + std::string(t.text));
                t.is_int = false;
                ++i;
            } else if (i < n && (s[i] == '#' || s[i] == '!')) {
                dbl = true;
                ++i;
            }
            if (dbl) {
                t.is_dbl = true;
                // strtod needs a terminated string and the view is not one, hence the copy. The
                // text excludes the # or ! suffix. Writing dval replaces whatever ival held.
                t.dval = std::strtod(std::string(t.text).c_str(), nullptr);
            }
        } else if (ch == '&' && i + 1 < n && (s[i + 1] == 'h' || s[i + 1] == 'H')) {
            i += 2;
            uint64_t v = 0;
            size_t digits = 0;
            while (i < n && hex_value_of(s[i]) >= 0) {
                v = v * 16 + static_cast<uint64_t>(hex_value_of(s[i]));
                ++digits;
                ++i;
                // Checked inside the loop, so the ninth digit stops the parse and v never grows
                // beyond 36 bits.
                if (digits > 8)
                    fail("hex literal longer than eight digits: " + std::string(s.substr(start, i - start)));
            }
            if (digits == 0) fail("&h without hex digits");
            bool long_suffix = false;
            if (i < n && s[i] == '&') {
                long_suffix = true;
                ++i;
            }
            t.kind = Tok::number;
            t.text = s.substr(start, i - start);
            // The digits as written decide, not the value: &hFFFF has four and is an Integer,
            // &h0FFFF has five and is a Long of 65535.
            t.is_int = digits <= 4 && !long_suffix;
            // The narrowing casts give the sign: &h8000 becomes -32768 through 16 bits, and
            // &hFFFFFFFF becomes -1 through 32 bits.
            if (t.is_int)
                t.ival = static_cast<int16_t>(static_cast<uint16_t>(v));
            else
                t.ival = static_cast<int32_t>(static_cast<uint32_t>(v));
        } else if (ch == '"') {
            ++i;
            std::string_view body;
            const size_t b = i;
            while (i < n && s[i] != '"') ++i;
            if (i >= n) fail("string without its closing quote");
            // The body lies between the quotes, which are not part of the token's text. Two quotes
            // with nothing between them give an empty string.
            body = s.substr(b, i - b);
            ++i;
            // VB writes a quote inside a string as two quotes. Without this test such a text would
            // be cut into two string tokens.
            if (i < n && s[i] == '"') fail("doubled quotes inside a string are not supported");
            t.kind = Tok::string;
            t.text = body;
        } else {
            t.kind = Tok::op;
            t.text = s.substr(start, 1);
            ++i;
            // Zero at the end of the line, which matches none of the second characters tested
            // below.
            const char next = i < n ? s[i] : 0;
            switch (ch) {
            case '<':
                if (next == '=')
                    t.op = op_le, ++i;
                else if (next == '>')
                    t.op = op_ne, ++i;
                else
                    t.op = '<';
                break;
            case '>':
                if (next == '=')
                    t.op = op_ge, ++i;
                else
                    t.op = '>';
                break;
            case '(':
            case ')':
            case ',':
            case ':':
            case '+':
            case '-':
            case '*':
            case '/':
            case '\\':
            case '^':
            case '=':
                t.op = ch;
                break;
            default:
                // An & that does not begin a hex literal or end a number also arrives here, so
                // there is no operator for joining strings.
                fail(std::string("a character the runner does not know: '") + ch + "'");
            }
            // Set again because the switch may have taken a second character: for <= the text
            // grows from one character to two.
            t.text = s.substr(start, i - start);
        }
    }
    // Each lexed line ends with this end token, even an empty one. peek and take stop at it, and
    // the loops that index toks_ directly rely on finding it.
    out.emplace_back();
}

// ---- symbols --------------------------------------------------------------------------

// Names as keys whatever their case, without copying them: the views point into the texts
// of the program, which live as long as it does.
struct CaseHash {
    size_t operator()(std::string_view s) const {
        // Letters are folded before they enter the hash, as CaseEq folds them before comparing. If
        // only one of the two did so, equal names could land in different buckets and not be
        // found.
        uint64_t h = 1469598103934665603ull;
        for (char ch : s) h = (h ^ static_cast<unsigned char>(lower(ch))) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};
struct CaseEq {
    bool operator()(std::string_view a, std::string_view b) const { return iequals(a, b); }
};
// The map stores views, not names. Insert only views into the program's texts; a view of key_
// would change its content with the next name looked up.
template <class V>
using NameMap = std::unordered_map<std::string_view, V, CaseHash, CaseEq>;

enum class SymKind : uint8_t { reg, global, array, proc };
// The meaning of index follows kind: the slot of a register, the position in globals of a variable
// or of an array's first element, or the position in procs.
struct Sym {
    SymKind kind;
    int32_t index;
    int32_t size = 0;  // array: number of elements
    Type type = Type::long_;
};

struct Local {
    // A copy of its own rather than a view, because it is taken from key_, which is overwritten by
    // the next name.
    std::string name;  // lower case
    int32_t slot;
    Type type;
};

// Address of a sub named "s" and eight hex digits, or -1.
int64_t sub_address(std::string_view name) {
    // The name must have exactly nine characters: s00401000 gives 0x00401000. The result is 64
    // bits wide so that -1 differs from the address FFFFFFFF.
    if (name.size() != 9 || (name[0] != 's' && name[0] != 'S')) return -1;
    uint32_t v = 0;
    for (size_t i = 1; i < 9; ++i) {
        const int d = hex_value_of(name[i]);
        if (d < 0) return -1;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

// ---- the parser -----------------------------------------------------------------------

// The argument nodes of one call (at most 16), kept on the stack of the parser.
struct ArgList {
    std::array<int32_t, 16> v{};
    size_t n = 0;
    size_t size() const { return n; }
    int32_t& operator[](size_t i) { return v[i]; }
    void push_back(int32_t x) {
        // The same limit as for parameters in read_header, so a call with the right number of
        // arguments cannot run into it.
        if (n == v.size()) fail("more than 16 arguments");
        v[n++] = x;
    }
    const int32_t* begin() const { return v.data(); }
    const int32_t* end() const { return v.data() + n; }
};

// Compiles one line at a time. toks_ and pos_ describe the current line, blocks_ the If and For
// blocks still open across lines, and proc_ the procedure being filled. Expression methods return
// indices into the nodes and statement methods append to stmts; jumps whose target is not yet
// known are patched later.
class Parser {
public:
    // Registers start with a kind other than reg, which marks them as undeclared. find_sym tests
    // for that before it uses an entry.
    explicit Parser(Code& code) : c_(code) { reg_syms_.fill(Sym{SymKind::global, -1}); }

    void parse_program();

private:
    // sweep 1
    void declare_procs(int file);
    // Serves both sweeps: at module level names go into syms_ and their cells into globals,
    // otherwise into locals_ and the slots of the current procedure. It walks the tokens with its
    // own index and leaves pos_ alone.
    void declare_vars(size_t from, bool module_level);
    // On success i stands on the token after the type's name.
    Type parse_type(size_t& i);
    void read_header(int file, long line_no);
    // sweep 2
    void compile_file(int file);
    void compile_line();
    void statements(bool single_if);
    void statement(bool single_if);
    void assignment_or_call();
    void call_statement(int32_t proc_sym, std::string_view name, bool with_call);
    void if_statement(bool single_if);
    void if_body(bool single_if);
    void for_statement();
    void next_statement();
    void goto_statement();
    void close_proc();
    // expressions
    int32_t expr();
    // Reads an expression whose operators bind at least as tightly as min_prec and leaves any
    // looser operator to the caller.
    int32_t binary(int min_prec);
    int32_t prefix();
    int32_t combine(const Token& op, int prec, int32_t l, int32_t r);
    int32_t primary();
    int32_t name_expr(const Token& t);
    int32_t builtin(std::string_view lname, const Token& t, bool& found);
    ArgList arg_list_in_parens();
    ArgList arg_list_plain();
    int32_t call_node(int32_t proc, const ArgList& args, std::string_view name);
    void check_args(const Proc& p, ArgList& args, std::string_view name);
    // nodes and statements
    int32_t node(NodeOp op, Type type, int32_t a = 0, int32_t b = 0, int32_t c = 0, double d = 0);
    int32_t lit_long(int32_t v) { return node(NodeOp::lit_long, Type::long_, v); }
    int32_t as_long(int32_t n);
    int32_t as_dbl(int32_t n);
    int32_t as_cond(int32_t n);
    int32_t as_type(Type t, int32_t n);
    // Returns the index of the new statement, which callers keep so that they can fill in its jump
    // target. counts is false for steps without a statement of their own in the source, such as
    // the jump over an Else part or the limit and test of a For.
    int32_t emit(StmtOp op, int32_t a = 0, int32_t b = 0, int32_t c = 0, bool counts = true);
    int32_t here() const { return static_cast<int32_t>(c_.stmts.size()); }
    int32_t pool_text(std::string_view s);
    void emit_fail(const std::string& message, int vb_error = 0);
    // tokens
    const Token& peek(size_t k = 0) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }
    // Does not move past the end token. The reference it returns stays good until the next line is
    // lexed, since parsing does not change toks_.
    const Token& take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
    bool at_op(char op) const { return peek().kind == Tok::op && peek().op == op; }
    bool at_end() const { return peek().kind == Tok::end; }
    bool at_word(Kw w) const { return peek().kw == w; }
    void expect_op(char op, const char* what);
    void expect_word(Kw w);
    const Sym* find_sym(std::string_view name);
    const Local* find_local(std::string_view name);
    Type slot_type(int32_t slot) const { return c_.procs[proc_].slots[static_cast<size_t>(slot)]; }
    // Slots are numbered in the order they are added: parameters, then a function's result, then
    // Dim variables and the hidden limits of For loops.
    int32_t new_slot(Type t) {
        auto& slots = c_.procs[proc_].slots;
        slots.push_back(t);
        return static_cast<int32_t>(slots.size() - 1);
    }

    Code& c_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    int file_ = 0;
    long line_no_ = 0;
    // Counts nested expressions and nested one-line Ifs together, which bounds the recursion of
    // the parser on the machine's stack.
    int depth_ = 0;
    // A scratch buffer shared by several methods. Its content is good only until the next of them
    // lowers a name into it, so whoever keeps the name copies it.
    std::string key_;  // lower-case name being looked up
    // A scratch key as well: pool_text reuses its memory instead of building a new string for each
    // lookup.
    std::string pool_key_;
    NameMap<Sym> syms_;
    std::array<Sym, kRegCount> reg_syms_;                  // the declared registers (kind reg), by slot
    std::unordered_map<std::string, int32_t> pool_index_;  // texts already in the pool
    std::vector<std::vector<int32_t>> header_procs_;       // per file: procedure of each header, in order

    // the procedure being compiled
    int32_t proc_ = -1;
    std::vector<Local> locals_;
    // From a label to the index of the first statement after it. Labels belong to one procedure
    // and are cleared at the next header.
    NameMap<int32_t> labels_;
    struct PendingGoto {
        // The go statement whose target close_proc fills in, once all labels of the procedure are
        // known.
        int32_t stmt;
        std::string_view label;
    };
    std::vector<PendingGoto> gotos_;
    struct Block {
        enum Kind { if_block, for_block } kind;
        // It is -1 once Else has been seen, which is how a second Else or a later ElseIf is
        // recognised.
        int32_t false_jump = -1;         // if: the if_not waiting for its target
        std::vector<int32_t> end_jumps;  // if: jumps to End If; for: Exit For
        int32_t head = 0;                // for: the test
        int32_t var_node = 0;            // for: the counter
        int32_t step = 1;
        int kind_of_var = 0;  // for: 0 register, 1 local, 2 global
        // A register slot, a local slot or a position in globals, as kind_of_var says.
        int32_t var_index = 0;
        // The line that opened the block, so that a missing End If or Next is reported there and
        // not at End Sub.
        long line = 0;
    };
    std::vector<Block> blocks_;
};

// ---- sweep 1: procedures and module variables -------------------------------------------

Type Parser::parse_type(size_t& i) {
    // The type is required for variables, parameters and function results alike; there is no
    // default type.
    if (toks_[i].kw != Kw::as) fail("a declaration needs As Long, As Double or As String");
    ++i;
    const Token& t = toks_[i];
    if (t.kind == Tok::ident) {
        if (iequals(t.text, "long")) return ++i, Type::long_;
        if (iequals(t.text, "double")) return ++i, Type::dbl;
        if (iequals(t.text, "string")) return ++i, Type::str;
    }
    fail("a type the runner does not know (it knows Long, Double and String)");
}

// Public Rv0 As Long, c0_reg(0 To 31) As Long
void Parser::declare_vars(size_t i, bool module_level) {
    for (;;) {
        if (toks_[i].kind != Tok::ident) fail("a variable name was expected");
        const std::string_view name = toks_[i].text;
        ++i;
        int32_t size = 0;
        if (toks_[i].kind == Tok::op && toks_[i].op == '(') {
            ++i;
            int64_t lo = 0, hi;
            if (toks_[i].kind != Tok::number || toks_[i].is_dbl) fail("an array bound must be a number");
            // The first number is taken as the upper bound, which is right for c0_reg(31). If To
            // follows, it turns out to be the lower one and moves to lo.
            hi = toks_[i++].ival;
            if (toks_[i].kw == Kw::to) {
                ++i;
                lo = hi;
                if (toks_[i].kind != Tok::number || toks_[i].is_dbl) fail("an array bound must be a number");
                hi = toks_[i++].ival;
            }
            if (lo != 0) fail("arrays start at 0");
            // A minus sign is not part of a number token, but a hex literal can be negative:
            // &hFFFF is -1 and is refused here.
            if (hi < 0 || hi > 65535) fail("an array of 1 to 65536 elements was expected");
            if (!(toks_[i].kind == Tok::op && toks_[i].op == ')')) fail("')' was expected");
            ++i;
            // The upper bound is included, so 0 To 31 gives 32 elements. The size is at least 1
            // for any array, which lets 0 stand for a plain variable below.
            size = static_cast<int32_t>(hi + 1);
            if (!module_level) fail("arrays are declared at module level");
        }
        const Type type = parse_type(i);
        lower_into(key_, name);
        if (module_level) {
            if (syms_.count(name)) fail("Duplicate declaration: " + std::string(name));
            Sym s{SymKind::global, 0, 0, type};
            // A register is written as the letter R and a name that reg_index knows; Rv0 is looked
            // up as v0. A declaration with bounds stays an ordinary array even under such a name.
            const int reg = (key_.size() >= 2 && key_[0] == 'r') ? reg_index(std::string_view(key_).substr(1)) : -1;
            if (reg >= 0 && size == 0) {
                if (type != Type::long_) fail("a register is a Long: " + std::string(name));
                s.kind = SymKind::reg;
                s.index = reg;
                // Kept here as well as in syms_: this copy serves the short cut in find_sym, the
                // other one the check for duplicates.
                reg_syms_[static_cast<size_t>(reg)] = s;
            } else if (size > 0) {
                s.kind = SymKind::array;
                s.index = static_cast<int32_t>(c_.globals.size());
                s.size = size;
                if (type != Type::long_) fail("arrays hold Long values");
                // An array takes consecutive cells. With 5 globals already there, 32 elements fill
                // positions 5 to 36 and the next variable gets 37.
                c_.globals.insert(c_.globals.end(), static_cast<size_t>(size), type);
            } else {
                s.index = static_cast<int32_t>(c_.globals.size());
                c_.globals.push_back(type);
            }
            // The key is the view into the program's text, not key_, which is about to be reused.
            syms_.emplace(name, s);
        } else {
            if (find_local(key_)) fail("Duplicate declaration in current scope: " + std::string(name));
            locals_.push_back(Local{key_, new_slot(type), type});
        }
        if (toks_[i].kind == Tok::end) return;
        if (!(toks_[i].kind == Tok::op && toks_[i].op == ',')) fail("',' or the end of the line was expected");
        ++i;
    }
}

// [Public|Private] Sub name([ByVal x As Long, ...]) / Function name(...) As Long
void Parser::read_header(int file, long line_no) {
    size_t i = 0;
    if (toks_[0].kw == Kw::public_ || toks_[0].kw == Kw::private_) ++i;
    Proc p;
    // Callers have checked with starts_proc that this word is Sub or Function, so anything but
    // Function is a Sub.
    p.is_function = toks_[i].kw == Kw::function;
    ++i;
    if (toks_[i].kind != Tok::ident) fail("a procedure name was expected");
    const std::string_view name = toks_[i].text;
    p.name = std::string(name);
    p.file = file;
    p.line = line_no;
    ++i;
    if (toks_[i].kind == Tok::op && toks_[i].op == '(') {
        ++i;
        while (!(toks_[i].kind == Tok::op && toks_[i].op == ')')) {
            // VB passes by reference when neither word is written. Arguments are compiled as plain
            // values here, so the header has to say ByVal for the meaning to be the same.
            if (toks_[i].kw == Kw::byval) {
                ++i;
            } else {
                fail("parameters are passed ByVal here (write ByVal before each one)");
            }
            if (toks_[i].kind != Tok::ident) fail("a parameter name was expected");
            ++i;
            const Type t = parse_type(i);
            p.params.push_back(t);
            // Each parameter is also a slot, in the same order, so argument k belongs to slot k.
            // compile_file relies on this when it gives the slots their names.
            p.slots.push_back(t);
            if (p.params.size() > 16) fail("more than 16 parameters");
            if (toks_[i].kind == Tok::op && toks_[i].op == ',')
                ++i;
            else if (!(toks_[i].kind == Tok::op && toks_[i].op == ')'))
                fail("',' or ')' was expected");
        }
        ++i;
    }
    if (p.is_function) {
        p.result = parse_type(i);
        // The result sits just after the parameters: with two parameters they are slots 0 and 1
        // and the result is slot 2. Assigning to the function's name writes this slot.
        p.result_slot = static_cast<int32_t>(p.slots.size());
        p.slots.push_back(p.result);
    }
    if (toks_[i].kind != Tok::end) fail("the end of the line was expected after the procedure's header");
    lower_into(key_, p.name);
    if (is_keyword(key_)) fail("a keyword cannot name a procedure");
    // syms_ covers both files and holds variables too, so a procedure may not share its name with
    // a module variable or with a procedure of the other file.
    if (syms_.count(name)) fail("Ambiguous name detected: " + p.name);
    const int32_t index = static_cast<int32_t>(c_.procs.size());
    // The key is the view name and not p.name, whose string is moved into procs below.
    syms_.emplace(name, Sym{SymKind::proc, index, 0, p.result});
    // Only subs of the BASIC output can be found by address, and only those without parameters.
    // sub_order keeps them in the order of the source, which the map does not.
    if (file == 0) {
        const int64_t address = sub_address(p.name);
        if (address >= 0 && !p.is_function && p.params.empty()) {
            c_.sub_by_address.emplace(static_cast<uint32_t>(address), index);
            c_.sub_order.push_back(static_cast<uint32_t>(address));
        }
    }
    // compile_file meets the headers in the same order and takes the indices from this list
    // instead of parsing the headers again in full.
    header_procs_[static_cast<size_t>(file)].push_back(index);
    c_.procs.push_back(std::move(p));
}

// The reserved word that begins a line, without lexing the line (none for any other start).
Kw first_word(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && is_ident_char(s[j])) ++j;
    return keyword_of(s.substr(i, j - i));
}

bool starts_proc(const std::vector<Token>& toks) {
    // Index 1 exists whenever the first token is a word, because the end token follows it.
    const size_t i = (toks[0].kw == Kw::public_ || toks[0].kw == Kw::private_) ? 1 : 0;
    return toks[i].kw == Kw::sub || toks[i].kw == Kw::function;
}

bool ends_proc(const std::vector<Token>& toks) {
    return toks[0].kw == Kw::end && (toks[1].kw == Kw::sub || toks[1].kw == Kw::function);
}

void Parser::declare_procs(int file) {
    // Tells module level from procedure bodies. A Dim inside a procedure is a local variable and
    // is left to the second sweep.
    bool inside = false;
    const size_t count = c_.line_count(file);
    for (size_t k = 0; k < count; ++k) {
        const std::string_view line = c_.line(file, static_cast<long>(k + 1));
        // Only lines that begin with a letter of Sub, Function, Public, Private, Global, Dim, End.
        const char first = line.empty() ? 0 : lower(line[0]);
        // A cheap test that spares most lines even the search for a first word. It must let
        // through the first letter of each word tested below, or declarations beginning with that
        // word would be missed.
        if (first != 's' && first != 'f' && first != 'p' && first != 'g' && first != 'd' && first != 'e' &&
            first != ' ' && first != '\t')
            continue;
        // Lines that begin with another word are not lexed in this sweep, so an unreadable
        // character in one of them is reported only by compile_file.
        const Kw w = first_word(line);
        if (w != Kw::sub && w != Kw::function && w != Kw::public_ && w != Kw::private_ && w != Kw::global &&
            w != Kw::dim && w != Kw::end)
            continue;
        line_no_ = static_cast<long>(k + 1);
        at_line(c_.files[file], line_no_, line, [&] {
            lex_line(line, toks_);
            if (starts_proc(toks_)) {
                if (inside) fail("a procedure inside a procedure (End Sub is missing)");
                read_header(file, line_no_);
                inside = true;
            } else if (ends_proc(toks_)) {
                inside = false;
            } else if (!inside && w != Kw::end && w != Kw::sub && w != Kw::function) {
                // Token 0 is Public, Private, Global or Dim; the names begin at token 1.
                declare_vars(1, true);
            }
        });
    }
}

// ---- sweep 2: statements ----------------------------------------------------------------

int32_t Parser::node(NodeOp op, Type type, int32_t a, int32_t b, int32_t c, double d) {
    // A Double does not fit the integer fields of a node, so it goes into doubles and a becomes
    // its index. Each such literal gets an entry of its own, which lets prefix negate it in place.
    if (op == NodeOp::lit_dbl) {
        a = static_cast<int32_t>(c_.doubles.size());
        c_.doubles.push_back(d);
    }
    Node n{op, type, a, b, c};
    // This may move the whole vector. A reference to a node must not be used after another node
    // has been made; keep the index instead.
    c_.nodes.push_back(n);
    return static_cast<int32_t>(c_.nodes.size() - 1);
}

int32_t Parser::emit(StmtOp op, int32_t a, int32_t b, int32_t c, bool counts) {
    Stmt s;
    s.op = op;
    s.counts = counts;
    s.file = static_cast<uint8_t>(file_);
    s.a = a;
    s.b = b;
    s.c = c;
    s.line = static_cast<int32_t>(line_no_);
    c_.stmts.push_back(s);
    // The index of the statement just added.
    return here() - 1;
}

// Texts lie end to end in one string and are named by offset, which stays valid as the pool grows.
// The length is not stored there, so callers keep it beside the offset. Equal texts share one
// place.
int32_t Parser::pool_text(std::string_view s) {
    pool_key_.assign(s);
    auto it = pool_index_.find(pool_key_);
    if (it != pool_index_.end()) return it->second;
    const int32_t at = static_cast<int32_t>(c_.pool.size());
    c_.pool.append(s);
    pool_index_.emplace(pool_key_, at);
    return at;
}

// Makes an error that occurs only if the program reaches this statement, unlike fail, which stops
// the parse.
void Parser::emit_fail(const std::string& message, int vb_error) {
    const int32_t at = pool_text(message);
    emit(StmtOp::fail, at, static_cast<int32_t>(message.size()), vb_error);
}

int32_t Parser::as_long(int32_t n) {
    const Type t = c_.nodes[static_cast<size_t>(n)].type;
    if (integral(t)) return n;
    if (t == Type::dbl) {
        const Node& x = c_.nodes[static_cast<size_t>(n)];
        // Only a literal's value is known now. For anything else 0.5 stands in, which is not whole
        // and so leads to a conversion at run time.
        const double d = x.op == NodeOp::lit_dbl ? c_.doubles[static_cast<size_t>(x.a)] : 0.5;
        // 3.0 becomes the literal 3 at once. 2.5, or 2147483648, which exceeds a Long, keeps a
        // to_long node, so that rounding or overflow is dealt with when the program runs.
        if (std::nearbyint(d) == d && std::fabs(d) <= 2147483647.0) return lit_long(static_cast<int32_t>(d));
        return node(NodeOp::to_long, Type::long_, n);
    }
    fail("Type mismatch: a number was expected");
}

int32_t Parser::as_dbl(int32_t n) {
    const Type t = c_.nodes[static_cast<size_t>(n)].type;
    if (t == Type::dbl) return n;
    if (integral(t)) return node(NodeOp::to_dbl, Type::dbl, n);
    fail("Type mismatch: a number was expected");
}

// A condition: any Long that is not 0 is true, as is any Double that is not 0.
int32_t Parser::as_cond(int32_t n) {
    const Type t = c_.nodes[static_cast<size_t>(n)].type;
    if (integral(t)) return n;
    if (t == Type::dbl)
        return node(NodeOp::cmp_dbl, Type::long_, n, node(NodeOp::lit_dbl, Type::dbl, 0, 0, 0, 0.0),
                    static_cast<int32_t>(Cmp::ne));
    fail("Type mismatch: a condition was expected");
}

int32_t Parser::as_type(Type t, int32_t n) {
    if (t == Type::long_) return as_long(n);
    if (t == Type::dbl) return as_dbl(n);
    // Strings are not converted in either direction: a number where a string is due is an error,
    // as is a string passed to as_long or as_dbl.
    if (c_.nodes[static_cast<size_t>(n)].type != Type::str) fail("Type mismatch: a string was expected");
    return n;
}

void Parser::expect_op(char op, const char* what) {
    if (!at_op(op)) fail(std::string(what) + " was expected");
    take();
}

void Parser::expect_word(Kw w) {
    if (!at_word(w)) fail(std::string(kKeywords[static_cast<size_t>(w)]) + " was expected");
    take();
}

// Looks through the list from the start and compares without regard to case. The pointer is good
// until another local is declared.
const Local* Parser::find_local(std::string_view name) {
    for (const Local& l : locals_)
        if (iequals(l.name, name)) return &l;
    return nullptr;
}

const Sym* Parser::find_sym(std::string_view name) {
    // Registers first, without the table: they are most of the names of the output.
    if (name.size() == 3 && (name[0] == 'R' || name[0] == 'r')) {
        const int reg = reg_index(name.substr(1));
        // An undeclared register does not match and goes on to the table, where the name may still
        // belong to something else.
        if (reg >= 0 && reg_syms_[static_cast<size_t>(reg)].kind == SymKind::reg)
            return &reg_syms_[static_cast<size_t>(reg)];
    }
    auto it = syms_.find(name);
    return it == syms_.end() ? nullptr : &it->second;
}

void Parser::compile_file(int file) {
    file_ = file;
    const size_t count = c_.line_count(file);
    // Counts the headers met so far, in step with the list that declare_procs built for this file.
    size_t next_header = 0;
    std::string word;
    for (size_t k = 0; k < count; ++k) {
        line_no_ = static_cast<long>(k + 1);
        const std::string_view line = c_.line(file, line_no_);
        at_line(c_.files[file], line_no_, line, [&] {
            lex_line(line, toks_);
            pos_ = 0;
            if (toks_[0].kind == Tok::end) return;
            if (proc_ < 0) {
                // Module level: options, declarations (taken in sweep 1), procedure headers.
                // An "end sub" here closes nothing (every output ends with one), and other lines
                // between procedures can never run: they are skipped.
                if (starts_proc(toks_)) {
                    const auto& headers = header_procs_[static_cast<size_t>(file)];
                    if (next_header >= headers.size()) fail("a procedure header the first sweep did not see");
                    proc_ = headers[next_header++];
                    Proc& p = c_.procs[static_cast<size_t>(proc_)];
                    // Statements of all procedures share one vector; a procedure is the range from
                    // first up to end, which close_proc sets.
                    p.first = here();
                    p.defined = true;
                    // Names, labels and open blocks belong to a single procedure, so nothing may
                    // carry over from the one before.
                    locals_.clear();
                    labels_.clear();
                    gotos_.clear();
                    blocks_.clear();
                    // parameters are the first slots; their names come from the header
                    size_t i = 0;
                    while (!(toks_[i].kind == Tok::op && toks_[i].op == '(') && toks_[i].kind != Tok::end) ++i;
                    if (toks_[i].kind == Tok::op) {
                        ++i;
                        int32_t slot = 0;
                        // read_header has already checked the syntax, so only the names matter
                        // here. For (ByVal a As Long, ByVal b As Double) the loop steps over
                        // ByVal, takes a as slot 0, skips to the comma and takes b as slot 1.
                        while (toks_[i].kind == Tok::ident) {
                            if (toks_[i].kw == Kw::byval) ++i;
                            lower_into(key_, toks_[i].text);
                            if (find_local(key_))
                                fail("Duplicate declaration in current scope: " + std::string(toks_[i].text));
                            locals_.push_back(Local{key_, slot, p.params[static_cast<size_t>(slot)]});
                            ++slot;
                            while (!(toks_[i].kind == Tok::op && (toks_[i].op == ',' || toks_[i].op == ')'))) ++i;
                            if (toks_[i].op == ',') ++i;
                        }
                    }
                }
                return;
            }
            compile_line();
        });
    }
    // The file ended inside a procedure. The error points to its header, since the last line says
    // little about where the end is missing.
    if (proc_ >= 0) {
        const Proc& p = c_.procs[static_cast<size_t>(proc_)];
        Stop s(StopKind::halt, std::string(p.is_function ? "End Function" : "End Sub") + " is missing for " + p.name);
        s.at(c_.files[file], p.line, c_.line(file, p.line));
        throw s;
    }
}

void Parser::close_proc() {
    if (!blocks_.empty()) {
        // named at the line that opened the block
        const Block& b = blocks_.back();
        Stop s(StopKind::halt, b.kind == Block::if_block ? "Block If without End If" : "For without Next");
        s.at(c_.files[file_], b.line, c_.line(file_, b.line));
        throw s;
    }
    Proc& p = c_.procs[static_cast<size_t>(proc_)];
    // Ends a procedure that runs off its last line. It also gives a label or End If just before
    // End Sub a statement to jump to.
    emit(StmtOp::exit_proc, 0, 0, 0, false);
    p.end = here();
    // Resolved only now because a GoTo may name a label further down.
    for (const PendingGoto& g : gotos_) {
        auto it = labels_.find(g.label);
        Stmt& s = c_.stmts[static_cast<size_t>(g.stmt)];
        if (it != labels_.end()) {
            s.a = it->second;
        } else {
            // VB refuses the whole module; here only the goto fails, when it runs.
            const std::string message = "Label not defined: " + std::string(g.label);
            // The go becomes a fail in place, so the statement keeps its index and its line, and
            // other jumps stay right.
            s.op = StmtOp::fail;
            s.a = pool_text(message);
            s.b = static_cast<int32_t>(message.size());
            s.c = 0;
        }
    }
    // Back to module level: compile_file skips lines until the next header.
    proc_ = -1;
}

void Parser::compile_line() {
    // A label: a name and ':' at the start of the line.
    if (peek().kind == Tok::ident && peek(1).kind == Tok::op && peek(1).op == ':') {
        // A reserved word before a colon is a statement, as in Stop: x = 1, and not a label.
        if (peek().kw == Kw::none) {
            // The label points to the next statement to be emitted. If nothing follows on this
            // line, that is the first statement of a later one.
            if (!labels_.emplace(peek().text, here()).second) fail("Duplicate label: " + std::string(peek().text));
            take();
            take();
        }
    }
    // End Sub / End Function
    if (at_word(Kw::end) && (peek(1).kw == Kw::sub || peek(1).kw == Kw::function)) {
        const bool fn = peek(1).kw == Kw::function;
        if (fn != c_.procs[static_cast<size_t>(proc_)].is_function)
            fail(fn ? "End Function in a Sub" : "End Sub in a Function");
        take();
        take();
        if (!at_end()) fail("the end of the line was expected after End Sub");
        close_proc();
        return;
    }
    if (starts_proc(toks_)) fail("a procedure inside a procedure (End Sub is missing)");
    statements(false);
}

// Statements separated by ':' up to the end of the line (or, in a one-line If, up to Else).
void Parser::statements(bool single_if) {
    for (;;) {
        while (at_op(':')) take();
        if (at_end()) return;
        // Else is left unread for if_body, which decides what it belongs to.
        if (single_if && at_word(Kw::else_)) return;
        statement(single_if);
        if (at_end()) return;
        if (single_if && at_word(Kw::else_)) return;
        if (!at_op(':')) fail("':' or the end of the line was expected after a statement");
    }
}

void Parser::statement(bool single_if) {
    const Token& t = peek();
    if (t.kind != Tok::ident) fail("a statement was expected");
    const Kw w = t.kw;
    if (w == Kw::rem) {
        while (!at_end()) take();
        return;
    }
    if (w == Kw::stop) {
        take();
        emit(StmtOp::stop);
        return;
    }
    if (w == Kw::goto_) {
        take();
        goto_statement();
        return;
    }
    if (w == Kw::exit) {
        take();
        const Kw what = peek().kw;
        const Proc& p = c_.procs[static_cast<size_t>(proc_)];
        if ((what == Kw::sub && !p.is_function) || (what == Kw::function && p.is_function)) {
            take();
            emit(StmtOp::exit_proc);
            return;
        }
        // Looks outwards through open If blocks to the nearest For. The target is not known yet,
        // so the jump joins that loop's list and next_statement fills it in.
        if (what == Kw::for_) {
            take();
            for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it)
                if (it->kind == Block::for_block) {
                    it->end_jumps.push_back(emit(StmtOp::go));
                    return;
                }
            fail("Exit For not within For...Next");
        }
        fail("Exit Sub, Exit Function or Exit For was expected");
    }
    if (w == Kw::if_) {
        take();
        if_statement(single_if);
        return;
    }
    // Example: If c, x, Else, y, End If on separate lines gives 0 if_not, 1 x, 2 go, 3 y. Else
    // points the false jump of 0 at 3, and End If points the go of 2 at 4, the statement after the
    // block.
    if (w == Kw::elseif || w == Kw::else_ || (w == Kw::end && peek(1).kw == Kw::if_)) {
        if (single_if) fail("a block statement inside a one-line If");
        if (blocks_.empty() || blocks_.back().kind != Block::if_block)
            fail(w == Kw::end ? "End If without block If" : "Else without If");
        Block& b = blocks_.back();
        take();
        if (w == Kw::end) {
            take();
            // Without an Else the last condition still waits for its target; after an Else there
            // is nothing left to patch.
            if (b.false_jump >= 0) c_.stmts[static_cast<size_t>(b.false_jump)].b = here();
            for (int32_t j : b.end_jumps) c_.stmts[static_cast<size_t>(j)].a = here();
            blocks_.pop_back();
            return;
        }
        if (b.false_jump < 0) fail("ElseIf or Else after Else");
        // Emitted before the false jump is patched. The branch just finished leaves through this
        // go, while a false condition lands behind it, at the next branch.
        b.end_jumps.push_back(emit(StmtOp::go, 0, 0, 0, false));
        c_.stmts[static_cast<size_t>(b.false_jump)].b = here();
        b.false_jump = -1;
        if (w == Kw::elseif) {
            const int32_t cond = as_cond(expr());
            expect_word(Kw::then);
            if (!at_end()) fail("the end of the line was expected after ElseIf ... Then");
            // The new condition takes over as the waiting jump, so a chain of ElseIf tests its
            // conditions one after the other.
            b.false_jump = emit(StmtOp::if_not, cond);
        }
        return;
    }
    if (w == Kw::for_) {
        if (single_if) fail("a block statement inside a one-line If");
        take();
        for_statement();
        return;
    }
    if (w == Kw::next) {
        if (single_if) fail("a block statement inside a one-line If");
        take();
        next_statement();
        return;
    }
    if (w == Kw::dim) {
        if (single_if) fail("Dim inside a one-line If");
        take();
        // declare_vars reads to the end of the line and accepts nothing else after the names, so
        // no statement can follow a Dim after a colon. The loop below it only brings pos_ along.
        declare_vars(pos_, false);
        while (!at_end()) take();
        return;
    }
    if (w == Kw::call) {
        take();
        if (peek().kind != Tok::ident) fail("a procedure name was expected after Call");
        const Token& name = take();
        const Sym* s = find_sym(name.text);
        // An unknown name, or one that is not a procedure, is passed as -1 and handled in
        // call_statement.
        call_statement(s && s->kind == SymKind::proc ? s->index : -1, name.text, true);
        return;
    }
    if (w == Kw::let) take();
    if (w != Kw::none && w != Kw::let) fail("a statement the runner does not know: " + std::string(t.text));
    assignment_or_call();
}

void Parser::goto_statement() {
    if (peek().kind != Tok::ident) fail("a label was expected after GoTo");
    const Token& t = take();
    const int32_t s = emit(StmtOp::go);
    gotos_.push_back(PendingGoto{s, t.text});
}

// If c Then statements [Else statements]   /   If c Then (a block up to End If)
void Parser::if_statement(bool single_if) {
    // Only one-line Ifs nest by recursion. An If block returns at once and waits in blocks_, so
    // the depth does not grow with nested blocks.
    if (++depth_ > 200) fail("one-line Ifs nested too deeply");
    if_body(single_if);
    --depth_;
}

void Parser::if_body(bool single_if) {
    const int32_t cond = as_cond(expr());
    expect_word(Kw::then);
    // The target stays open: it is filled in below for a one-line If, and at ElseIf, Else or End
    // If for a block.
    const int32_t jump = emit(StmtOp::if_not, cond);
    if (at_end()) {
        if (single_if) fail("a block If inside a one-line If");
        Block b;
        b.kind = Block::if_block;
        b.false_jump = jump;
        b.line = line_no_;
        blocks_.push_back(std::move(b));
        return;
    }
    // Stops before Else. An inner If on the same line sees the Else first, so Else belongs to the
    // nearest If.
    statements(true);
    if (at_word(Kw::else_)) {
        take();
        const int32_t over = emit(StmtOp::go, 0, 0, 0, false);
        // Taken after the jump over the Else part has been emitted. With the test at 10 and one
        // statement on each side, the go is 12, a false condition goes to 13 and the go leads to
        // 14.
        c_.stmts[static_cast<size_t>(jump)].b = here();
        statements(true);
        c_.stmts[static_cast<size_t>(over)].a = here();
    } else {
        c_.stmts[static_cast<size_t>(jump)].b = here();
    }
}

// For i = a To b [Step k]   (k a whole number; 1 when not given)
void Parser::for_statement() {
    if (peek().kind != Tok::ident) fail("a counter was expected after For");
    const Token& name = take();
    Block b;
    b.kind = Block::for_block;
    b.line = line_no_;
    lower_into(key_, name.text);
    // A local hides a register or module variable of the same name, in the same order as in
    // expressions.
    if (const Local* l = find_local(key_)) {
        if (l->type != Type::long_) fail("a For counter is a Long");
        b.kind_of_var = 1;
        b.var_index = l->slot;
        b.var_node = node(NodeOp::local, Type::long_, l->slot);
    } else if (const Sym* s = find_sym(name.text);
               s && (s->kind == SymKind::reg || s->kind == SymKind::global) && s->type == Type::long_) {
        b.kind_of_var = s->kind == SymKind::reg ? 0 : 2;
        b.var_index = s->index;
        b.var_node = node(s->kind == SymKind::reg ? NodeOp::reg : NodeOp::global, Type::long_, s->index);
    } else {
        fail("a For counter must be a declared Long: " + std::string(name.text));
    }
    expect_op('=', "'='");
    const int32_t from = as_long(expr());
    expect_word(Kw::to);
    const int32_t to = as_long(expr());
    if (at_word(Kw::step)) {
        take();
        bool negative = false;
        if (at_op('-')) take(), negative = true;
        // The step must be a literal because its sign decides below whether the loop tests for at
        // most or at least the limit. A step of 0 would give no direction.
        if (peek().kind != Tok::number || peek().is_dbl || peek().ival == 0)
            fail("Step takes a whole number other than 0");
        b.step = static_cast<int32_t>(negative ? -take().ival : take().ival);
    }
    if (!at_end()) fail("the end of the line was expected after For");
    const StmtOp set = b.kind_of_var == 0   ? StmtOp::set_reg
                       : b.kind_of_var == 1 ? StmtOp::set_local
                                            : StmtOp::set_global;
    // A slot without a name holds the limit, so it is worked out once, and changes to its
    // variables inside the loop do not move the end.
    const int32_t limit = new_slot(Type::long_);
    // The limit is stored before the counter is set, so To may use the counter's old value: with i
    // at 3, For i = 1 To i runs up to 3.
    emit(StmtOp::set_local, limit, to, 0, false);
    emit(set, b.var_index, from);
    // Next jumps back here, to the test and not to the start, so the first value and the limit are
    // not set again.
    b.head = here();
    const int32_t limit_node = node(NodeOp::local, Type::long_, limit);
    const int32_t test = node(NodeOp::cmp_long, Type::long_, b.var_node, limit_node,
                              static_cast<int32_t>(b.step > 0 ? Cmp::le : Cmp::ge));
    // For i = 1 To 3 with one statement in the body gives 0 limit, 1 counter, 2 test, 3 body, 4
    // addition, 5 jump to 2. The failed test leaves to 6, as does an Exit For.
    b.end_jumps.push_back(emit(StmtOp::if_not, test, 0, 0, false));
    blocks_.push_back(std::move(b));
}

void Parser::next_statement() {
    if (blocks_.empty() || blocks_.back().kind != Block::for_block) fail("Next without For");
    // Taken out of the list before pop_back destroys the entry; its jumps are still needed below.
    Block b = std::move(blocks_.back());
    blocks_.pop_back();
    if (peek().kind == Tok::ident) take();
    const StmtOp set = b.kind_of_var == 0   ? StmtOp::set_reg
                       : b.kind_of_var == 1 ? StmtOp::set_local
                                            : StmtOp::set_global;
    // The node that reads the counter is the one the test uses. A negative step is added like any
    // other.
    emit(set, b.var_index, node(NodeOp::add, Type::long_, b.var_node, lit_long(b.step)));
    emit(StmtOp::go, b.head, 0, 0, false);
    for (int32_t j : b.end_jumps) {
        Stmt& s = c_.stmts[static_cast<size_t>(j)];
        // The list mixes two kinds of jump: the loop's test keeps its target in b, an Exit For is
        // a go and keeps it in a.
        if (s.op == StmtOp::if_not)
            s.b = here();
        else
            s.a = here();
    }
}

void Parser::check_args(const Proc& p, ArgList& args, std::string_view name) {
    if (args.size() != p.params.size())
        fail("Wrong number of arguments: " + std::string(name) + " takes " + std::to_string(p.params.size()));
    // Replaces each argument by one converted to the parameter's type, so the slots of the called
    // procedure receive what they were declared for.
    for (size_t i = 0; i < args.size(); ++i) args[i] = as_type(p.params[i], args[i]);
}

// Call name[(args)]  /  name args  /  name(first), second   (VB passes "(first)" as an expression)
void Parser::call_statement(int32_t proc, std::string_view name, bool with_call) {
    ArgList args;
    // After Call the parentheses enclose the whole list. Without it they are part of the first
    // argument, so name (a), b passes two values.
    if (with_call) {
        if (at_op('(')) args = arg_list_in_parens();
    } else {
        args = arg_list_plain();
    }
    if (!at_end() && !at_op(':') && !at_word(Kw::else_)) fail("',' or the end of the statement was expected");
    // Not a procedure of either file. host_write_byte is recognised only here, so a sub of that
    // name in the program would come first.
    if (proc < 0) {
        lower_into(key_, name);
        if (key_ == "host_write_byte") {
            if (args.size() != 2) fail("Wrong number of arguments: host_write_byte takes 2");
            emit(StmtOp::write_byte, as_long(args[0]), as_long(args[1]));
            return;
        }
        emit_fail("Sub or Function not defined: " + std::string(name), 35);
        return;
    }
    const Proc& p = c_.procs[static_cast<size_t>(proc)];
    check_args(p, args, name);
    // The arguments of a call must lie side by side in args. Nested calls have already added
    // theirs while the expressions were read, so this run is not interrupted.
    const int32_t first = static_cast<int32_t>(c_.args.size());
    c_.args.insert(c_.args.end(), args.begin(), args.end());
    emit(StmtOp::call, proc, first, static_cast<int32_t>(args.size()));
}

void Parser::assignment_or_call() {
    const Token& name = take();
    // name(index) = value: an element of an array
    if (at_op('(')) {
        // Finds the parenthesis that closes the first one, to tell an assignment from a call. In
        // c0_reg(f(1)) = 2 the nesting goes 1, 2, 1, 0, and the = after it makes this an element.
        // Nothing is consumed while looking.
        size_t k = 0;
        int nest = 0;
        for (;; ++k) {
            const Token& t = peek(k);
            if (t.kind == Tok::end) break;
            if (t.kind == Tok::op && t.op == '(') ++nest;
            if (t.kind == Tok::op && t.op == ')' && --nest == 0) break;
        }
        const Token& after = peek(k + 1);
        if (peek(k).kind == Tok::op && after.kind == Tok::op && after.op == '=') {
            const Sym* s = find_sym(name.text);
            if (!s || s->kind != SymKind::array) fail("not an array: " + std::string(name.text));
            const Sym arr = *s;
            take();
            const int32_t index = as_long(expr());
            expect_op(')', "')'");
            expect_op('=', "'='");
            const int32_t value = as_long(expr());
            // The target is an element node, the same form that reading an element uses, holding
            // the array's first cell, its size and the index.
            emit(StmtOp::set_element, node(NodeOp::element, Type::long_, arr.index, arr.size, index), value);
            return;
        }
    }
    if (at_op('=')) {
        take();
        lower_into(key_, name.text);
        const Proc& p = c_.procs[static_cast<size_t>(proc_)];
        if (const Local* l = find_local(key_)) {
            const int32_t slot = l->slot;
            emit(StmtOp::set_local, slot, as_type(l->type, expr()));
            return;
        }
        // Inside a function its own name is the result variable. This comes before find_sym, which
        // would find the procedure and refuse the assignment.
        if (p.is_function && iequals(name.text, p.name)) {
            emit(StmtOp::set_local, p.result_slot, as_type(p.result, expr()));
            return;
        }
        const Sym* s = find_sym(name.text);
        if (!s) {
            // The value is parsed and its node dropped, so that the rest of the line is read
            // correctly; the error occurs when the statement is reached.
            expr();
            emit_fail("Variable not defined: " + std::string(name.text));
            return;
        }
        const Sym sym = *s;
        if (sym.kind == SymKind::reg) {
            emit(StmtOp::set_reg, sym.index, as_long(expr()));
            return;
        }
        if (sym.kind == SymKind::global) {
            emit(StmtOp::set_global, sym.index, as_type(sym.type, expr()));
            return;
        }
        // What remains is an array without an index, or a procedure other than the current
        // function.
        fail("cannot assign to " + std::string(name.text));
    }
    const Sym* s = find_sym(name.text);
    if (s && s->kind != SymKind::proc) fail("a statement the runner does not know: " + std::string(name.text));
    // A name standing alone, or followed by values, is a call. An unknown name is passed on as -1
    // and fails when it runs.
    call_statement(s ? s->index : -1, name.text, false);
}

// ---- expressions --------------------------------------------------------------------------
// By precedence climbing; from the loosest to the tightest: Xor, Or, And, Not, comparisons,
// + -, Mod, \, * /, unary -, ^. Operators of one level group from the left.

namespace {

// Larger values bind more tightly. They start at 1 so that 0 can mean that a token is no binary
// operator.
enum Prec : int { p_xor = 1, p_or, p_and, p_not, p_cmp, p_add, p_mod, p_idiv, p_mul, p_neg, p_pow };

// The level of a binary operator at a token, or 0.
int binary_prec(const Token& t) {
    if (t.kind == Tok::op) {
        switch (t.op) {
        case '=':
        case op_ne:
        case '<':
        case '>':
        case op_le:
        case op_ge:
            return p_cmp;
        case '+':
        case '-':
            return p_add;
        case '\\':
            return p_idiv;
        case '*':
        case '/':
            return p_mul;
        case '^':
            return p_pow;
        default:
            return 0;
        }
    }
    switch (t.kw) {
    case Kw::xor_:
        return p_xor;
    case Kw::or_:
        return p_or;
    case Kw::and_:
        return p_and;
    case Kw::mod:
        return p_mod;
    default:
        return 0;
    }
}

}  // namespace

int32_t Parser::expr() { return binary(p_xor); }

int32_t Parser::binary(int min_prec) {
    if (++depth_ > 200) fail("an expression nested too deeply");
    int32_t l = prefix();
    for (;;) {
        const Token& t = peek();
        const int prec = binary_prec(t);
        // A looser operator is left unread for the caller that asked for this operand, and a token
        // that is no operator ends the expression.
        if (prec == 0 || prec < min_prec) break;
        take();
        // One level higher makes operators of equal rank group from the left: in 10 - 4 - 3 the
        // right side takes only 4, giving 6, and the loop then subtracts 3. The operand passes
        // through prefix, so 2 ^ -1 is accepted.
        const int32_t r = binary(prec + 1);
        l = combine(t, prec, l, r);
    }
    --depth_;
    return l;
}

// Not and unary minus, which take everything tighter than themselves (-2 ^ 2 is -4).
int32_t Parser::prefix() {
    if (at_word(Kw::not_)) {
        take();
        // The operand includes comparisons but not And, Or or Xor: Not a = b And c is read as (Not
        // (a = b)) And c.
        const int32_t n = as_long(binary(p_cmp));
        return node(NodeOp::not_, c_.nodes[static_cast<size_t>(n)].type, n);
    }
    if (at_op('-') || at_op('+')) {
        const bool minus = take().op == '-';
        const int32_t n = binary(p_pow);
        if (!minus) return n;
        Node& x = c_.nodes[static_cast<size_t>(n)];
        // Two literals cannot be negated in place: INT32_MIN has no positive counterpart, and
        // -32768 as an Integer, written &h8000, would become 32768, which needs more than 16 bits.
        // Both go on to a node that negates at run time.
        if (x.op == NodeOp::lit_long && x.a != INT32_MIN && !(x.type == Type::int_ && x.a == -32768)) {
            x.a = -x.a;  // -16 is a literal
            return n;
        }
        if (x.op == NodeOp::lit_dbl) {
            c_.doubles[static_cast<size_t>(x.a)] = -c_.doubles[static_cast<size_t>(x.a)];
            return n;
        }
        if (x.type == Type::str) fail("Type mismatch: a string negated");
        // The negation is done as a Long and then checked, since only the wider type can hold
        // 32768.
        if (x.type == Type::int_) return node(NodeOp::chk16, Type::int_, node(NodeOp::neg, Type::long_, n));
        return x.type == Type::long_ ? node(NodeOp::neg, Type::long_, n) : node(NodeOp::fneg, Type::dbl, n);
    }
    return primary();
}

int32_t Parser::combine(const Token& t, int prec, int32_t l, int32_t r) {
    // Copied out and not referenced, because the node calls below can move the vector.
    const Type lt = c_.nodes[static_cast<size_t>(l)].type, rt = c_.nodes[static_cast<size_t>(r)].type;
    const bool strings = lt == Type::str || rt == Type::str;
    const bool longs = integral(lt) && integral(rt);
    // Integer with Integer stays an Integer, checked against 16 bits where it can leave them:
    // 200 * 200 is an Overflow in VB, as 32767 + 1 is.
    const bool ints = lt == Type::int_ && rt == Type::int_;
    // The bit operations and Mod of two Integers cannot leave 16 bits, so they take this type
    // without a check.
    const Type bits = ints ? Type::int_ : Type::long_;
    auto narrow = [&](int32_t n) { return ints ? node(NodeOp::chk16, Type::int_, n) : n; };
    switch (prec) {
    case p_xor:
        return node(NodeOp::xor_, bits, as_long(l), as_long(r));
    case p_or:
        return node(NodeOp::or_, bits, as_long(l), as_long(r));
    case p_and:
        return node(NodeOp::and_, bits, as_long(l), as_long(r));
    case p_mod:
        return node(NodeOp::mod, bits, as_long(l), as_long(r));
    case p_idiv:
        return narrow(node(NodeOp::idiv, Type::long_, as_long(l), as_long(r)));
    case p_pow:
        return node(NodeOp::fpow, Type::dbl, as_dbl(l), as_dbl(r));
    case p_add:
        if (strings) fail("strings are not added here");
        if (longs) return narrow(node(t.op == '+' ? NodeOp::add : NodeOp::sub, Type::long_, l, r));
        return node(t.op == '+' ? NodeOp::fadd : NodeOp::fsub, Type::dbl, as_dbl(l), as_dbl(r));
    case p_mul:
        if (strings) fail("Type mismatch: a string in arithmetic");
        if (t.op == '*' && longs) return narrow(node(NodeOp::mul, Type::long_, l, r));
        // Division with / gives a Double even for whole numbers: 6 / 4 is 1.5. Only * has a form
        // for whole numbers.
        return node(t.op == '*' ? NodeOp::fmul : NodeOp::fdiv, Type::dbl, as_dbl(l), as_dbl(r));
    default:
        break;
    }
    // a comparison
    Cmp cmp = Cmp::eq;
    switch (t.op) {
    case '=':
        cmp = Cmp::eq;
        break;
    case op_ne:
        cmp = Cmp::ne;
        break;
    case '<':
        cmp = Cmp::lt;
        break;
    case '>':
        cmp = Cmp::gt;
        break;
    case op_le:
        cmp = Cmp::le;
        break;
    case op_ge:
        cmp = Cmp::ge;
        break;
    }
    NodeOp op = NodeOp::cmp_long;
    if (strings) {
        // If either side is a string, both must be; a number is not turned into text for the
        // comparison.
        if (lt != rt) fail("Type mismatch: a string compared with a number");
        op = NodeOp::cmp_str;
    } else if (!longs) {
        // One Double is enough to compare both as Doubles. Converting to Long would round, and 2.5
        // = 2 could come out true.
        op = NodeOp::cmp_dbl;
        l = as_dbl(l);
        r = as_dbl(r);
    }
    return node(op, Type::long_, l, r, static_cast<int32_t>(cmp));
}

int32_t Parser::primary() {
    const Token& t = peek();
    switch (t.kind) {
    case Tok::number:
        take();
        if (t.is_dbl) return node(NodeOp::lit_dbl, Type::dbl, 0, 0, 0, t.dval);
        return node(NodeOp::lit_long, t.is_int ? Type::int_ : Type::long_, static_cast<int32_t>(t.ival));
    case Tok::string: {
        take();
        const int32_t at = pool_text(t.text);
        // Offset and length together name the text, as the pool has no separators.
        return node(NodeOp::lit_str, Type::str, at, static_cast<int32_t>(t.text.size()));
    }
    case Tok::op:
        if (t.op == '(') {
            take();
            // Parentheses leave no node behind; the grouping is in the order in which the nodes
            // are built.
            const int32_t n = expr();
            expect_op(')', "')'");
            return n;
        }
        fail("an operand was expected, not '" + std::string(t.text) + "'");
    case Tok::ident:
        take();
        return name_expr(t);
    case Tok::end:
        break;
    }
    fail("an operand was expected at the end of the line");
}

ArgList Parser::arg_list_in_parens() {
    ArgList args;
    expect_op('(', "'('");
    // Only here may the list be empty. After a comma another expression must follow, so f(1,) is
    // refused in primary.
    if (at_op(')')) {
        take();
        return args;
    }
    for (;;) {
        args.push_back(expr());
        if (at_op(',')) {
            take();
            continue;
        }
        expect_op(')', "')'");
        return args;
    }
}

ArgList Parser::arg_list_plain() {
    ArgList args;
    if (at_end() || at_op(':') || at_word(Kw::else_)) return args;
    for (;;) {
        args.push_back(expr());
        if (!at_op(',')) return args;
        take();
    }
}

int32_t Parser::call_node(int32_t proc, const ArgList& args, std::string_view name) {
    const Proc& p = c_.procs[static_cast<size_t>(proc)];
    if (!p.is_function) fail("a Sub has no value: " + std::string(name));
    // A copy, since check_args replaces the entries by converted ones and the caller's list is
    // const.
    ArgList a = args;
    check_args(p, a, name);
    const int32_t first = static_cast<int32_t>(c_.args.size());
    c_.args.insert(c_.args.end(), a.begin(), a.end());
    return node(NodeOp::call, p.result, proc, first, static_cast<int32_t>(a.size()));
}

// iif int clng cdbl len mid asc instr host_read_byte
int32_t Parser::builtin(std::string_view lname, const Token& t, bool& found) {
    // Assumed until the end of the method is reached without a match, so each branch can simply
    // return its node.
    found = true;
    auto args_of = [&](size_t lo, size_t hi) {
        if (!at_op('(')) fail(std::string(t.text) + " needs its arguments in parentheses");
        ArgList a = arg_list_in_parens();
        if (a.size() < lo || a.size() > hi) fail("Wrong number of arguments: " + std::string(t.text));
        return a;
    };
    if (lname == "iif") {
        auto a = args_of(3, 3);
        const int32_t cond = as_cond(a[0]);
        const Type x = c_.nodes[static_cast<size_t>(a[1])].type, y = c_.nodes[static_cast<size_t>(a[2])].type;
        Type type;
        if (x == Type::str || y == Type::str) {
            if (x != y) fail("Type mismatch: IIf of a string and a number");
            type = Type::str;
        } else if (x == Type::dbl || y == Type::dbl) {
            type = Type::dbl;
            a[1] = as_dbl(a[1]);
            a[2] = as_dbl(a[2]);
        } else {
            type = x == Type::int_ && y == Type::int_ ? Type::int_ : Type::long_;
        }
        // IIf is a function in VB: both values are worked out, whichever is taken.
        const int32_t pair = static_cast<int32_t>(c_.args.size());
        c_.args.push_back(a[1]);
        c_.args.push_back(a[2]);
        return node(NodeOp::iif, type, cond, pair, 0);
    }
    if (lname == "int" || lname == "fix") {
        auto a = args_of(1, 1);
        const Type x = c_.nodes[static_cast<size_t>(a[0])].type;
        // A whole number is its own Int or Fix, so the argument is returned unchanged and no node
        // is added.
        if (integral(x)) return a[0];
        if (x != Type::dbl) fail("Type mismatch: Int of a string");
        if (lname == "fix") fail("Fix is not supported (Int is)");
        // The result keeps the type Double, so a value beyond the range of a Long does not
        // overflow here.
        return node(NodeOp::int_dbl, Type::dbl, a[0]);
    }
    if (lname == "clng") return as_long(args_of(1, 1)[0]);
    if (lname == "cdbl") return as_dbl(args_of(1, 1)[0]);
    if (lname == "len") {
        auto a = args_of(1, 1);
        return node(NodeOp::len, Type::long_, as_type(Type::str, a[0]));
    }
    if (lname == "asc") {
        auto a = args_of(1, 1);
        return node(NodeOp::asc, Type::long_, as_type(Type::str, a[0]));
    }
    if (lname == "mid") {
        auto a = args_of(2, 3);
        // Node indices are not negative, so -1 can mark a Mid without a length.
        return node(NodeOp::mid, Type::str, as_type(Type::str, a[0]), as_long(a[1]),
                    a.size() == 3 ? as_long(a[2]) : -1);
    }
    if (lname == "instr") {
        auto a = args_of(2, 3);
        // With two arguments the search starts at position 1. With three, the first is the start
        // and the strings move up by one.
        if (a.size() == 2)
            return node(NodeOp::instr, Type::long_, lit_long(1), as_type(Type::str, a[0]), as_type(Type::str, a[1]));
        return node(NodeOp::instr, Type::long_, as_long(a[0]), as_type(Type::str, a[1]), as_type(Type::str, a[2]));
    }
    if (lname == "host_read_byte") {
        auto a = args_of(1, 1);
        return node(NodeOp::read_byte, Type::long_, as_long(a[0]));
    }
    // Tells name_expr that the name is unknown here too; the -1 is not a node and must not be
    // used.
    found = false;
    return -1;
}

int32_t Parser::name_expr(const Token& t) {
    if (t.kw != Kw::none) fail("an operand was expected, not " + std::string(t.text));
    // The order of these lookups is the rule for hiding names: locals, the function's own result,
    // module names, and the built-in functions last.
    if (const Local* l = find_local(t.text)) {
        if (at_op('(')) fail("not an array or function: " + std::string(t.text));
        return node(NodeOp::local, l->type, l->slot);
    }
    const Proc& cur = c_.procs[static_cast<size_t>(proc_)];
    const bool own_name = cur.is_function && iequals(t.text, cur.name);
    // Inside a function its bare name reads the result assigned so far. With parentheses it is a
    // recursive call and goes on to the symbol table.
    if (own_name && !at_op('(')) return node(NodeOp::local, cur.result, cur.result_slot);
    if (const Sym* s = find_sym(t.text)) {
        const Sym sym = *s;
        switch (sym.kind) {
        case SymKind::reg:
            if (at_op('(')) fail("not an array or function: " + std::string(t.text));
            return node(NodeOp::reg, Type::long_, sym.index);
        case SymKind::global:
            if (at_op('(')) fail("not an array or function: " + std::string(t.text));
            return node(NodeOp::global, sym.type, sym.index);
        case SymKind::array: {
            expect_op('(', "'('");
            const int32_t index = as_long(expr());
            expect_op(')', "')'");
            return node(NodeOp::element, Type::long_, sym.index, sym.size, index);
        }
        case SymKind::proc: {
            ArgList args;
            // A function may be named without parentheses and is then called with no arguments;
            // call_node refuses that if it has parameters.
            if (at_op('(')) args = arg_list_in_parens();
            return call_node(sym.index, args, t.text);
        }
        }
    }
    // A string of its own and not key_, because builtin still compares the name after it has
    // parsed the arguments.
    std::string lname;
    lower_into(lname, t.text);
    bool found = false;
    const int32_t b = builtin(lname, t, found);
    if (found) return b;
    // Not defined anywhere: it fails when it is worked out, not before.
    std::string message;
    if (at_op('(')) {
        // The arguments are parsed only to move past them, so that the rest of the expression is
        // read correctly.
        arg_list_in_parens();
        message = "Sub or Function not defined: " + std::string(t.text);
    } else {
        message = "Variable not defined: " + std::string(t.text);
    }
    const int32_t at = pool_text(message);
    return node(NodeOp::undefined, Type::long_, at, static_cast<int32_t>(message.size()), message[0] == 'S' ? 35 : 0);
}

void Parser::parse_program() {
    // One list for each file, made before the first sweep because read_header indexes into it.
    // File 0 is the BASIC output, file 1 the support module.
    header_procs_.assign(2, {});
    for (int f = 0; f < 2; ++f) declare_procs(f);
    for (int f = 0; f < 2; ++f) compile_file(f);
}

// Where each line begins (after the last one, one past the end of the text).
void find_lines(std::string_view text, std::vector<uint32_t>& starts) {
    // Line starts are kept in 32 bits, including the last entry, which can be one more than the
    // size.
    if (text.size() >= 0xFFFFFFFFu) fail("a file of 4 GiB or more");
    // One entry more than the line breaks for a last line without one, and one for the closing
    // entry.
    starts.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 2);
    size_t start = 0;
    while (start < text.size()) {
        starts.push_back(static_cast<uint32_t>(start));
        const size_t end = text.find('\n', start);
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    // one past the line end of the last line, as for every other line
    const bool ends_with_lf = !text.empty() && text.back() == '\n';
    // Each line thus ends one before the next entry, where its line break is or would be. For ab,
    // a break and cd the entries are 0, 3 and 6, with or without a final break. An empty text gets
    // this entry alone and so has no lines.
    starts.push_back(static_cast<uint32_t>(text.size()) + (ends_with_lf ? 0 : 1));
}

std::string read_Whole(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        Stop s(StopKind::runtime, "no File=" + path.string());
        s.in_file(path.filename().string());
        throw s;
    }
    std::string text;
    // The size serves only to reserve memory. If it cannot be had, the file is read all the same.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) text.reserve(static_cast<size_t>(size));
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // Asked before fclose, after which the stream may no longer be used. A short read alone does
    // not tell the end of the file from an error.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        Stop s(StopKind::runtime, "read error: " + path.string());
        s.in_file(path.filename().string());
        throw s;
    }
    return text;
}

}  // namespace

Program Program::parse(std::string_view bas_text, std::string bas_name, std::string_view support_text,
                       std::string support_name) {
    // The texts are copied, so the caller's buffers need not outlive this call.
    return from_texts(std::string(bas_text), std::move(bas_name), std::string(support_text), std::move(support_name));
}

Program Program::from_texts(std::string bas_text, std::string bas_name, std::string support_text,
                            std::string support_name) {
    auto code = std::make_shared<Code>();
    code->files[0] = std::move(bas_name);
    code->files[1] = std::move(support_name);
    // The texts must be in their final place before any line is lexed, as tokens and symbol names
    // are views into them. The Code lives on the heap and stays there when the Program is made.
    code->texts[0] = std::move(bas_text);
    code->texts[1] = std::move(support_text);
    for (int f = 0; f < 2; ++f) {
        try {
            find_lines(code->texts[f], code->line_starts[f]);
        } catch (Stop& s) {
            // A failure here concerns a whole file and no single line, so only the file's name is
            // added before it is passed on.
            s.in_file(code->files[f]);
            throw;
        }
    }
    // An estimate from the length of the output to avoid repeated growth: 1000 lines reserve 3274
    // nodes. A wrong guess costs time or memory but does not change the result.
    code->nodes.reserve(code->line_count(0) * 9 / 4 + 1024);
    code->stmts.reserve(code->line_count(0) + 1024);
    // The parser only borrows the Code and ends with this function; its symbol tables are gone
    // afterwards, and what remains works by index.
    Parser parser(*code);
    parser.parse_program();
    return Program(std::move(code));
}

Program Program::load(const std::filesystem::path& bas, const std::filesystem::path& support) {
    std::string bas_text = read_Whole(bas);
    std::string support_text = read_Whole(support);
    return from_texts(std::move(bas_text), bas.filename().string(), std::move(support_text),
                      support.filename().string());
}

bool Program::has_sub(uint32_t address) const { return code_->sub_by_address.count(address) != 0; }

// In the order of the source, not by address.
std::vector<uint32_t> Program::subs() const { return code_->sub_order; }

// Lines are counted from 1, so 0 can mean that there is no such sub.
long Program::sub_line(uint32_t address) const {
    auto it = code_->sub_by_address.find(address);
    return it == code_->sub_by_address.end() ? 0 : code_->procs[static_cast<size_t>(it->second)].line;
}

// Any index other than 0 gives the support module, which keeps the access within the two names.
const std::string& Program::file_name(int file_index) const { return code_->files[file_index == 0 ? 0 : 1]; }

// Counts compiled statements of both files, including the jumps and tests the parser adds, so it
// differs from the number of statements in the source.
size_t Program::statement_count() const { return code_->stmts.size(); }

}  // namespace w4::run
