// The login password check as the lock runs it: the helper started with nothing but the
// password on its standard input, its lines and exit code turned into the one report, and every
// way a helper can fail (missing, killed, crashed, talking without end) kept apart from a
// refused password. The real helper runs against PAM through pam_wrapper and pam_matrix; small
// shell scripts stand in for helpers that misbehave.
#include "lock/LoginPasswordCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TCheckOutcome)

namespace {

struct TReport {
    std::optional<TCheckResult> result;
    int calls = 0;
};

// Starts a check and waits for its one report.
TCheckResult RunCheck(TLoginPasswordCheck& Check, const std::string& Password) {
    auto Report = std::make_shared<TReport>();
    Check.Start(Password, [Report](TCheckResult Result) {
        ++Report->calls;
        Report->result = std::move(Result);
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(Report->result.has_value(), 30000); }();
    // Nothing more comes.
    QTest::qWait(50);
    [&] { QCOMPARE(Report->calls, 1); }();
    [&] { QVERIFY(!Check.Running()); }();
    return Report->result.value_or(TCheckResult{});
}

QStringList Texts(const TCheckResult& Result) {
    QStringList Texts;
    for (const std::string& Message : Result.messages) Texts << QString::fromStdString(Message);
    return Texts;
}

QString ReadFile(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(File.readAll());
}

} // namespace

class TLoginPasswordCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A shell script standing in for the helper.
    std::string Script(const QString& Name, const QString& Body) {
        const QString Path = m_dir.filePath(Name);
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly)) return {};
        File.write(("#!/bin/sh\n" + Body + "\n").toUtf8());
        File.close();
        File.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return Path.toStdString();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void HelperPath() { QVERIFY(LoginHelperPath().ends_with("/tuikelo-pam-check")); }

    // The real helper against pam_matrix: the right password, a wrong one, and a service that
    // is not there.
    void RealHelper_data() {
        QTest::addColumn<QString>("Password");
        QTest::addColumn<bool>("Service");
        QTest::addColumn<TCheckOutcome>("Outcome");
        QTest::addColumn<QString>("Message"); // the first message starts with it
        QTest::newRow("right") << "Kirjaudu sisään 1" << true << TCheckOutcome::Accepted
                               << "Authentication succeeded";
        QTest::newRow("wrong") << "kissa1" << true << TCheckOutcome::Refused
                               << "Authentication failed";
        QTest::newRow("no service") << "Kirjaudu sisään 1" << false << TCheckOutcome::Unavailable
                                    << "Kirjautumispalvelua \"tuikelo\" ei voi käyttää";
    }
    void RealHelper() {
        QFETCH(QString, Password);
        QFETCH(bool, Service);
        QFETCH(TCheckOutcome, Outcome);
        QFETCH(QString, Message);
        if (!QFile::exists(QStringLiteral(PAM_MATRIX))) QSKIP("pam_matrix is not installed");
#ifdef HELPER_SANITIZED
        // pam_wrapper loads libpam with RTLD_DEEPBIND, which the sanitizers' run time refuses.
        QSKIP("pam_wrapper cannot run in a helper built with the sanitizers");
#endif
        const QString Services = m_dir.filePath(QStringLiteral("services-%1").arg(Service));
        QVERIFY(QDir().mkpath(Services));
        const QString Passdb = m_dir.filePath(QStringLiteral("passdb"));
        QFile Users(Passdb);
        QVERIFY(Users.open(QIODevice::WriteOnly));
        Users.write(QStringLiteral("%1:Kirjaudu sisään 1:tuikelo\n")
                        .arg(QString::fromLocal8Bit(getpwuid(getuid())->pw_name))
                        .toUtf8());
        Users.close();
        if (Service) {
            QFile File(Services + "/tuikelo");
            QVERIFY(File.open(QIODevice::WriteOnly));
            File.write(QStringLiteral("auth required %1 passdb=%2 verbose\n"
                                      "account required %1 passdb=%2\n")
                           .arg(QStringLiteral(PAM_MATRIX), Passdb)
                           .toUtf8());
        }
        // The helper inherits the environment: the wrapper reaches it this way only.
        qputenv("LD_PRELOAD", "libpam_wrapper.so");
        qputenv("PAM_WRAPPER", "1");
        qputenv("PAM_WRAPPER_SERVICE_DIR", Services.toUtf8());
        TLoginPasswordCheck Check(HELPER);
        const TCheckResult Result = RunCheck(Check, Password.toStdString());
        for (const char* Name : {"LD_PRELOAD", "PAM_WRAPPER", "PAM_WRAPPER_SERVICE_DIR"})
            qunsetenv(Name);
        QCOMPARE(Result.outcome, Outcome);
        QVERIFY2(!Result.messages.empty() &&
                     QString::fromStdString(Result.messages.front()).startsWith(Message),
                 qPrintable(Texts(Result).join('|')));
    }

    // Helpers that answer in their own ways; the password they are given, their arguments and
    // what they inherit.
    void Answers_data() {
        QTest::addColumn<QString>("Body"); // the script; empty: no helper at that path
        QTest::addColumn<QString>("Password");
        QTest::addColumn<TCheckOutcome>("Outcome");
        QTest::addColumn<QStringList>("Messages");
        QTest::newRow("accepted, texts in order")
            << "cat > /dev/null; echo 'info Tervetuloa'; echo 'other line'; echo 'error E';"
               "echo 'prompt Koodi:'; exit 0"
            << "a" << TCheckOutcome::Accepted << QStringList{"Tervetuloa", "E", "Koodi:"};
        QTest::newRow("refused") << "cat > /dev/null; exit 1"
                                 << "a" << TCheckOutcome::Refused << QStringList{};
        QTest::newRow("could not check, its reason")
            << "cat > /dev/null; echo 'error Palvelu puuttuu.'; exit 2"
            << "a" << TCheckOutcome::Unavailable << QStringList{"Palvelu puuttuu."};
        QTest::newRow("could not check, no reason given")
            << "exit 2"
            << "a" << TCheckOutcome::Unavailable
            << QStringList{"Kirjautumissalasanaa ei voi tarkistaa."};
        QTest::newRow("an exit code of no meaning")
            << "exit 3"
            << "a" << TCheckOutcome::Unavailable
            << QStringList{"Kirjautumissalasanan tarkistin päättyi odottamatta (koodi 3)."};
        QTest::newRow("crashed") << "echo 'info ennen'; kill -SEGV $$"
                                 << "a" << TCheckOutcome::Unavailable
                                 << QStringList{
                                        "ennen",
                                        "Kirjautumissalasanan tarkistin keskeytyi (signaali 11)."};
        // A third of a megabyte of lines: the helper is never left waiting on a full pipe, and
        // what the lock keeps of it is capped.
        QTest::newRow("talks without end")
            << "yes 'info abc' | head -n 80000; exit 0"
            << "a" << TCheckOutcome::Accepted << QStringList{"<capped>"};
        QTest::newRow("too long a password, no helper started")
            << "touch \"$0.started\"; exit 0" << QString(4097, 'a') << TCheckOutcome::Refused
            << QStringList{};
        QTest::newRow("no helper")
            << ""
            << "a" << TCheckOutcome::Unavailable
            << QStringList{"Kirjautumissalasanan tarkistinta ei voi käynnistää ("};
    }
    void Answers() {
        QFETCH(QString, Body);
        QFETCH(QString, Password);
        QFETCH(TCheckOutcome, Outcome);
        QFETCH(QStringList, Messages);
        const QString Name =
            QStringLiteral("helper-%1").arg(QTest::currentDataTag()).replace(' ', '-');
        const std::string Path =
            Body.isEmpty() ? m_dir.filePath(Name).toStdString() : Script(Name, Body);
        TLoginPasswordCheck Check(Path);
        const TCheckResult Result = RunCheck(Check, Password.toStdString());
        QCOMPARE(Result.outcome, Outcome);
        const QStringList Got = Texts(Result);
        if (Messages == QStringList{"<capped>"}) {
            QVERIFY(Got.size() > 100);
            QVERIFY(Got.join(QString()).size() <= 16 * 1024);
        } else if (Body.isEmpty()) {
            QCOMPARE(Got.size(), 1);
            QVERIFY2(Got[0].startsWith(Messages[0] + QString::fromStdString(Path) + ": "),
                     qPrintable(Got[0]));
        } else {
            QCOMPARE(Got, Messages);
        }
        QCOMPARE(QFile::exists(QString::fromStdString(Path) + ".started"), false);
    }

    // The password reaches the helper on its standard input, byte for byte, and nowhere else:
    // not its arguments, not its environment, and no other descriptor of the lock's.
    void PasswordOnStandardInputOnly() {
        const QString Out = m_dir.filePath(QStringLiteral("seen"));
        const int Open = ::open("/dev/null", O_RDONLY); // without close-on-exec
        QVERIFY(Open > 2);
        qputenv("OPEN_FD", QByteArray::number(Open));
        qputenv("SEEN", Out.toUtf8());
        const std::string Path =
            Script(QStringLiteral("recorder"), "cat > \"$SEEN.stdin\"\n"
                                               "printf '%s\\n' \"$0\" \"$@\" > \"$SEEN.args\"\n"
                                               "env > \"$SEEN.env\"\n"
                                               "if [ -e /proc/self/fd/$OPEN_FD ]; then "
                                               "echo 'error inherited'; fi\n"
                                               "exit 1");
        TLoginPasswordCheck Check(Path);
        const std::string Password = "sala sana\nrivi 2 \xc3\xa4";
        const TCheckResult Result = RunCheck(Check, Password);
        ::close(Open);
        qunsetenv("OPEN_FD");
        qunsetenv("SEEN");
        QCOMPARE(Result.outcome, TCheckOutcome::Refused);
        QCOMPARE(Texts(Result), QStringList{});
        QCOMPARE(ReadFile(Out + ".stdin"), QString::fromStdString(Password));
        QCOMPARE(ReadFile(Out + ".args"), QString::fromStdString(Path) + "\n");
        QVERIFY(!ReadFile(Out + ".env").contains(QStringLiteral("sala sana")));
    }

    // A helper whose exit code cannot be read (the process ignores SIGCHLD, so the kernel
    // reaps its children) never counts as a yes.
    void ExitCodeLost() {
        const std::string Path = Script(QStringLiteral("yes"), "cat > /dev/null; exit 0");
        TLoginPasswordCheck Check(Path);
        const auto Before = std::signal(SIGCHLD, SIG_IGN);
        const TCheckResult Result = RunCheck(Check, "a");
        std::signal(SIGCHLD, Before);
        QCOMPARE(Result.outcome, TCheckOutcome::Unavailable);
        QCOMPARE(Texts(Result),
                 QStringList{"Kirjautumissalasanan tarkistimen vastausta ei saatu."});
    }

    // A helper killed while it checks leaves the password unchecked.
    void KilledMidCheck() {
        const QString PidFile = m_dir.filePath(QStringLiteral("pid"));
        qputenv("PID_FILE", PidFile.toUtf8());
        const std::string Path =
            Script(QStringLiteral("hanging"), "echo $$ > \"$PID_FILE.new\"; "
                                              "mv \"$PID_FILE.new\" \"$PID_FILE\"; exec sleep 60");
        TLoginPasswordCheck Check(Path);
        auto Report = std::make_shared<TReport>();
        Check.Start("a", [Report](TCheckResult Result) {
            ++Report->calls;
            Report->result = std::move(Result);
        });
        qunsetenv("PID_FILE");
        QVERIFY(Check.Running());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(PidFile), 10000);
        const pid_t Helper = ReadFile(PidFile).trimmed().toInt();
        QVERIFY(Helper > 0);
        QVERIFY(!Report->result);
        QCOMPARE(::kill(Helper, SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Report->result.has_value(), 10000);
        QCOMPARE(Report->calls, 1);
        QCOMPARE(Report->result->outcome, TCheckOutcome::Unavailable);
        QCOMPARE(Texts(*Report->result),
                 QStringList{"Kirjautumissalasanan tarkistin keskeytyi (signaali 9)."});
        QVERIFY(!Check.Running());
    }

    // A check that ends before its helper takes the helper with it, and reports nothing.
    void DestroyedMidCheck() {
        const QString PidFile = m_dir.filePath(QStringLiteral("pid2"));
        qputenv("PID_FILE", PidFile.toUtf8());
        const std::string Path =
            Script(QStringLiteral("hanging2"), "echo $$ > \"$PID_FILE.new\"; "
                                               "mv \"$PID_FILE.new\" \"$PID_FILE\"; exec sleep 60");
        auto Report = std::make_shared<TReport>();
        pid_t Helper = 0;
        {
            TLoginPasswordCheck Check(Path);
            Check.Start("a", [Report](TCheckResult) { ++Report->calls; });
            qunsetenv("PID_FILE");
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(PidFile), 10000);
            Helper = ReadFile(PidFile).trimmed().toInt();
            QVERIFY(Helper > 0);
        }
        // Ended and reaped: the process id is free.
        QCOMPARE(::kill(Helper, 0), -1);
        QCOMPARE(errno, ESRCH);
        QTest::qWait(50);
        QCOMPARE(Report->calls, 0);
    }
};

QTEST_GUILESS_MAIN(TLoginPasswordCheckTest)
#include "LoginPasswordCheckTest.moc"
