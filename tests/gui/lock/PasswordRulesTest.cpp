// The screen-saver password as the lock asks it at an end request: the desktop store read once,
// the password provider asked above the lock's window, the lock's own prompt when no provider
// can serve, and the input rules around the question. A plain window stands in for the lock's
// cover (the lock itself, with its grabs, is tested against a real X server).
#include "lock/PasswordLock.h"
#include "platform/EndInput.h"
#include "platform/UserSettings.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <string>

class PasswordRulesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    // The provider is asked when the user has a password. The state is read once, before the
    // window; a provider that cannot serve keeps the saver locked and the lock's own prompt
    // says why.
    void PasswordRule_data() {
        QTest::addColumn<QString>("Store");  // the store's text; "-" for no store
        QTest::addColumn<QString>("Module"); // "yes", "no", "no-export", "missing"
        QTest::addColumn<bool>("Asked");
        QTest::addColumn<bool>("Ends");
        QTest::addColumn<QString>("Problem"); // the start of the lock's own prompt's reason
        QTest::newRow("no store") << "-"
                                  << "no" << false << true << "";
        QTest::newRow("no value") << "Other=1\n"
                                  << "no" << false << true << "";
        QTest::newRow("not an integer") << "ScreenSaveUsePassword=abc\n"
                                        << "no" << false << true << "";
        QTest::newRow("zero") << "ScreenSaveUsePassword=0\n"
                              << "no" << false << true << "";
        QTest::newRow("right password") << "ScreenSaveUsePassword=1\n"
                                        << "yes" << true << true << "";
        QTest::newRow("wrong password") << "ScreenSaveUsePassword=1\n"
                                        << "no" << true << false << "";
        QTest::newRow("no module")
            << "ScreenSaveUsePassword=1\n"
            << "missing" << false << false << "Salasanamoduulia ei voi ladata";
        QTest::newRow("no export")
            << "ScreenSaveUsePassword=1\n"
            << "no-export" << false << false << "Salasanamoduulissa ei ole salasanan tarkistusta";
    }
    void PasswordRule() {
        QFETCH(QString, Store);
        QFETCH(QString, Module);
        QFETCH(bool, Asked);
        QFETCH(bool, Ends);
        QFETCH(QString, Problem);
        QFile::remove(QString::fromStdString(DesktopStorePath()));
        if (Store != "-") {
            WriteDesktopValue("Placeholder", "0");
            QFile File(QString::fromStdString(DesktopStorePath()));
            QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
            File.write(Store.toUtf8());
        }
        const QString Log = m_config.filePath("provider.log");
        QFile::remove(Log);
        qputenv("TUIKELO_TEST_PROVIDER_LOG", Log.toUtf8());
        qputenv("TUIKELO_TEST_PASSWORD_ANSWER", Module == "yes" ? "1" : "0");

        const std::string Directory = Module == "no-export" ? PROVIDER_NO_EXPORT_DIR
                                      : Module == "missing"
                                          ? m_config.filePath("none").toStdString()
                                          : PROVIDER_DIR;
        const TPasswordLock Password(Directory + "/libtuikelo-password.so");
        QCOMPARE(Password.Locking(), Store.startsWith("ScreenSaveUsePassword=1"));
        QWidget Cover;
        Cover.show();
        const auto Window = static_cast<unsigned long>(Cover.winId());
        TEndInput Input;
        Input.Restart();
        QVERIFY(!Input.EndsOnMove(50, 50)); // the first move only notes where the pointer is
        const auto EndRequest = [&] { return Input.Ask([&] { return Password.MayEnd(Window); }); };

        // The lock's own prompt: it names the problem and refuses; Cancel ends it.
        QString Shown;
        QTimer Answer;
        connect(&Answer, &QTimer::timeout, [&] {
            auto* Prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!Prompt) return;
            if (auto* Why = Prompt->findChild<QLabel*>("problem")) Shown = Why->text();
            Prompt->reject();
        });
        Answer.start(10);
        QCOMPARE(EndRequest(), Ends);
        QCOMPARE(Shown.isEmpty(), Problem.isEmpty());
        if (!Problem.isEmpty()) QVERIFY2(Shown.startsWith(Problem), qPrintable(Shown));
        QFile Asks(Log);
        QCOMPARE(Asks.exists(), Asked);
        if (Asked) {
            QVERIFY(Asks.open(QIODevice::ReadOnly));
            QCOMPARE(Asks.readAll().trimmed().toULong(), Window);
        }
        if (!Ends && Problem.isEmpty()) {
            // The next five moves are ignored, however far; the sixth counts again.
            for (int i = 1; i <= 5; ++i) QVERIFY(!Input.EndsOnMove(100 + 3 * i, 100 + 3 * i));
            qputenv("TUIKELO_TEST_PASSWORD_ANSWER", "1");
            QVERIFY(Input.EndsOnMove(140, 140));
            QVERIFY(EndRequest());
        }
        if (!Problem.isEmpty()) {
            // Refused for good: the right answer of a provider changes nothing now.
            qputenv("TUIKELO_TEST_PASSWORD_ANSWER", "1");
            QVERIFY(!EndRequest());
        }
    }
};

QTEST_MAIN(PasswordRulesTest)
#include "PasswordRulesTest.moc"
