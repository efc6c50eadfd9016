"""TWave against a PulseAudio null sink: the loop is heard past the file's end, Stop ends it at
once, a name longer than 255 characters plays whole, and a file that cannot be played, or no
audio output device, is silence with nothing reported."""

import os
import sys
from tksession import Session, LineProcess, Failure, main_guard

probe_path = sys.argv[1]
TONE_SECONDS = 1.0


def check(cond, what):
    if not cond:
        raise Failure(what)


def loop_heard(s, p, path):
    check(p.ask("wave " + path, "ok"), "wave")
    heard = s.wait_for_sound()
    # Past the end of the one-second file the sound goes on: it loops.
    s.wait_for_recorded(heard + 2.5 * TONE_SECONDS)
    level = s.rms(heard + 1.3 * TONE_SECONDS, 1.0 * TONE_SECONDS)
    check(level > 0.05, f"still sounding after the file's end (rms {level})")
    p.ask("stop", "ok")
    s.wait_for_silence(timeout=2.0)


def no_output_device():
    with Session(x="xvfb", audio=False) as s:
        s.env["PULSE_SERVER"] = "unix:" + s.path("no-sound-server")
        tone = s.path("tone.wav")
        s.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "1", "sine", "440"])
        p = LineProcess(s, [probe_path])
        p.expect("ready")
        p.ask("wave " + tone, "ok")
        check(p.ask("playing", "playing") == "playing 0", "no device: nothing plays")
        p.ask("stop", "ok")
        check(p.quit() == 0, "the probe ends cleanly")
        check(not any(l.startswith("box|") for l in p.seen), "nothing was reported")


def test():
    with Session(x="xvfb") as s:
        tone = s.path("tone.wav")
        s.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone,
               "synth", str(TONE_SECONDS), "sine", "440", "vol", "0.5"])
        # Nested directories make a full name of about 300 characters.
        deep = s.path(*(["d" * 60] * 4))
        os.makedirs(deep)
        long_name = os.path.join(deep, "a-tone-with-a-long-name.wav")
        os.link(tone, long_name)
        check(len(long_name) > 255, "the long name is longer than 255 characters")
        broken = s.path("broken.wav")
        with open(broken, "wb") as f:
            f.write(b"RIFF\x10\x00\x00\x00WAVEjunk" + bytes(64))

        s.start_recording()
        p = LineProcess(s, [probe_path])
        p.expect("ready")
        loop_heard(s, p, tone)
        loop_heard(s, p, long_name)

        for bad in (broken, s.path("missing.wav")):
            p.ask("wave " + bad, "ok")
            start = s.recorded_seconds()
            s.wait_for_recorded(start + 1.5)
            check(s.rms(start, 1.5) < 0.001, f"{os.path.basename(bad)} is silence")
        p.ask("stop", "ok")
        check(p.quit() == 0, "the probe ends cleanly")
        check(not any(l.startswith("box|") for l in p.seen), "nothing was reported")


main_guard(lambda: (test(), no_output_device()))
