/*
 * Turns the calls reachable from one routine into a graph and stores it as Graphviz text.
 * walk_calls drives a Recorder, which fills the graph's list of taken routines; graph_calls then
 * derives the left-out ones from the recorded callees. write_dot only formats the finished graph,
 * and its whole text exists before cmd_call_graph opens the output file.
 */
#include "basic/CallGraph.h"

#include <unordered_set>

#include "basic/CallBas.h"
#include "toolkit/File_IO.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

// A call through a register, as "to basic 5" writes it: «stop 'call_tabl Rt9».
constexpr std::string_view kRegisterCall = "stop 'call_tabl R";

// Records what the walk takes: each routine, its size, whom it calls.
struct Recorder : CallVisitor {
    CallGraph& g;
    explicit Recorder(CallGraph& graph) : g(graph) {}
    // The count starts at 1 for the sub line, which the walk does not pass to line(): 38 further
    // lines give 39.
    void routine(const std::string& addr) override { g.taken.push_back({addr, 1, {}, 0}); }
    // Needs a routine() before it, as it adds to the last one taken. The linear search keeps the
    // order of first calls and lets a repeated call add no second edge.
    void call(const std::string& callee) override {
        auto& callees = g.taken.back().callees;
        for (const auto& c : callees)
            if (c == callee) return;
        callees.push_back(callee);
    }
    void line(std::string_view l) override {
        ++g.taken.back().lines;
        if (starts_with(l, kRegisterCall)) ++g.taken.back().register_calls;
    }
};

// An unquoted Graphviz name may not mix a leading digit with letters or hold a "?". Nothing is
// escaped here, so id must contain no quote.
std::string dot_id(std::string_view id) { return "\"" + std::string(id) + "\""; }

}  // namespace

CallGraph graph_calls(const std::vector<std::string>& excluded, std::span<const std::string_view> source,
                      const std::string& start, Host* host) {
    CallGraph g;
    g.start = start;
    Recorder rec(g);
    walk_calls(excluded, source, start, rec, host);

    // Every routine called but not taken was listed in list.sub: the walk takes all others.
    std::unordered_set<std::string> seen;
    for (const auto& r : g.taken) seen.insert(r.addr);
    // seen holds both the taken routines and those already left out, so an address called from two
    // routines is listed once.
    auto leave_out = [&](const std::string& addr) {
        if (seen.insert(addr).second) g.left_out.push_back(addr);
    };
    // Adds nothing if start was taken; otherwise it comes first, and the graph has a node even
    // with no routine taken.
    leave_out(start);
    for (const auto& r : g.taken)
        for (const auto& c : r.callees) leave_out(c);
    return g;
}

std::string write_dot(const CallGraph& g) {
    size_t register_calls = 0;
    for (const auto& r : g.taken) register_calls += r.register_calls;
    std::string d;
    d += "digraph " + dot_id(g.start) + " {\n";
    d += "  label=\"" + g.start + ".bas: " + std::to_string(g.taken.size()) + " routines, " +
         std::to_string(g.left_out.size()) + " left out by list.sub";
    if (register_calls) d += ", " + std::to_string(register_calls) + " calls through a register";
    d += "\";\n";
    d += "  labelloc=t;\n";
    d += "  node [shape=box, fontname=\"monospace\"];\n";
    // The start has a double frame, also when list.sub leaves it out.
    auto start_mark = [&](const std::string& addr) {
        return addr == g.start ? std::string(", style=bold, peripheries=2") : std::string();
    };
    for (const auto& r : g.taken)
        d += "  " + dot_id(r.addr) + " [label=\"" + r.addr + "\\n" + std::to_string(r.lines) + " lines\"" +
             start_mark(r.addr) + "];\n";
    // start_mark would add a second style attribute here, which would override "filled"; hence
    // only the double frame.
    for (const auto& a : g.left_out)
        d += "  " + dot_id(a) + " [label=\"" + a + "\\nlist.sub\", style=filled, fillcolor=grey85, color=grey50" +
             (a == g.start ? std::string(", peripheries=2") : std::string()) + "];\n";
    for (const auto& r : g.taken) {
        for (const auto& c : r.callees) d += "  " + dot_id(r.addr) + " -> " + dot_id(c) + ";\n";
        if (r.register_calls == 0) continue;
        // One "?" per caller, so that the tree keeps its shape.
        const std::string unknown = dot_id("?" + r.addr);
        d += "  " + unknown + " [label=\"?\", shape=circle, color=grey50];\n";
        d += "  " + dot_id(r.addr) + " -> " + unknown + " [style=dashed";
        // Two register calls share one dashed edge labelled "2"; a single one stays unlabelled.
        if (r.register_calls > 1) d += ", label=\"" + std::to_string(r.register_calls) + "\"";
        d += "];\n";
    }
    d += "}\n";
    return d;
}

bool cmd_call_graph(Host& host, const CommandFiles& f) {
    const std::string start = start_address(host.text3());
    const CallInputs in = read_call_inputs(host, f.reads.at(0), f.reads.at(1));
    // The lines are views into the text in.source holds, so in must outlive the walk.
    const CallGraph g = graph_calls(in.excluded, std::span<const std::string_view>(in.source.lines), start, &host);
    const std::string dot = write_dot(g);

    const std::string& name = f.writes.at(0).name;
    Files files(host, host.folders().program);
    files.open_Path(f.writes.at(0).path, 2, "output");
    files.write_Raw(2, dot.data(), dot.size());
    files.close_All();
    host.message(name + ": " + std::to_string(g.taken.size()) + " routines, " + std::to_string(g.left_out.size()) +
                 " left out by list.sub");
    return true;
}

}  // namespace w4
