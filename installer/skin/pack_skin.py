"""Draws the installer's pictures and packs them with Main.xml into the skin archive.

    python3 pack_skin.py MAIN_XML OUT_ZIP [PICTURE_DIR]

The archive holds "Main.xml" (deflated) and "common/NAME.png" (stored: PNG data is
already compressed), in a fixed order with fixed times and attributes, so the same
sources always give the same bytes. With PICTURE_DIR the pictures are also written
there as files, for looking at them.
"""

import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pictures import all_pictures  # noqa: E402

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def entry(name, compression):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = compression
    info.create_system = 0  # MS-DOS: no Unix mode bits
    info.external_attr = 0x20  # the archive attribute, as Windows' own zip writer sets
    return info


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    xml_path, out_path = argv[1], argv[2]
    picture_dir = argv[3] if len(argv) == 4 else None
    with open(xml_path, "rb") as f:
        xml = f.read()
    pictures = {name: canvas.png() for name, canvas in all_pictures().items()}
    temporary = out_path + ".part"
    with zipfile.ZipFile(temporary, "w") as archive:
        archive.writestr(entry("Main.xml", zipfile.ZIP_DEFLATED), xml, compresslevel=9)
        for name, data in pictures.items():
            archive.writestr(entry("common/%s.png" % name, zipfile.ZIP_STORED), data)
    os.replace(temporary, out_path)
    if picture_dir:
        os.makedirs(picture_dir, exist_ok=True)
        for name, data in pictures.items():
            with open(os.path.join(picture_dir, name + ".png"), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
