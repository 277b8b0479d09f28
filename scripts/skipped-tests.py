#!/usr/bin/python3
"""The tests a ctest run skipped, one a line, each with the reason its output
gives ("SKIPPED: ..." of a script, the message of a GoogleTest skip).
   skipped-tests.py JUNIT_XML   (ctest --output-junit)"""
import sys
import xml.etree.ElementTree as ET


def reason(output):
    lines = [l.strip() for l in output.splitlines() if l.strip()]
    for l in lines:
        if "SKIPPED:" in l:
            return l.split("SKIPPED:", 1)[1].strip()
    for i, l in enumerate(lines):
        if l.endswith("Skipped") and i + 1 < len(lines):
            return lines[i + 1]
    return lines[-1] if lines else "(no reason given)"


try:
    cases = list(ET.parse(sys.argv[1]).iter("testcase"))
except (OSError, ET.ParseError, IndexError):
    sys.exit(0)
skipped = [c for c in cases if c.get("status") == "skipped" or c.find("skipped") is not None]
if skipped:
    print(f"\n{len(skipped)} test(s) skipped:")
    for c in skipped:
        print(f"  {c.get('name')}: {reason(c.findtext('system-out') or '')}")
