#include "basic/CallBas.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "toolkit/Command.h"
#include "toolkit/File_IO.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

constexpr std::string_view kSourceName = "10000.bas";
constexpr std::string_view kListName = "list.sub";
constexpr std::string_view kRule = "'-----------------------------";

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The routines still to copy and those already copied or left out, in the order met.
class CallList {
public:
    // Adds addr unless the list holds it already.
    void append(const std::string& addr, bool done) {
        // Tested before the limit, so repeated addresses use up no room and cannot cause the stop.
        // Whichever done mark came first stays.
        if (known_.count(addr)) return;
        if (entries_.size() >= kCallListMax)
            runtime_stop("index error: more than " + std::to_string(kCallListMax) +
                         " routines in the call list (list.sub, the start routine and the callees)");
        entries_.push_back({addr, done});
        known_.insert(addr);
    }
    // The first routine not yet done, marked done now; empty when none is left.
    std::string take() {
        while (next_ < entries_.size() && entries_[next_].done) ++next_;
        if (next_ == entries_.size()) return {};
        entries_[next_].done = true;
        // Returned as a copy, because the caller still uses the address while later appends may
        // move the entries.
        return entries_[next_].addr;
    }

private:
    struct Entry {
        std::string addr;
        bool done;
    };
    std::vector<Entry> entries_;
    std::unordered_set<std::string> known_;
    size_t next_ = 0;  // every entry before it is done
};

// Line index of the first "sub s<addr>()" or "sub t<addr>()" of the source, by address.
std::unordered_map<std::string_view, size_t> index_subs(std::span<const std::string_view> source) {
    std::unordered_map<std::string_view, size_t> index;
    for (size_t k = 0; k < source.size(); ++k) {
        std::string_view l = source[k];
        if (l.size() < 7 || !(starts_with(l, "sub s") || starts_with(l, "sub t")) || !ends_with(l, "()")) continue;
        index.emplace(l.substr(5, l.size() - 7), k);  // the first one stays
    }
    return index;
}

}  // namespace

std::string start_address(std::string_view text3) {
    std::string_view a = text3;
    if (starts_with(a, "#")) a.remove_prefix(1);
    bool ok = a.size() == 8 && starts_with(a, "8C");
    for (size_t i = 2; ok && i < a.size(); ++i) ok = upper_hex(a[i]);
    if (!ok)
        halt("the start address in Text3 (\"" + std::string(text3) +
             "\") must be 8C and six upper-case hex digits, as in 8C020344 or #8C020344");
    return std::string(a);
}

void build_module(const std::vector<std::string>& excluded, const std::vector<std::string>& source,
                  const std::string& start, std::vector<std::string>& out, Host* host) {
    const std::vector<std::string_view> views(source.begin(), source.end());
    build_module(excluded, std::span<const std::string_view>(views), start, out, host);
}

void walk_calls(const std::vector<std::string>& excluded, std::span<const std::string_view> source,
                const std::string& start, CallVisitor& visitor, Host* host) {
    CallList list;
    for (size_t k = 0; k < excluded.size(); ++k)
        at_line(kListName, static_cast<long>(k + 1), excluded[k], [&] { list.append(excluded[k], true); });
    list.append(start, false);
    const auto subs = index_subs(source);

    for (std::string addr = list.take(); !addr.empty(); addr = list.take()) {
        if (host) {
            host->set_text1(addr);
            host->process_events();
        }
        auto found = subs.find(addr);
        if (found == subs.end()) {
            Stop s(StopKind::halt, "routine " + addr + " has no line sub s" + addr + "() or sub t" + addr + "()");
            s.in_file(kSourceName);
            throw s;
        }
        visitor.routine(addr);
        const std::string closing = "end sub '" + std::string(mid(addr, 3, 6));
        for (size_t k = found->second + 1; k < source.size(); ++k) {
            const std::string_view l = source[k];
            bool last = false;
            if (left(l, 15) == closing) {
                if (l.size() != 15) {
                    Stop s(StopKind::halt, "the closing line of routine " + addr + " has text after it");
                    s.at(kSourceName, static_cast<long>(k + 1), l);
                    throw s;
                }
                last = true;
            }
            // Only a call at the very start of a line counts (not one behind a stop or a condition).
            if (left(l, 8) == "call s8C")
                at_line(kSourceName, static_cast<long>(k + 1), l, [&] {
                    const std::string callee(mid(l, 7, 8));
                    visitor.call(callee);
                    list.append(callee, false);
                });
            visitor.line(l);
            if (last) break;
        }
    }
}

void build_module(const std::vector<std::string>& excluded, std::span<const std::string_view> source,
                  const std::string& start, std::vector<std::string>& out, Host* host) {
    // Each routine under a rule and an "s" sub line, then its lines as they stand.
    struct Copy : CallVisitor {
        std::vector<std::string>& out;
        explicit Copy(std::vector<std::string>& o) : out(o) {}
        void routine(const std::string& addr) override {
            out.push_back(std::string(kRule));
            out.push_back("sub s" + addr + "()");
        }
        void line(std::string_view l) override { out.emplace_back(l); }
    } copy(out);
    out.push_back("Option Explicit");
    walk_calls(excluded, source, start, copy, host);
}

CallInputs read_call_inputs(Host& host, const CommandFile& list_file, const CommandFile& source_file) {
    Files files(host, host.folders().program);
    CallInputs in;
    try {
        files.open_Path(list_file.path, 1, "input");
        in.excluded = files.read_Lines(1, kCallExcludedRead);
        files.close(1);
    } catch (Stop& s) {
        s.in_file(list_file.name);
        throw;
    }
    try {
        files.open_Path(source_file.path, 1, "input");
        in.source = files.read_Text(1, kCallSourceMax + 1);
    } catch (Stop& s) {
        s.in_file(source_file.name);
        throw;
    }
    if (in.source.lines.size() > kCallSourceMax) {
        Stop s(StopKind::runtime, "index error: more than " + std::to_string(kCallSourceMax) + " lines");
        s.at(source_file.name, static_cast<long>(in.source.lines.size()), in.source.lines.back());
        throw s;
    }
    files.close_All();
    return in;
}

bool cmd_call_bas(Host& host, const CommandFiles& f) {
    const std::string text3 = host.text3();
    const std::string start = start_address(text3);
    const CallInputs in = read_call_inputs(host, f.reads.at(0), f.reads.at(1));

    Files files(host, host.folders().program);
    files.open_Path(f.writes.at(0).path, 2, "output");
    std::vector<std::string> out;
    try {
        build_module(in.excluded, std::span<const std::string_view>(in.source.lines), start, out, &host);
    } catch (const Stop& s) {
        for (const auto& l : out) files.write_Line(2, l);
        files.close_All_after_stop(s);  // a halt keeps it as far as it got, a run-time stop the earlier file
        throw;
    }
    for (const auto& l : out) files.write_Line(2, l);
    files.close_All();
    host.message(text3 + " готов");
    return true;
}

}  // namespace w4
