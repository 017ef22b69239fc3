"""Voice input in the real program under a private PulseAudio server whose microphone is a sine
source: the voice hotkey opens the dialog and the tray listens, Done uploads the recording to the
local test server and the transcript lands in mousepad, Cancel sends nothing, failures keep the
dialog open, and without any microphone the dialog reports the access error and closes. After
each recording no capture stream is left open."""

import os
import shutil
import subprocess
import tempfile
import unittest

from desktop_programs import Editor
from harness import (Kestro, KestroTestCase, TestProvider, active_window, end_process, require_display, wait_for,
                     window_frame, xdotool)
from pipeline_driver import PipelineDriver
from sni_host import Item, SessionBus, Watcher

DIALOG_TITLE = """
const title = document.querySelector('#voice-dialog .modal-title');
return title ? title.textContent : null;
"""

EXTENSION_OF = {"webm": "webm", "mp4": "mp4", "ogg": "ogg", "wav": "wav"}


class PulseAudio:
    """A PulseAudio server of the test's own; with_microphone adds a microphone "mic" that hears a
    440 Hz tone at half of full scale (RMS 0.35), and a speaker.

    Both are built to behave like a sound card: the tone is played into a silent sink at 48 kHz
    whose monitor is remapped into an ordinary source (the web view lists no monitors), and a
    loopback from that monitor to the speaker keeps both sinks working in 20 ms blocks. Left to
    themselves, PulseAudio's virtual devices work in blocks of up to 2 s: its sine source hands
    out its samples in 2 s bursts whatever latency its reader asks for, and an idle silent sink
    makes a new stream wait for the end of its current 2 s block. The web view's capture keeps
    only the part of a burst that arrives on time, and its audio output (which drives the page's
    audio processing) stalls, so a short recording of such devices is all silence."""

    def __init__(self, with_microphone=True):
        self.folder = tempfile.mkdtemp(prefix="kestro-pulse.")
        runtime = os.path.join(self.folder, "run")
        os.makedirs(runtime, mode=0o700)
        socket = os.path.join(self.folder, "native")
        args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "-F", "/dev/null",
                f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1"]
        if with_microphone:
            args += ["--load=module-null-sink sink_name=tone format=float32le rate=48000 channels=1",
                     "--load=module-sine sink=tone frequency=440",
                     "--load=module-remap-source master=tone.monitor source_name=mic",
                     "--load=module-null-sink sink_name=speaker",
                     "--load=module-loopback source=tone.monitor sink=speaker latency_msec=20"]
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=self.folder)
        self.log = open(os.path.join(self.folder, "pulse.log"), "wb")
        self.process = subprocess.Popen(args, env=self.env, stdout=self.log, stderr=self.log)
        self.server = "unix:" + socket
        wait_for(lambda: self.pactl("info") is not None, timeout=20, what="PulseAudio to answer")
        if with_microphone and self.pactl("set-default-source", "mic") is None:
            raise AssertionError("the microphone could not be made the default source")

    def pactl(self, *args):
        result = subprocess.run(["pactl", *args], env=dict(self.env, PULSE_SERVER=self.server),
                                capture_output=True, text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def capture_streams(self):
        """How many programs are recording a source right now (the modules' own readings of the
        tone belong to no client: their client column is "-")."""
        outputs = (self.pactl("list", "short", "source-outputs") or "").splitlines()
        return sum(1 for line in outputs if line.split("\t")[2] != "-")

    def stop(self):
        end_process(self.process)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class VoiceTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        # The class cleanups end these in the reverse order, after Kestro.
        cls.pulse = PulseAudio()
        cls.addClassCleanup(cls.pulse.stop)
        cls.provider = TestProvider()
        cls.addClassCleanup(cls.provider.stop)
        cls.bus = SessionBus()
        cls.addClassCleanup(cls.bus.stop)
        cls.watcher = Watcher(cls.bus)
        cls.addClassCleanup(cls.watcher.stop)
        super().setUpClass()
        _, service = wait_for(lambda: cls.watcher.registered and cls.watcher.registered[0],
                              what="the tray item to register")
        cls.item = Item(cls.bus.connect(), service)
        cls.driver = PipelineDriver(cls.kestro)
        cls.editor = Editor("voice")

    @classmethod
    def kestro_env(cls):
        return {"PULSE_SERVER": cls.pulse.server, "DBUS_SESSION_BUS_ADDRESS": cls.bus.address}

    @classmethod
    def tearDownClass(cls):
        cls.editor.close()
        super().tearDownClass()

    def tooltip(self):
        return self.item.property("ToolTip")[2]

    def open_and_record(self, seconds=1.0, timeout=20):
        """Presses the voice hotkey over the editor and waits until the dialog has recorded."""
        self.editor.activate()
        xdotool("key", "ctrl+alt+4")
        wait_for(lambda: self.kestro.eval(DIALOG_TITLE) == "Listening", timeout=timeout,
                 what="the dialog to listen")
        wait_for(lambda: float(self.kestro.eval(
            "return document.querySelector('#voice-dialog .mono').textContent")[:-1]) >= seconds,
                 what="the recording to run")

    def click(self, element_id):
        self.kestro.eval(f"document.getElementById('{element_id}').click(); return true;")

    def transcriptions(self):
        return self.provider.requests_to("/audio/transcriptions")

    def wait_closed(self):
        wait_for(lambda: self.kestro.eval(DIALOG_TITLE) is None, what="the dialog to close")

    def test_done_uploads_the_recording_and_pastes_the_transcript(self):
        self.driver.use_provider(self.provider.base())
        mark = self.driver.mark()
        self.open_and_record()
        self.assertEqual(self.tooltip(), "Kestro - listening")
        self.assertEqual(self.pulse.capture_streams(), 1)

        self.click("voice-done")
        wait_for(lambda: "Pasted Voice STT text into target app!" in self.driver.lines_since(mark),
                 timeout=30, what="the paste")
        upload = self.transcriptions()[-1]
        self.assertEqual(upload["order"], ["file", "model", "response_format"])
        self.assertEqual(upload["fields"], {"model": "whisper-large-v3-turbo", "response_format": "json"})
        name, container = upload["file"]["name"], upload["file"]["container"]
        self.assertIn(container, EXTENSION_OF)
        self.assertEqual(name, "recording." + EXTENSION_OF[container])
        self.assertGreater(upload["file"]["size"], 1000)

        transcript = f"transcribed {upload['file']['size']} bytes of {name}"
        wait_for(lambda: transcript in self.editor.text(), what="the transcript in the editor")
        lines = self.driver.lines_since(mark)
        self.assertIn(f'Voice Transcribed: "{transcript}"', lines)
        self.assertTrue(any(line.startswith("Voice Input Mode triggered for window ") for line in lines))
        self.wait_closed()
        wait_for(lambda: self.pulse.capture_streams() == 0, what="the microphone to be released")
        wait_for(lambda: self.tooltip() == "Kestro", what="the tray to be idle again")

    def windows_on_screen(self):
        """Our windows that the user could see: mapped and overlapping the screen."""
        root = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
        width = int(next(l for l in root.splitlines() if "Width:" in l).split(":")[1])
        height = int(next(l for l in root.splitlines() if "Height:" in l).split(":")[1])
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.kestro.process.pid)], capture_output=True, text=True)
        seen = []
        for xid in map(int, found.stdout.split()):
            x, y, w, h, mapped = window_frame(xid)
            if mapped and x < width and y < height and x + w > 0 and y + h > 0:
                seen.append((xid, x, y, w, h))
        return seen

    def test_the_hidden_main_window_records_too(self):
        self.driver.use_provider(self.provider.base())
        mark = self.driver.mark()
        self.assertEqual(self.kestro.invoke("hide_main_window"), {"ok": None})
        wait_for(lambda: not self.kestro.windows()["main"]["visible"], what="the main window to hide")
        # The page rests while the window is away: WebKit counts it as hidden and draws nothing.
        wait_for(lambda: self.kestro.eval("return document.visibilityState") == "hidden",
                 what="the hidden page to rest")
        self.assertEqual(self.windows_on_screen(), [])
        # The voice hotkey wakes it for the recording, without anything on screen.
        self.open_and_record(timeout=20)
        self.assertEqual(self.kestro.eval("return document.visibilityState"), "visible")
        self.assertFalse(self.kestro.windows()["main"]["visible"])
        self.assertEqual(self.windows_on_screen(), [])
        self.assertEqual(active_window(), self.editor.xid)
        self.assertEqual(self.tooltip(), "Kestro - listening")
        self.assertEqual(self.pulse.capture_streams(), 1)
        self.click("voice-done")
        wait_for(lambda: "Pasted Voice STT text into target app!" in self.driver.lines_since(mark),
                 timeout=30, what="the paste")
        self.assertGreater(self.transcriptions()[-1]["file"]["size"], 1000)
        wait_for(lambda: self.pulse.capture_streams() == 0, what="the microphone to be released")
        self.assertFalse(self.kestro.windows()["main"]["visible"])
        self.assertEqual(active_window(), self.editor.xid)
        wait_for(lambda: self.kestro.eval("return document.visibilityState") == "hidden",
                 what="the page to rest again once the dialog closed")

        # Shown again, the page is back in the main window, at the window's size.
        self.item.call("Activate", 0, 0)
        wait_for(lambda: self.kestro.windows()["main"]["visible"], what="the main window to show")
        main = self.kestro.windows()["main"]["xid"]
        wait_for(lambda: [seen[0] for seen in self.windows_on_screen()] == [main],
                 what="only the main window on screen")
        self.assertEqual(self.kestro.eval("return [window.innerWidth, window.innerHeight]"),
                         list(window_frame(main)[2:4]))

    def test_the_minimised_main_window_records_too(self):
        self.driver.use_provider(self.provider.base())
        main = self.kestro.windows()["main"]["xid"]
        mark = self.driver.mark()
        xdotool("windowminimize", main)
        wait_for(lambda: "Iconic" in subprocess.run(["xprop", "-id", str(main), "WM_STATE"],
                                                    capture_output=True, text=True).stdout,
                 what="the main window to be minimised")
        self.open_and_record(timeout=20)
        self.assertEqual(active_window(), self.editor.xid)

        # Restored, the window shows its page again, at the window's size, and the keys reach it.
        self.item.call("Activate", 0, 0)
        wait_for(lambda: active_window() == main, what="the main window in front")
        wait_for(lambda: [seen[0] for seen in self.windows_on_screen()] == [main],
                 what="only the main window on screen")
        self.assertEqual(self.kestro.eval("return [window.innerWidth, window.innerHeight]"),
                         list(window_frame(main)[2:4]))
        xdotool("key", "Return")
        wait_for(lambda: "Pasted Voice STT text into target app!" in self.driver.lines_since(mark),
                 timeout=30, what="the paste")
        self.assertGreater(self.transcriptions()[-1]["file"]["size"], 1000)
        self.wait_closed()

    def test_the_recording_carries_the_microphones_sound(self):
        self.driver.use_provider(self.provider.base())
        mark = self.driver.mark()
        self.open_and_record()
        self.click("voice-done")
        wait_for(lambda: "Pasted Voice STT text into target app!" in self.driver.lines_since(mark),
                 timeout=30, what="the paste")
        upload = self.transcriptions()[-1]["file"]
        self.assertEqual(upload["container"], "wav")
        # The microphone plays a tone at half of full scale (RMS 0.35), not silence.
        self.assertGreater(upload["rms"], 0.1)
        self.wait_closed()

    def test_cancel_sends_nothing(self):
        self.driver.use_provider(self.provider.base())
        before = len(self.transcriptions())
        mark = self.driver.mark()
        self.open_and_record(0.5)
        self.click("voice-cancel")
        self.wait_closed()
        wait_for(lambda: self.pulse.capture_streams() == 0, what="the microphone to be released")
        self.assertEqual(len(self.transcriptions()), before)
        self.assertFalse([line for line in self.driver.lines_since(mark)
                          if line.startswith(("Voice Transcribed", "Voice STT Error"))])

    def test_closing_while_transcribing_gives_up_the_upload_and_pastes_nothing(self):
        self.driver.use_provider(self.provider.base("hang"))
        before = len(self.transcriptions())
        mark = self.driver.mark()
        self.open_and_record(0.5)
        self.click("voice-done")
        wait_for(lambda: self.kestro.eval(DIALOG_TITLE) == "Transcribing", what="the upload")
        wait_for(lambda: len(self.transcriptions()) > before, what="the request to arrive")
        self.kestro.eval("document.querySelector('#voice-dialog .modal-close').click(); return true;")
        self.wait_closed()
        # The provider sees the connection go: nothing is left waiting on an answer.
        wait_for(lambda: self.transcriptions()[-1].get("client_left"), what="the request to end")
        self.assertFalse([line for line in self.driver.lines_since(mark)
                          if line.startswith(("Voice Transcribed", "Voice STT Error"))])

    def test_a_refused_or_empty_transcription_keeps_the_dialog_open(self):
        for mode, error in (("401", "Voice STT Error: Whisper API Error (401): "),
                            ("empty", "Voice STT Error: Failed to transcribe voice recording.")):
            with self.subTest(mode=mode):
                self.driver.use_provider(self.provider.base(mode))
                mark = self.driver.mark()
                self.open_and_record(0.5)
                self.click("voice-done")
                wait_for(lambda: any(line.startswith(error) for line in self.driver.lines_since(mark)),
                         timeout=30, what=error)
                self.assertEqual(self.kestro.eval(DIALOG_TITLE), "Starting microphone")
                wait_for(lambda: self.pulse.capture_streams() == 0, what="the microphone to be released")
                self.click("voice-cancel")
                self.wait_closed()


class LostSoundServerTest(unittest.TestCase):
    """The sound server goes away in the middle of a recording (it crashed, or was restarted)."""

    def setUp(self):
        require_display(self)
        self.pulse = PulseAudio()
        self.provider = TestProvider()
        self.kestro = Kestro(env={"PULSE_SERVER": self.pulse.server}).wait_loaded()
        self.driver = PipelineDriver(self.kestro)
        self.editor = Editor("voice-lost")

    def tearDown(self):
        self.editor.close()
        self.kestro.stop()
        self.provider.stop()
        self.pulse.stop()

    def test_what_was_recorded_is_still_transcribed_and_the_page_keeps_answering(self):
        self.driver.use_provider(self.provider.base())
        mark = self.driver.mark()
        self.editor.activate()
        xdotool("key", "ctrl+alt+4")
        wait_for(lambda: self.kestro.eval(DIALOG_TITLE) == "Listening", timeout=20,
                 what="the dialog to listen")
        wait_for(lambda: float(self.kestro.eval(
            "return document.querySelector('#voice-dialog .mono').textContent")[:-1]) >= 1.0,
                 what="the recording to run")
        end_process(self.pulse.process)
        self.kestro.eval("document.getElementById('voice-done').click(); return true;")
        # Every look at the log is a call into the page: a page that hangs fails it.
        wait_for(lambda: "Pasted Voice STT text into target app!" in self.driver.lines_since(mark),
                 timeout=30, what="the paste")
        upload = self.provider.requests_to("/audio/transcriptions")[-1]["file"]
        self.assertGreater(upload["rms"], 0.1)
        wait_for(lambda: self.kestro.eval(DIALOG_TITLE) is None, what="the dialog to close")


class NoMicrophoneTest(unittest.TestCase):
    def setUp(self):
        require_display(self)
        self.pulse = PulseAudio(with_microphone=False)
        self.kestro = Kestro(env={"PULSE_SERVER": self.pulse.server}).wait_loaded()
        self.driver = PipelineDriver(self.kestro)

    def tearDown(self):
        self.kestro.stop()
        self.pulse.stop()

    def test_no_microphone_reports_the_access_error_and_closes(self):
        xdotool("key", "ctrl+alt+4")
        wait_for(lambda: any(line.startswith("Voice STT Error: Microphone access error: ")
                             for line in self.driver.lines()), timeout=20, what="the access error")
        wait_for(lambda: self.kestro.eval(DIALOG_TITLE) is None, what="the dialog to close")


if __name__ == "__main__":
    unittest.main()
