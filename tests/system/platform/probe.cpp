// Drives the platform layer from a line protocol on stdin, one reply line per command, so the
// system tests can act and look at the X and sound servers in between.
//
//   size | getmode | setmode N | restore            display mode
//   wave PATH | stop | playing                      sound
//   saver R G B | grab | ungrab | capture | release | grabbed | cursor 0|1 | above | depth
//   message TEXT | error TEXT | throw TEXT | warning TEXT
//                                                  boxes (TEXT: "\r" stands for CR)
//   quit
// Every message box shown prints "box|TITLE|TEXT|ICON"; its closing prints "boxclosed".

#include "base/Exception.h"
#include "platform/DisplayMode.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Monitors.h"
#include "platform/Wave.h"
#include "slideshow/WarningBox.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// std::endl flushes each line; otherwise a reply could sit in the buffer while the test waits for
// it.
void Reply(const QString& Line) {
    std::cout << Line.toStdString() << std::endl;
}

// A window of one plain colour that reports the keys and clicks reaching it, so a test can tell
// from the replies where input went.
class TSaverWindow : public QWidget {
public:
    explicit TSaverWindow(QColor Colour) : m_color(Colour) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }
    void keyPressEvent(QKeyEvent* E) override { Reply("key " + QString::number(E->key())); }
    void mousePressEvent(QMouseEvent*) override { Reply("click"); }

private:
    QColor m_color;
};

// Installed on the application, so it sees the events of every object on the interface thread and
// picks out the message boxes by their type.
class TBoxWatch : public QObject {
public:
    bool eventFilter(QObject* O, QEvent* E) override {
        auto* Box = qobject_cast<QMessageBox*>(O);
        // Line breaks in the text are written as a backslash and n, which keeps the report of a
        // box on one line.
        if (Box && E->type() == QEvent::Show)
            Reply("box|" + Box->windowTitle() + "|" + QString(Box->text()).replace('\n', "\\n") +
                  "|" + QString::number(Box->icon()));
        if (Box && E->type() == QEvent::Hide) Reply("boxclosed");
        // False passes the event on, so the box still shows and hides as usual.
        return false;
    }
};

// Takes commands from standard input through the event loop and keeps what must last from one
// command to the next: the unfinished input, the display mode object, the sound and the saver
// window.
class TProbe : public QObject {
public:
    // The notifier works in any running event loop of this thread, so commands still arrive while
    // a message box is open.
    TProbe() : m_notifier(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &TProbe::ReadInput);
    }

private:
    void ReadInput() {
        char Buffer[4096];
        ssize_t n = read(STDIN_FILENO, Buffer, sizeof Buffer);
        // At the end of input the descriptor stays readable, so the notifier would fire again and
        // again if it were left on.
        if (n <= 0) {
            m_notifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(Buffer, std::size_t(n));
        // One read may hold several commands or only part of one. From "size\ngetm" the command
        // "size" is queued, and "getm" stays in m_pending until the rest arrives.
        for (std::size_t Eol; (Eol = m_pending.find('\n')) != std::string::npos;) {
            std::string Line = m_pending.substr(0, Eol);
            m_pending.erase(0, Eol + 1);
            // Each command runs from the event loop, so a box's loop can take the next ones.
            QTimer::singleShot(0, this, [this, Line] { Run(QString::fromStdString(Line)); });
        }
    }

    // Rest is everything after the first space and keeps its own spaces, as a path or a text
    // needs, while Args splits it into words. "saver 255 0 0" gives the command "saver" and the
    // words 255, 0 and 0. A missing number counts as 0, because value() then returns an empty
    // string.
    void Run(const QString& Line) {
        QString Command = Line.section(' ', 0, 0);
        QString Rest = Line.section(' ', 1);
        QStringList Args = Rest.split(' ', Qt::SkipEmptyParts);
        QString Text = QString(Rest).replace("\\r", "\r");
        if (Command == "size") {
            QSize s = TPrimaryOutputMode().CurrentSize();
            Reply(QString("size %1 %2").arg(s.width()).arg(s.height()));
        } else if (Command == "getmode") {
            Reply("mode " + QString::number(TPrimaryOutputMode().GetMode()));
        } else if (Command == "setmode") {
            TPrimaryOutputMode().SetMode(TDisplayResolution(Args.value(0).toInt()));
            // Answers with the size after the change, so the command still gives a single reply.
            Run("size");
        } else if (Command == "restore") {
            // Restores through the object made before the first command; getmode and setmode use
            // temporary ones.
            m_atStart.Restore();
            Run("size");
        } else if (Command == "wave") {
            m_wave.SetFileName(Rest);
            m_wave.Play();
            Reply("ok");
        } else if (Command == "stop") {
            m_wave.Stop();
            Reply("ok");
        } else if (Command == "playing") {
            Reply(QString("playing %1").arg(m_wave.IsPlaying()));
        } else if (Command == "saver") {
            // A further saver command replaces the window and destroys the one before it.
            m_saver = std::make_unique<TSaverWindow>(
                QColor(Args.value(0).toInt(), Args.value(1).toInt(), Args.value(2).toInt()));
            m_saver->setWindowTitle("probe saver");
            MakeSaverWindow(m_saver.get());
            CoverScreen(m_saver.get(), ScreenGeometry());
            m_saver->show();
            // The window handle exists only once the native window has been created, so it is
            // fetched after show().
            QWindow* w = m_saver->windowHandle();
            // Holds back the reply until the window is exposed, so the test does not look at the
            // screen too early. After 1000 rounds the reply goes out anyway.
            for (int i = 0; i < 1000 && !w->isExposed(); ++i)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            Reply(QString("saver %1").arg(m_saver->winId()));
        } else if (Command == "grab") {
            Reply(QString("grab %1").arg(SetScreenSaverRunning(true, m_saver.get())));
        } else if (Command == "ungrab") {
            Reply(QString("grab %1").arg(SetScreenSaverRunning(false)));
        } else if (Command == "capture") {
            Reply(QString("capture %1").arg(SetCapture(m_saver.get())));
        } else if (Command == "release") {
            ReleaseCapture();
            Reply("ok");
        } else if (Command == "grabbed") {
            // The keyboard comes first, then the pointer.
            Reply(QString("grabbed %1 %2").arg(KeyboardGrabbed()).arg(PointerGrabbed()));
        } else if (Command == "cursor") {
            Reply(QString("cursor %1").arg(ShowCursor(Args.value(0) == "1")));
        } else if (Command == "depth") {
            Reply(QString("depth %1").arg(ScreenDepth()));
        } else if (Command == "above") {
            Reply(QString("above %1").arg(ForeignWindowAbove(m_saver.get())));
        } else if (Command == "message") {
            // "ok" goes out before the box opens, because ShowMessage returns only when the box is
            // closed. The test thus reads "ok", the "box|" line, "boxclosed" and then "closed".
            Reply("ok");
            ShowMessage(Text);
            Reply("closed");
        } else if (Command == "error") {
            Reply("ok");
            ShowErrorReport(Text);
            Reply("closed");
        } else if (Command == "warning") {
            Reply("ok");
            bool Ok = ShowWarningBox({Text.toStdString(), "JPG Warning"}, pgmbOKCancel);
            Reply(QString("answer %1").arg(Ok));
        } else if (Command == "throw") {
            // The reply has to come first, since the throw leaves Run. Neither Run nor main
            // catches the exception.
            Reply("ok");
            throw Exception(Text.toStdString());
        } else if (Command == "quit") {
            QCoreApplication::quit();
        } else {
            Reply("unknown " + Command);
        }
    }

    QSocketNotifier m_notifier;
    std::string m_pending;
    TPrimaryOutputMode m_atStart;
    TWave m_wave;
    // Null until the first saver command; grab, capture and above pass it on as it is.
    std::unique_ptr<TSaverWindow> m_saver;
};

} // namespace

int main(int argc, char** argv) {
    // The application object has to exist before any widget and outlive them all. Declared first,
    // it is destroyed last, after Probe has deleted the saver window.
    TApplication App(argc, argv);
    TBoxWatch Watch;
    App.installEventFilter(&Watch);
    TProbe Probe;
    // Tells the test that the watch and the command reader are in place.
    Reply("ready");
    return App.exec();
}
