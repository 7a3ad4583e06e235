// The compact form of a parsed BASIC program, shared by the parser and the runner.
//
//   Rt0 = (Ra0 * 4) : if(Ra0 < 0) then stop
//     -> set_reg 8 <- node mul(reg 4, long 4)      (line 57)
//        if_not lt(reg 4, long 0) -> statement +2  (line 57)
//        stop                                      (line 57)
//
// Every expression is a node in one vector; a node names its operands by index. Every
// statement is an entry of one vector; a procedure is a range of it, labels are statement
// indexes, calls procedure indexes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace w4::run::detail {

// int_ is VB's 16-bit Integer: the type of a small literal (32767, &hFFFF). It is worked out as a
// Long; an operation between two Integers is checked against 16 bits, as VB does.
enum class Type : uint8_t { none, int_, long_, dbl, str };

inline bool integral(Type t) { return t == Type::int_ || t == Type::long_; }

enum class NodeOp : uint8_t {
    lit_long,   // a: the value
    lit_dbl,    // a: the value's index in doubles
    lit_str,    // a, b: offset and length in the string pool
    reg,        // a: register slot
    local,      // a: slot in the frame
    global,     // a: slot among the module variables
    element,    // a: first slot of the array, b: its size, c: index node
    undefined,  // a: name in the string pool (offset), b: its length
    neg,
    not_,  // a: operand
    add,
    sub,
    mul,
    idiv,
    mod,
    and_,
    or_,
    xor_,  // Long operands a, b
    fadd,
    fsub,
    fmul,
    fdiv,
    fpow,
    fneg,  // Double operands a, b
    cmp_long,
    cmp_dbl,
    cmp_str,  // a, b operands, c: the comparison
    to_dbl,   // a: a Long operand
    to_long,  // a: a Double operand, rounded half to even as CLng does
    chk16,    // a: a Long operand that must fit an Integer (Overflow otherwise)
    int_dbl,  // a: a Double operand, floored as Int does
    iif,      // a: condition (Long), b, c: the two values (both evaluated, as VB does)
    len,
    mid,
    asc,
    instr,      // string functions: a, b, c operands (c < 0: not given)
    call,       // a: procedure, b: first argument in args, c: number of arguments
    read_byte,  // a: address
};

enum class Cmp : uint8_t { eq, ne, lt, gt, le, ge };

struct Node {
    NodeOp op;
    Type type;
    int32_t a = 0, b = 0, c = 0;
};

enum class StmtOp : uint8_t {
    nop,          // an empty statement or a label's place
    set_reg,      // a: register, b: node
    set_local,    // a: slot, b: node (type of the slot = type of the node)
    set_global,   // a: slot, b: node
    set_element,  // a: the element node (array and index), b: the value node
    call,         // a: procedure, b: first argument in args, c: number of arguments
    write_byte,   // a: address node, b: value node
    go,           // a: target statement
    if_not,       // a: condition node, b: target statement when it is false
    stop,
    exit_proc,
    fail,  // a, b: message in the string pool; c: VB error number
};

struct Stmt {
    StmtOp op;
    bool counts = true;  // a statement of the source (false: a jump the parser added)
    uint8_t file = 0;
    int32_t a = 0, b = 0, c = 0;
    int32_t line = 0;
};

struct Param {
    Type type;
};

struct Proc {
    std::string name;  // as written
    bool is_function = false;
    Type result = Type::none;
    int file = 0;
    long line = 0;             // the "sub" / "function" line
    int32_t first = 0;         // first statement
    int32_t end = 0;           // one past its last statement (an exit_proc)
    std::vector<Type> params;  // the first slots of the frame
    std::vector<Type> slots;   // every slot of the frame: params, the result, locals
    int32_t result_slot = -1;
    bool defined = false;  // its body has been seen
};

struct Code {
    std::string files[2];
    std::string texts[2];
    std::vector<uint32_t> line_starts[2];  // where each line of texts[] begins, and the end

    size_t line_count(int file) const { return line_starts[file].size() - 1; }
    // Line n (from 1) of a file, without its line end.
    std::string_view line(int file, long n) const {
        const auto& starts = line_starts[file];
        if (n < 1 || static_cast<size_t>(n) >= starts.size()) return {};
        const size_t from = starts[static_cast<size_t>(n - 1)];
        size_t to = starts[static_cast<size_t>(n)] - 1;  // at the LF (or the end of the text)
        std::string_view line = std::string_view(texts[file]).substr(from, to - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
    std::string pool;  // string literals and names for messages
    std::vector<Node> nodes;
    std::vector<double> doubles;  // the values of lit_dbl nodes
    std::vector<Stmt> stmts;
    std::vector<int32_t> args;  // argument nodes of calls
    std::vector<Proc> procs;
    std::vector<Type> globals;
    std::unordered_map<uint32_t, int32_t> sub_by_address;  // s8C... subs of the BASIC file
    std::vector<uint32_t> sub_order;

    std::string_view text(int32_t offset, int32_t length) const {
        return std::string_view(pool).substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    }
};

}  // namespace w4::run::detail
