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

void Reply(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

class SaverWindow : public QWidget {
public:
    explicit SaverWindow(QColor colour) : m_color(colour) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }
    void keyPressEvent(QKeyEvent* e) override { Reply("key " + QString::number(e->key())); }
    void mousePressEvent(QMouseEvent*) override { Reply("click"); }

private:
    QColor m_color;
};

class BoxWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* box = qobject_cast<QMessageBox*>(o);
        if (box && e->type() == QEvent::Show)
            Reply("box|" + box->windowTitle() + "|" + QString(box->text()).replace('\n', "\\n") +
                  "|" + QString::number(box->icon()));
        if (box && e->type() == QEvent::Hide) Reply("boxclosed");
        return false;
    }
};

class Probe : public QObject {
public:
    Probe() : m_notifier(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Probe::ReadInput);
    }

private:
    void ReadInput() {
        char buffer[4096];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_notifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, std::size_t(n));
        for (std::size_t eol; (eol = m_pending.find('\n')) != std::string::npos;) {
            std::string line = m_pending.substr(0, eol);
            m_pending.erase(0, eol + 1);
            // Each command runs from the event loop, so a box's loop can take the next ones.
            QTimer::singleShot(0, this, [this, line] { Run(QString::fromStdString(line)); });
        }
    }

    void Run(const QString& line) {
        QString command = line.section(' ', 0, 0);
        QString rest = line.section(' ', 1);
        QStringList args = rest.split(' ', Qt::SkipEmptyParts);
        QString text = QString(rest).replace("\\r", "\r");
        if (command == "size") {
            QSize s = TPrimaryOutputMode().CurrentSize();
            Reply(QString("size %1 %2").arg(s.width()).arg(s.height()));
        } else if (command == "getmode") {
            Reply("mode " + QString::number(TPrimaryOutputMode().GetMode()));
        } else if (command == "setmode") {
            TPrimaryOutputMode().SetMode(TDisplayResolution(args.value(0).toInt()));
            Run("size");
        } else if (command == "restore") {
            m_atStart.Restore();
            Run("size");
        } else if (command == "wave") {
            m_wave.SetFileName(rest);
            m_wave.Play();
            Reply("ok");
        } else if (command == "stop") {
            m_wave.Stop();
            Reply("ok");
        } else if (command == "playing") {
            Reply(QString("playing %1").arg(m_wave.IsPlaying()));
        } else if (command == "saver") {
            m_saver = std::make_unique<SaverWindow>(
                QColor(args.value(0).toInt(), args.value(1).toInt(), args.value(2).toInt()));
            m_saver->setWindowTitle("probe saver");
            MakeSaverWindow(m_saver.get());
            CoverScreen(m_saver.get(), ScreenGeometry());
            m_saver->show();
            QWindow* w = m_saver->windowHandle();
            for (int i = 0; i < 1000 && !w->isExposed(); ++i)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            Reply(QString("saver %1").arg(m_saver->winId()));
        } else if (command == "grab") {
            Reply(QString("grab %1").arg(SetScreenSaverRunning(true, m_saver.get())));
        } else if (command == "ungrab") {
            Reply(QString("grab %1").arg(SetScreenSaverRunning(false)));
        } else if (command == "capture") {
            Reply(QString("capture %1").arg(SetCapture(m_saver.get())));
        } else if (command == "release") {
            ReleaseCapture();
            Reply("ok");
        } else if (command == "grabbed") {
            Reply(QString("grabbed %1 %2").arg(KeyboardGrabbed()).arg(PointerGrabbed()));
        } else if (command == "cursor") {
            Reply(QString("cursor %1").arg(ShowCursor(args.value(0) == "1")));
        } else if (command == "depth") {
            Reply(QString("depth %1").arg(ScreenDepth()));
        } else if (command == "above") {
            Reply(QString("above %1").arg(ForeignWindowAbove(m_saver.get())));
        } else if (command == "message") {
            Reply("ok");
            ShowMessage(text);
            Reply("closed");
        } else if (command == "error") {
            Reply("ok");
            ShowErrorReport(text);
            Reply("closed");
        } else if (command == "warning") {
            Reply("ok");
            bool ok = ShowWarningBox({text.toStdString(), "JPG Warning"}, pgmbOKCancel);
            Reply(QString("answer %1").arg(ok));
        } else if (command == "throw") {
            Reply("ok");
            throw Exception(text.toStdString());
        } else if (command == "quit") {
            QCoreApplication::quit();
        } else {
            Reply("unknown " + command);
        }
    }

    QSocketNotifier m_notifier;
    std::string m_pending;
    TPrimaryOutputMode m_atStart;
    TWave m_wave;
    std::unique_ptr<SaverWindow> m_saver;
};

} // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    BoxWatch watch;
    app.installEventFilter(&watch);
    Probe probe;
    Reply("ready");
    return app.exec();
}
