#include "analysis/Analiz.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "analysis/LineMarks.h"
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

// The short names are shorter than the names they replace.
static_assert(std::ranges::all_of(kShortSaves, [](const ShortName& n) { return n.to.size() < n.from.size(); }) &&
              std::ranges::all_of(kShortLoads, [](const ShortName& n) { return n.to.size() < n.from.size(); }));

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

// Replaces every occurrence of from by to, left to right, without looking again at what
// was put in (as replace_all does), but in the string itself, so that the work buffer of
// the sweep keeps its room. from and to are texts of this file, never parts of s.
// first is the first occurrence, when known.
void replace_In_Place(std::string& s, std::string_view from, std::string_view to,
                      size_t first = std::string::npos) {
    if (first == std::string::npos) first = s.find(from);
    for (size_t p = first; p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

using Marks = LineMarks;

// The eight characters after the "#" of an address, packed into one number.
constexpr uint64_t address_Key(std::string_view digits) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) key = key << 8 | static_cast<uint8_t>(digits[i]);
    return key;
}

constexpr std::array<uint64_t, kResources.size()> kResourceKeys = [] {
    std::array<uint64_t, kResources.size()> keys{};
    for (size_t i = 0; i < kResources.size(); ++i) keys[i] = address_Key(kResources[i].address.substr(1));
    return keys;
}();

constexpr std::array<uint64_t, kRoutines.size()> kRoutineKeys = [] {
    std::array<uint64_t, kRoutines.size()> keys{};
    for (size_t i = 0; i < kRoutines.size(); ++i) keys[i] = address_Key(kRoutines[i].call.substr(6));
    return keys;
}();
// Every resource address lies between these two.
constexpr uint64_t kLowestResource = *std::min_element(kResourceKeys.begin(), kResourceKeys.end());
constexpr uint64_t kHighestResource = *std::max_element(kResourceKeys.begin(), kResourceKeys.end());

// What the firmware addresses of a line name: bit i of resources for row i of the
// resource table, bit i of calls for row i of the routine table.
struct FirmwareRefs {
    uint32_t resources = 0;
    uint32_t calls = 0;
};

// One look at each "#8C" of the line (the marks tell where they stand): the address after
// it, and the "CALL " before it. (A call text is "CALL " and an address: the "CALL " and
// the eight characters of the address tell it.)
FirmwareRefs firmware_Refs(std::string_view s, const Marks& m) {
    static_assert(kResources[0].address.size() == 9 && kRoutines[0].call.size() == 14);
    static_assert(kRoutines[0].call.substr(0, 6) == "CALL #");
    FirmwareRefs r;
    auto look_at = [&](size_t p) {
        if (s.size() - p < 9) return;
        const uint64_t key = address_Key(s.substr(p + 1, 8));
        if (key >= kLowestResource && key <= kHighestResource)
            for (size_t i = 0; i < kResourceKeys.size(); ++i)
                if (key == kResourceKeys[i]) r.resources |= 1u << i;
        if (p >= kCallWord.size() && text_At(s, p - kCallWord.size(), kCallWord))
            for (size_t i = 0; i < kRoutineKeys.size(); ++i)
                if (key == kRoutineKeys[i]) r.calls |= 1u << i;
    };
    if (s.size() <= Marks::kMaskedLength) {
        for (uint64_t f = m.firmware_at; f; f &= f - 1) look_at(static_cast<size_t>(std::countr_zero(f)));
    } else {
        for (size_t p = m.first_firmware; p != std::string::npos; p = s.find(kFirmware, p + 1)) look_at(p);
    }
    return r;
}

// The comments of the resources found, appended in table order.
void note_Resources(std::string& s, uint32_t found) {
    for (size_t i = 0; found; ++i, found >>= 1)
        if (found & 1) s += kResources[i].comment;
}

// The look-back from the text-printing call at entry k over the entries before it, nearest
// first. The register saved into slot 10 becomes the pattern "$rr = #8C"; a firmware
// address saved there, or loaded into that register, stops the run for a look by hand.
//   $a1 = #8C0A0000 / S(s10),$a1 / ... / CALL #8C020344   ->  halt at the CALL
void look_Back_Print(const std::vector<std::string_view>& e, size_t k) {
    std::string pattern;
    size_t lowest = k >= kPrintLookBack ? k - kPrintLookBack : 0;
    for (size_t j = k; j-- > lowest;) {
        const std::string_view s = e[j];
        if (match_Mask(s, kSaveRegToSlot10)) pattern = std::string(s.substr(7)) + " = #8C";
        if (match_Mask(s, kSaveAdrToSlot10))
            halt("line " + std::to_string(j) + " saves a firmware address into stack slot 10, the text of the "
                 "printing call: \"" + std::string(s) + "\"");
        if (!pattern.empty() && left(s, 9) == pattern)
            halt("line " + std::to_string(j) + " loads " + pattern.substr(0, 3) +
                 ", saved into stack slot 10 for the printing call, with a firmware address: \"" +
                 std::string(s) + "\"");
    }
    if (k < kPrintLookBack)
        runtime_stop("index error: the look-back from a text-printing call needs " +
                     std::to_string(kPrintLookBack) + " lines before it and would read before the first line");
}

// The calls of the known routines in s, the line at entry k; calls tells which occur.
// The descriptions hold no call text, so what occurs stays known while they go in.
void note_Routines(std::string& s, uint32_t calls, const std::vector<std::string_view>& e, size_t k) {
    for (size_t i = 0; i < kRoutines.size(); ++i) {
        if (!(calls & 1u << i)) continue;
        replace_In_Place(s, kRoutines[i].call, kRoutines[i].description);
        if (i == kPrintString) look_Back_Print(e, k);
        if (i == kGetString) {
            if (contains(s, "{$a0 = #")) halt("the string number routine is called with a hex constant in $a0");
            s += " //?";
        }
    }
}

// Replaces the names of the table in order, every occurrence; every name begins with stem,
// so a name is only looked for where stem stands (most lines hold it once).
template <size_t N>
void replace_Names(std::string& s, std::string_view stem, const std::array<ShortName, N>& names) {
    size_t first = s.find(stem);
    if (first == std::string::npos) return;
    size_t last = s.rfind(stem);
    for (const auto& n : names) {
        for (size_t p = first;; p = s.find(stem, p + 1)) {
            if (text_At(s, p, n.from)) {
                replace_In_Place(s, n.from, n.to, p);  // p is its first occurrence
                first = s.find(stem);
                if (first == std::string::npos) return;
                last = s.rfind(stem);
                break;
            }
            if (p == last) break;
        }
    }
}

// The short names of the memory accesses: the saves, then the loads.
//   save_wd32($a0 + 16),$v0  ->  w($a0 + 16),$v0
void short_Names(std::string& s) {
    replace_Names(s, "save_", kShortSaves);
    replace_Names(s, "load_", kShortLoads);
}

// The short name of the access at p, where the only "save_" or the only "load_" of the
// line stands: the first name of the table found there. (What replace_Names does with a
// single stem: the short names put in make no stem, so no other name can match after.)
template <size_t N>
void short_Name_At(std::string& s, size_t p, const std::array<ShortName, N>& names) {
    for (const auto& n : names) {
        if (text_At(s, p, n.from)) {
            size_t size = s.size();  // s.replace for a shorter name, in place
            shrink_At(s.data(), size, p, n.from.size(), n.to);
            s.resize(size);
            return;
        }
    }
}

// short_Names on a line that holds at most one "save_" and at most one "load_", at the
// places marks_Of found. A save name and a load name never overlap, so the later one is
// replaced first and the earlier place stays where it was.
void short_Names_Once(std::string& s, const Marks& m) {
    const bool save = m.saves == 1, load = m.loads == 1;
    if (load && (!save || m.first_load > m.first_save)) {
        short_Name_At(s, m.first_load, kShortLoads);
        if (save) short_Name_At(s, m.first_save, kShortSaves);
    } else {
        if (save) short_Name_At(s, m.first_save, kShortSaves);
        if (load) short_Name_At(s, m.first_load, kShortLoads);
    }
}

// The compact notation of a logic expression: no "bin32(", no ")", "," as " ".
//   $v0 = bin32($a0,&,#00FF)  ->  $v0 = $a0 & #00FF
void logic_Notation(std::string& s) {
    replace_In_Place(s, kBin32, "");
    std::erase(s, ')');
    std::replace(s.begin(), s.end(), ',', ' ');
}

// The texts an entry is worked on in, kept from one entry to the next so that their
// storage is reused.
struct WorkBuffers {
    std::string line, done;
};

// One entry of the annotation sweep, the entry k with the marks m; the entries before it
// are done. A rule that applies works on a copy of the line in w.line, and the entry is
// set only at the end (to its new text, kept in arena), so that a stop reports the line as
// it was read. Until a rule has changed the copy, the marks of the line as read tell which
// rules apply; after that, the copy itself is looked at.
void annotate_Entry(std::vector<std::string_view>& e, size_t k, const Marks& m, TextArena& arena, WorkBuffers& w) {
    const std::string_view line = e[k];
    std::string& s = w.line;
    bool changed = false;  // s holds the line with a rule applied
    auto work_copy = [&] {
        if (!changed) {  // cleared and appended to: the line never lies inside s
            s.clear();
            s.append(line);
        }
        changed = true;
    };
    if (m.has(Marks::firmware)) {
        FirmwareRefs refs = firmware_Refs(line, m);
        if (refs.resources || refs.calls) {
            work_copy();
            note_Resources(s, refs.resources);
            if (refs.calls) note_Routines(s, refs.calls, e, k);
        }
    }
    if (m.has(Marks::paren) && (changed ? contains(s, kBin32) : m.has(Marks::bin32))) {
        work_copy();
        logic_Notation(s);
    }
    // Short names alone keep what the marks say of the constants and of "+ -": a name
    // neither begins nor ends inside a constant (no "#" in it, no hex digit first), puts no
    // hex digit after one (the short names hold none), and holds no "+", " " or "-".
    const bool marks_hold = !changed;
    if (m.has(Marks::underscore) && (changed || m.has(Marks::access))) {
        if (!changed && m.saves <= 1 && m.loads <= 1) {
            work_copy();
            short_Names_Once(s, m);
        } else {
            work_copy();
            short_Names(s);
        }
    }
    // dec_Const leaves a line without "#" and without "+ -" as it stands, and in a line
    // without "#" it only turns every "+ -" into "- "; so too in a line whose every "#"
    // begins a constant it keeps (most of them firmware addresses).
    const bool hash_left = m.has(Marks::hash) && !(marks_hold ? m.constants_stay : constants_Stay(s));
    const bool plus_minus = m.has(Marks::plus) && (marks_hold ? m.has(Marks::plus_minus) : contains(s, "+ -"));
    if (hash_left) {
        dec_Const(changed ? std::string_view(s) : line, w.done);
        if (changed || w.done != line) e[k] = arena.keep(w.done);  // many lines stay as read
    } else if (plus_minus) {
        work_copy();
        replace_In_Place(s, "+ -", "- ");
        e[k] = arena.keep(s);
    } else if (changed) {
        e[k] = arena.keep(s);
    }
}

// The short form of one stack save or load, appended to joined:
//   S(s10),$ra    ->  (s10)$ra     every "," and "S" left out
//   $ra = L(s10)  ->  $ra(s10)     the " = L" left out, which a load holds once, at 3
// (The same as taking them out of the joined run: the "; " between the entries holds none
// of them, and no " = L" can stand across the end of a load.)
void append_Short(std::string& joined, std::string_view entry, StackKind kind) {
    static_assert(kStackSave == "S(s**),$**" && kStackLoad == "$** = L(s**)");
    auto kept = [](char c) { return c != ',' && c != 'S'; };
    char out[8];
    if (kind == StackKind::save) {
        // Of the fixed characters only the "S" at 0 and the "," at 6 go; the free ones
        // (3, 4, 8, 9) stay unless they are a "," or an "S" too.
        if (entry.size() == kStackSave.size() && kept(entry[3]) && kept(entry[4]) && kept(entry[8]) && kept(entry[9])) {
            std::memcpy(out, entry.data() + 1, 5);
            std::memcpy(out + 5, entry.data() + 7, 3);
            joined.append(out, 8);
            return;
        }
        for (char c : entry)
            if (kept(c)) joined += c;
    } else if (entry.size() == kStackLoad.size()) {
        std::memcpy(out, entry.data(), 3);
        std::memcpy(out + 3, entry.data() + 7, 5);
        joined.append(out, 8);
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

StackEntries stack_Entries_Of(const std::vector<std::string_view>& e) {
    StackEntries list;
    for (size_t k = 0; k < e.size(); ++k)
        if (StackKind kind = stack_Kind(e[k]); kind != StackKind::none) list.push_back({static_cast<uint32_t>(k), kind});
    return list;
}

// The entries of list from i on that follow one another in e and are of the kind of list[i],
// each in its short form, into joined with "; " between them; the entries joined to the
// first one are emptied. Gives the position in list after the run.
size_t join_Run(std::vector<std::string_view>& e, const StackEntries& list, size_t i, std::string& joined) {
    const StackKind kind = list[i].kind;
    joined.clear();
    append_Short(joined, e[list[i].index], kind);
    size_t j = i + 1;
    for (; j < list.size() && list[j].index == list[j - 1].index + 1 && list[j].kind == kind; ++j) {
        joined += "; ";
        append_Short(joined, e[list[j].index], kind);
        e[list[j].index] = {};
    }
    return j;
}

// Views of entries of their own, and their new texts back into them.
std::vector<std::string_view> views_Of(const std::vector<std::string>& e) {
    return std::vector<std::string_view>(e.begin(), e.end());
}
void take_Back(std::vector<std::string>& e, const std::vector<std::string_view>& v) {
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] != v[i]) e[i].assign(v[i].begin(), v[i].end());
}

// Runs sweep on views of e and gives every entry its new text, also after a stop.
template <typename Sweep>
void on_Views(std::vector<std::string>& e, Sweep sweep) {
    std::vector<std::string_view> v = views_Of(e);
    TextArena arena;
    try {
        sweep(v, arena);
    } catch (...) {
        take_Back(e, v);
        throw;
    }
    take_Back(e, v);
}

// The annotation sweep over entries that lie in block (where they do, they are looked at
// in whole pieces); when stack is given, it gets the stack saves and loads among the
// entries as the sweep leaves them.
void annotate_Entries(std::vector<std::string_view>& e, TextArena& arena, std::string_view file, Host* host,
                      const TextBlock& block, StackEntries* stack) {
    WorkBuffers work;
    SweepProgress progress(host, e.size());
    for (size_t k = 0; k < e.size(); ++k) {
        const std::string_view line = e[k];
        const Marks m = line_Marks(line, block);
        if (m.may_change()) {
            progress.up_to(k);
            at_line(file, static_cast<long>(k), line, [&] { annotate_Entry(e, k, m, arena, work); });
        }
        if (stack)
            if (StackKind kind = stack_Kind(e[k]); kind != StackKind::none)
                stack->push_back({static_cast<uint32_t>(k), kind});
    }
    if (!e.empty()) progress.up_to(e.size() - 1);
}

// The stack sweep over list, the stack saves and loads of e: only they are visited.
void stack_Entries(std::vector<std::string_view>& e, TextArena& arena, Host* host, const StackEntries& list) {
    SweepProgress progress(host, e.size());
    std::string joined;
    for (size_t i = 0; i < list.size();) {
        const size_t k = list[i].index;
        progress.up_to(k);
        i = join_Run(e, list, i, joined);
        e[k] = arena.keep(joined);
    }
    if (!e.empty()) progress.up_to(e.size() - 1);
}

// Entries of their own as views into one block of text, as the stage file gives them; room
// after the last one lets every entry be looked at in whole pieces.
struct PackedEntries {
    std::string text;
    std::vector<std::string_view> views;
};

PackedEntries pack(const std::vector<std::string>& e) {
    PackedEntries p;
    size_t size = LineMarks::kMaskedLength;
    for (const auto& t : e) size += t.size();
    p.text.reserve(size);
    for (const auto& t : e) p.text += t;
    p.text.append(LineMarks::kMaskedLength, '\0');
    p.views.reserve(e.size());
    size_t at = 0;
    for (const auto& t : e) {
        p.views.emplace_back(p.text.data() + at, t.size());
        at += t.size();
    }
    return p;
}

}  // namespace

void annotate_Sweep(std::vector<std::string_view>& e, TextArena& arena, std::string_view file, Host* host,
                    const TextBlock& block) {
    annotate_Entries(e, arena, file, host, block, nullptr);
}

void annotate_Sweep(std::vector<std::string>& e, std::string_view file, Host* host) {
    // Packed into one block, the entries are looked at in whole pieces, as in the command.
    PackedEntries packed = pack(e);
    const TextBlock block = TextBlock::of(packed.text);
    std::vector<std::string_view>& v = packed.views;
    TextArena arena;
    try {
        annotate_Entries(v, arena, file, host, block, nullptr);
    } catch (...) {
        take_Back(e, v);
        throw;
    }
    take_Back(e, v);
}

void stack_Sweep(std::vector<std::string_view>& e, TextArena& arena, Host* host) {
    stack_Entries(e, arena, host, stack_Entries_Of(e));
}

void stack_Sweep(std::vector<std::string>& e, Host* host) {
    on_Views(e, [&](std::vector<std::string_view>& v, TextArena& arena) { stack_Sweep(v, arena, host); });
}

namespace {

// Read sweep: the lines of the stage file go to entries 1 on, Text1 counting them every
// 100; more lines than the array holds is an index error at the first one too many.
// The entries are views into the text of the file, which the result keeps.
TextLines read_Stage(Files& files, const std::string& name, Host& host) {
    show_progress<100>(&host, 0);  // shown before the first read, which a missing file stops
    TextLines stage = files.read_Text(1, 0);  // the text only: its lines are found here
    std::vector<std::string_view>& e = stage.lines;
    e.emplace_back();  // entry 0
    if (stage.text) split_Text_Lines(*stage.text, kAnalizLast + 1, e);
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
void write_Listing(const std::vector<std::string_view>& e, Files& files, int out, Host& host) {
    for (size_t k = 0; k < e.size(); ++k) {
        show_progress<500>(&host, k);
        if (const std::string_view t = trim_view(e[k]); !t.empty()) files.write_Line(out, t);
    }
}

}  // namespace

bool cmd_analiz_5(Host& host) {
    // Both file names follow the half chosen when the command starts: a check box changed
    // while it runs cannot send the listing of one half into the other half's file.
    const Half half{host.check1()};
    const std::string in_name = half.stage(5);
    const std::string out_name = half.prefix() + ".a";
    Files files(host, host.folders().program);
    files.open_File(in_name, 1, "input");
    TextLines stage = read_Stage(files, in_name, host);
    std::vector<std::string_view>& e = stage.lines;
    TextArena arena;                            // the rewritten entries
    StackEntries stack;                         // what the stack sweep joins

    annotate_Entries(e, arena, in_name, &host, TextBlock::of(*stage.text), &stack);

    host.set_text2("stek.. ");
    stack_Entries(e, arena, &host, stack);

    host.set_text2("saving..");
    files.open_File(out_name, 2, "output");
    write_Listing(e, files, 2, host);
    files.close_All();
    host.message("ok-analiz");
    return true;
}

}  // namespace w4
