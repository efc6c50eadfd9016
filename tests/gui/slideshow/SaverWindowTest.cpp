/*
 * Drives a real saver window through its public calls and simulated input, and checks what a user
 * would notice: frame places, colours, picture order, the error box, the interval timer, and what
 * closes or pauses the show. A case fills m_settings first, then builds the window, which writes
 * its running state back to m_state. Ticks are mostly made by calling IntervalTimerTick directly,
 * so the picture order does not depend on waiting. Where a call blocks in a modal box or in the
 * pause, the answer is queued beforehand as a zero timer that fires inside that nested event loop.
 * Two table tests check the layout functions without a window.
 */
#include "slideshow/SaverWindow.h"
#include "ShowSaverWindow.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

namespace {

// The directory is a macro holding a string literal, joined to the next literal at compile time.
// The names below are built from this constant at start-up, in the order they are written, so it
// has to stay first.
const std::string Fixtures = TUIKELO_FIXTURES_DIR "/saver/";
const std::string Yellow = Fixtures + "yellow-120x80.bmp";
const std::string Cyan = Fixtures + "cyan-120x80.bmp";
const std::string Magenta = Fixtures + "magenta-120x80.bmp";

// Fills in the pictures alone; TestRunWindow overwrites the settings of the run with m_settings.
TTestRun Pictures(std::initializer_list<std::string> Names) {
    TTestRun Run;
    for (const std::string& Name : Names) Run.pictures.push_back({Name, false});
    return Run;
}

// The order is centre, top left, top right, bottom left, bottom right, the same as in the result
// of FrameLayout. The two are compared as whole arrays, so a change of order in one needs the same
// change in the other.
std::array<QRect, 5> Places(const TSaverWindow& Form) {
    return {Form.CenterFrame()->geometry(), Form.TopLeftFrame()->geometry(),
            Form.TopRightFrame()->geometry(), Form.BottomLeftFrame()->geometry(),
            Form.BottomRightFrame()->geometry()};
}

} // namespace

class TSaverWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // Owns the window of the current case. The window keeps working on m_state, which is declared
    // later and so would be destroyed first; cleanup() has emptied this pointer by then.
    std::unique_ptr<TSaverWindow> m_form;
    TSaverSettings m_settings; // what the setup dialog gives a test run
    TShowState m_state;        // what the setup dialog keeps between test runs

    // A saver window of a test run from the setup dialog with m_settings, shown and active.
    TSaverWindow& TestRunWindow(TTestRun Run = {}) {
        // Replaces whatever settings the caller put in Run, so a test has to change m_settings
        // before it calls this.
        Run.settings = m_settings;
        // The new window is constructed before the assignment destroys the old one. A test that
        // must not have both at once resets m_form first. References returned by an earlier call
        // dangle from here on.
        m_form = std::make_unique<TSaverWindow>(Run, m_state);
        ShowAndActivate(*m_form);
        return *m_form;
    }

    // A saver window of a real run.
    TSaverWindow& RealRunWindow() {
        m_form = std::make_unique<TSaverWindow>();
        ShowAndActivate(*m_form);
        return *m_form;
    }

private slots:
    void initTestCase() {
        // A failure here makes Qt Test skip the test functions, so none of them runs against the
        // user's own configuration directory.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    // Qt Test runs this before each test function and before each row of a data-driven one, so
    // settings changed in one case do not leak into the next.
    void init() {
        m_settings = {};
        m_state = {};
    }

    // Runs after a failed check too, since a failing QVERIFY just returns from the test function.
    // The window is thus gone before init() assigns a new m_state.
    void cleanup() { m_form.reset(); }

    // A screen of none of the six sizes is laid out like any other: no report, the play list
    // set up, the frames placed for its size.
    void AnyScreenSize() {
        if (QGuiApplication::primaryScreen()->size() == QSize(800, 600))
            QSKIP("runs on a screen of none of the six sizes");
        bool Report = false;
        // Queued before the window is made: a modal box would keep TestRunWindow from returning,
        // and this timer, firing in the box's own event loop, closes it and records that it came.
        QTimer::singleShot(0, [&Report] {
            if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Report = true;
                Box->accept();
            }
        });
        TSaverWindow& Form = TestRunWindow(Pictures({Yellow}));
        QVERIFY(!Report);
        QCOMPARE(Form.ScreenSize(), QGuiApplication::primaryScreen()->size());
        QCOMPARE(Form.CenterFrame()->FileName(), Yellow);
        QCOMPARE(Form.Pictures().size(), size_t(1));
        QCOMPARE(Places(Form),
                 FrameLayout(Form.ScreenSize().width(), Form.ScreenSize().height(), false));
        QTest::keyClick(&Form, Qt::Key_Space);
        QVERIFY(!Form.isVisible());
    }

    // The areas that get five frames each, in the order they take the pictures.
    void ShowAreasTable() {
        // Side by side the two make the 1880 pixels of width (800 + 1080) in the full-screen rows.
        // The primary is listed second, so an expected list that starts with it shows that the
        // primary flag decides, not the order of the list.
        const TMonitor Left{{0, 0, 800, 600}, false, 1}, Right{{800, 0, 1080, 1920}, true, 2};
        struct TCase {
            const char* name;
            QRect window;
            std::vector<TMonitor> monitors;
            bool all, fullScreen;
            std::vector<QRect> expected;
        };
        // The window and monitors are in desktop coordinates, the expected areas in those of the
        // window. For the window {400, 100, 1000, 500}, x runs from 400 to 1400: the right monitor
        // holds 800 to 1400, which is {400, 0, 600, 500} inside the window, and the left one 400
        // to 800, which is {0, 0, 400, 500}.
        const TCase Cases[] = {
            {"every monitor, the primary first", {0, 0, 1880, 1920}, {Left, Right}, true, true,
             {{800, 0, 1080, 1920}, {0, 0, 800, 600}}},
            {"kaikkinaytot off: the primary alone", {0, 0, 1880, 1920}, {Left, Right}, false,
             true, {{800, 0, 1080, 1920}}},
            {"no primary: the server's first", {0, 0, 1880, 1920},
             {Left, {Right.geometry, false, 2}}, false, true, {{0, 0, 800, 600}}},
            {"cloned outputs: one show", {0, 0, 800, 600}, {Left, {Left.geometry, true, 3}}, true,
             true, {{0, 0, 800, 600}}},
            {"no monitors: the whole window", {0, 0, 640, 480}, {}, true, true, {{0, 0, 640, 480}}},
            {"embedded over two monitors: each one's part", {400, 100, 1000, 500}, {Left, Right},
             true, false, {{400, 0, 600, 500}, {0, 0, 400, 500}}},
            {"embedded over two, kaikkinaytot off: whole", {400, 100, 1000, 500}, {Left, Right},
             false, false, {{0, 0, 1000, 500}}},
            {"embedded in one monitor: whole", {800, 0, 1080, 1920}, {Left, Right}, true, false,
             {{0, 0, 1080, 1920}}},
        };
        // The name is what tells the rows apart in a failure report, as they share one test
        // function. The first failing row ends the loop.
        for (const TCase& C : Cases)
            QVERIFY2(ShowAreas(C.window, C.monitors, C.all, C.fullScreen) == C.expected, C.name);
    }

    void FrameLayoutTable_data() {
        QTest::addColumn<QSize>("Screen");
        QTest::addColumn<bool>("Single");
        QTest::addColumn<QList<QRect>>("Expected");
        // Rectangles are listed centre first, then the corners. At this size the odd pixels go to
        // the sides: 267 + 266 + 267 = 800.
        QTest::newRow("800x600") << QSize(800, 600) << false
                                 << QList<QRect>{{267, 0, 266, 600},
                                                 {0, 0, 267, 300},
                                                 {533, 0, 267, 300},
                                                 {0, 300, 267, 300},
                                                 {533, 300, 267, 300}};
        // Here, as in the larger five-frame rows below, a column is a third of the width rounded
        // down and the right one takes the rest: 1024 / 3 gives 341, the right column starts at
        // 682 and is 342 wide.
        QTest::newRow("1024x768") << QSize(1024, 768) << false
                                  << QList<QRect>{{341, 0, 341, 768},
                                                  {0, 0, 341, 384},
                                                  {682, 0, 342, 384},
                                                  {0, 384, 341, 384},
                                                  {682, 384, 342, 384}};
        QTest::newRow("1000x700") << QSize(1000, 700) << false
                                  << QList<QRect>{{333, 0, 333, 700},
                                                  {0, 0, 333, 350},
                                                  {666, 0, 334, 350},
                                                  {0, 350, 333, 350},
                                                  {666, 350, 334, 350}};
        QTest::newRow("1920x1080") << QSize(1920, 1080) << false
                                   << QList<QRect>{{640, 0, 640, 1080},
                                                   {0, 0, 640, 540},
                                                   {1280, 0, 640, 540},
                                                   {0, 540, 640, 540},
                                                   {1280, 540, 640, 540}};
        QTest::newRow("2560x1440") << QSize(2560, 1440) << false
                                   << QList<QRect>{{853, 0, 853, 1440},
                                                   {0, 0, 853, 720},
                                                   {1706, 0, 854, 720},
                                                   {0, 720, 853, 720},
                                                   {1706, 720, 854, 720}};
        QTest::newRow("3840x1080") << QSize(3840, 1080) << false
                                   << QList<QRect>{{1280, 0, 1280, 1080},
                                                   {0, 0, 1280, 540},
                                                   {2560, 0, 1280, 540},
                                                   {0, 540, 1280, 540},
                                                   {2560, 540, 1280, 540}};
        QTest::newRow("single 1920x1080")
            << QSize(1920, 1080) << true << QList<QRect>{{0, 0, 1920, 1080}};
        QTest::newRow("single 1024x768")
            << QSize(1024, 768) << true << QList<QRect>{{0, 0, 1024, 768}};
    }
    void FrameLayoutTable() {
        QFETCH(QSize, Screen);
        QFETCH(bool, Single);
        QFETCH(QList<QRect>, Expected);
        const auto Got = FrameLayout(Screen.width(), Screen.height(), Single);
        // Bounded by the expected list, not by the five results: a single-picture row names just
        // the centre, and the other four rectangles go unchecked.
        for (int i = 0; i < Expected.size(); ++i) QCOMPARE(Got[size_t(i)], Expected[i]);
    }

    // The window covers the screen in the background colour (red in the low byte) and lays
    // its frames out for the screen it has.
    void WindowLayoutAndColor() {
        // Each byte differs so that swapped channels show up: 0x11 is red, 0x22 green and 0x33
        // blue.
        m_settings.backgroundColor = 0x00332211;
        TSaverWindow& Form = TestRunWindow();
        const QSize Screen = Form.ScreenSize();
        QCOMPARE(Form.geometry(), QRect(QPoint(0, 0), Screen));
        const auto Expected = FrameLayout(Screen.width(), Screen.height(), false);
        QCOMPARE(Places(Form), Expected);
        const QImage Shot = Form.grab().toImage();
        // The run has no pictures, so the background must show through the frames as well: this
        // point lies in the top-left one, the next in the centre one.
        QCOMPARE(Shot.pixel(0, 0), qRgb(0x11, 0x22, 0x33));
        QCOMPARE(Shot.pixel(Screen.width() / 2, Screen.height() / 2), qRgb(0x11, 0x22, 0x33));
    }

    void SinglePictureLayout() {
        m_settings.singlePicture = true;
        TSaverWindow& Form = TestRunWindow(Pictures({Yellow}));
        QCOMPARE(Form.CenterFrame()->geometry(), QRect(QPoint(0, 0), Form.ScreenSize()));
        for (TPGImage* Frame : {Form.TopLeftFrame(), Form.TopRightFrame(), Form.BottomLeftFrame(),
                                Form.BottomRightFrame()})
            QVERIFY(!Frame->isVisible());
        const QImage Shot = Form.grab().toImage();
        // The picture is 120x80 and is expected unscaled in the middle. On a 1920x1080 screen its
        // corner is at (900, 500), so that pixel is yellow and the one at (899, 500) still black.
        const int Left = (Form.ScreenSize().width() - 120) / 2;
        const int Top = (Form.ScreenSize().height() - 80) / 2;
        QCOMPARE(Shot.pixel(Left, Top), qRgb(255, 255, 0));
        QCOMPARE(Shot.pixel(Left - 1, Top), qRgb(0, 0, 0));
    }

    // Each picture comes up in the centre and moves on through the four corners.
    void RotationThroughTheFrames() {
        TSaverWindow& Form = TestRunWindow(Pictures({Yellow, Cyan, Magenta}));
        using TRow = std::array<std::string, 5>;
        TRow Start{Yellow, "", "", "", ""};
        // At each tick the names move from the centre to top left, top right, bottom left and
        // bottom right. The third tick wraps round to the start of the list, so Yellow is then in
        // the centre and at bottom left at once.
        const std::array<TRow, 4> Ticks{
            TRow{Cyan, Yellow, "", "", ""}, TRow{Magenta, Cyan, Yellow, "", ""},
            TRow{Yellow, Magenta, Cyan, Yellow, ""}, TRow{Cyan, Yellow, Magenta, Cyan, Yellow}};
        const auto Names = [&Form] {
            return TRow{Form.CenterFrame()->FileName(), Form.TopLeftFrame()->FileName(),
                        Form.TopRightFrame()->FileName(), Form.BottomLeftFrame()->FileName(),
                        Form.BottomRightFrame()->FileName()};
        };
        QCOMPARE(Names(), Start);
        for (const TRow& Expected : Ticks) {
            Form.IntervalTimerTick();
            QCOMPARE(Names(), Expected);
        }
        // The pictures travel, but the frames themselves must still be where the layout put them.
        QCOMPARE(Places(Form),
                 FrameLayout(Form.ScreenSize().width(), Form.ScreenSize().height(), false));
    }

    // A picture that cannot be read stops the show with a message naming it; the frames
    // keep what they show and the window stays open.
    void BadPictureStopsTheShow() {
        const std::string Bad = Fixtures + "not-a-picture.bmp";
        // Long enough that no tick comes by itself between the two made by hand. It must not be 0
        // either, or the later check that the timer has stopped would hold from the start.
        m_settings.intervalSeconds = 60;
        TSaverWindow& Form = TestRunWindow(Pictures({Yellow, Cyan, Bad}));
        Form.IntervalTimerTick();
        QString Message;
        // The failing tick does not return until its box is answered, so the answer has to be
        // queued before it. If no box comes, Message stays empty and the comparison fails.
        QTimer::singleShot(0, [&Message] {
            if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Message = Box->text();
                Box->accept();
            }
        });
        Form.IntervalTimerTick();
        QCOMPARE(Message, QString::fromStdString("Kuva " + Bad +
                                                 " on viallinen tai\n"
                                                 "väärää tyyppiä. Ohjelma keskeytetään."));
        QVERIFY(!Form.IntervalTimer()->isActive());
        // The frames move on before the new picture is read. After the first tick Cyan is in the
        // centre and Yellow at top left; the second shifts both by one, and the failed load leaves
        // the centre empty.
        QCOMPARE(Form.CenterFrame()->FileName(), std::string());
        QCOMPARE(Form.TopLeftFrame()->FileName(), Cyan);
        QCOMPARE(Form.TopRightFrame()->FileName(), Yellow);
        QVERIFY(Form.isVisible());
    }

    // The timer runs from the first activation at the interval setting; 0 never fires.
    void TimerInterval() {
        m_settings.intervalSeconds = 2;
        TestRunWindow();
        // The setting is in seconds, the timer in milliseconds.
        QCOMPARE(m_form->IntervalTimer()->interval(), 2000);
        QVERIFY(m_form->IntervalTimer()->isActive());
        m_form.reset();
        m_settings.intervalSeconds = 0;
        TestRunWindow();
        QVERIFY(!m_form->IntervalTimer()->isActive());
        // A negative interval setting is a very long unsigned one.
        m_form.reset();
        m_settings.intervalSeconds = -1;
        TestRunWindow();
        // Just a lower bound, one day or 86,400,000 ms, is checked, which still fits in an int.
        QVERIFY(m_form->IntervalTimer()->interval() > 24 * 3600 * 1000);
    }

    // A move ends the saver only once it is at least 3 pixels away from the first reported
    // point in both directions; small moves add up.
    void MouseRule_data() {
        QTest::addColumn<QList<QPoint>>("Moves"); // from the first reported point
        QTest::addColumn<bool>("Closes");
        // The offsets all count from the first point, not from the move before. In "adds up" each
        // step is one pixel, and the total of 3 in both directions closes the window; {2, 10}
        // falls short in x alone.
        QTest::newRow("5 right and back") << QList<QPoint>{{5, 0}, {0, 0}} << false;
        QTest::newRow("3 right 3 down") << QList<QPoint>{{3, 3}} << true;
        QTest::newRow("2 right 10 down") << QList<QPoint>{{2, 10}} << false;
        QTest::newRow("adds up") << QList<QPoint>{{1, 1}, {2, 2}, {3, 3}} << true;
        QTest::newRow("3 left 3 up") << QList<QPoint>{{-3, -3}} << true;
    }
    void MouseRule() {
        QFETCH(QList<QPoint>, Moves);
        QFETCH(bool, Closes);
        TSaverWindow& Form = TestRunWindow();
        // A start of its own: a move to where the pointer already is reports nothing.
        static int Row = 0;
        // Row is static and so counts on across the data rows, giving starts at x = 120, 140, 160
        // and so on, clear of where the previous row left the pointer.
        const QPoint Start(100 + 20 * ++Row, 100);
        // This first move gives the window the point from which it measures the rest.
        QTest::mouseMove(&Form, Start);
        for (const QPoint& P : Moves) QTest::mouseMove(&Form, Start + P);
        QCOMPARE(!Form.isVisible(), Closes);
    }

    void ClickAndKeysClose() {
        TestRunWindow();
        QTest::mouseClick(m_form.get(), Qt::RightButton, {}, QPoint(10, 10));
        // Closing hides the window but does not delete it; m_form still owns it, so it can be
        // asked here.
        QVERIFY(!m_form->isVisible());
        TestRunWindow();
        QTest::keyClick(m_form.get(), Qt::Key_Space);
        QVERIFY(!m_form->isVisible());
    }

    // Pause stops the show and waits, handling everything else, until the next Pause.
    void PauseAndResume() {
        TSaverWindow& Form = TestRunWindow();
        bool SeenPaused = false;
        // The key click below does not return while the show is paused, so the look at the paused
        // state and the second Pause are queued first. They run inside that wait, and the second
        // Pause lets the outer click return.
        QTimer::singleShot(0, &Form, [&] {
            SeenPaused = Form.Paused() && !m_state.running && !Form.IntervalTimer()->isActive();
            QTest::keyClick(&Form, Qt::Key_Pause);
        });
        QTest::keyClick(&Form, Qt::Key_Pause);
        QVERIFY(SeenPaused);
        QVERIFY(!Form.Paused());
        // Seen in the test's own m_state, which shows that the window works on this object and not
        // on a copy.
        QVERIFY(m_state.running);
        QVERIFY(Form.IntervalTimer()->isActive());
        QVERIFY(Form.isVisible());
    }

    // A click while paused ends a test run at once, and the wait with it.
    void ClickWhilePausedCloses() {
        TSaverWindow& Form = TestRunWindow();
        // The click arrives while the Pause key is still being handled. The checks below are
        // reached only if closing also ends that wait; otherwise the test would hang in the key
        // click.
        QTimer::singleShot(0, &Form,
                           [&] { QTest::mouseClick(&Form, Qt::LeftButton, {}, QPoint(5, 5)); });
        QTest::keyClick(&Form, Qt::Key_Pause);
        QVERIFY(!Form.Paused());
        QVERIFY(!Form.isVisible());
        QVERIFY(!Form.IntervalTimer()->isActive());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TSaverWindowTest)
#include "SaverWindowTest.moc"
