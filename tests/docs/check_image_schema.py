#!/usr/bin/python3
"""docs/machine-image.schema.json against the images there are: every
committed capture and case, zeplod --one-file of every capture, and the
image builder's machines (written by IMAGE_SAMPLES, with a memory file and
as one file). Then two tables made from one small image: images written
in every way the loader takes, which the schema must accept too, and broken
images, which both must refuse; so that the schema says what the loader
takes, no less and no more.
   check_image_schema.py ZEPLOD IMAGE_SAMPLES SCHEMA REPO"""
import base64
import copy
import glob
import gzip
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

zeplod, samples, schema_path, repo = sys.argv[1:5]
schema = json.load(open(schema_path))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
failures = []


def validate(name, doc):
    for e in sorted(validator.iter_errors(doc), key=str):
        failures.append(f"{name}: {'/'.join(map(str, e.path))}: {e.message}")


work = tempfile.mkdtemp()
images = sorted(glob.glob(os.path.join(repo, "tests/captures/*.json")) + glob.glob(os.path.join(repo, "tests/cases/*.json")))
for image in images:
    validate(os.path.relpath(image, repo), json.load(open(image)))

for capture in sorted(glob.glob(os.path.join(repo, "tests/captures/*.json"))):
    one = os.path.join(work, "one-" + os.path.basename(capture))
    run = subprocess.run([zeplod, "--machine", capture, "--one-file", one], capture_output=True)
    if run.returncode != 0:
        failures.append(f"--one-file of {os.path.basename(capture)}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
        continue
    validate(f"--one-file of {os.path.basename(capture)}", json.load(open(one)))

built = os.path.join(work, "built")
os.mkdir(built)
subprocess.run([samples, built], check=True, stdout=subprocess.DEVNULL)
built_images = sorted(glob.glob(os.path.join(built, "*.json")))
if not built_images:
    failures.append("the image builder wrote no image")
for image in built_images:
    validate("built " + os.path.basename(image), json.load(open(image)))

def loader_takes(doc):
    """zeplod --describe on the image: 0 when the loader takes it, 2 when not."""
    path = os.path.join(work, "case.json")
    json.dump(doc, open(path, "w"))
    return subprocess.run([zeplod, "--machine", path, "--describe"], capture_output=True).returncode


with open(os.path.join(work, "piece.bin"), "wb") as f:
    f.write(bytes(range(16)))
gzip_base64 = base64.b64encode(gzip.compress(bytes(32))).decode()

base = {
    "zeplod_machine": 1,
    "psp": "0192",
    "memory": [{"at": "0000:0000", "hex": "00 01"}],
    "calls": [{"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0005", "cf": "0"}}],
}
unusual = [
    ("hex values short and in lower case", lambda d: d.update(psp="d2", fill="0", memory=[{"at": "0:a", "hex": "ff"}])),
    ("hex pairs without blanks and across lines", lambda d: d["memory"][0].update(hex="0001\n02\t03 ")),
    ("a piece from a file, part of it", lambda d: d["memory"].append({"at": "0050:0000", "file": "piece.bin", "length": 8})),
    ("a piece carried as base64 of gzip", lambda d: d["memory"].append({"at": "0060:0000", "data": gzip_base64})),
    ("every optional part", lambda d: d.update(description="", stdout={"device_info": "d3", "fail_after": 0},
                                                 keys={"typed_ahead": [], "typed": ["0", "1b"]}, cmos={"e": "0"})),
    ("flags set, a byte register and an XMS call with a buffer", lambda d: d["calls"].extend(
        [{"int": "2f", "in": {"ah": "43"}, "out": {"al": "80", "cf": "1", "zf": "1"}},
         {"xms": "8", "out": {"ax": "0"}, "buffer": "00 01"}])),
]
broken = [
    ("an unknown key", lambda d: d.update(lenght=1)),
    ("another format version", lambda d: d.update(zeplod_machine=2)),
    ("no psp", lambda d: d.pop("psp")),
    ("a psp of five digits", lambda d: d.update(psp="01920")),
    ("a piece with two sources", lambda d: d["memory"][0].update(data="H4sI")),
    ("a piece with no source", lambda d: d["memory"][0].pop("hex")),
    ("a length without a file", lambda d: d["memory"][0].update(length=2)),
    ("hex that is not in pairs", lambda d: d["memory"][0].update(hex="0 01")),
    ("an address with no offset", lambda d: d["memory"][0].update(at="0000")),
    ("a call with int and xms", lambda d: d["calls"][0].update(xms="08")),
    ("a flag among the registers going in", lambda d: d["calls"][0]["in"].update(cf="1")),
    ("an unknown register", lambda d: d["calls"][0]["out"].update(ex="0000")),
    ("a flag that is no 0 or 1", lambda d: d["calls"][0]["out"].update(zf="2")),
    ("a CMOS register of three digits", lambda d: d.update(cmos={"100": "00"})),
    ("a negative fail_after", lambda d: d.update(stdout={"fail_after": -1})),
]
validate("the base of the tables", base)
for table, valid in ((unusual, True), (broken, False)):
    for what, change in table:
        doc = copy.deepcopy(base)
        change(doc)
        schema_says, loader_says = validator.is_valid(doc), loader_takes(doc)
        if schema_says != valid or loader_says != (0 if valid else 2):
            failures.append(f"{what}: the schema {'accepts' if schema_says else 'refuses'} it, "
                            f"zeplod --describe exits {loader_says}; both should {'take' if valid else 'refuse'} it")

for f in failures:
    print(f)
print(f"{len(images)} committed images, {len(built_images)} built, {len(unusual)} unusual and {len(broken)} broken ones: "
      f"{len(failures)} failures")
sys.exit(1 if failures else 0)
