"""Draws the console's pictures and packs them with Main.xml into its skin archive.

    python3 pack_console_skin.py MAIN_XML OUT_ZIP [PICTURE_DIR]

The packing is the installer skin's own (same entry order, times and attributes, so the
same sources always give the same bytes); only the pictures are the console's.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "installer", "skin"))
sys.path.insert(0, HERE)

import pack_skin  # noqa: E402
from console_pictures import all_pictures  # noqa: E402

pack_skin.all_pictures = all_pictures

if __name__ == "__main__":
    sys.exit(pack_skin.main(sys.argv))
