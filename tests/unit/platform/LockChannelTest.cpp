#include "platform/LockChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The channel waits in the event loop of its thread: one application object for every test.
void EnsureApplication() {
    static int Argc = 1;
    static char Name[] = "test_platform";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication Application(Argc, Argv);
}

// Handles events until Done, or five seconds have passed.
bool Wait(const std::function<bool()>& Done) {
    const QDeadlineTimer Deadline(5000);
    while (!Done() && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return Done();
}

} // namespace

// Boxes go from the slideshow to the lock whole and in order, and the lock's answer comes back
// as the answer to the box.
TEST(LockChannel, BoxesAndAnswers) {
    EnsureApplication();
    int Ends[2];
    ASSERT_TRUE(TLockChannel::MakePair(Ends));
    TLockChannel Lock(Ends[0]), Slideshow(Ends[1]);
    std::vector<TBoxRequest> Seen;
    bool Answer = false;
    Lock.OnBox([&](const TBoxRequest& Request) {
        Seen.push_back(Request);
        Lock.SendAnswer(Answer);
    });
    const struct {
        TBoxRequest box;
        bool answer;
    } Cases[] = {
        {{TBoxRequest::Warning, "Tuikelo", "Kuvaa ei löydy.\rJatketaanko?", true}, false},
        {{TBoxRequest::Warning, "Tuikelo", "Kuvaa ei löydy.\rJatketaanko?", true}, true},
        {{TBoxRequest::ErrorReport, "", "", false}, true},
        {{TBoxRequest::Message, "Ääkköset ÅÄÖ", QString(300, QChar(u'ä')), false}, true},
    };
    for (const auto& C : Cases) {
        Answer = C.answer;
        EXPECT_EQ(Slideshow.Ask(C.box), C.answer);
        ASSERT_FALSE(Seen.empty());
        const TBoxRequest& Got = Seen.back();
        EXPECT_EQ(Got.kind, C.box.kind);
        EXPECT_EQ(Got.caption, C.box.caption);
        EXPECT_EQ(Got.text, C.box.text);
        EXPECT_EQ(Got.okCancel, C.box.okCancel);
    }
    EXPECT_EQ(Seen.size(), std::size(Cases));

    // Pause goes the other way.
    int Pauses = 0;
    Slideshow.OnPause([&] { ++Pauses; });
    Lock.SendPause();
    Lock.SendPause();
    EXPECT_TRUE(Wait([&] { return Pauses == 2; }));
}

// The lock gone while the slideshow waits for an answer, or before it asks: the box counts as
// Cancel, and the slideshow hears of the end.
TEST(LockChannel, TheOtherEndGone) {
    EnsureApplication();
    int Ends[2];
    ASSERT_TRUE(TLockChannel::MakePair(Ends));
    auto Lock = std::make_unique<TLockChannel>(Ends[0]);
    TLockChannel Slideshow(Ends[1]);
    bool Closed = false;
    Slideshow.OnClosed([&] { Closed = true; });
    Lock->OnBox([&](const TBoxRequest&) { QTimer::singleShot(0, [&] { Lock.reset(); }); });
    EXPECT_FALSE(Slideshow.Ask({TBoxRequest::Warning, "Tuikelo", "?", true}));
    EXPECT_TRUE(Wait([&] { return Closed; }));
    EXPECT_TRUE(Slideshow.Closed());
    EXPECT_FALSE(Slideshow.Ask({TBoxRequest::Message, "Tuikelo", "!", false}));
}

// What a slideshow sends is not trusted: datagrams of no known kind are passed over, a box
// of an unknown kind or cut short is a plain message box, a caption longer than 256 bytes or a
// text longer than 4,096 is cut there (at a whole character), and an empty datagram closes
// the channel.
TEST(LockChannel, WhateverTheSlideshowSends) {
    EnsureApplication();
    int Ends[2];
    ASSERT_TRUE(TLockChannel::MakePair(Ends));
    TLockChannel Lock(Ends[0]);
    const int Slideshow = Ends[1];
    std::vector<TBoxRequest> Seen;
    Lock.OnBox([&](const TBoxRequest& Request) {
        Seen.push_back(Request);
        Lock.SendAnswer(true);
    });
    bool Closed = false;
    Lock.OnClosed([&] { Closed = true; });
    using namespace std::string_literals;
    const std::string Sent[] = {
        "X",
        "A1",
        "P",
        "B",
        "B9",
        "B92caption",
        "B22no end of caption",
        "B11a\0b\0c"s,
        "B11" + std::string(100 * 1024, 'x'),
        "B11" + std::string(255, 'x') + "\xc3\xa4" + '\0' + std::string(4095, 'y') + "\xc3\xa4z",
    };
    for (const std::string& D : Sent)
        ASSERT_EQ(::send(Slideshow, D.data(), D.size(), MSG_NOSIGNAL), ssize_t(D.size()));
    ASSERT_TRUE(Wait([&] { return Seen.size() == 7; }));
    EXPECT_EQ(Seen[0].kind, TBoxRequest::Message); // "B": cut short
    EXPECT_EQ(Seen[1].kind, TBoxRequest::Message); // "B9"
    EXPECT_EQ(Seen[2].kind, TBoxRequest::Message); // "B92...": no such kind
    EXPECT_TRUE(Seen[2].okCancel);
    EXPECT_EQ(Seen[2].caption, "caption");
    EXPECT_EQ(Seen[3].kind, TBoxRequest::Warning);
    EXPECT_EQ(Seen[3].caption, "no end of caption");
    EXPECT_EQ(Seen[3].text, "");
    EXPECT_EQ(Seen[4].caption, "a");
    EXPECT_EQ(Seen[4].text, QString::fromLatin1("b\0c", 3));
    EXPECT_EQ(Seen[5].kind, TBoxRequest::ErrorReport);
    EXPECT_FALSE(Seen[5].okCancel);
    EXPECT_EQ(Seen[5].caption, QString(256, u'x'));
    EXPECT_EQ(Seen[6].caption, QString(255, u'x'));
    EXPECT_EQ(Seen[6].text, QString(4095, u'y'));
    EXPECT_FALSE(Closed);

    ASSERT_EQ(::send(Slideshow, "", 0, MSG_NOSIGNAL), 0);
    EXPECT_TRUE(Wait([&] { return Closed; }));
    ::close(Slideshow);
}

// A slideshow that sends box after box without waiting for the answers: the lock holds one
// box at a time, the sender waits (here: is refused) once the socket is full, and each answer
// lets the next box in. What the lock holds stays small, however many boxes are sent.
TEST(LockChannel, OneBoxAtATime) {
    EnsureApplication();
    int Ends[2];
    ASSERT_TRUE(TLockChannel::MakePair(Ends));
    TLockChannel Lock(Ends[0]);
    const int Slideshow = Ends[1];
    int Boxes = 0;
    Lock.OnBox([&](const TBoxRequest&) { ++Boxes; });
    const std::string Box = "B01Tuikelo" + std::string(1, '\0') + std::string(60 * 1024, 't');
    int Sent = 0;
    for (int I = 0; I < 3000; ++I) {
        if (::send(Slideshow, Box.data(), Box.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;
        ++Sent;
        QCoreApplication::processEvents();
    }
    EXPECT_LT(Sent, 3000);
    EXPECT_TRUE(Wait([&] { return Boxes == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Boxes, 1);
    Lock.SendAnswer(true);
    EXPECT_TRUE(Wait([&] { return Boxes == 2; }));
    ::close(Slideshow);
}

// Only a socket of datagrams named by a plain number past the standard streams is a channel;
// the variable is gone once read.
TEST(LockChannel, EndFromTheEnvironment) {
    int Ends[2];
    ASSERT_TRUE(TLockChannel::MakePair(Ends));
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    const struct {
        std::string value; // "-": unset
        int expected;
    } Cases[] = {
        {"-", -1},
        {"", -1},
        {"abc", -1},
        {std::to_string(Ends[1]) + "x", -1},
        {"2", -1},
        {"99999", -1},
        {std::to_string(Pipe[0]), -1},
        {std::to_string(Ends[1]), Ends[1]},
    };
    for (const auto& C : Cases) {
        if (C.value == "-")
            ::unsetenv(TLockChannel::EnvironmentName);
        else
            ::setenv(TLockChannel::EnvironmentName, C.value.c_str(), 1);
        EXPECT_EQ(TLockChannel::FromEnvironment(), C.expected) << '"' << C.value << '"';
        EXPECT_EQ(std::getenv(TLockChannel::EnvironmentName), nullptr) << C.value;
    }
    for (const int Fd : {Ends[0], Ends[1], Pipe[0], Pipe[1]}) ::close(Fd);
}
