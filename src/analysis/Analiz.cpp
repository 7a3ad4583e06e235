#include "analysis/Analiz.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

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

constexpr std::string_view kFirmware = "#8C";
constexpr std::string_view kCallWord = "CALL ";
constexpr std::string_view kBin32 = "bin32(";
constexpr std::string_view kSaveRegToSlot10 = "S(s10),$**";
constexpr std::string_view kSaveAdrToSlot10 = "S(s10),#8C******";
constexpr std::string_view kStackSave = "S(s**),$**";
constexpr std::string_view kStackLoad = "$** = L(s**)";

// Text1 shows k every Every entries (a fixed interval: the test is a multiplication, not
// a division per entry).
template <size_t Every>
void show_progress(Host* host, size_t k) {
    if (k % Every == 0 && host) host->progress(static_cast<long>(k));
}

// Replaces every occurrence of from by to, left to right, without looking again at what
// was put in (as replace_all does), but in the string itself, so that the work buffer of
// the sweep keeps its room. from and to are texts of this file, never parts of s.
// first is the first occurrence, when known.
void replace_In_Place(std::string& s, std::string_view from, std::string_view to,
                      size_t first = std::string::npos) {
    if (first == std::string::npos) first = s.find(from);
    for (size_t p = first; p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

// What the annotation looks for in a line, found in one walk over its characters: the
// characters "#" (firmware addresses, routine calls, constants), "_" (memory accesses),
// "(" (logic expressions) and "+" (an added negative number), and at each of them whether
// the text a rule acts on stands there. A line with none of those texts stays as it stands.
//   $v0 = load_wd16($a0 + 4)   ->  underscore, paren, plus, access
struct Marks {
    enum : uint8_t {
        hash = 1,          // "#"
        underscore = 2,    // "_"
        paren = 4,         // "("
        plus = 8,          // "+"
        firmware = 16,     // "#8C"
        bin32 = 32,        // "bin32("
        access = 64,       // "save_" or "load_"
        plus_minus = 128,  // "+ -"
    };
    uint8_t bits = 0;
    size_t first_firmware = std::string_view::npos;  // where the first "#8C" stands
    bool has(uint8_t mark) const { return (bits & mark) != 0; }
    // A "#" always sends the line through dec_Const.
    bool may_change() const { return has(hash | bin32 | access | plus_minus); }
};

constexpr std::array<uint8_t, 256> kMarkOf = [] {
    std::array<uint8_t, 256> t{};
    t['#'] = Marks::hash;
    t['_'] = Marks::underscore;
    t['('] = Marks::paren;
    t['+'] = Marks::plus;
    return t;
}();

Marks marks_Of(std::string_view s) {
    Marks m;
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t mark = kMarkOf[static_cast<uint8_t>(s[i])];
        if (mark == 0) continue;
        m.bits |= mark;
        switch (mark) {
            case Marks::hash:
                if (!m.has(Marks::firmware) && s.substr(i, kFirmware.size()) == kFirmware) {
                    m.bits |= Marks::firmware;
                    m.first_firmware = i;
                }
                break;
            case Marks::underscore:
                if (i >= 4 && (s.substr(i - 4, 5) == "save_" || s.substr(i - 4, 5) == "load_")) m.bits |= Marks::access;
                break;
            case Marks::paren:
                if (i >= 5 && s.substr(i - 5, kBin32.size()) == kBin32) m.bits |= Marks::bin32;
                break;
            case Marks::plus:
                if (s.substr(i, 3) == "+ -") m.bits |= Marks::plus_minus;
                break;
        }
    }
    return m;
}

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

// What the firmware addresses of a line name: bit i of resources for row i of the
// resource table, bit i of calls for row i of the routine table.
struct FirmwareRefs {
    uint32_t resources = 0;
    uint32_t calls = 0;
};

// One look at each "#8C" of the line, from the first one at first on: the address after it,
// and the "CALL " before it.
FirmwareRefs firmware_Refs(std::string_view s, size_t first) {
    static_assert(kResources[0].address.size() == 9 && kRoutines[0].call.size() == 14);
    FirmwareRefs r;
    for (size_t p = first; p != std::string::npos; p = s.find(kFirmware, p + 1)) {
        if (s.size() - p < 9) break;
        uint64_t key = address_Key(s.substr(p + 1, 8));
        for (size_t i = 0; i < kResourceKeys.size(); ++i)
            if (key == kResourceKeys[i]) r.resources |= 1u << i;
        if (p >= kCallWord.size() && s.substr(p - kCallWord.size(), kCallWord.size()) == kCallWord)
            for (size_t i = 0; i < kRoutines.size(); ++i)
                if (s.substr(p - kCallWord.size(), 14) == kRoutines[i].call) r.calls |= 1u << i;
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
            if (s.compare(p, n.from.size(), n.from) == 0) {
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
void annotate_Entry(std::vector<std::string_view>& e, size_t k, Marks m, TextArena& arena, WorkBuffers& w) {
    const std::string_view line = e[k];
    std::string& s = w.line;
    bool changed = false;  // s holds the line with a rule applied
    auto work_copy = [&] {
        if (!changed) s.assign(line);
        changed = true;
    };
    if (m.has(Marks::firmware)) {
        FirmwareRefs refs = firmware_Refs(line, m.first_firmware);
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
    if (m.has(Marks::underscore) && (changed || m.has(Marks::access))) {
        work_copy();
        short_Names(s);
    }
    // dec_Const leaves a line without "#" and without "+ -" as it stands, and in a line
    // without "#" it only turns every "+ -" into "- ".
    const bool hash_left = m.has(Marks::hash) && (!changed || s.find('#') != std::string::npos);
    const bool plus_minus = m.has(Marks::plus) && (changed ? contains(s, "+ -") : m.has(Marks::plus_minus));
    if (hash_left) {
        dec_Const(changed ? std::string_view(s) : line, w.done);
        e[k] = arena.keep(w.done);
    } else if (plus_minus) {
        work_copy();
        replace_In_Place(s, "+ -", "- ");
        e[k] = arena.keep(s);
    } else if (changed) {
        e[k] = arena.keep(s);
    }
}

// A stack save "S(s**),$**" / a stack load "$** = L(s**)": the length and the first
// character are looked at before the mask.
bool is_Stack_Save(std::string_view s) {
    return s.size() == kStackSave.size() && s[0] == 'S' && match_Mask(s, kStackSave);
}
bool is_Stack_Load(std::string_view s) {
    return s.size() == kStackLoad.size() && s[0] == '$' && match_Mask(s, kStackLoad);
}

// Appends the entries after k that is_Run tells are of the run to joined (which holds
// entry k), "; " between them, and empties them.
template <typename IsRun>
void join_Run(std::vector<std::string_view>& e, size_t k, IsRun is_run, std::string& joined) {
    joined.assign(e[k]);
    for (size_t j = k + 1; j < e.size() && is_run(e[j]); ++j) {
        joined += "; ";
        joined += e[j];
        e[j] = {};
    }
}

// Views of entries of their own, and their new texts back into them.
std::vector<std::string_view> views_Of(const std::vector<std::string>& e) {
    return std::vector<std::string_view>(e.begin(), e.end());
}
void take_Back(std::vector<std::string>& e, const std::vector<std::string_view>& v) {
    for (size_t i = 0; i < e.size(); ++i)
        if (v[i].data() != e[i].data() || v[i].size() != e[i].size()) e[i].assign(v[i].begin(), v[i].end());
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

}  // namespace

void annotate_Sweep(std::vector<std::string_view>& e, TextArena& arena, std::string_view file, Host* host) {
    WorkBuffers work;
    for (size_t k = 0; k < e.size(); ++k) {
        show_progress<500>(host, k);
        const std::string_view line = e[k];
        const Marks m = marks_Of(line);
        if (!m.may_change()) continue;
        at_line(file, static_cast<long>(k), line, [&] { annotate_Entry(e, k, m, arena, work); });
    }
}

void annotate_Sweep(std::vector<std::string>& e, std::string_view file, Host* host) {
    on_Views(e, [&](std::vector<std::string_view>& v, TextArena& arena) { annotate_Sweep(v, arena, file, host); });
}

void stack_Sweep(std::vector<std::string_view>& e, TextArena& arena, Host* host) {
    std::string joined;
    for (size_t k = 0; k < e.size(); ++k) {
        show_progress<500>(host, k);
        if (is_Stack_Save(e[k])) {
            join_Run(e, k, is_Stack_Save, joined);
            std::erase(joined, ',');
            std::erase(joined, 'S');
            e[k] = arena.keep(joined);
        } else if (is_Stack_Load(e[k])) {
            join_Run(e, k, is_Stack_Load, joined);
            replace_In_Place(joined, " = L", "");
            e[k] = arena.keep(joined);
        }
    }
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
    TextLines stage;
    try {
        stage = files.read_Text(1, kAnalizLast + 1);
    } catch (Stop& s) {
        s.in_file(name);
        throw;
    }
    std::vector<std::string_view>& e = stage.lines;
    e.insert(e.begin(), std::string_view());
    const size_t lines = e.size() - 1;
    for (size_t c = 100; c <= std::min(lines, kAnalizLast); c += 100) show_progress<100>(&host, c);
    if (lines > kAnalizLast) {
        Stop s(StopKind::runtime, "index error: more than " + std::to_string(kAnalizLast) + " lines");
        s.at(name, static_cast<long>(kAnalizLast + 1), e[kAnalizLast + 1]);
        throw s;
    }
    return stage;
}

// The text of the listing: every entry trimmed, the empty ones left out, each ended by
// CR LF; Text1 counts the entries every 500.
std::string listing_Text(const std::vector<std::string_view>& e, Host& host) {
    size_t size = 0;
    for (std::string_view t : e) size += t.size() + 2;
    std::string out;
    out.reserve(size);
    for (size_t k = 0; k < e.size(); ++k) {
        show_progress<500>(&host, k);
        std::string_view t = trim_view(e[k]);
        if (t.empty()) continue;
        out += t;
        out += "\r\n";
    }
    return out;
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
    TextArena arena;  // the rewritten entries

    annotate_Sweep(e, arena, in_name, &host);

    host.set_text2("stek.. ");
    stack_Sweep(e, arena, &host);

    host.set_text2("saving..");
    files.open_File(out_name, 2, "output");
    const std::string out = listing_Text(e, host);
    files.write_Raw(2, out.data(), out.size());
    files.close_All();
    host.message("ok-analiz");
    return true;
}

}  // namespace w4
