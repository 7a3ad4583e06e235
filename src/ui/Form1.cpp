#include "ui/Form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <array>
#include <cmath>

#include "app/Runner.h"

namespace w4 {

namespace {

using K = ControlKind;
// The buttons of the chain take their captions from the chain table; the two buttons
// without a command carry theirs here.
// name         kind        text          left  top   width height enabled checked
constexpr std::array<ControlRow, 18> kControls{{
    {"Command2", K::button, "", 120, 120, 732, 372, true, false},
    {"Text1", K::text, "0", 1440, 120, 2172, 372, true, false},
    {"Text2", K::text, "", 1440, 480, 2172, 372, true, false},
    {"Command1", K::button, "", 0, 600, 1332, 612, true, false},
    {"Check1", K::check, "boot", 1680, 960, 852, 372, true, true},
    {"Check3", K::check, "test", 2760, 960, 732, 372, true, false},
    {"Command3", K::button, "", 0, 1440, 852, 492, true, false},
    {"Command4", K::button, "", 960, 1440, 852, 492, true, false},
    {"Command5", K::button, "", 1920, 1440, 852, 492, true, false},
    {"Command8", K::button, "", 2880, 1440, 852, 492, true, false},
    {"Command6", K::button, "test 4-5", 0, 2160, 852, 492, false, false},         // never enabled
    {"Command10", K::button, "call replace", 960, 2160, 852, 492, false, false},  // never enabled
    {"Command9", K::button, "", 1920, 2160, 852, 492, true, false},
    {"Command7", K::button, "", 2880, 2160, 852, 492, true, false},
    {"Command12", K::button, "", 120, 2760, 852, 372, true, false},
    {"Command11", K::button, "", 1080, 2760, 852, 372, true, false},
    {"Text3", K::text, "8C020344", 2040, 2760, 1212, 288, true, false},
    {"Check2", K::check, "2", 3360, 2760, 252, 252, true, false},
}};

// A caption wider than its button gets a smaller face, down to 6 points, so that it reads whole.
void fit_caption(QPushButton* b) {
    const int room = b->width() - b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) - 2;
    QFont f = b->font();
    while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(b->text()) > room) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    b->setFont(f);
}

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

std::span<const ControlRow> form1_controls() { return kControls; }

int twips_to_pixels(int twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

// The host the commands see in the window: the check boxes and Text3 as inputs, Text1 and
// Text2 as outputs, modal boxes for messages, and the event loop at progress points.
class Form1Host : public Host {
public:
    Form1Host(Form1& form, Folders folders) : form_(form), folders_(std::move(folders)) {}

    bool check1() const override { return form_.Check1->checkState() != Qt::Unchecked; }
    bool check2() const override { return form_.Check2->checkState() != Qt::Unchecked; }
    bool check3() const override { return form_.Check3->checkState() != Qt::Unchecked; }
    std::string text3() const override { return form_.Text3->text().toStdString(); }
    void set_text1(std::string_view t) override { form_.Text1->setText(q(t)); }
    void set_text2(std::string_view t) override { form_.Text2->setText(q(t)); }
    // Repaints and handles clicks; a click on another button meanwhile is ignored (busy).
    void process_events() override { QCoreApplication::processEvents(); }
    void message(std::string_view text) override {
        QMessageBox box(QMessageBox::NoIcon, kWindowTitle, q(text), QMessageBox::Ok, &form_);
        box.exec();
    }
    const Folders& folders() const override { return folders_; }

private:
    Form1& form_;
    Folders folders_;
};

Form1::Form1(Folders folders, std::span<const CommandRow> commands, QWidget* parent)
    : QWidget(parent), commands_(commands.begin(), commands.end()) {
    host_ = std::make_unique<Form1Host>(*this, std::move(folders));
    setWindowTitle(kWindowTitle);
    setObjectName("Form1");

    QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const double dpi = scr ? scr->logicalDotsPerInch() : 96.0;
    auto px = [dpi](int t) { return twips_to_pixels(t, dpi); };
    setFixedSize(px(kClientWidthTwips), px(kClientHeightTwips));
    // The controls are sized for an 8-point face; a larger one would cut the captions.
    QFont f = font();
    f.setPointSizeF(8);
    setFont(f);

    for (const ControlRow& c : kControls) {
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::button: {
            auto* b = new QPushButton(QString::fromUtf8(c.text), this);
            b->setEnabled(c.enabled);
            b->setAutoDefault(false);
            buttons_.emplace_back(QString::fromLatin1(c.name), b);
            w = b;
            break;
        }
        case ControlKind::check: {
            auto* cb = new QCheckBox(QString::fromUtf8(c.text), this);
            cb->setChecked(c.checked);
            w = cb;
            break;
        }
        case ControlKind::text: {
            auto* t = new QLineEdit(QString::fromUtf8(c.text), this);
            w = t;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(c.name));
        w->setGeometry(px(c.left), px(c.top), px(c.width), px(c.height));
    }
    Check1 = findChild<QCheckBox*>("Check1");
    Check2 = findChild<QCheckBox*>("Check2");
    Check3 = findChild<QCheckBox*>("Check3");
    Text1 = findChild<QLineEdit*>("Text1");
    Text2 = findChild<QLineEdit*>("Text2");
    Text3 = findChild<QLineEdit*>("Text3");

    // Wire each row of the chain to its button.
    for (size_t i = 0; i < commands_.size(); ++i) {
        QPushButton* b = button(QString::fromLatin1(commands_[i].button));
        if (!b) continue;  // a row without a control: nothing to press
        b->setText(QString::fromUtf8(commands_[i].caption));
        connect(b, &QPushButton::clicked, this, [this, i] { start(commands_[i]); });
    }
    for (const auto& nb : buttons_) fit_caption(nb.second);
}

Form1::~Form1() = default;

QPushButton* Form1::button(const QString& name) const {
    for (const auto& [n, b] : buttons_)
        if (n == name) return b;
    return nullptr;
}

const Folders& Form1::folders() const { return host_->folders(); }

QString Form1::running() const { return running_ ? QString::fromUtf8(running_->caption) : QString(); }

void Form1::start(const CommandRow& row) {
    // One command at a time: a click that comes while a command runs (the command lets the
    // window handle events at its progress points) is dropped, and its button stays as it was.
    if (running_) {
        ++ignored_clicks_;
        return;
    }
    QPushButton* b = button(QString::fromLatin1(row.button));
    if (b && row.disables_itself) b->setEnabled(false);
    running_ = &row;
    RunResult r;
    try {
        r = run_command(row, *host_);
    } catch (...) {
        // run_command turns every stop into a result; nothing may cross the event loop.
        r.outcome = Outcome::stopped;
        r.report = std::string(row.caption) + ": stop: unexpected error";
    }
    if (r.outcome == Outcome::halted || r.outcome == Outcome::stopped) {
        // The command ended at once; its files are closed, the window goes on.
        show_report(!r.report.empty() ? r.report : std::string(row.caption) + ": ended without its result");
    }
    running_ = nullptr;
    if (b && row.enables_again) b->setEnabled(true);
}

void Form1::show_report(const std::string& report) {
    QMessageBox box(QMessageBox::Warning, kWindowTitle, q(report), QMessageBox::Ok, this);
    box.exec();
}

void Form1::closeEvent(QCloseEvent* event) {
    // A running command holds open files; the window closes once it has ended.
    if (running_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace w4
