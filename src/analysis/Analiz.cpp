#include "analysis/Analiz.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "toolkit/Command.h"
#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

struct Resource {
    std::string_view address;
    std::string_view comment;
};

// Known data resources of the firmware, tested in this order.
constexpr std::array<Resource, 16> kResources{{
    {"#8C0F90C0", " //font1"},
    {"#8C0FD0D0", " //font_simv"},
    {"#8C1010E0", " //font2"},
    {"#8C1037F0", " //font_per"},
    {"#8C103940", " //font_16"},
    {"#8C108950", " //font_simv_16"},
    {"#8C110F30", " //jpg_zast"},
    {"#8C116FA8", " //jpg_menu"},
    {"#8C12AFFC", " //jpg_setup"},
    {"#8C139864", " //jpg_game"},
    {"#8C11C458", " //jpg_menu_kit"},
    {"#8C12FBC0", " //jpg_setup_kit"},
    {"#8C1345D0", " //jpg_game_kit"},
    {"#8C1408FC", " //wav1"},
    {"#8C142D38", " //wav2"},
    {"#8C145D34", " //wav3"},
}};

struct Routine {
    std::string_view call;
    std::string_view description;
};

// Known firmware routines whose calls are replaced by a note on their arguments, in this
// order (a0..a3 argument registers, st10 / st(10) the stack slot at 0x10, v0 the result).
// Every call text is "CALL #8C" and six hex digits.
constexpr std::array<Routine, 6> kRoutines{{
    {"CALL #8C05A44C", ".View_JPG a0-adr a1-size a2? a3? st10?"},
    {"CALL #8C09C104", ".Play_WAV a0-adr a1-size a2=1?"},
    {"CALL #8C001860", ".Write_string_to_p1015 if bit6(p1016) a0-adr 0-end"},
    {"CALL #8C00183C", ".Write_byte_to_p1015 if bit6(p1016) a0-byte"},
    // Prints the text whose address is saved in stack slot 10: its set-up is looked for.
    {"CALL #8C020344", ".Print_string st(10)-adrStr,a0-x,a1-y,a2-adrFont,a3-color"},
    // Gives the address of string number a0: a constant number is worth a look.
    {"CALL #8C0284EC", ".Get_adr_string a0-num engl/rus (v0=adr)"},
}};
constexpr size_t kPrintString = 4;
constexpr size_t kGetString = 5;

struct ShortName {
    std::string_view from;
    std::string_view to;
};

// Memory accesses by width, replaced in this order: the saves, then the loads.
constexpr std::array<ShortName, 3> kShortSaves{{
    {"save_wd32", "w"},
    {"save_wd16", "h"},
    {"save_byte", "b"},
}};
constexpr std::array<ShortName, 5> kShortLoads{{
    {"load_wd32", "w"},
    {"load_wd16", "h"},
    {"load_byte", "b"},
    {"load_sign_wd16", "zh"},
    {"load_sign_byte", "zb"},
}};

// The short names are shorter than the names they replace; the names of a table all start
// with its prefix ("save_", "load_"), and no short name is empty or holds a character of it.
template <size_t N>
constexpr bool names_fit(const std::array<ShortName, N>& table, std::string_view prefix) {
    return std::ranges::all_of(table, [&](const ShortName& n) {
        return !n.to.empty() && n.to.size() < n.from.size() && n.from.starts_with(prefix) &&
               n.to.find_first_of(prefix) == std::string_view::npos;
    });
}
static_assert(names_fit(kShortSaves, "save_") && names_fit(kShortLoads, "load_"));

constexpr std::string_view kFirmware = "#8C";
constexpr std::string_view kCallWord = "CALL ";
constexpr std::string_view kBin32 = "bin32(";
constexpr std::string_view kSaveRegToSlot10 = "S(s10),$**";
constexpr std::string_view kSaveAdrToSlot10 = "S(s10),#8C******";

// Text1 shows k every Every entries (a fixed interval: the test is a multiplication, not
// a division per entry).
template <size_t Every>
void show_progress(Host* host, size_t k) {
    if (k % Every == 0 && host) host->progress(static_cast<long>(k));
}

// Text1 for a sweep over the entries of an array that visits only some of them: it still
// counts every 500 entries, each number shown before the first entry from it on is worked
// on, as a walk over every entry would show it.
class SweepProgress {
public:
    SweepProgress(Host* host, size_t size) : host_(host), size_(size) {}
    // Shows every number up to entry k that is not shown yet.
    void up_to(size_t k) {
        for (; next_ <= k && next_ < size_; next_ += 500) show_progress<500>(host_, next_);
    }

private:
    Host* host_;
    size_t size_;
    size_t next_ = 0;
};

// The address after each "#8C" of s, looked up in the tables: bit i of resources for row i of
// the resource table, bit i of calls for row i of the routine table (a call text is "CALL "
// and an address).
struct FirmwareRefs {
    uint32_t resources = 0;
    uint32_t calls = 0;
};

FirmwareRefs firmware_refs(std::string_view s) {
    FirmwareRefs r;
    for (size_t p = s.find(kFirmware); p != std::string_view::npos; p = s.find(kFirmware, p + 1)) {
        const std::string_view address = s.substr(p, 9);
        for (size_t i = 0; i < kResources.size(); ++i)
            if (address == kResources[i].address) r.resources |= 1u << i;
        if (p >= kCallWord.size() && s.substr(p - kCallWord.size(), kCallWord.size()) == kCallWord)
            for (size_t i = 0; i < kRoutines.size(); ++i)
                if (address == kRoutines[i].call.substr(5)) r.calls |= 1u << i;
    }
    return r;
}

// The comments of the resources found, appended in table order.
void note_resources(std::string& s, uint32_t found) {
    for (size_t i = 0; found; ++i, found >>= 1)
        if (found & 1) s += kResources[i].comment;
}

// The look-back from the text-printing call at entry k over the entries before it, nearest
// first. The register saved into slot 10 becomes the pattern "$rr = #8C"; a firmware
// address saved there, or loaded into that register, stops the run for a look by hand.
//   $a1 = #8C0A0000 / S(s10),$a1 / ... / CALL #8C020344   ->  halt at the CALL
void look_back_print(const std::vector<std::string_view>& e, size_t k) {
    std::string pattern;
    size_t lowest = k >= kPrintLookBack ? k - kPrintLookBack : 0;
    for (size_t j = k; j-- > lowest;) {
        const std::string_view s = e[j];
        if (match_Mask(s, kSaveRegToSlot10)) pattern = std::string(s.substr(7)) + " = #8C";
        if (match_Mask(s, kSaveAdrToSlot10))
            halt("line " + std::to_string(j) +
                 " saves a firmware address into stack slot 10, the text of the "
                 "printing call: \"" +
                 std::string(s) + "\"");
        if (!pattern.empty() && left(s, 9) == pattern)
            halt("line " + std::to_string(j) + " loads " + pattern.substr(0, 3) +
                 ", saved into stack slot 10 for the printing call, with a firmware address: \"" + std::string(s) +
                 "\"");
    }
    if (k < kPrintLookBack)
        runtime_stop("index error: the look-back from a text-printing call needs " + std::to_string(kPrintLookBack) +
                     " lines before it and would read before the first line");
}

// The calls of the known routines in s, the line at entry k; calls tells which occur.
// The descriptions hold no call text, so what occurs stays known while they go in.
void note_routines(std::string& s, uint32_t calls, const std::vector<std::string_view>& e, size_t k) {
    for (size_t i = 0; i < kRoutines.size(); ++i) {
        if (!(calls & 1u << i)) continue;
        replace_all(s, kRoutines[i].call, kRoutines[i].description);
        if (i == kPrintString) look_back_print(e, k);
        if (i == kGetString) {
            if (contains(s, "{$a0 = #")) halt("the string number routine is called with a hex constant in $a0");
            s += " //?";
        }
    }
}

// The names of table, all starting with prefix, replaced in the order of the table, every
// occurrence. Where prefix occurs once, only the first name found there is replaced: no short
// name holds a character of prefix, so none puts in a prefix, and no name after it can match.
template <size_t N>
void replace_names(std::string& s, std::string_view prefix, const std::array<ShortName, N>& table) {
    const size_t p = s.find(prefix);
    if (p == std::string::npos) return;
    if (s.find(prefix, p + 1) != std::string::npos) {
        for (const auto& n : table) replace_all(s, n.from, n.to);
        return;
    }
    for (const auto& n : table)
        if (s.compare(p, n.from.size(), n.from) == 0) {
            s.replace(p, n.from.size(), n.to);
            return;
        }
}

// The short names of the memory accesses, in the order of the tables: the saves, then the
// loads, every occurrence.
//   save_wd32($a0 + 16),$v0  ->  w($a0 + 16),$v0
void short_names(std::string& s) {
    replace_names(s, "save_", kShortSaves);
    replace_names(s, "load_", kShortLoads);
}

// The compact notation of a logic expression: no "bin32(", no ")", "," as " ".
//   $v0 = bin32($a0,&,#00FF)  ->  $v0 = $a0 & #00FF
void logic_notation(std::string& s) {
    replace_all(s, kBin32, "");
    std::erase(s, ')');
    std::replace(s.begin(), s.end(), ',', ' ');
}

// The characters the rules of an entry look for, a bit each, by character code.
enum : uint8_t { kHash = 1, kUnderscore = 2, kParen = 4, kPlus = 8, kAllMarks = 15 };
constexpr std::array<uint8_t, 256> kRuleMarks = [] {
    std::array<uint8_t, 256> marks{};
    marks['#'] = kHash;
    marks['_'] = kUnderscore;
    marks['('] = kParen;
    marks['+'] = kPlus;
    return marks;
}();

// The texts an entry is worked on in, kept from one entry to the next so that their
// storage is reused.
struct WorkBuffers {
    std::string line, done;
};

// One entry of the annotation sweep, the entry k; the entries before it are done. The rules
// read the line where it stands until one changes it, and from then on work on a copy; the
// entry is set only at the end (to its new text, kept in arena), so that a stop reports the
// line as it was read.
void annotate_entry(std::vector<std::string_view>& e, size_t k, TextArena& arena, WorkBuffers& w) {
    const std::string_view line = e[k];
    // Each rule needs a "#", "_", "(" or "+": many lines hold none of them. (None of the
    // rules puts in one of these where the line held none.)
    unsigned found = 0;
    for (size_t i = 0; i < line.size() && found != kAllMarks; ++i)
        found |= kRuleMarks[static_cast<unsigned char>(line[i])];
    if (!found) return;
    const bool hash = found & kHash, underscore = found & kUnderscore, paren = found & kParen, plus = found & kPlus;
    std::string& s = w.line;
    bool copied = false;
    auto text = [&] { return copied ? std::string_view(s) : line; };
    auto edit = [&]() -> std::string& {
        if (!copied) s.assign(line);
        copied = true;
        return s;
    };
    if (hash) {
        const FirmwareRefs refs = firmware_refs(line);
        if (refs.resources) note_resources(edit(), refs.resources);
        if (refs.calls) note_routines(edit(), refs.calls, e, k);
    }
    if (paren && contains(text(), kBin32)) logic_notation(edit());
    if (underscore) short_names(edit());
    // dec_Const changes a line without "#" only where it holds "+ -".
    if (hash || (plus && contains(text(), "+ -"))) {
        dec_Const(text(), w.done);
        s.swap(w.done);
        copied = true;
    }
    if (copied && s != line) e[k] = arena.keep(s);
}

// The short form of one stack save or load, appended to joined:
//   S(s10),$ra    ->  (s10)$ra     every "," and "S" left out
//   $ra = L(s10)  ->  $ra(s10)     the " = L" left out, which a load holds once, at 3
// (The same as taking them out of the joined run: the "; " between the entries holds none
// of them, and no " = L" can stand across the end of a load.)
void append_short(std::string& joined, std::string_view entry, StackKind kind) {
    if (kind == StackKind::save) {
        for (char c : entry)
            if (c != ',' && c != 'S') joined += c;
    } else {
        joined += entry.substr(0, 3);
        joined += entry.substr(std::min<size_t>(7, entry.size()));
    }
}

// The stack saves and loads of the entries, in entry order.
struct StackEntry {
    uint32_t index;
    StackKind kind;
};
using StackEntries = std::vector<StackEntry>;

StackEntries stack_entries_of(const std::vector<std::string_view>& e) {
    StackEntries list;
    for (size_t k = 0; k < e.size(); ++k)
        if (StackKind kind = stack_kind(e[k]); kind != StackKind::none)
            list.push_back({static_cast<uint32_t>(k), kind});
    return list;
}

// The entries of list from i on that follow one another in e and are of the kind of list[i],
// each in its short form, into joined with "; " between them; the entries joined to the
// first one are emptied. Gives the position in list after the run.
size_t join_run(std::vector<std::string_view>& e, const StackEntries& list, size_t i, std::string& joined) {
    const StackKind kind = list[i].kind;
    joined.clear();
    append_short(joined, e[list[i].index], kind);
    size_t j = i + 1;
    for (; j < list.size() && list[j].index == list[j - 1].index + 1 && list[j].kind == kind; ++j) {
        joined += "; ";
        append_short(joined, e[list[j].index], kind);
        e[list[j].index] = {};
    }
    return j;
}

// Views of entries of their own, and their new texts back into them.
std::vector<std::string_view> views_of(const std::vector<std::string>& e) {
    return std::vector<std::string_view>(e.begin(), e.end());
}
void copy_back(std::vector<std::string>& e, const std::vector<std::string_view>& v) {
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] != v[i]) e[i].assign(v[i].begin(), v[i].end());
}

// Runs sweep on views of e and gives every entry its new text, also after a stop.
template <typename Sweep>
void on_views(std::vector<std::string>& e, Sweep sweep) {
    std::vector<std::string_view> v = views_of(e);
    TextArena arena;
    try {
        sweep(v, arena);
    } catch (...) {
        copy_back(e, v);
        throw;
    }
    copy_back(e, v);
}

// The annotation sweep; when stack is given, it gets the stack saves and loads among the
// entries as the sweep leaves them.
void annotate_entries(std::vector<std::string_view>& e, TextArena& arena, std::string_view file, Host* host,
                      StackEntries* stack) {
    WorkBuffers work;
    SweepProgress progress(host, e.size());
    for (size_t k = 0; k < e.size(); ++k) {
        progress.up_to(k);
        at_line(file, static_cast<long>(k), e[k], [&] { annotate_entry(e, k, arena, work); });
        if (stack)
            if (StackKind kind = stack_kind(e[k]); kind != StackKind::none)
                stack->push_back({static_cast<uint32_t>(k), kind});
    }
    if (!e.empty()) progress.up_to(e.size() - 1);
}

// The stack sweep over list, the stack saves and loads of e: only they are visited.
void stack_entries(std::vector<std::string_view>& e, TextArena& arena, Host* host, const StackEntries& list) {
    SweepProgress progress(host, e.size());
    std::string joined;
    for (size_t i = 0; i < list.size();) {
        const size_t k = list[i].index;
        progress.up_to(k);
        i = join_run(e, list, i, joined);
        e[k] = arena.keep(joined);
    }
    if (!e.empty()) progress.up_to(e.size() - 1);
}

}  // namespace

// Called for every entry: most have neither mask's length and are told by it at once.
StackKind stack_kind(std::string_view s) {
    if (s.size() == kStackSave.size() && match_Mask(s, kStackSave)) return StackKind::save;
    if (s.size() == kStackLoad.size() && match_Mask(s, kStackLoad)) return StackKind::load;
    return StackKind::none;
}

void annotate_sweep(std::vector<std::string_view>& e, TextArena& arena, std::string_view file, Host* host) {
    annotate_entries(e, arena, file, host, nullptr);
}

void annotate_sweep(std::vector<std::string>& e, std::string_view file, Host* host) {
    on_views(e, [&](std::vector<std::string_view>& v, TextArena& arena) { annotate_sweep(v, arena, file, host); });
}

void stack_sweep(std::vector<std::string_view>& e, TextArena& arena, Host* host) {
    stack_entries(e, arena, host, stack_entries_of(e));
}

void stack_sweep(std::vector<std::string>& e, Host* host) {
    on_views(e, [&](std::vector<std::string_view>& v, TextArena& arena) { stack_sweep(v, arena, host); });
}

namespace {

// Read sweep: the lines of the stage file go to entries 1 on, Text1 counting them every
// 100; more lines than the array holds is an index error at the first one too many.
// The entries are views into the text of the file, which the result keeps.
TextLines read_stage(Files& files, const std::string& name, Host& host) {
    show_progress<100>(&host, 0);             // shown before the first read, which a missing file stops
    TextLines stage = files.read_Text(1, 0);  // the text only: its lines are found here
    std::vector<std::string_view>& e = stage.lines;
    e.emplace_back();  // entry 0
    if (stage.text) split_Text_Lines(stage.text->view(), kAnalizLast + 1, e);
    const size_t lines = e.size() - 1;
    for (size_t c = 100; c <= std::min(lines, kAnalizLast); c += 100) show_progress<100>(&host, c);
    if (lines > kAnalizLast) {
        Stop s(StopKind::runtime, "index error: more than " + std::to_string(kAnalizLast) + " lines");
        s.at(name, static_cast<long>(kAnalizLast + 1), e[kAnalizLast + 1]);
        throw s;
    }
    return stage;
}

// The listing, into file number out: every entry trimmed, the empty ones left out, each
// ended by CR LF; Text1 counts the entries every 500.
void write_listing(const std::vector<std::string_view>& e, Files& files, int out, Host& host) {
    for (size_t k = 0; k < e.size(); ++k) {
        show_progress<500>(&host, k);
        if (const std::string_view t = trim_view(e[k]); !t.empty()) files.write_Line(out, t);
    }
}

}  // namespace

bool cmd_analiz_5(Host& host, const CommandFiles& f) {
    // Both file names follow the half chosen when the command starts: a check box changed
    // while it runs cannot send the listing of one half into the other half's file.
    const std::string& in_name = f.reads.at(0).name;
    const std::string& out_name = f.writes.at(0).name;
    Files files(host, host.folders().program);
    files.open_File(in_name, 1, "input");
    TextLines stage = read_stage(files, in_name, host);
    std::vector<std::string_view>& e = stage.lines;
    TextArena arena;     // the rewritten entries
    StackEntries stack;  // what the stack sweep joins

    annotate_entries(e, arena, in_name, &host, &stack);

    host.set_text2("stek.. ");
    stack_entries(e, arena, &host, stack);

    host.set_text2("saving..");
    files.open_File(out_name, 2, "output");
    write_listing(e, files, 2, host);
    files.close_All();
    host.message("ok-analiz");
    return true;
}

}  // namespace w4
