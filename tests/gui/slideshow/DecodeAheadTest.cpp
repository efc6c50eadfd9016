// The picture of the next tick is decoded while the interval runs; what the user sees stays as
// if it were read at its tick: its failure, its warning box and the failure that follows it,
// the Pause key, and input ending the saver in the middle of a decode.
#include "platform/MessageBox.h"
#include "settings/Settings.h"
#include "ShowSaverWindow.h"
#include "slideshow/SaverWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

namespace {

const std::string Fixtures = TUIKELO_FIXTURES_DIR "/saver/";
const std::string Yellow = Fixtures + "yellow-120x80.bmp";
const std::string Cyan = Fixtures + "cyan-120x80.bmp";
const std::string Magenta = Fixtures + "magenta-120x80.bmp";
const std::string Bad = Fixtures + "not-a-picture.bmp";
const std::string CutJpeg = Fixtures + "cut-warning.jpg";

QString Failure(const std::string& Entry) {
    return QString::fromStdString("Kuva " + Entry + " on viallinen tai\n") +
           "väärää tyyppiä. Ohjelma keskeytetään.";
}

using TNames = std::array<std::string, 5>;

TNames Names(const TSaverWindow& Form) {
    return {Form.CenterFrame()->FileName(), Form.TopLeftFrame()->FileName(),
            Form.TopRightFrame()->FileName(), Form.BottomLeftFrame()->FileName(),
            Form.BottomRightFrame()->FileName()};
}

// Every box that comes up, with what the frames showed then, answered with OK or Cancel.
class TBoxes : public QObject {
public:
    struct TSeen {
        QString caption, text;
        TNames frames;
    };
    TBoxes(const TSaverWindow& Form, bool Ok) : m_form(Form), m_ok(Ok) {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!Box || !Box->isVisible()) return;
            seen.push_back({Box->windowTitle(), Box->text(), Names(m_form)});
            QAbstractButton* Cancel = Box->button(QMessageBox::Cancel);
            if (!m_ok && Cancel)
                Cancel->click();
            else
                Box->button(QMessageBox::Ok)->click();
        });
        m_poll.start();
    }
    std::vector<TSeen> seen;

private:
    const TSaverWindow& m_form;
    bool m_ok;
    QTimer m_poll;
};

} // namespace

class TDecodeAheadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSaverWindow> m_form;
    QTemporaryDir m_config;
    TSaverSettings m_settings;
    TShowState m_state;

    TSaverWindow& TestRunWindow(std::initializer_list<std::string> Names) {
        TTestRun Run;
        Run.settings = m_settings;
        for (const std::string& Name : Names) Run.pictures.push_back({Name, false});
        m_form = std::make_unique<TSaverWindow>(Run, m_state);
        ShowAndActivate(*m_form);
        return *m_form;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void init() {
        m_settings = {};
        m_settings.intervalSeconds = 60;
        m_state = {};
    }

    void cleanup() { m_form.reset(); }

    // The broken third picture is decoded, and fails, while the second is on show; the failure
    // comes at the third picture's own tick, from the timer, with the message of a load there.
    void FailureDecodedAheadComesAtItsTick() {
        m_settings.intervalSeconds = 2;
        TSaverWindow& Form = TestRunWindow({Yellow, Cyan, Bad, Magenta});
        TBoxes Boxes(Form, true);
        QTRY_COMPARE_WITH_TIMEOUT(Names(Form), (TNames{Cyan, Yellow, "", "", ""}), 10000);
        // The broken picture has been tried by now, and nothing is said yet.
        QTRY_VERIFY(!Form.DecodingAhead());
        QVERIFY(Boxes.seen.empty());
        QVERIFY(Form.IntervalTimer()->isActive());

        QTRY_COMPARE_WITH_TIMEOUT(Boxes.seen.size(), size_t(1), 10000);
        QCOMPARE(Boxes.seen[0].text, Failure(Bad));
        // At the message the centre is already empty and the others have moved on.
        QCOMPARE(Boxes.seen[0].frames, (TNames{"", Cyan, Yellow, "", ""}));
        QVERIFY(!Form.IntervalTimer()->isActive());
        QCOMPARE(Names(Form), (TNames{"", Cyan, Yellow, "", ""}));
        QCOMPARE(m_state.rotationIndex, 2);

        // The next picture is decoded ahead too; Pause starts the show again from it.
        QTRY_VERIFY(!Form.DecodingAhead());
        Form.IntervalTimerTick();
        QCOMPARE(Names(Form), (TNames{Magenta, "", Cyan, Yellow, ""}));
    }

    // A picture with a warning: its box comes at its own tick, over the empty centre frame.
    // Cancel fails the tick as a load would; OK shows the picture, and one tick later it fails
    // in the top-left frame, which raises warnings, naming the entry of that tick.
    void WarningBoxAtItsTick_data() {
        QTest::addColumn<bool>("Ok");
        QTest::newRow("cancel") << false;
        QTest::newRow("ok") << true;
    }
    void WarningBoxAtItsTick() {
        QFETCH(bool, Ok);
        TSaverWindow& Form = TestRunWindow({Yellow, CutJpeg, Cyan});
        TBoxes Boxes(Form, Ok);
        // Decoded ahead without a box: a box shown from the decoding would hold it up.
        QTRY_VERIFY(!Form.DecodingAhead());
        QVERIFY(Boxes.seen.empty());

        Form.IntervalTimerTick();
        QCOMPARE(Boxes.seen.size(), size_t(Ok ? 1 : 2));
        QCOMPARE(Boxes.seen[0].caption, QString("JPG Warning"));
        QCOMPARE(Boxes.seen[0].text, QString("Premature end of JPEG file"));
        QCOMPARE(Boxes.seen[0].frames, (TNames{"", Yellow, "", "", ""}));
        if (!Ok) {
            QCOMPARE(Boxes.seen[1].text, Failure(CutJpeg));
            QVERIFY(!Form.IntervalTimer()->isActive());
            QCOMPARE(Names(Form), (TNames{"", Yellow, "", "", ""}));
            return;
        }
        QCOMPARE(Names(Form), (TNames{CutJpeg, Yellow, "", "", ""}));
        QVERIFY(Form.IntervalTimer()->isActive());

        Form.IntervalTimerTick();
        QCOMPARE(Boxes.seen.size(), size_t(2));
        QCOMPARE(Boxes.seen[1].text, Failure(Cyan));
        QVERIFY(!Form.IntervalTimer()->isActive());
        QCOMPARE(Names(Form), (TNames{CutJpeg, "", Yellow, "", ""}));
    }

    // Pause freezes the show whatever the decoding does: a picture decoded while paused is not
    // shown until the show goes on and its tick comes.
    void PauseHoldsThePictureDecodedAhead() {
        m_settings.intervalSeconds = 1;
        TSaverWindow& Form = TestRunWindow({Yellow, Cyan, Magenta});
        bool HeldWhilePaused = false;
        QTimer::singleShot(0, &Form, [&] {
            // Longer than an interval, with the next picture decoded meanwhile.
            QTRY_VERIFY(!Form.DecodingAhead());
            QTest::qWait(1500);
            HeldWhilePaused = Names(Form) == TNames{Yellow, "", "", "", ""} &&
                              !Form.TickWaiting() && !Form.IntervalTimer()->isActive();
            QTest::keyClick(&Form, Qt::Key_Pause);
        });
        QTest::keyClick(&Form, Qt::Key_Pause);
        QVERIFY(HeldWhilePaused);
        QTRY_COMPARE_WITH_TIMEOUT(Names(Form), (TNames{Cyan, Yellow, "", "", ""}), 10000);
    }

    // A key ends the saver while a large picture is being decoded for the next tick; the
    // decoding is given up.
    void KeyEndsTheSaverDuringADecode() {
        const QString Large = m_config.filePath("large-4000x3000.jpg");
        QImage Photo(4000, 3000, QImage::Format_RGB32);
        for (int Y = 0; Y < Photo.height(); ++Y) {
            auto* Row = reinterpret_cast<QRgb*>(Photo.scanLine(Y));
            for (int X = 0; X < Photo.width(); ++X) Row[X] = qRgb(X * 7, Y * 5, (X ^ Y) * 3);
        }
        QVERIFY(Photo.save(Large, "JPEG", 90));
        TSaverWindow& Form = TestRunWindow({Yellow, Cyan, Large.toStdString()});
        Form.IntervalTimerTick();
        QCOMPARE(Names(Form), (TNames{Cyan, Yellow, "", "", ""}));
        // The tick has started on the large picture of the next one.
        QVERIFY(Form.DecodingAhead());
        QTest::keyClick(&Form, Qt::Key_Space);
        QVERIFY(!Form.isVisible());
        QVERIFY(!Form.DecodingAhead());
    }
};

QTEST_MAIN(TDecodeAheadTest)
#include "DecodeAheadTest.moc"
