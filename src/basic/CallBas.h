// "Call-Bas": one routine of the main half's BASIC source and every routine it calls,
// directly or not, cut out into a module of its own named after the routine.
//   Text3 8C020344, list.sub 8C001860  ->  8C020344.bas: Option Explicit, then for
//   8C020344 and each callee not listed, breadth first:
//     '-----------------------------
//     sub s8C020344()
//     ...body...
//     end sub '020344
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Command.h"
#include "toolkit/File_IO.h"
#include "toolkit/Host.h"

namespace w4 {

// Highest entry of the address list; most lines of 10000.bas; most lines read of list.sub.
constexpr size_t kCallListMax = 900;
constexpr size_t kCallSourceMax = 250000;
constexpr size_t kCallExcludedRead = 9999;

// The start address typed in Text3: an optional "#", then "8C" and six hex digits in
// upper case, the form the sub names of the source use. Anything else halts, so that the
// typed text, which names the output file, can never point anywhere but at "8C??????.bas".
std::string start_address(std::string_view text3);

// What the walk of the call list meets, in the order a module is written.
class CallVisitor {
public:
    virtual ~CallVisitor() = default;
    // A routine taken from the address list; its lines follow.
    virtual void routine(const std::string& addr) = 0;
    // A call at the very start of a line of that routine ("call s8C001860" gives 8C001860),
    // met before the line itself.
    virtual void call(const std::string& callee) { (void)callee; }
    // A line of that routine after its sub line, up to and including its closing line.
    virtual void line(std::string_view l) = 0;
};

// Walks the routines reached from start, breadth first, as Call-Bas copies them: excluded
// are the lines of list.sub, whose routines are neither taken nor followed; source are the
// lines of 10000.bas. Text1 shows each routine as it is taken (when host is given).
void walk_calls(const std::vector<std::string>& excluded, std::span<const std::string_view> source,
                const std::string& start, CallVisitor& visitor, Host* host);

// Copies the routines reached from start into out ("Option Explicit" first). excluded are
// the lines of list.sub: those routines are neither copied nor followed. source are the
// lines of 10000.bas. On a halt, out holds the lines written before it.
void build_module(const std::vector<std::string>& excluded, const std::vector<std::string>& source,
                  const std::string& start, std::vector<std::string>& out, Host* host);
// The same over views of the lines of 10000.bas.
void build_module(const std::vector<std::string>& excluded, std::span<const std::string_view> source,
                  const std::string& start, std::vector<std::string>& out, Host* host);

// The inputs of Call-Bas, as its row in the chain table names them: the lines of list.sub
// and of 10000.bas (views into its text). A missing file is a file error that names it.
struct CallInputs {
    std::vector<std::string> excluded;
    TextLines source;
};
CallInputs read_call_inputs(Host& host, const CommandFile& list_file, const CommandFile& source_file);

// "Call-Bas"
bool cmd_call_bas(Host& host, const CommandFiles& files);

}  // namespace w4
