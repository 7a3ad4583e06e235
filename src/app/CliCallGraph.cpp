// "w4 call-graph [--cwd DIR] [--text3 ADDR] [--svg]": the call tree of the Call-Bas module
// of ADDR as <ADDR>.dot in the current directory; with --svg, Graphviz's dot draws it as
// <ADDR>.svg beside it.
#include <CLI/CLI.hpp>

#include <ostream>

#include "app/Runner.h"
#include "app/Subcommands.h"
#include "basic/CallBas.h"
#include "basic/CallGraph.h"
#include "toolkit/Spawn.h"
#include "toolkit/Stop.h"

namespace w4 {

namespace {

// What call-graph asks of its front end: Text3, the folders, and its messages on standard output.
class GraphHost : public Host {
public:
    // The stream is held by reference and must outlive the host; the folders and the text are its
    // own.
    GraphHost(Folders f, std::string text3, std::ostream& out)
        : folders_(std::move(f)), t3_(std::move(text3)), out_(out) {}
    bool check1() const override { return false; }
    bool check2() const override { return false; }
    bool check3() const override { return false; }
    std::string text3() const override { return t3_; }
    // Progress texts are dropped, so only message() reaches the output.
    void set_text1(std::string_view) override {}
    void set_text2(std::string_view) override {}
    void process_events() override {}
    void message(std::string_view text) override { out_ << text << "\n" << std::flush; }
    const Folders& folders() const override { return folders_; }

private:
    Folders folders_;
    std::string t3_;
    std::ostream& out_;
};

}  // namespace

// Works in two stages: the batch command writes the .dot file, then, with --svg, an outside
// program draws it. A failure in the second stage leaves the .dot file in place but still gives a
// non-zero status.
int run_call_graph(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Writes the call tree of a Call-Bas module as a Graphviz graph <address>.dot"};
    app.name("w4 call-graph");
    std::string dir, w4dir, cwd, text3 = "8C020344";
    bool svg = false;
    app.add_option("--dir", dir, "program folder (call-graph reads nothing there)");
    app.add_option("--w4", w4dir, "firmware folder (call-graph reads nothing there)");
    app.add_option("--cwd", cwd,
                   "current directory: 10000.bas, list.sub, and the graph written (default: the process's own)");
    app.add_option("--text3", text3, "the start address, as for call-bas")->default_val("8C020344");
    app.add_flag("--svg", svg, "also draw it as <address>.svg with Graphviz's dot");
    if (auto status = parse_options(app, args, out, err,
                                    "w4: call-graph: error: ", "w4 call-graph [--cwd DIR] [--text3 ADDR] [--svg]"))
        return *status;
    const Folders folders = chosen_folders(dir, w4dir, cwd);

    GraphHost host(folders, text3, out);
    try {
        // call_command lets stops pass through instead of catching them as the runner does, so
        // this function has to turn them into a message and an exit status itself.
        call_command(batch_only_command("call-graph"), host);
    } catch (const Stop& s) {
        // The kind of the stop picks the status: a halt gives Outcome::halted, any other kind
        // Outcome::stopped. Other exceptions below count as stopped too.
        err << "w4: call-graph: " << s.what() << "\n";
        return static_cast<int>(s.kind() == StopKind::halt ? Outcome::halted : Outcome::stopped);
    } catch (const std::exception& e) {
        err << "w4: call-graph: stop: " << e.what() << "\n";
        return static_cast<int>(Outcome::stopped);
    }
    if (!svg) return 0;

    // The names are built from start_address(text3), not from the raw text, so that they match the
    // file the command wrote: 8C020344 gives 8C020344.dot and 8C020344.svg. Changing how the
    // command names its file means changing this as well.
    const std::string start = start_address(text3);
    const std::string dot = (folders.current / (start + ".dot")).string();
    const std::string picture = (folders.current / (start + ".svg")).string();
    const ProgramRun r = run_program({"dot", "-Tsvg", "-o", picture, dot});
    // A missing dot program is told apart from one that fails: the graph itself is already
    // written, so the outcome is ended_early rather than stopped, and the message says which of
    // the two files exists.
    if (r.not_found) {
        err << "w4: call-graph: --svg needs Graphviz's dot, which is not installed (Debian: apt-get install graphviz); "
            << start << ".dot is written, " << start << ".svg is not\n";
        return static_cast<int>(Outcome::ended_early);
    }
    // The exit status is used only when the program started; otherwise r.error gives the reason.
    if (!r.started || r.status != 0) {
        err << "w4: call-graph: stop: dot could not draw " << start << ".dot ("
            << (r.started ? "it ended with status " + std::to_string(r.status) : r.error) << ")\n";
        return static_cast<int>(Outcome::stopped);
    }
    out << start << ".svg: drawn by dot\n";
    return 0;
}

}  // namespace w4
