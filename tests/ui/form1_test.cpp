#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "UiSupport.h"
#include "app/Runner.h"

using namespace w4;
using namespace w4::test;

namespace {

// The controls as the window must show them at 96 dpi (15 twips a pixel).
struct Expected {
    const char* name;
    // Selects the widget class to cast to; a value other than "button" or "check" is handled as a
    // text field.
    const char* kind;  // "button", "check", "text"
    const char* text;
    // Pixels relative to the parent widget, as QWidget::geometry() reports them.
    int x, y, w, h;
    // The checked value is compared for "check" rows only.
    bool enabled, checked;
};
// Neighbours may overlap by a pixel: Text1 covers y 8 up to 33, while Text2 starts at 32. A
// control added to the window needs a row here and a new total at the end of the first test.
const Expected kExpected[] = {
    {"Command2", "button", "to mem", 8, 8, 49, 25, true, false},
    {"Text1", "text", "0", 96, 8, 145, 25, true, false},
    {"Text2", "text", "", 96, 32, 145, 25, true, false},
    {"Command1", "button", "disasm 1", 0, 40, 89, 41, true, false},
    {"Check1", "check", "boot", 112, 64, 57, 25, true, true},
    {"Check3", "check", "test", 184, 64, 49, 25, true, false},
    {"Command3", "button", "dop obr 1-2", 0, 96, 57, 33, true, false},
    {"Command4", "button", "dop obr 2-3", 64, 96, 57, 33, true, false},
    {"Command5", "button", "dop obr 3-4", 128, 96, 57, 33, true, false},
    {"Command8", "button", "dop obr 4-5", 192, 96, 57, 33, true, false},
    {"Command6", "button", "test 4-5", 0, 144, 57, 33, false, false},
    {"Command10", "button", "call replace", 64, 144, 57, 33, false, false},
    {"Command9", "button", "analiz 5", 128, 144, 57, 33, true, false},
    {"Command7", "button", "to basic 5", 192, 144, 57, 33, true, false},
    {"Command12", "button", "str po adr", 8, 184, 57, 25, true, false},
    {"Command11", "button", "Call-Bas", 72, 184, 57, 25, true, false},
    {"Text3", "text", "8C020344", 136, 184, 81, 19, true, false},
    {"Check2", "check", "2", 224, 184, 17, 17, true, false},
};

}  // namespace

TEST(Form1, EveryControlStartsWithItsCaptionPlaceAndState) {
    // Stops the test at once on another scale, where the pixel rows would not apply.
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0) << "the rows are for 96 dpi";
    // Declared before the form, so it is destroyed after it.
    WindowFolders dirs;
    Form1 form(dirs.folders);
    // Needed for the isVisible() checks below, since a child is not visible until its window is
    // shown.
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Disasm W4");
    EXPECT_EQ(form.size(), QSize(250, 218));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the client area is fixed";
    EXPECT_FALSE(form.busy());

    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        QWidget* w = form.findChild<QWidget*>(e.name);
        // A fatal failure leaves the whole test, so later rows go unchecked.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(e.x, e.y, e.w, e.h));
        EXPECT_EQ(w->isEnabled(), e.enabled);
        EXPECT_TRUE(w->isVisible());
        std::string kind = e.kind;
        if (kind == "button") {
            auto* b = qobject_cast<QPushButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text().toStdString(), e.text);
            // The lookup by name must give the very same widget that Qt finds.
            EXPECT_EQ(form.button(e.name), b);
            // The caption reads whole on its button.
            EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width());
        } else if (kind == "check") {
            auto* c = qobject_cast<QCheckBox*>(w);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->text().toStdString(), e.text);
            EXPECT_EQ(c->isChecked(), e.checked);
        } else {
            auto* t = qobject_cast<QLineEdit*>(w);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->text().toStdString(), e.text);
            EXPECT_FALSE(t->isReadOnly());
        }
    }
    EXPECT_EQ(form.Check1, form.findChild<QCheckBox*>("Check1"));
    EXPECT_EQ(form.Text3, form.findChild<QLineEdit*>("Text3"));
    // The loop finds only missing controls; these totals also catch extra ones. 12 + 3 + 3 matches
    // the 18 rows.
    EXPECT_EQ(form.findChildren<QPushButton*>().size(), 12);
    EXPECT_EQ(form.findChildren<QCheckBox*>().size(), 3);
    EXPECT_EQ(form.findChildren<QLineEdit*>().size(), 3);
}

TEST(Form1, EveryCommandOfTheChainHasItsButton) {
    WindowFolders dirs;
    Form1 form(dirs.folders);
    for (const CommandRow& row : chain()) {
        SCOPED_TRACE(row.button);
        QPushButton* b = form.button(row.button);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text().toStdString(), row.caption);
        // Command6 and Command10 start disabled, so a chain row naming either would fail here.
        EXPECT_TRUE(b->isEnabled());
    }
}

TEST(Form1, TwipsFollowTheScreensScale) {
    struct Row {
        int twips;
        double dpi;
        int px;
    } rows[] = {
        {15, 96, 1},      {3744, 96, 250},  {3276, 96, 218},  {372, 96, 25}, {7, 96, 0},
        {3744, 144, 374}, {1440, 144, 144}, {1440, 120, 120}, {0, 192, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.twips) + " twips at " + std::to_string(r.dpi));
        EXPECT_EQ(twips_to_pixels(r.twips, r.dpi), r.px);
    }
}

TEST(WindowOptions, FoldersAsTheBatchFrontEnd) {
    // Unset options are compared with these defaults, so the rows do not depend on the machine's
    // own folders.
    const Folders d = default_folders();
    struct Row {
        std::vector<std::string> args;
        fs::path program, w4, current;
    } rows[] = {
        {{}, d.program, d.w4, d.current},
        {{"--dir", "/p"}, "/p", "/p/w4", d.current},
        {{"--dir", "/p", "--w4", "/fw"}, "/p", "/fw", d.current},
        {{"--w4", "/fw", "--dir", "/p"}, "/p", "/fw", d.current},
        {{"--cwd", "/c"}, d.program, d.w4, "/c"},
        {{"--dir=/p", "--cwd=/c"}, "/p", "/p/w4", "/c"},
    };
    // Without --w4, that folder follows --dir as its w4 subfolder; an explicit --w4 wins in either
    // order. --cwd changes the current folder alone.
    for (const auto& r : rows) {
        std::string trace;
        for (const auto& a : r.args) trace += a + " ";
        SCOPED_TRACE(trace);
        WindowOptions o = parse_window_options(r.args);
        // -1 means the arguments were accepted and there is no exit code to return.
        ASSERT_EQ(o.exit_code, -1) << o.text;
        EXPECT_EQ(o.folders.program, r.program);
        EXPECT_EQ(o.folders.w4, r.w4);
        EXPECT_EQ(o.folders.current, r.current);
    }
}

TEST(WindowOptions, HelpAndBadOptions) {
    WindowOptions help = parse_window_options({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* opt : {"--dir", "--w4", "--cwd"}) EXPECT_NE(help.text.find(opt), std::string::npos) << opt;

    struct Row {
        std::vector<std::string> args;
        const char* says;
    } rows[] = {
        {{"--frobnicate"}, "frobnicate"},
        {{"--dir"}, "--dir"},
        {{"to-mem"}, "to-mem"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.says);
        WindowOptions o = parse_window_options(r.args);
        EXPECT_EQ(o.exit_code, 2);
        EXPECT_NE(o.text.find(r.says), std::string::npos) << o.text;
    }
}
