// "call-graph": the call tree of a Call-Bas module as a Graphviz graph, <address>.dot in the
// current directory beside the module. It walks the same 10000.bas and list.sub the same way
// Call-Bas does, so it shows exactly the routines the module holds:
//   8C020344 calls 8C001860 (listed in list.sub) and 8C0103AC, which calls through a register:
//     "8C020344" [label="8C020344\n39 lines", style=bold, peripheries=2];   the start
//     "8C0103AC" [label="8C0103AC\n40 lines"];
//     "8C001860" [label="8C001860\nlist.sub", style=filled, ...];           left out, grey
//     "8C0103AC" -> "?8C0103AC" [style=dashed];                            "?": a register call
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Command.h"
#include "toolkit/Host.h"

namespace w4 {

struct CallGraph {
    struct Routine {
        std::string addr;
        size_t lines = 0;                  // from its sub line to its end sub line, as the module holds it
        std::vector<std::string> callees;  // each once, in the order first called
        size_t register_calls = 0;         // its lines "stop 'call_tabl R..": calls through a register
    };
    std::string start;
    std::vector<Routine> taken;         // in the order Call-Bas copies them
    std::vector<std::string> left_out;  // called (or the start) but listed in list.sub, in the order met
};

// The graph of the routines reached from start; the arguments are those of build_module,
// and it halts and stops where build_module does.
CallGraph graph_calls(const std::vector<std::string>& excluded, std::span<const std::string_view> source,
                      const std::string& start, Host* host);

// The graph in Graphviz's language, lines ended by LF.
std::string write_dot(const CallGraph& graph);

// "call-graph": reads list.sub and 10000.bas as Call-Bas does, writes <start>.dot beside
// them. Nothing is written when the walk halts or stops.
bool cmd_call_graph(Host& host, const CommandFiles& files);

}  // namespace w4
