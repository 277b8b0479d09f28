#!/usr/bin/python3
"""zeplod --json on every committed capture: the document validates against
docs/report-json.schema.json and agrees with the report DOS printed (the
capture's .report) on every figure both hold.
   check_json.py ZEPLOD SCHEMA CAPTURE_DIR"""
import glob
import json
import os
import re
import subprocess
import sys

import jsonschema

zeplod, schema_path, capture_dir = sys.argv[1:4]
schema = json.load(open(schema_path))
jsonschema.Draft202012Validator.check_schema(schema)

ROW = re.compile(r"^ ([0-9A-F]{4}) {5}([0-9A-F]{4}) +(\d+) +(N/A|[0-9A-F]{4})   (.{11})")
failures = []


def check(name, what, want, got):
    if want != got:
        failures.append(f"{name}: {what}: the report says {want!r}, the JSON {got!r}")


def figure(name, lines, label, count, unit="k?"):
    """The numbers on the line that starts with `label`, or None without one."""
    for line in lines:
        if line.strip().startswith(label):
            numbers = [int(n) for n in re.findall(r"(\d+)" + unit + r"(?:\s|$|-)", line[line.index(label) + len(label):] + " ")]
            return numbers[:count]
    return None


def yes_no(lines, label):
    for line in lines:
        if line.strip().startswith(label):
            return line.rstrip().endswith("YES")
    return None


captures = sorted(glob.glob(os.path.join(capture_dir, "*.json")))
if not captures:
    sys.exit(f"no captures in {capture_dir}")
for image in captures:
    name = os.path.basename(image)
    run = subprocess.run([zeplod, "--machine", image, "--json"], capture_output=True)
    if run.returncode != 0:
        failures.append(f"{name}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
        continue
    doc = json.loads(run.stdout)
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(doc), key=str)
    for e in errors:
        failures.append(f"{name}: schema: {'/'.join(map(str, e.path))}: {e.message}")

    # With /P the owners' table too: every paragraph of conventional memory
    # once, and the upper column the summary's UMB figures.
    run = subprocess.run([zeplod, "--machine", image, "--json", "/P"], capture_output=True)
    with_p = json.loads(run.stdout)
    for e in sorted(jsonschema.Draft202012Validator(schema).iter_errors(with_p), key=str):
        failures.append(f"{name} /P: schema: {'/'.join(map(str, e.path))}: {e.message}")
    p, u = with_p["programs"], with_p["summary"]["umb"]
    check(name, "/P conventional", int(with_p["top_of_conventional"], 16) * 16, p["conventional_bytes"])
    check(name, "/P upper", u["total_bytes"] if u else 0, p["upper_bytes"])
    check(name, "/P free upper", u["free_bytes"] if u else 0,
          sum(o["upper_bytes"] for o in p["owners"] if o["kind"] == "free"))
    if doc["programs"] is not None:
        failures.append(f"{name}: a table of owners without /P")

    report_path = image[: -len(".json")] + ".report"
    if not os.path.exists(report_path):
        continue
    text = open(report_path, "rb").read().decode("cp437").replace("\f", "")
    lines = text.split("\r\n")

    # The map: the same rows in the same order, field by field.
    rows = [m for m in map(ROW.match, lines) if m and "N/A" != m.group(1)]
    check(name, "number of map rows", len(rows), len(doc["rows"]))
    for m, row in zip(rows, doc["rows"]):
        where = f"row {m.group(1)}"
        check(name, where + " segment", m.group(1), row["shown_segment"])
        check(name, where + " owner", m.group(2), row["owner"])
        check(name, where + " bytes", int(m.group(3)), row["bytes"])
        check(name, where + " parent", None if m.group(4) == "N/A" else m.group(4), row["parent"])
        check(name, where + " type", m.group(5).rstrip(), row["type"])
        rest = lines[lines.index(m.string)][45:]
        line_end = row["owner_name"] + (row["command_line"] or {"shown": ""})["shown"]
        check(name, where + " owner name and command line", rest.removeprefix("    "), line_end)

    s = doc["summary"]
    check(name, "available conventional", figure(name, lines, "Available Conventional (CNV) Memory", 1, " bytes"),
          [s["conventional"]["available_bytes"]])
    check(name, "current environment", figure(name, lines, "+ Current Environment", 1, " bytes"),
          [s["conventional"]["environment_bytes"]])
    check(name, "total", figure(name, lines, "Total", 1, " bytes"), [s["conventional"]["total_bytes"]])
    x = s["xms"]
    check(name, "XMS memory", figure(name, lines, "XMS Memory  (Total-Used-Avail-Largest)", 4),
          x and [x["total_kb"], x["used_kb"], x["free_kb"], x["largest_kb"]])
    check(name, "XMS handles", figure(name, lines, "XMS Free Memory Handles", 1, ""), x and [x["free_handles"]])
    u = s["umb"]
    check(name, "UMB memory", figure(name, lines, "UMB Memory  (Total-Used-Avail-Largest)", 4, " ?"),
          u and [u["total_bytes"], u["used_bytes"], u["free_bytes"], u["largest_bytes"]])
    e = s["extended"]
    check(name, "extended memory", figure(name, lines, "Std Extended Memory (Total-Used-Avail)", 3),
          e and [e["total_kb"], e["used_kb"], e["available_kb"]])
    for label, key in (("DOS List of Lists Location", "list_of_lists"), ("SHELL Location", "shell")):
        line = next(l for l in lines if label in l)
        check(name, label, line.split(label)[1].split()[0:3:2], [s[key]["area"], s[key]["segment"]])

    # The probe's facts the sections print.
    if doc["xms"]:
        line = next(l for l in lines if "XMS Ver. " in l)
        check(name, "XMS version", re.findall(r"Ver\. (\S+) - Rev\. (\S+) - XMM Control Vector (\S+)", line)[0],
              (doc["xms"]["version"], doc["xms"]["revision"], doc["xms"]["entry"]))
        check(name, "A20", yes_no(lines, "A20 = Line Enabled"), doc["a20_enabled"])
    usage = re.findall(r"DOS HMA Usage +(\d+) bytes", text)
    check(name, "DOS HMA usage", [int(u) for u in usage], [doc["hma"]["dos_bytes"]] if doc["hma"]["dos_bytes"] is not None else [])
    available = re.findall(r"HMA = Memory Available     -      (YES| NO)", text)
    check(name, "HMA available", [a == "YES" for a in available],
          [doc["hma"]["available"]] if doc["hma"]["available"] is not None else [])
    check(name, "HMA implemented", yes_no(lines, "HMA = Implemented"), doc["hma"]["exists"] if doc["xms"] else None)
    check(name, "DOS high", yes_no(lines, "DOS = HIGH"), doc["dos"]["in_hma"] if doc["xms"] else None)
    ems_error = re.findall(r" EMS error (\d+) in function (\w\w)h", text)
    check(name, "EMS error", [(int(a), b) for a, b in ems_error],
          [(doc["ems"]["error"]["status"], doc["ems"]["error"]["function"])] if doc["ems"] and doc["ems"]["error"] else [])
    handles = re.findall(r"^ {8} +(\d+) +(\d+) +(\d+) +(\d+)   -   (.*?)\r?$", text, re.M)
    check(name, "EMS handles", [(int(h), int(p), int(k), n) for h, p, _, k, n in handles],
          [(e["handle"], e["pages"], e["kb"], e["name"]) for e in doc["ems"]["handles"]] if doc["ems"] else [])
    status = re.findall(r"EMS Ver\. (\d+\.\d+) - Page Frame Seg ([0-9A-F]{4}) - EMS Size +(\d+)k", text)
    check(name, "EMS status", status,
          [(doc["ems"]["version"], doc["ems"]["page_frame"], str(doc["ems"]["total_kb"]))]
          if doc["ems"] and "version" in doc["ems"] else [])
    check(name, "no EMS line", "NO EMS driver found" in text, doc["ems"] is None)
    check(name, "no XMS line", "NO XMS driver found" in text, doc["xms"] is None)

for f in failures:
    print(f)
print(f"{len(captures)} captures, {len(failures)} disagreements")
sys.exit(1 if failures else 0)
