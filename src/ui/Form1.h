// The window: twelve buttons, three check boxes and three text boxes. The buttons of the
// chain table start their commands on the window's thread through a Qt host; the two
// buttons without a command ("test 4-5", "call replace") stay disabled.
#pragma once

#include <QWidget>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/Chain.h"
#include "toolkit/Host.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace w4 {

enum class ControlKind { button, check, text };

// One control of the window, placed in twips (1/1440 inch).
struct ControlRow {
    const char* name;  // "Command1" ... "Text3"
    ControlKind kind;
    const char* text;  // initial text; for buttons of the chain the caption comes from the chain
    int left, top, width, height;
    bool enabled;  // buttons: enabled at start
    bool checked;  // check boxes: checked at start
};

std::span<const ControlRow> form1_controls();

// Client area in twips.
inline constexpr int kClientWidthTwips = 3744;
inline constexpr int kClientHeightTwips = 3276;
inline constexpr const char* kWindowTitle = "Disasm W4";

// Twips to pixels at a logical resolution: 15 twips a pixel at 96 dpi.
int twips_to_pixels(int twips, double dpi);

class Form1Host;

class Form1 : public QWidget {
    Q_OBJECT
public:
    // commands: the rows whose buttons start a command (the chain, unless a test gives its own).
    explicit Form1(Folders folders, std::span<const CommandRow> commands = chain(), QWidget* parent = nullptr);
    ~Form1() override;

    QPushButton* button(const QString& name) const;  // nullptr for an unknown name
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;

    const Folders& folders() const;
    bool busy() const { return running_ != nullptr; }
    // The caption of the command running now, or empty.
    QString running() const;
    // Clicks that came while a command ran and were ignored.
    long ignored_clicks() const { return ignored_clicks_; }

    // Runs the command of a row as its button would (also used by the buttons).
    void start(const CommandRow& row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_report(const std::string& report);

    std::unique_ptr<Form1Host> host_;
    std::vector<std::pair<QString, QPushButton*>> buttons_;
    std::vector<CommandRow> commands_;
    const CommandRow* running_ = nullptr;
    long ignored_clicks_ = 0;

    friend class Form1Host;
};

// Front end of the window: parses --dir, --w4 and --cwd (the same as the batch front end),
// shows Form1 and runs the event loop. Returns the exit code.
int run_window(int argc, char** argv);

// The folders given by the options (args without the program name). On --help or a bad
// option, exit_code is set (0 or 2) and text holds the help or the error.
struct WindowOptions {
    Folders folders;
    int exit_code = -1;  // -1: go on and open the window
    std::string text;
};
WindowOptions parse_window_options(const std::vector<std::string>& args);

}  // namespace w4
