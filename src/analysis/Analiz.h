// "analiz 5": an annotated listing of the final stage file for reading. Known resources and
// firmware routines are named, the text argument of the printing routine is looked for,
// logic expressions and memory accesses get a compact notation, and runs of stack saves
// and loads are joined into single lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Host.h"
#include "toolkit/TextArena.h"

namespace w4 {

// The highest entry of the line array; entry 0 stays empty, the lines go from entry 1 on.
inline constexpr size_t kAnalizLast = 250000;
// How far the look-back from a text-printing call reaches.
inline constexpr size_t kPrintLookBack = 100;

// Annotation of every entry (file names the stage file in stop reports; entry k is its
// line k). Entries before the one being processed are already annotated when the
// look-back from a printing call reads them.
//   $a0 = #8C0F90C0               ->  $a0 = #8C0F90C0 //font1
//   CALL #8C0284EC                ->  .Get_adr_string a0-num engl/rus (v0=adr) //?
//   $v0 = bin32($a0,&,#00FF)      ->  $v0 = $a0 & 255
//   save_wd16($a0 + 16),$v0       ->  h($a0 + 16),$v0
// The entries are views (into the stage text as read); a rewritten entry points at its new
// text, kept in arena.
void annotate_sweep(std::vector<std::string_view>& entries, TextArena& arena, std::string_view file = {},
                    Host* host = nullptr);
// The same on entries of their own: each changed entry gets its new text.
void annotate_sweep(std::vector<std::string>& entries, std::string_view file = {}, Host* host = nullptr);

// "S(s**),$**" and "$** = L(s**)", the lines the stack sweep joins.
inline constexpr std::string_view kStackSave = "S(s**),$**";
inline constexpr std::string_view kStackLoad = "$** = L(s**)";
enum class StackKind : uint8_t { none, save, load };
StackKind stack_kind(std::string_view s);

// Joins runs of stack saves and runs of stack loads; the joined entries are emptied.
//   S(s10),$ra / S(s14),$s0       ->  (s10)$ra; (s14)$s0 / (empty)
//   $ra = L(s10) / $s0 = L(s14)   ->  $ra(s10); $s0(s14) / (empty)
void stack_sweep(std::vector<std::string_view>& entries, TextArena& arena, Host* host = nullptr);
void stack_sweep(std::vector<std::string>& entries, Host* host = nullptr);

// "analiz 5"
struct CommandFiles;  // in toolkit/Command.h
bool cmd_analiz_5(Host& host, const CommandFiles& files);

}  // namespace w4
