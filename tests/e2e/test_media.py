#!/usr/bin/env python3
"""Media a game can rely on, in the real window: one row per format (WAV, Ogg Vorbis, Opus, MP3,
AAC and WebM/VP9 video), each tried from the game origin with canPlayType, decodeAudioData (audio)
and play() of a media element with sound (the game's pages may start it without a click). The files
are made here with GStreamer's gst-launch-1.0, a second of tone or of colour bars each, and served
by the fixture (tests/fixture/media_pages.py); a sound server of the test's own plays into nothing.
"""

import os
import subprocess

import harness
from harness import check

TONE = "audiotestsrc num-buffers=44 samplesperbuffer=1000 ! audio/x-raw,rate=44100 ! audioconvert"
# The files of media_pages.ROWS and the pipelines that make them.
FILES = {
    "tone.wav": f"{TONE} ! wavenc",
    "tone.ogg": f"{TONE} ! vorbisenc ! oggmux",
    "tone.opus": f"{TONE} ! audioresample ! opusenc ! oggmux",
    "tone.mp3": f"{TONE} ! lamemp3enc ! id3v2mux",
    "tone.m4a": f"{TONE} ! avenc_aac ! mp4mux faststart=true",
    "bars.webm": "videotestsrc num-buffers=30 ! video/x-raw,width=64,height=64,framerate=30/1 ! "
                 "vp9enc deadline=1 ! webmmux",
}


class MediaSession(harness.Session):
    def _start_fixture(self, extra=()):
        self.media_dir = os.path.join(self.dir, "media")
        os.makedirs(self.media_dir)
        for name, pipeline in FILES.items():
            path = os.path.join(self.media_dir, name)
            made = subprocess.run(["gst-launch-1.0", "-q", *pipeline.split(), "!", "filesink",
                                   f"location={path}"], capture_output=True, text=True)
            check(made.returncode == 0 and os.path.getsize(path) > 0,
                  f"gst-launch-1.0 could not make {name}: {made.stderr.strip()[-500:]}")
        super()._start_fixture(["--media", self.media_dir, *extra])
        server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
             "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=speakers"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(server)
        harness.wait_for(lambda: "speakers" in self.run(["pactl", "list", "short", "sinks"]), 20,
                         "the sound server's speakers")


def test(client):
    with MediaSession(client, name="media") as s:
        s.control("/root?script=media")
        s.launch()
        harness.wait_for(lambda: s.reports("media-done"), 180, "the media table")
        failures = []
        for row in s.reports("media"):
            audio = row["name"] != "WebM/VP9"
            ok = (row["canPlayType"] in ("probably", "maybe") and row["played"] and
                  (not audio or abs(row.get("decoded", 0) - 1.0) < 0.1))
            print(f"{row['name']}: canPlayType {row['canPlayType']!r}, "
                  f"decodeAudioData {row.get('decoded', row.get('decodeError', '-'))}, "
                  f"play() {'plays' if row['played'] else row.get('playError')}")
            if not ok:
                failures.append(row["name"])
        check(len(s.reports("media")) == 6, f"rows: {s.reports('media')}")
        check(not failures, f"formats that fail: {failures}; stderr: {s.stderr()[-1500:]}")


if __name__ == "__main__":
    harness.main(test)
