"""Message boxes of a running saver: they come up above the override-redirect saver window, take
the keys the saver holds, and the saver's grabs come back when they close. The caption is the
application title; CR breaks lines; the error report appends its full stop; an exception that
escapes an event handler becomes the error report and the program goes on."""

import os
import sys
from tksession import Session, LineProcess, Failure, main_guard, other_client, wait_until

probe_path = sys.argv[1]
TITLE = os.path.basename(probe_path)
RED = (255, 0, 0)
NO_ICON, WARNING, CRITICAL = "0", "2", "3"


def check(cond, what):
    if not cond:
        raise Failure(what)


def box_geometry(s, window):
    out = s.run(["xwininfo", "-id", str(window)]).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def answer_box(s, p, command, expected_box, reply="closed", key="Return", title=TITLE):
    p.send(command)
    box = p.expect("box|")
    check(box == expected_box, f"{command}: {box}")
    window = s.wait_for_window("^" + title + "$")
    saver = int(p.saver_id)
    # The box is above the saver: drawn over it and higher in the stacking order.
    order = s.stacking_order()
    check(order.index(window) < order.index(saver), "the box is stacked above the saver")
    x, y, w, h = box_geometry(s, window)
    wait_until("the box drawn over the red saver", lambda: s.pixel(x + w // 2, y + h // 2) != RED)
    # The keyboard is the box's now.
    wait_until("the box to take the keyboard",
               lambda: other_client(s, "grab-keyboard") == "1")
    s.xdotool("key", key)
    p.expect("boxclosed")
    if reply:
        check(p.expect(reply.split()[0]) == reply, f"{command}: the reply {reply!r}")
    wait_until("the saver's grabs back",
               lambda: p.ask("grabbed", "grabbed") == "grabbed 1 1")


def test():
    with Session(audio=False) as s:
        p = LineProcess(s, [probe_path])
        p.expect("ready")
        p.saver_id = p.ask("saver 255 0 0", "saver").split()[1]
        check(p.ask("grab", "grab") == "grab 1", "keyboard grab")
        check(p.ask("capture", "capture") == "capture 1", "pointer grab")
        check(p.ask("cursor 0", "cursor") == "cursor -1", "cursor hidden")

        answer_box(s, p, r"message Kuva\rei latautunut", f"box|{TITLE}|Kuva\\nei latautunut|{NO_ICON}")
        answer_box(s, p, "error Bad thing", f"box|{TITLE}|Bad thing.|{CRITICAL}")
        answer_box(s, p, "error Ends here.", f"box|{TITLE}|Ends here.|{CRITICAL}")
        # Thrown out of an event handler: reported, and the program goes on.
        answer_box(s, p, "throw Running with unknown display resolution",
                   f"box|{TITLE}|Running with unknown display resolution.|{CRITICAL}",
                   reply=None)
        check(p.ask("getmode", "") != "", "the probe still answers")
        # The picture library's warning boxes.
        for key, answer in (("Return", "answer 1"), ("Escape", "answer 0")):
            answer_box(s, p, "warning Corrupt JPEG data", f"box|JPG Warning|Corrupt JPEG data|"
                       f"{WARNING}", reply=answer, key=key, title="JPG Warning")
        check(p.ask("cursor 1", "cursor") == "cursor 0", "cursor counter back at 0")

        # Without a running saver a box takes no grab.
        check(p.ask("ungrab", "grab") == "grab 0", "keyboard grab let go")
        p.ask("release", "ok")
        p.send("message Asetukset tallennettu")
        p.expect("box|")
        window = s.wait_for_window("^" + TITLE + "$")
        check(other_client(s, "grab-keyboard") == "0", "the keyboard stays free")
        s.xdotool("windowfocus", "--sync", str(window))
        s.xdotool("key", "Return")
        p.expect("closed")
        check(p.quit() == 0, "the probe ends cleanly")


main_guard(test)
