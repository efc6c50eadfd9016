/*
 * Drops input events that carry the SendEvent mark before Qt handles them. The filter tests the
 * mark first and the event type second, so unmarked input and other sent events pass on. Without
 * an application object IgnoreSentInput does nothing, and a later call can still install the
 * filter.
 */
#include "platform/SentInput.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>

namespace {

class TSentInputFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
        if (Type != "xcb_generic_event_t") return false;
        const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
        // The top bit of the type marks an event that came through SendEvent.
        if (!(Event->response_type & 0x80)) return false;
        switch (Event->response_type & 0x7F) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void IgnoreSentInput() {
    // Static because Qt keeps the pointer, not a copy, after installation.
    static TSentInputFilter Filter;
    static bool Installed = false;
    if (Installed || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installNativeEventFilter(&Filter);
    Installed = true;
}
