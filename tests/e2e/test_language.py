#!/usr/bin/env python3
"""The web view speaks the desktop's language, and the start page follows it: Spanish for es and
es-AR, English for en-US, eu and no language at all. Each row launches the client with the server
refused, reads the off notice's button from the screen ("Reintentar" is much wider than "Retry"),
then lets the server up and reads navigator.language from the root page."""

import harness
import startpage
from harness import check

# (name, environment, navigator.language expected, Spanish texts)
ROWS = [
    ("es", {"LANGUAGE": "es"}, "es", True),
    ("es-AR", {"LANG": "es_AR.UTF-8"}, "es-AR", True),
    ("en-US", {"LANG": "en_US.UTF-8"}, "en-US", False),
    ("eu", {"LANGUAGE": "eu", "LANG": "eu_ES.UTF-8"}, "eu", False),
    ("none", {"LANG": "", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""}, "en-US", False),
]

# Button widths in pixels at the style sheet's 16px font and 22px side padding: "Retry" is well
# under this, "Reintentar" well over it.
SPANISH_MIN_WIDTH = 110


def test(client):
    failures = []
    for name, env, language, spanish in ROWS:
        with harness.Session(client, name=f"language-{name}", mode="refuse") as s:
            s.launch(env=env)
            wid = s.window()
            button = startpage.wait_off(s, wid, 20)
            width = button[2] - button[0]
            if (width >= SPANISH_MIN_WIDTH) != spanish:
                failures.append(f"{name}: the Retry button is {width} px wide, so the texts are "
                                f"{'Spanish' if width >= SPANISH_MIN_WIDTH else 'English'}")
            s.set_mode("up")
            startpage.click(s, wid, button)
            report = harness.wait_for(lambda: s.reports("load"), 20, "the root page")[0]
            if report["language"] != language:
                failures.append(f"{name}: navigator.language is {report['language']!r}, "
                                f"expected {language!r}")
    check(not failures, "; ".join(failures))


if __name__ == "__main__":
    harness.main(test)
