#!/usr/bin/python3
"""zeplod --html on every committed capture, opened in headless Chromium, and
the DOM measured after the page's script ran:
- one rectangle per map row in the bars, each drawn in proportion to its
  size (one scale for both bars), no script error, nothing fetched;
- every block a cell of the block-by-block strip at least 8 px wide;
- every rectangle and cell of at least 60 px carries its owner's name;
- the green of the conventional bar is its free memory, the reporting
  program's own blocks included, within 2%;
- the legend lists the kinds the page draws and no other;
- the info box is empty until a block is selected; selecting one (a click,
  made by a harness script added to a copy) describes it and sets #row=N;
- the table of owners is the report's /P table, each program's line its rows.
The checks are then run on pages broken on purpose, each of which they must
catch, and on a machine whose names, command lines, description and file
name carry markup and script, which must neither stop the page's script nor
run.
   check_html.py ZEPLOD CAPTURE_DIR"""
import glob
import html.parser
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile

zeplod, capture_dir = sys.argv[1:3]
MIN_CELL_PX = 8
LABEL_PX = 60
FREE_COLOUR = "#4caf50"


class Browser:
    """One headless Chromium with a fresh profile for every page of the run,
    driven over its DevTools pipe (file descriptors 3 and 4, each message a
    JSON text ended by a NUL): starting a browser for each page took most of
    this check's time."""

    def __init__(self):
        browser = shutil.which("chromium") or sys.exit("no chromium (scripts/setup.sh installs it)")
        self.profile = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
        flags = ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-first-run", "--user-data-dir=" + self.profile.name, "--window-size=1200,900",
                 "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        commands, self.commands = os.pipe()
        self.answers, answers = os.pipe()

        def pipe_fds():
            os.dup2(commands, 3)
            os.dup2(answers, 4)

        self.process = subprocess.Popen([browser, *flags, "about:blank"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=pipe_fds, pass_fds=(3, 4))
        os.close(commands)
        os.close(answers)
        self.next_id, self.pending, self.events = 0, b"", []
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Page.enable", session=True)

    def read_message(self):
        while b"\0" not in self.pending:
            ready, _, _ = select.select([self.answers], [], [], 120)
            chunk = os.read(self.answers, 1 << 20) if ready else b""
            if not chunk:
                sys.exit("chromium stopped answering on its DevTools pipe")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=False, **params):
        """Sends one command (to the page when session is true) and returns
        its result; the events that come before it are kept for wait()."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.read_message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    sys.exit(f"chromium: {method}: {answer['error']}")
                return answer["result"]
            if "method" in answer:
                self.events.append(answer["method"])

    def wait(self, event):
        while event not in self.events:
            answer = self.read_message()
            if "method" in answer:
                self.events.append(answer["method"])
        self.events.clear()

    def dom(self, url, width):
        """The page's DOM once it has loaded, in a window `width` pixels
        wide, as --dump-dom prints it."""
        self.call("Emulation.setDeviceMetricsOverride", session=True, width=width, height=900,
                  deviceScaleFactor=1, mobile=False)
        self.events.clear()
        navigated = self.call("Page.navigate", session=True, url=url)
        if "errorText" in navigated:
            sys.exit(f"chromium could not open {url}: {navigated['errorText']}")
        self.wait("Page.loadEventFired")
        value = self.call("Runtime.evaluate", session=True, expression="document.documentElement.outerHTML",
                          returnByValue=True)
        return value["result"]["value"]

    def close(self):
        """Closes the browser as a user would; its helpers may still be
        leaving the profile as it goes, whose remains are no fault."""
        self.next_id += 1
        os.write(self.commands, json.dumps({"id": self.next_id, "method": "Browser.close"}).encode() + b"\0")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.commands)
        os.close(self.answers)
        self.profile.cleanup()


class Page(html.parser.HTMLParser):
    """The elements the checks measure, each with the bar or strip it is in
    and, for labels, cells and the info box, its text."""

    def __init__(self):
        super().__init__()
        self.rects, self.areas, self.labels, self.cells, self.legend = [], [], [], [], []
        self.body, self.fetches, self.scripts, self.handlers = {}, [], 0, []
        self.info, self.data, self.totals, self.top_lines = None, "", {}, 0
        self.bar = self.strip = None
        self.open = []  # [element dict, div depth] whose text is being gathered
        self.depth = 0
        self.in_data = self.in_owners = False
        self.owners = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        cls = a.get("class", "").split()
        self.handlers += [f"<{tag} {k}>" for k in a if k.startswith("on")]
        if tag == "script":
            self.scripts += 1
            self.in_data = a.get("id") == "page-data"
        if tag == "body":
            self.body = a
        for key in ("src", "href"):
            if key in a:
                self.fetches.append(f"<{tag} {key}={a[key]}>")
        if "style" in a:
            self.fetches.append(f"<{tag} style={a['style']}> (an inline style the page's policy refuses)")
        if tag == "svg" and "bar" in cls:
            self.bar = a.get("id")
        if tag == "rect" and ("block" in cls or "rest" in cls):
            self.rects.append(dict(a, bar=self.bar))
        if tag == "line" and "top" in cls:
            self.top_lines += 1
        if tag == "rect" and "area" in cls:
            self.areas.append(a)
        if tag == "div":
            self.depth += 1
            if "strip" in cls:
                self.strip = a.get("id")
            if "lab" in cls and "band" not in cls:
                self.labels.append(dict(a, bar=self.bar, text=""))
                self.open.append([self.labels[-1], self.depth])
            if "cell" in cls:
                self.cells.append(dict(a, strip=self.strip, text=""))
                self.open.append([self.cells[-1], self.depth])
            if a.get("id") == "info":
                self.info = dict(a, text="")
                self.open.append([self.info, self.depth])
            if "legend" in cls:
                self.open.append([{}, self.depth])
            if "total" in cls:
                self.totals[a.get("data-total") or "none"] = ""
                self.open.append([{"total": a.get("data-total") or "none"}, self.depth])
        if tag == "span" and "data-kind" in a:
            self.legend.append(a["data-kind"])
        if tag == "table" and "owners" in cls:
            self.in_owners = True
        if tag == "tr" and self.in_owners:
            self.owners.append(dict(a, cells=[]))
        if tag == "td" and self.in_owners:
            self.owners[-1]["cells"].append("")

    def handle_endtag(self, tag):
        if tag == "script":
            self.in_data = False
        if tag == "table":
            self.in_owners = False
        if tag == "div":
            if self.open and self.open[-1][1] == self.depth:
                self.open.pop()
            self.depth -= 1

    def handle_data(self, data):
        if self.in_data:
            self.data += data
        if self.in_owners and self.owners and self.owners[-1]["cells"]:
            self.owners[-1]["cells"][-1] += data
        for element, _ in self.open:
            if "text" in element:
                element["text"] += data + " "
            if "total" in element:
                self.totals[element["total"]] += data


def owner_label(row, own_psp):
    """The name a row's label must carry: its owner's, brackets left out, or
    "free" for a free block."""
    name = re.sub(r"[\[\]<>]", "", row["owner_name"]).strip()
    return "free" if row["class"] == "free" and row["owner"] != own_psp else name


def check_page(name, page, facts):
    """The faults of one page's DOM, as lines."""
    failures = []
    if page.body.get("data-drawn") != "yes":
        failures.append(f"{name}: the page's script did not finish")
    if "data-error" in page.body:
        failures.append(f"{name}: script error: {page.body['data-error']}")
    failures += [f"{name}: fetches {f}" for f in page.fetches]
    rows = facts["rows"]
    blocks = [r for r in page.rects if r["class"] == "block" and "data-row" in r]
    if sorted(int(r["data-row"]) for r in blocks) != list(range(len(rows))):
        return failures + [f"{name}: {len(blocks)} rectangles for {len(rows)} rows"]
    # Pixels per byte of the largest block: every other one on the same scale.
    drawn = [r for r in page.rects if r["class"] == "block"]
    widest = max(drawn, key=lambda r: int(r["data-bytes"]))
    scale = float(widest["data-drawn-width"]) / int(widest["data-bytes"])
    for r in drawn:
        if "data-row" in r and int(r["data-bytes"]) != rows[int(r["data-row"])]["bytes"]:
            failures.append(f"{name}: row {r['data-row']} drawn as {r['data-bytes']} bytes")
        want = int(r["data-bytes"]) * scale
        if abs(float(r["data-drawn-width"]) - want) > 0.0002 + want * 0.002:
            failures.append(f"{name}: block at {r['data-start']} of {r['data-bytes']} bytes drawn "
                            f"{r['data-drawn-width']} px, not {want:.4f}")

    cells = {int(c["data-row"]): c for c in page.cells if "data-row" in c}
    for i, row in enumerate(rows):
        cell = cells.get(i)
        if cell is None or float(cell["data-drawn-width"]) < MIN_CELL_PX - 0.01:
            failures.append(f"{name}: row {i} has no cell of {MIN_CELL_PX} px in the strip "
                            f"({cell and cell['data-drawn-width']} px)")

    labels = {(l["bar"], l["data-start"]): l for l in page.labels}
    own = facts["own_psp"]
    for element, text in [(r, labels.get((r["bar"], r["x"]), {}).get("text", "")) for r in page.rects] + \
                         [(c, c["text"]) for c in page.cells]:
        if float(element["data-drawn-width"]) < LABEL_PX or "data-row" not in element:
            continue
        want = owner_label(rows[int(element["data-row"])], own)
        if want not in text:
            failures.append(f"{name}: a rectangle of {element['data-drawn-width']} px for row {element['data-row']} "
                            f"does not say {want!r} ({text.strip()!r})")

    bar = [r for r in page.rects if r["bar"] == "conventional" and r["class"] == "block"]
    green = sum(float(r["data-drawn-width"]) for r in bar if r["fill"] == FREE_COLOUR)
    free = facts["summary"]["conventional"]["total_bytes"] + sum(
        r["bytes"] for r in rows if r["class"] == "free" and r["area"] == "conventional")
    share, want = green / (0xA0000 * scale), free / 0xA0000
    if abs(share - want) > 0.02 * want:
        failures.append(f"{name}: the conventional bar is {share:.2%} green, its free memory {want:.2%}")

    # The HMA: none drawn without one; else what DOS uses of it and the rest.
    hma = [(r["data-kind"], int(r["data-bytes"])) for r in page.rects if int(r["x"]) >= 0x100000]
    used = facts["hma"]["dos_bytes"] if facts["dos"]["in_hma"] else None
    if not facts["hma"]["exists"]:
        want_hma = []
    elif used is not None:
        want_hma = [("dos", used), ("free", 65520 - used)]
    else:  # one piece, of the kind the driver's answers give
        want_hma = [(hma[0][0] if hma else "one piece", 65520)]
    if hma != want_hma:
        failures.append(f"{name}: the HMA is drawn as {hma}, not {want_hma}")
    ems = facts["ems"]
    if ems and "free_kb" in ems:
        used = f"{sum(h['kb'] for h in ems['handles']):,} KB used"
        if used not in page.totals.get("EMS", ""):
            failures.append(f"{name}: the EMS bar does not say {used!r} as the handles do: {page.totals.get('EMS')!r}")
        one_pool = facts["xms"] and abs(facts["xms"]["free_kb"] - ems["free_kb"]) < 64
        if one_pool != ("one pool" in page.totals.get("XMS", "")):
            failures.append(f"{name}: the XMS bar says one pool {not one_pool}, the figures {one_pool}")

    kinds = {e["data-kind"] for e in page.rects + page.areas + page.cells}
    if any("data-held" in e for e in page.rects):
        kinds.add("held")
    if page.top_lines:
        kinds.add("top")
    listed = set(page.legend) - {"space"}
    if listed != kinds:
        failures.append(f"{name}: the legend lists {sorted(listed)}, the page draws {sorted(kinds)}")
    return failures


def check_owners(name, page, facts, programs):
    """The page's table of owners is the report's /P table, line for line,
    and each program's figures are its rows' (every block with its header)."""
    failures = []
    lines = [o for o in page.owners if o["cells"] and "data-kind" in o]
    got = [(o["data-kind"], o.get("data-owner"), [int(c.replace(",", "")) for c in o["cells"][1:]]) for o in lines]
    want = [(o["kind"], o["owner"], [o["conventional_bytes"], o["upper_bytes"], o["total_bytes"]])
            for o in programs["owners"]]
    if got != want:
        failures.append(f"{name}: the table of owners is {got}, the report's {want}")
    for o in programs["owners"]:
        if o["kind"] != "program":
            continue
        mine = [r for r in facts["rows"] if r["owner"] == o["owner"] and r["program"]]
        for area, key in (("conventional", "conventional_bytes"), ("upper", "upper_bytes")):
            rows = sum(r["bytes"] + 16 for r in mine if r["area"] == area)
            if rows != o[key]:
                failures.append(f"{name}: {o['name']} has {o[key]} bytes of {area} memory, its rows {rows}")
    held = [o for o in lines if o.get("data-held")]
    if held and "free when it ends" not in " ".join(held[0]["cells"]):
        failures.append(f"{name}: the reporting program's line does not say it is free when it ends")
    return failures


def load(path, width=1200):
    page = Page()
    page.feed(browser.dom("file://" + path, width))
    return page


# Added to a copy of the page (without its policy, which would refuse it):
# the info box before anything is selected, then a click on a row's cell.
HARNESS = """<script>
(function () {
  var info = document.getElementById('info');
  document.body.dataset.infoBefore = info.hidden + ':' + info.textContent.length;
  var cell = document.querySelector('.cell[data-row="ROW"]');
  cell.dispatchEvent(new MouseEvent('click', {bubbles: true}));
  document.body.dataset.hashAfter = location.hash;
  document.body.dataset.infoAfter = info.hidden ? 'hidden' : info.textContent;
})();
</script>
"""


def check_selecting(name, path, facts, work):
    text = open(path, encoding="utf-8").read()
    text = re.sub(r'<meta http-equiv="Content-Security-Policy"[^>]*>', "", text)
    row = len(facts["rows"]) // 2
    copy = os.path.join(work, "harness-" + os.path.basename(path))
    with open(copy, "w", encoding="utf-8") as f:
        f.write(text.replace("</body>", HARNESS.replace("ROW", str(row)) + "</body>"))
    body = load(copy).body
    failures = []
    if body.get("data-info-before") != "true:0":
        failures.append(f"{name}: the info box shows something before a selection ({body.get('data-info-before')})")
    if body.get("data-hash-after") != f"#row={row}":
        failures.append(f"{name}: selecting row {row} sets the hash {body.get('data-hash-after')!r}")
    after = body.get("data-info-after", "")
    want = facts["rows"][row]
    for part in (want["shown_segment"] + "h", f"{want['bytes']:,} bytes", "Segment", want["text"].strip()):
        if part not in after:
            failures.append(f"{name}: the info box of row {row} does not say {part!r}: {after!r}")
    return failures


def facts_of(image, *switches):
    return json.loads(subprocess.run([zeplod, "--machine", image, "--json", *switches], capture_output=True,
                                     check=True).stdout)


def html_of(image, out):
    subprocess.run([zeplod, "--machine", image, "--html", out], check=True)
    return out


# Pages broken on purpose, each by one substitution, and what the checks
# must then say.
BREAKAGES = [
    ("a cell below the minimum width", ("min-width: 8px;", "min-width: 0; max-width: 5px;"), "px in the strip"),
    ("a missing label", (r'(<div class="lab[^>]*data-row="ROW"><span>)[^<]*', r"\1"), "does not say"),
    ("free memory drawn as program", (r'fill="#4caf50"( [^>]*data-held)', r'fill="#1e88e5"\1'), "green"),
]


def check_breakages(name, path, facts, work):
    failures = []
    text = open(path, encoding="utf-8").read()
    widest = max(range(len(facts["rows"])), key=lambda i: facts["rows"][i]["bytes"])
    for what, (old, new), says in BREAKAGES:
        # Without the page's policy, which refuses a style sheet changed.
        text = re.sub(r'<meta http-equiv="Content-Security-Policy"[^>]*>', "", text)
        broken = re.sub(old.replace("ROW", str(widest)), new, text)
        if broken == text:
            failures.append(f"{name}: could not break the page for {what!r}")
            continue
        copy = os.path.join(work, "broken.html")
        with open(copy, "w", encoding="utf-8") as f:
            f.write(broken)
        found = check_page(name, load(copy), facts)
        if not any(says in f for f in found):
            failures.append(f"{name}: the checks do not notice {what} ({found})")
    return failures


# Markup and script in everything a page takes from a machine.
HOSTILE_TAIL = "<!--<script> </script><svg onload=document.body.dataset.pwned=1> ' \" javascript:alert(1)"
HOSTILE_DESCRIPTION = ("</script><script>document.body.dataset.pwned=2</script> <!--<script> "
                       "<img src=x onerror=document.body.dataset.pwned=3> ' \" javascript:alert(1) \u2028\u2029 &amp;")
HOSTILE_FILE = "<svg onload=document.body.dataset.pwned=4>'.json"
# A program's name is the last part of the path in its environment.
HOSTILE_NAME = "</script><svg onload=document.body.dataset.pwned=5>'\""


def check_hostile(work):
    """The capture dosbox-resident-lh with RESIDENT.COM's name (its
    environment, at D001h) and command line, the description and the file
    name made of markup."""
    one = os.path.join(work, "one.json")
    subprocess.run([zeplod, "--machine", os.path.join(capture_dir, "dosbox-resident-lh.json"), "--one-file", one],
                   check=True)
    image = json.load(open(one))
    image["description"] = HOSTILE_DESCRIPTION
    tail = HOSTILE_TAIL.encode()
    environment = b"A=1\0\0\1\0C:\\" + HOSTILE_NAME.encode() + b"\0"
    image["memory"] += [
        {"at": "D001:0000", "hex": " ".join(f"{b:02X}" for b in environment)},
        {"at": "0188:0080", "hex": " ".join(f"{b:02X}" for b in bytes([len(tail)]) + tail + b"\r")},
    ]
    path = os.path.join(work, HOSTILE_FILE)
    with open(path, "w") as f:
        json.dump(image, f)
    facts = facts_of(path)
    page_path = html_of(path, os.path.join(work, "hostile.html"))
    page = load(page_path)
    failures = []
    if page.body.get("data-drawn") != "yes" or "data-error" in page.body:
        failures.append(f"hostile names: the page's script did not run ({page.body})")
    if "data-pwned" in page.body:
        failures.append(f"hostile names: a script from the data ran ({page.body['data-pwned']})")
    if page.scripts != 2 or page.handlers:
        failures.append(f"hostile names: {page.scripts} scripts and handlers {page.handlers} in the DOM")
    data = json.loads(page.data)
    if [r["text"] for r in data["rows"]] != [r["text"] for r in facts["rows"]]:
        failures.append("hostile names: the rows the script holds are not the rows of the facts")
    if not any(HOSTILE_NAME in r["owner_name"] for r in facts["rows"]) or \
            not any(HOSTILE_TAIL[:12] in r["text"] for r in facts["rows"]):
        failures.append("hostile names: the machine does not carry the markup (the fixture is wrong)")
    return failures


failures = []
captures = sorted(glob.glob(os.path.join(capture_dir, "*.json")))
if not captures:
    sys.exit(f"no captures in {capture_dir}")
browser = Browser()
with tempfile.TemporaryDirectory() as work:
    for image in captures:
        name = os.path.basename(image)
        facts = facts_of(image)
        out = html_of(image, os.path.join(work, name + ".html"))
        programs = facts_of(image, "/P").get("programs")
        for width in (1200, 800):
            page = load(out, width)
            failures += check_page(f"{name} at {width} px", page, facts)
            if programs:
                failures += check_owners(f"{name} at {width} px", page, facts, programs)
            elif page.owners:
                failures.append(f"{name}: a table of owners the facts do not have")
        failures += check_selecting(name, out, facts, work)
        if name == "dosbox-resident-lh.json":
            failures += check_breakages(name, out, facts, work)
    failures += check_hostile(work)
browser.close()

for f in failures:
    print(f)
print(f"{len(captures)} pages, {len(failures)} faults")
sys.exit(1 if failures else 0)
