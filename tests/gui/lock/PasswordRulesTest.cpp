// The screen-saver password as the lock decides it: the desktop store read once, the check the
// lock makes through the provider module (off its event loop) or for the login password, the
// wait after wrong passwords, the locked buffer of what is typed and the input rules around the
// prompt. (The lock itself, with its grabs and its prompt, is tested against a real X server.)
#include "lock/AttemptPacing.h"
#include "lock/PasswordCheckFactory.h"
#include "lock/PasswordLock.h"
#include "lock/PromptState.h"
#include "platform/EndInput.h"
#include "platform/SecretBuffer.h"
#include "platform/UserSettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

// Runs a check to its report through the event loop.
TCheckResult Check(TPasswordCheck& Check, std::string_view Password) {
    std::optional<TCheckResult> Result;
    QEventLoop Loop;
    Check.Start(Password, [&](TCheckResult R) {
        Result = std::move(R);
        Loop.quit();
    });
    QTimer::singleShot(10000, &Loop, &QEventLoop::quit);
    if (!Result) Loop.exec();
    return Result.value_or(TCheckResult{TCheckOutcome::Unavailable, {"no report"}});
}

} // namespace

class TPasswordRulesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    // The provider is asked when the user has a password; a provider that cannot serve keeps
    // the saver locked, and the check says why.
    void PasswordRule_data() {
        QTest::addColumn<QString>("Store");  // the store's text; "-" for no store
        QTest::addColumn<QString>("Module"); // "yes", "no", "no-export", "missing"
        QTest::addColumn<bool>("Locking");
        QTest::addColumn<int>("Outcome");     // TCheckOutcome when locking
        QTest::addColumn<QString>("Problem"); // the start of the reason given
        const int Accepted = int(TCheckOutcome::Accepted), Refused = int(TCheckOutcome::Refused),
                  Unavailable = int(TCheckOutcome::Unavailable);
        QTest::newRow("no store") << "-"
                                  << "no" << false << 0 << "";
        QTest::newRow("no value") << "Other=1\n"
                                  << "no" << false << 0 << "";
        QTest::newRow("not an integer") << "ScreenSaveUsePassword=abc\n"
                                        << "no" << false << 0 << "";
        QTest::newRow("zero") << "ScreenSaveUsePassword=0\n"
                              << "no" << false << 0 << "";
        QTest::newRow("right password") << "ScreenSaveUsePassword=1\n"
                                        << "yes" << true << Accepted << "";
        QTest::newRow("wrong password") << "ScreenSaveUsePassword=1\n"
                                        << "no" << true << Refused << "";
        QTest::newRow("own password named")
            << "ScreenSaveUsePassword=1\nScreenSavePasswordSource=own\n"
            << "yes" << true << Accepted << "";
        QTest::newRow("no module")
            << "ScreenSaveUsePassword=1\n"
            << "missing" << true << Unavailable << "Salasanamoduulia ei voi ladata";
        QTest::newRow("no export") << "ScreenSaveUsePassword=1\n"
                                   << "no-export" << true << Unavailable
                                   << "Salasanamoduulissa ei ole salasanan tarkistusta";
        QTest::newRow("login password, no helper")
            << "ScreenSaveUsePassword=1\nScreenSavePasswordSource=login\n"
            << "yes" << true << Unavailable << "Kirjautumissalasanan tarkistinta ei voi käynnistää";
    }
    void PasswordRule() {
        QFETCH(QString, Store);
        QFETCH(QString, Module);
        QFETCH(bool, Locking);
        QFETCH(int, Outcome);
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
        QCOMPARE(Password.Locking(), Locking);
        if (!Locking) return;
        const auto Checker = MakePasswordCheck(Password.Source(), Password);
        const TCheckResult Result = Check(*Checker, "kissa1");
        QCOMPARE(int(Result.outcome), Outcome);
        QVERIFY(!Checker->Running());
        if (!Problem.isEmpty()) {
            QVERIFY(!Result.messages.empty());
            QVERIFY2(QString::fromStdString(Result.messages.front()).startsWith(Problem),
                     Result.messages.front().c_str());
        }
        // The provider is asked only when it can be, with the password's bytes.
        QFile Asks(Log);
        QCOMPARE(Asks.exists(), Problem.isEmpty() && Password.Source() == TPasswordSource::Own);
        if (Asks.exists()) {
            QVERIFY(Asks.open(QIODevice::ReadOnly));
            QCOMPARE(Asks.readAll().trimmed(), QByteArray("6"));
        }
        if (!Problem.isEmpty()) {
            // Unavailable for good: the provider's right answer changes nothing.
            qputenv("TUIKELO_TEST_PASSWORD_ANSWER", "1");
            QCOMPARE(Check(*Checker, "kissa1").outcome, TCheckOutcome::Unavailable);
        }
    }

    // 2 s after each of the first three wrong passwords, doubling after every three, at most
    // 30 s; the wait counts from the last failure.
    void Pacing() {
        const std::pair<int, std::chrono::milliseconds> Delays[] = {
            {1, 2s}, {3, 2s}, {4, 4s}, {6, 4s}, {7, 8s}, {10, 16s}, {13, 30s}, {40, 30s}};
        for (const auto& [Failures, Delay] : Delays)
            QCOMPARE(TAttemptPacing::DelayAfter(Failures).count(), Delay.count());
        TAttemptPacing Pacing;
        const auto Start = TAttemptPacing::TClock::now();
        QCOMPARE(Pacing.Remaining(Start).count(), 0);
        for (int I = 0; I < 4; ++I) Pacing.Failed(Start);
        QCOMPARE(Pacing.Remaining(Start).count(), std::chrono::milliseconds(4s).count());
        QCOMPARE(Pacing.Remaining(Start + 3s).count(), std::chrono::milliseconds(1s).count());
        QCOMPARE(Pacing.Remaining(Start + 4s).count(), 0);
    }

    // What is typed: whole characters taken back, nothing past the capacity, wiped on clear.
    void TypedPassword() {
        TSecretBuffer Typed;
        QVERIFY(Typed.Append("kä"));
        QVERIFY(Typed.Append("€"));
        QCOMPARE(Typed.Characters(), std::size_t(3));
        Typed.PopCharacter();
        QCOMPARE(Typed.View(), std::string_view("kä"));
        Typed.PopCharacter();
        QCOMPARE(Typed.View(), std::string_view("k"));
        QVERIFY(!Typed.Append(std::string(Typed.Capacity(), 'x')));
        QCOMPARE(Typed.View(), std::string_view("k"));
        const char* Where = Typed.View().data();
        Typed.Clear();
        QVERIFY(Typed.Empty());
        QCOMPARE(Where[0], '\0');
    }

    // The prompt's state survives the line it travels in, tabs and line breaks too.
    void PromptLine() {
        const TPromptState State{PromptTitle, "Ei voi\nlukea", PromptOwnLabel, "a\tb", 7};
        const std::string Line = EncodePromptState(State);
        QCOMPARE(std::count(Line.begin(), Line.end(), '\n'), 1);
        TPromptState Expected = State;
        Expected.message = "a b";
        QVERIFY(DecodePromptState(Line.substr(0, Line.size() - 1)) == Expected);
    }

    // After the prompt is put away the next five moves are ignored, however far; the sixth
    // counts again.
    void MovesAfterPrompt() {
        TEndInput Input;
        Input.Restart();
        QVERIFY(!Input.EndsOnMove(50, 50)); // the first move only notes where the pointer is
        QVERIFY(Input.EndsOnMove(60, 60));
        Input.Asked();
        for (int i = 1; i <= 5; ++i) QVERIFY(!Input.EndsOnMove(100 + 10 * i, 100 + 10 * i));
        QVERIFY(Input.EndsOnMove(200, 200));
    }
};

QTEST_MAIN(TPasswordRulesTest)
#include "PasswordRulesTest.moc"
