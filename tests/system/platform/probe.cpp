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

#include "pgraphic/Exception.h"
#include "pgraphic/PGWarning.h"
#include "platform/DisplayMode.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Wave.h"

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
    explicit SaverWindow(QColor colour) : colour_(colour) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }
    void keyPressEvent(QKeyEvent* e) override { Reply("key " + QString::number(e->key())); }
    void mousePressEvent(QMouseEvent*) override { Reply("click"); }

private:
    QColor colour_;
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
    Probe() : notifier_(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, &Probe::ReadInput);
    }

private:
    void ReadInput() {
        char buffer[4096];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending_.append(buffer, std::size_t(n));
        for (std::size_t eol; (eol = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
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
            QSize s = TDesktop().CurrentSize();
            Reply(QString("size %1 %2").arg(s.width()).arg(s.height()));
        } else if (command == "getmode") {
            try {
                Reply("mode " + QString::number(TDesktop().GetMode()));
            } catch (const std::exception& e) {
                Reply(QString("error ") + e.what());
            }
        } else if (command == "setmode") {
            TDesktop().SetMode(TDisplayResolution(args.value(0).toInt()));
            Run("size");
        } else if (command == "restore") {
            TDesktop().SetSize(atStart_.InitialSize());
            Run("size");
        } else if (command == "wave") {
            wave_.SetFileName(rest);
            wave_.Play();
            Reply("ok");
        } else if (command == "stop") {
            wave_.Stop();
            Reply("ok");
        } else if (command == "playing") {
            Reply(QString("playing %1").arg(wave_.IsPlaying()));
        } else if (command == "saver") {
            saver_ = std::make_unique<SaverWindow>(
                QColor(args.value(0).toInt(), args.value(1).toInt(), args.value(2).toInt()));
            saver_->setWindowTitle("probe saver");
            MakeSaverWindow(saver_.get());
            CoverScreen(saver_.get(), TDesktop().CurrentSize());
            saver_->show();
            QWindow* w = saver_->windowHandle();
            for (int i = 0; i < 1000 && !w->isExposed(); ++i)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            Reply(QString("saver %1").arg(saver_->winId()));
        } else if (command == "grab") {
            Reply(QString("grab %1").arg(SetScreenSaverRunning(true, saver_.get())));
        } else if (command == "ungrab") {
            Reply(QString("grab %1").arg(SetScreenSaverRunning(false)));
        } else if (command == "capture") {
            Reply(QString("capture %1").arg(SetCapture(saver_.get())));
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
            Reply(QString("above %1").arg(ForeignWindowAbove(saver_.get())));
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
            bool ok = PGMessageBox(text.toStdString(), "JPG Warning", pgmbOKCancel);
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

    QSocketNotifier notifier_;
    std::string pending_;
    TDesktop atStart_;
    TWave wave_;
    std::unique_ptr<SaverWindow> saver_;
};

} // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    InstallPGMessageBoxHook();
    BoxWatch watch;
    app.installEventFilter(&watch);
    Probe probe;
    Reply("ready");
    return app.exec();
}
