"""Checks a built skin archive against its own Main.xml.

    python3 check_skin.py SKIN_ZIP PACK_SCRIPT MAIN_XML

Every picture the markup names is in the archive and is a PNG of the size of the
control (or row) that shows it; the rows fill the window's height exactly; and
packing again gives the same bytes.
"""

import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

IMAGE_ATTRIBUTES = ("bkimage", "normalimage", "hotimage", "pushedimage", "selectedimage")


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", data[16:24])


def element_size(element, window_width):
    if "pos" in element.attrib:
        left, top, right, bottom = (int(v) for v in element.get("pos").split(","))
        return right - left, bottom - top
    return window_width, int(element.get("height"))


def check_pictures(archive, root, failures):
    width = int(root.get("size").split(",")[0])
    names = set(archive.namelist())
    for element in root.iter():
        for attribute in IMAGE_ATTRIBUTES:
            picture = element.get(attribute)
            if picture is None:
                continue
            if picture not in names:
                failures.append("%s: %s is not in the archive" % (element.tag, picture))
                continue
            size = png_size(archive.read(picture))
            wanted = element_size(element, width)
            if tuple(size) != tuple(wanted):
                failures.append("%s %s: %s is %dx%d, the control %dx%d" % (
                    element.tag, element.get("name", ""), picture, size[0], size[1], *wanted))


def check_rows(root, failures):
    height = int(root.get("size").split(",")[1])
    rows = root.find("VerticalLayout")
    total = sum(int(row.get("height")) for row in rows)
    if total != height:
        failures.append("the rows are %d high, the window %d" % (total, height))


def check_repeatable(zip_path, pack_script, main_xml, failures):
    with tempfile.TemporaryDirectory() as folder:
        again = os.path.join(folder, "again.zip")
        subprocess.run([sys.executable, pack_script, main_xml, again], check=True)
        with open(zip_path, "rb") as a, open(again, "rb") as b:
            if a.read() != b.read():
                failures.append("packing again gave other bytes")


def main(argv):
    zip_path, pack_script, main_xml = argv[1:4]
    failures = []
    with zipfile.ZipFile(zip_path) as archive:
        root = ET.fromstring(archive.read("Main.xml"))
        check_pictures(archive, root, failures)
        check_rows(root, failures)
    check_repeatable(zip_path, pack_script, main_xml, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
