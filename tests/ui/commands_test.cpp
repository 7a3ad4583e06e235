#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "UiSupport.h"
#include "disasm/MemImage.h"
#include "toolkit/Stop.h"

using namespace w4;
using namespace w4::test;

namespace {

// Command10 and Command6 are disabled in every state compared here, so callers name just the
// others. The list is sorted because disabled_buttons returns a sorted one.
std::vector<std::string> all_but(std::vector<std::string> extra) {
    extra.push_back("Command10");
    extra.push_back("Command6");
    std::sort(extra.begin(), extra.end());
    return extra;
}

// Stand-in commands for the window's own rules; what they did is kept here.
struct Log {
    std::vector<std::string> ran;
    std::function<void(Host&)> during;  // runs at the stand-in's progress point
};
Log g_log;

bool slow_cmd(Host& h, const CommandFiles&) {
    g_log.ran.push_back("slow begin");
    h.set_text2("step");
    for (int i = 1; i <= 3; ++i) {
        h.progress(i * 100);
        if (g_log.during && i == 1) g_log.during(h);
    }
    g_log.ran.push_back("slow end");
    h.message("ok-slow");
    return true;
}
bool quick_cmd(Host& h, const CommandFiles&) {
    g_log.ran.push_back("quick " + h.text3() + (h.check1() ? " boot" : " main"));
    return true;
}
bool halting_cmd(Host&, const CommandFiles&) {
    g_log.ran.push_back("halting");
    try {
        halt("a branch is the last line: its delay slot has no separator");
    } catch (Stop& s) {
        s.at("00000.asm.2", 17, "::000044 beq $a0 0 #8C000050 | IF $a0 = 0 GOTO #8C000050");
        throw;
    }
}
bool stopping_cmd(Host&, const CommandFiles&) {
    g_log.ran.push_back("stopping");
    Stop s(StopKind::runtime, "overflow in constant arithmetic");
    s.at("10000.asm.3", 90211, "$v0 = #7FFFFFFF + #00000001");
    throw s;
}

// Stand-in rows on real button names, with the flags of their chain rows.
CommandRow stand_in(const char* button, CommandFn fn) {
    for (const CommandRow& row : chain())
        if (std::string(row.button) == button) {
            // The real chain row is copied and just its function is replaced, so the rule for
            // disabling the button is the real one.
            CommandRow r = row;
            r.run = fn;
            return r;
        }
    ADD_FAILURE() << button << " is not in the chain";
    return {};
}

// Clearing g_log afterwards as well drops the during hook, which may hold references to variables
// of the finished test.
class StandIns : public ::testing::Test {
protected:
    void SetUp() override { g_log = {}; }
    void TearDown() override { g_log = {}; }
    WindowFolders dirs;
    BoxCatcher boxes;
};

}  // namespace

TEST(Commands, ToMemWritesTheImageShowsDoneAndDisablesItsButton) {
    WindowFolders dirs;
    std::string fw(kFirmwareSize, '\0');
    // The pattern makes the firmware byte at 0x4000 equal to 1, so it can be told from the zero
    // filling expected at that place in the image.
    for (size_t i = 0; i < fw.size(); ++i) fw[i] = static_cast<char>(i * 7 + 1);
    write_file(dirs.w4(kFirmwareName), fw);
    Form1 form(dirs.folders);
    form.show();
    BoxCatcher boxes;
    bool busy_in_box = false;
    // The catcher calls this before it presses OK, so busy() is read while the box is still open.
    boxes.on_box = [&](const Box&) { busy_in_box = form.busy(); };
    press(form, "Command2");

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "готово");
    EXPECT_EQ(boxes.boxes[0].title, "Disasm W4");
    EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(busy_in_box) << "the final box belongs to the running command";
    EXPECT_FALSE(form.busy());
    std::string img = read_file(dirs.w4(kImageName));
    ASSERT_EQ(img.size(), kImageSize);
    // The first 0x4000 firmware bytes keep their place, zeros follow, and the firmware goes on at
    // 0x10000 with its byte 0x4000. The image closes with CR LF.
    EXPECT_EQ(img[0x3FFF], fw[0x3FFF]);
    EXPECT_EQ(img[0x4000], '\0');
    EXPECT_EQ(img[0x10000], fw[0x4000]);
    EXPECT_EQ(img.substr(img.size() - 2), "\r\n");
    EXPECT_EQ(form.Text1->text().toStdString(), "0");
    EXPECT_EQ(disabled_buttons(form), all_but({"Command2"}));

    // Its button stays disabled: a second click does nothing.
    press(form, "Command2");
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST(Commands, ToMemWithoutFirmwareSaysSoAndWritesNothing) {
    WindowFolders dirs;
    Form1 form(dirs.folders);
    form.show();
    BoxCatcher boxes;
    press(form, "Command2");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{dirs.w4(kFirmwareName).string() + " нет"});
    EXPECT_FALSE(fs::exists(dirs.w4(kImageName)));
    // The button is disabled although nothing was written; the rule does not ask whether the
    // command succeeded.
    EXPECT_EQ(disabled_buttons(form), all_but({"Command2"}));
}

TEST_F(StandIns, ClicksDuringARunStartNothing) {
    const CommandRow rows[] = {stand_in("Command1", slow_cmd), stand_in("Command3", quick_cmd),
                               stand_in("Command12", quick_cmd)};
    Form1 form(dirs.folders, rows);
    form.show();
    auto text1 = record_texts(form.Text1);
    bool closed_meanwhile = true;
    g_log.during = [&](Host&) {
        // The user clicks other buttons (and closes the window) while the sweep runs; the
        // clicks arrive when the command lets the window handle its events.
        QTimer::singleShot(0, &form, [&] {
            g_log.ran.push_back("clicks");
            press(form, "Command3");
            press(form, "Command12");
            press(form, "Command1");
            // close() returns false when the window refuses the close event, as it must during a
            // run.
            closed_meanwhile = form.close();
        });
    };
    // The clicks also come while the command's final box is open.
    boxes.on_box = [&](const Box&) { form.button("Command3")->click(); };
    press(form, "Command1");

    EXPECT_EQ(g_log.ran, (std::vector<std::string>{"slow begin", "clicks", "slow end"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"ok-slow"});
    // The three are Command3 and Command12 during the sweep and Command3 again from the box. A
    // disabled button raises no click, so Command1 is not counted.
    EXPECT_EQ(form.ignored_clicks(), 3);  // Command1 was already disabled
    EXPECT_FALSE(closed_meanwhile);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(*text1, (std::vector<std::string>{"100", "200", "300"}));
    EXPECT_EQ(form.Text2->text().toStdString(), "step");
    EXPECT_EQ(disabled_buttons(form), all_but({"Command1"})) << "ignored clicks leave their buttons alone";

    // Once the run is over the other buttons work, and they read the controls at their start.
    g_log.ran.clear();
    form.Text3->setText("#8C000100");
    form.Check1->setChecked(false);
    press(form, "Command3");
    EXPECT_EQ(g_log.ran, std::vector<std::string>{"quick #8C000100 main"});
    // With no command running the window accepts being closed.
    EXPECT_TRUE(form.close());
}

TEST_F(StandIns, ButtonRulesOfTheChain) {
    // Every command of the chain, finishing normally: which buttons are left enabled.
    std::vector<CommandRow> rows;
    for (const CommandRow& row : chain()) rows.push_back(stand_in(row.button, quick_cmd));
    Form1 form(dirs.folders, rows);
    form.show();
    struct Row {
        const char* button;
        bool enabled_after;
    } expect[] = {
        {"Command2", false}, {"Command1", false}, {"Command3", false}, {"Command4", false}, {"Command5", false},
        {"Command8", false}, {"Command9", false}, {"Command7", false}, {"Command11", true}, {"Command12", true},
    };
    ASSERT_EQ(std::size(expect), chain().size());
    for (const auto& e : expect) {
        SCOPED_TRACE(e.button);
        size_t before = g_log.ran.size();
        press(form, e.button);
        EXPECT_EQ(g_log.ran.size(), before + 1);
        EXPECT_EQ(form.button(e.button)->isEnabled(), e.enabled_after);
        press(form, e.button);
        EXPECT_EQ(g_log.ran.size(), before + (e.enabled_after ? 2 : 1)) << "runs again only when enabled";
    }
    EXPECT_FALSE(form.button("Command6")->isEnabled());
    EXPECT_FALSE(form.button("Command10")->isEnabled());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(StandIns, HaltsAndStopsAreReportedAndTheWindowGoesOn) {
    struct Row {
        const char* button;
        CommandFn fn;
        std::vector<std::string> says;
        QMessageBox::Icon icon;
        bool enabled_after;
    } cases[] = {
        {"Command3",
         halting_cmd,
         {"dop obr 1-2", "halt", "a branch is the last line: its delay slot has no separator", "00000.asm.2:17",
          "::000044 beq"},
         QMessageBox::Warning,
         false},
        {"Command5",
         stopping_cmd,
         {"dop obr 3-4", "stop", "overflow in constant arithmetic", "10000.asm.3:90211"},
         QMessageBox::Warning,
         false},
        {"Command11", halting_cmd, {"Call-Bas", "halt", "00000.asm.2:17"}, QMessageBox::Warning, true},
    };
    std::vector<CommandRow> rows;
    for (const auto& c : cases) rows.push_back(stand_in(c.button, c.fn));
    rows.push_back(stand_in("Command12", quick_cmd));
    Form1 form(dirs.folders, rows);
    form.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        boxes.boxes.clear();
        press(form, c.button);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const Box& b = boxes.boxes[0];
        for (const auto& s : c.says) EXPECT_NE(b.text.find(s), std::string::npos) << s << " in " << b.text;
        EXPECT_EQ(b.buttons, QMessageBox::Ok);
        EXPECT_EQ(b.icon, c.icon);
        EXPECT_EQ(b.title, "Disasm W4");
        EXPECT_FALSE(form.busy());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.button(c.button)->isEnabled(), c.enabled_after);
        // The window stays usable.
        g_log.ran.clear();
        press(form, "Command12");
        EXPECT_EQ(g_log.ran, std::vector<std::string>{"quick 8C020344 boot"});
    }
}

TEST(Commands, StrPoAdrShowsTheStringInText1AndNoBox) {
    WindowFolders dirs;
    std::string img(0x020344 + 40, 'x');
    img.replace(0x020344, 4, std::string("H\nI\0", 4));
    write_file(dirs.w4(kImageName), img);
    Form1 form(dirs.folders);
    form.show();
    BoxCatcher boxes;
    struct Row {
        const char* typed;
        const char* shown;
    } rows[] = {
        {"8C020344", "H#0AI"},
        {"#8C020345", "#0AI"},
        {"020346", "I"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        form.Text3->setText(r.typed);
        press(form, "Command12");
        EXPECT_EQ(form.Text1->text().toStdString(), r.shown);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(disabled_buttons(form), all_but({})) << "str po adr never disables itself";
    }
}

TEST(Commands, StrPoAdrAtOffsetZeroHaltsInABoxAndTheWindowGoesOn) {
    WindowFolders dirs;
    std::string img(0x100, '\0');
    img.replace(0x80, 3, "AB\0", 3);
    write_file(dirs.w4(kImageName), img);
    Form1 form(dirs.folders);
    form.show();
    BoxCatcher boxes;
    form.Text3->setText("8C000000");
    press(form, "Command12");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("str po adr: halt"), std::string::npos) << boxes.boxes[0].text;
    EXPECT_NE(boxes.boxes[0].text.find("8C000000"), std::string::npos) << boxes.boxes[0].text;
    EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(disabled_buttons(form), all_but({}));

    form.Text3->setText("8C000080");
    press(form, "Command12");
    EXPECT_EQ(form.Text1->text().toStdString(), "AB");
    // Still the one box from the halt: the second lookup puts "AB" in Text1 and opens none.
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST(Commands, Disasm1WritesStageFileOneWithProgressAndIgnoresClicksMeanwhile) {
    WindowFolders dirs;
    fs::copy_file(fs::path(W4_SOURCE_DIR) / "data" / "instr.out", dirs.program("instr.out"));
    std::string img(0x3400, '\0');
    // The word 27BDFFE8 is stored with its lowest byte first; the rest of the image is zeros.
    img.replace(0, 4, std::string("\xE8\xFF\xBD\x27", 4));  // addiu $sp,$sp,-24
    write_file(dirs.w4(kImageName), img);
    Form1 form(dirs.folders);
    form.show();
    BoxCatcher boxes;
    auto text1 = record_texts(form.Text1);
    // At the first progress point the user presses "dop obr 1-2" and "str po adr".
    bool clicked = false, busy_then = false;
    QObject::connect(form.Text1, &QLineEdit::textChanged, &form, [&] {
        // Text1 changes at every progress step, so the flag lets the clicks be queued just once.
        if (clicked) return;
        clicked = true;
        QTimer::singleShot(0, &form, [&] {
            busy_then = form.busy();
            press(form, "Command3");
            press(form, "Command12");
        });
    });
    press(form, "Command1");

    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"ok-1"});
    auto lines = read_lines(dirs.program("00000.asm.1"));
    // One line for each four-byte word from 8C000000 to 8C002998: 0x2998 is 10648, a quarter of
    // that is 2662, and the first word makes 2663.
    ASSERT_EQ(lines.size(), 2663u);
    EXPECT_EQ(lines.front(), "8C000000 addiu $sp $sp #FFE8\t| $sp = $sp + #FFFFFFE8");
    EXPECT_EQ(lines.back().substr(0, 9), "8C002998 ");
    ASSERT_FALSE(text1->empty());
    EXPECT_EQ(text1->front(), "8C000038");
    EXPECT_EQ(form.Text1->text().toStdString(), text1->back());
    EXPECT_EQ(text1->back().substr(0, 5), "8C002");

    EXPECT_TRUE(busy_then) << "the clicks came while disasm 1 ran";
    // Both buttons were enabled, so both clicks reached the window and were refused; neither the
    // second stage file nor a string lookup may follow.
    EXPECT_EQ(form.ignored_clicks(), 2);
    EXPECT_FALSE(fs::exists(dirs.program("00000.asm.2")));
    for (const auto& t : *text1) ASSERT_EQ(t.size(), 8u) << "only progress addresses, no string lookup: " << t;
    EXPECT_EQ(disabled_buttons(form), all_but({"Command1"}));
}

TEST(Commands, Disasm1WithoutInstructionTableStopsInABoxAndTheWindowGoesOn) {
    WindowFolders dirs;
    Form1 form(dirs.folders);
    form.show();
    BoxCatcher boxes;
    press(form, "Command1");
    // Opening the missing table sends the message and does not stop; the first read from it does,
    // and that gives the second box.
    ASSERT_EQ(boxes.boxes.size(), 2u) << "the missing file, then the stop";
    EXPECT_EQ(boxes.boxes[0].text, "no File=" + dirs.program("instr.out").string());
    const std::string& stop = boxes.boxes[1].text;
    // rfind from position 0 tests that the text starts with the command's label and the kind of
    // stop.
    EXPECT_EQ(stop.rfind("disasm 1: stop: ", 0), 0u) << stop;
    EXPECT_NE(stop.find("instr.out"), std::string::npos) << stop;
    EXPECT_EQ(boxes.boxes[1].icon, QMessageBox::Warning);
    EXPECT_FALSE(fs::exists(dirs.program("00000.asm.1")));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(disabled_buttons(form), all_but({"Command1"}));

    // Another command still runs.
    press(form, "Command2");
    // The third box is the message about the missing firmware, which these folders lack too. It
    // shows that the command ran after the stop.
    EXPECT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(disabled_buttons(form), all_but({"Command1", "Command2"}));
}
