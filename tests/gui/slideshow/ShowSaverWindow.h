#pragma once

#include "slideshow/SaverWindow.h"

#include <QtTest>

// Shows Window and waits until it is exposed, its first activation has started the show and
// its first pictures, decoded off the interface thread, are shown; a failed wait fails the
// calling test.
inline void ShowAndActivate(TSaverWindow& Window) {
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QTRY_VERIFY(!Window.FirstActivation());
    QTRY_VERIFY(!Window.FirstPicturesDecoding());
}
