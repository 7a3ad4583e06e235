// Support for the window tests: one QApplication per test program (offscreen unless told
// otherwise), a catcher that answers every modal box and records it, and a window over
// fresh temporary folders.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ui/Form1.h"

namespace w4::test {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "w4-ui-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const qt_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

struct Box {
    std::string title, text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

// Answers every modal message box that opens while it lives: records it, runs on_box (the
// command that showed it is still running then), and presses its OK button.
class BoxCatcher {
public:
    BoxCatcher() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    std::vector<Box> boxes;
    std::function<void(const Box&)> on_box;

    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& b : boxes) t.push_back(b.text);
        return t;
    }

private:
    void poll() {
        if (inside_) return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        inside_ = true;
        boxes.push_back(
            {box->windowTitle().toStdString(), box->text().toStdString(), box->icon(), box->standardButtons()});
        if (on_box) on_box(boxes.back());
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();  // a box without OK is a fault the test reports; never hang on it
        inside_ = false;
    }
    QTimer timer_;
    bool inside_ = false;
};

// Folders as in RecordingHost: program = tmp, w4 = tmp/w4, current = tmp/cwd.
class WindowFolders {
public:
    WindowFolders() {
        folders.program = tmp_.path();
        folders.w4 = tmp_.path() / "w4";
        folders.current = tmp_.path() / "cwd";
        fs::create_directories(folders.w4);
        fs::create_directories(folders.current);
    }
    Folders folders;
    fs::path program(const std::string& n) const { return folders.program / n; }
    fs::path w4(const std::string& n) const { return folders.w4 / n; }
    fs::path cwd(const std::string& n) const { return folders.current / n; }

private:
    TempDir tmp_;
};

// Records every text a line edit shows.
inline std::shared_ptr<std::vector<std::string>> record_texts(QLineEdit* e) {
    auto seen = std::make_shared<std::vector<std::string>>();
    QObject::connect(e, &QLineEdit::textChanged, e, [seen](const QString& t) { seen->push_back(t.toStdString()); });
    return seen;
}

inline void press(Form1& form, const char* name) {
    QPushButton* b = form.button(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Button name -> enabled, for every button.
inline std::vector<std::pair<std::string, bool>> button_states(const Form1& form) {
    std::vector<std::pair<std::string, bool>> s;
    for (const ControlRow& c : form1_controls())
        if (c.kind == ControlKind::button)
            s.emplace_back(c.name, form.button(QString::fromLatin1(c.name))->isEnabled());
    return s;
}

// The buttons that are disabled.
inline std::vector<std::string> disabled_buttons(const Form1& form) {
    std::vector<std::string> d;
    for (const auto& [name, on] : button_states(form))
        if (!on) d.push_back(name);
    std::sort(d.begin(), d.end());
    return d;
}

}  // namespace w4::test
