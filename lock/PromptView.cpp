#include "lock/PromptView.h"

#include "lock/PromptState.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWindow>

// After the toolkit's headers: Xlib defines names they use.
#include "platform/XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

QString FromUtf8(const std::string& Text) {
    return QString::fromUtf8(Text.data(), qsizetype(Text.size()));
}

class TPromptView : public QFrame {
public:
    TPromptView() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(2);
        setAutoFillBackground(true);
        QPalette Colors = palette();
        Colors.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
        Colors.setColor(QPalette::WindowText, Qt::black);
        setPalette(Colors);
        auto* Layout = new QVBoxLayout(this);
        Layout->setContentsMargins(18, 14, 18, 14);
        m_title = Label(Layout);
        QFont Bold = m_title->font();
        Bold.setBold(true);
        m_title->setFont(Bold);
        m_problem = Label(Layout);
        m_label = Label(Layout);
        m_dots = new QLabel(this);
        m_dots->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_dots->setMinimumWidth(340);
        m_dots->setAutoFillBackground(true);
        QPalette Field = m_dots->palette();
        Field.setColor(QPalette::Window, Qt::white);
        m_dots->setPalette(Field);
        Layout->addWidget(m_dots);
        m_message = Label(Layout);
        Layout->addStretch(1);
        // One size whatever it shows: the window is never resized while up.
        setFixedSize(560, 230);
    }

    void Show(const TPromptState& State) {
        m_title->setText(FromUtf8(State.title));
        m_problem->setText(FromUtf8(State.problem));
        m_label->setText(FromUtf8(State.label));
        const int Dots = std::min(State.dots, 256);
        // One dot a character; the field keeps its height when empty.
        m_dots->setText(Dots ? QString(Dots, QChar(0x25CF)) : QStringLiteral(" "));
        m_message->setText(FromUtf8(State.message));
        Describe(State, Dots);
    }

    // In the middle of the primary monitor (the cover's origin is the screen's).
    void Center() {
        const QScreen* Screen = QGuiApplication::primaryScreen();
        const QRect Monitor = Screen ? Screen->geometry() : QRect(0, 0, 800, 600);
        move(Monitor.center() - rect().center());
    }

private:
    QLabel* Label(QVBoxLayout* Layout) {
        auto* L = new QLabel(this);
        L->setTextFormat(Qt::PlainText);
        L->setWordWrap(true);

        Layout->addWidget(L);
        return L;
    }

    // The texts shown, also as the window's name and a property, where assistive tools (and
    // tests) read them.
    void Describe(const TPromptState& State, int Dots) {
        Display* D = ToolkitDisplay();
        if (!D) return;
        const auto Window = static_cast<::Window>(winId());
        std::string Shown = State.problem.empty() ? std::string() : State.problem + "\n";
        Shown += State.label + "\n" + std::string(std::size_t(Dots), '*') + "\n" + State.message;
        const Atom Utf8 = XInternAtom(D, "UTF8_STRING", False);
        XChangeProperty(D, Window, XA_WM_NAME, Utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(State.title.data()),
                        int(State.title.size()));
        XChangeProperty(D, Window, XInternAtom(D, "_NET_WM_NAME", False), Utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(State.title.data()),
                        int(State.title.size()));
        XChangeProperty(D, Window, XInternAtom(D, "_TUIKELO_PROMPT_TEXT", False), Utf8, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(Shown.data()),
                        int(Shown.size()));
        XFlush(D);
    }

    QLabel* m_title;
    QLabel* m_problem;
    QLabel* m_label;
    QLabel* m_dots;
    QLabel* m_message;
};

} // namespace

int RunLockPrompt(int& Argc, char** Argv, unsigned long Cover) {
    // No XInput2: the toolkit would select pointer and touch events on the window with it.
    qputenv("QT_XCB_NO_XI2", "1");
    QApplication Application(Argc, Argv);
    Display* D = ToolkitDisplay();
    if (!D) return 1;

    const std::unique_ptr<QWindow> CoverWindow(QWindow::fromWinId(WId(Cover)));
    TPromptView View;
    View.Show(TPromptState{PromptTitle, {}, {}, {}, 0});
    View.winId();
    View.windowHandle()->setParent(CoverWindow.get());
    View.Center();
    View.show();
    // Nothing but drawing and its own changes: no key, button, pointer, focus or crossing
    // event is selected, so no input can reach this process even without the lock's grabs.
    const auto Window = static_cast<::Window>(View.winId());
    XSelectInput(D, Window, ExposureMask | StructureNotifyMask | PropertyChangeMask);
    XSync(D, False);
    std::printf("window %lu\n", static_cast<unsigned long>(Window));
    std::fflush(stdout);

    std::string Pending;
    QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [&] {
        char Buffer[4096];
        const ssize_t N = ::read(STDIN_FILENO, Buffer, sizeof Buffer);
        if (N <= 0) {
            Input.setEnabled(false);
            Application.quit();
            return;
        }
        Pending.append(Buffer, std::size_t(N));
        // Only the last whole state matters; a line longer than any state is dropped.
        std::size_t End = Pending.rfind('\n');
        if (End == std::string::npos) {
            if (Pending.size() > 65536) Pending.clear();
            return;
        }
        const std::size_t Before = End == 0 ? std::string::npos : Pending.rfind('\n', End - 1);
        const std::size_t Start = Before == std::string::npos ? 0 : Before + 1;
        const std::string Line = Pending.substr(Start, End - Start);
        Pending.erase(0, End + 1);
        View.Show(DecodePromptState(Line));
    });
    return Application.exec();
}
