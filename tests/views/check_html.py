#!/usr/bin/python3
"""zeplod --html on every committed capture, opened in headless Chromium:
the page's own DOM, after its script ran, holds one rectangle per map row
whose drawn width is in proportion to the block's size (one scale for both
bars, ten times it in the zoomed one), no script error, and nothing fetched
from elsewhere.
   check_html.py ZEPLOD CAPTURE_DIR"""
import glob
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile

zeplod, capture_dir = sys.argv[1:3]


def chromium(*args):
    """Runs headless Chromium with a fresh profile; returns its output."""
    browser = shutil.which("chromium") or sys.exit("no chromium (scripts/setup.sh installs it)")
    with tempfile.TemporaryDirectory() as profile:
        flags = ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-first-run", "--user-data-dir=" + profile, "--window-size=1200,900"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        run = subprocess.run([browser, *flags, *args], capture_output=True, timeout=120)
    return run.stdout.decode("utf-8", "replace")


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rects, self.body, self.fetches = [], {}, []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "rect":
            self.rects.append(a)
        if tag == "body":
            self.body = a
        for key in ("src", "href"):
            if key in a:
                self.fetches.append(f"<{tag} {key}={a[key]}>")
        if "url(" in a.get("style", ""):
            self.fetches.append(f"<{tag} style={a['style']}>")


failures = []
captures = sorted(glob.glob(os.path.join(capture_dir, "*.json")))
if not captures:
    sys.exit(f"no captures in {capture_dir}")
with tempfile.TemporaryDirectory() as work:
    for image in captures:
        name = os.path.basename(image)
        facts = json.loads(subprocess.run([zeplod, "--machine", image, "--json"], capture_output=True,
                                          check=True).stdout)
        out = os.path.join(work, name + ".html")
        subprocess.run([zeplod, "--machine", image, "--html", out], check=True)
        page = Page()
        page.feed(chromium("--dump-dom", "file://" + out))
        if page.body.get("data-drawn") != "yes":
            failures.append(f"{name}: the page's script did not finish")
        if "data-error" in page.body:
            failures.append(f"{name}: script error: {page.body['data-error']}")
        failures += [f"{name}: fetches {f}" for f in page.fetches]

        blocks = [r for r in page.rects if r.get("class") == "block" and "data-row" in r]
        rows = facts["rows"]
        if sorted(int(r["data-row"]) for r in blocks) != list(range(len(rows))):
            failures.append(f"{name}: {len(blocks)} rectangles for {len(rows)} rows")
            continue
        # Pixels per byte of the largest block: every other one on the same scale.
        drawn = [r for r in page.rects if r.get("class") == "block"]
        widest = max(drawn, key=lambda r: int(r["data-bytes"]))
        scale = float(widest["data-drawn-width"]) / int(widest["data-bytes"])
        for r in drawn:
            if "data-row" in r and int(r["data-bytes"]) != rows[int(r["data-row"])]["bytes"]:
                failures.append(f"{name}: row {r['data-row']} drawn as {r['data-bytes']} bytes")
            want = int(r["data-bytes"]) * scale
            if abs(float(r["data-drawn-width"]) - want) > 0.0002 + want * 0.002:
                failures.append(f"{name}: block at {r['data-start']} of {r['data-bytes']} bytes drawn "
                                f"{r['data-drawn-width']} px, not {want:.4f}")
        for r in page.rects:
            if r.get("class") == "zoom" and int(r["data-start"]) + int(r["data-bytes"]) < 0x10000:
                want = int(r["data-bytes"]) * scale * 10
                if abs(float(r["data-drawn-width"]) - want) > 0.002 + want * 0.002:
                    failures.append(f"{name}: zoomed block at {r['data-start']} drawn {r['data-drawn-width']} px, "
                                    f"not {want:.4f}")

for f in failures:
    print(f)
print(f"{len(captures)} pages, {len(failures)} faults")
sys.exit(1 if failures else 0)
