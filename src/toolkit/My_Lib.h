// Text helpers shared by the passes: mask matching, constant folding, operand normalisation.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/Host.h"

namespace w4 {

// "*" any character, "@" an upper-case hex digit, anything else itself; lengths must agree.
bool match_Mask(std::string_view text, std::string_view mask);
// True when find occurs anywhere in text.
bool has_Str(std::string_view text, std::string_view find);

// "#" + 8 digits (+ anything) plus "#" + 8 digits: the folded eight-digit constant.
std::string add_Hex8(std::string_view left, std::string_view right, Messenger& m);
// The same with a four-digit signed offset on the right.
std::string add_Hex4(std::string_view left, std::string_view right, Messenger& m);
// Folds at most one constant pair inside parentheses and one after "=", in line itself.
void fold_Const(std::string& line, Messenger& m);
// Puts value in place of reg (only on the right-hand side when the line assigns reg), folds.
std::string subst_Reg(std::string_view line, std::string_view reg, std::string_view value, Messenger& m);

// Replaces columns start..end (1-based) of text, which must hold old, by repl.
std::string put_Span(std::string_view text, std::string_view old, std::string_view repl, size_t start, size_t end);
// Rewrites every "#" constant of a line into its short form.
std::string dec_Const(std::string_view line);
// The same into out (its storage is reused): for callers that rewrite many lines.
void dec_Const(std::string_view line, std::string& out);

}  // namespace w4
