#!/usr/bin/env python3
"""Writes a copy of a Thaana font that Qt accepts for Thaana text.

Qt 6.4 takes a font for a script that needs shaping only when the font's GSUB
table lists that script. Debian 12's Noto Sans Thaana 2.000 positions its marks
in GPOS and has no GSUB at all, so Qt passes it over and Dhivehi shows as boxes.
The copy gains a GSUB that lists the script `thaa` with no features and no
lookups: it substitutes nothing, and the shaping stays in the font's GPOS.

Usage: derive_thaana_font.py SOURCE.ttf OUTPUT.ttf

The copy keeps the original's names, and that is what makes it work: loaded
into the program, it takes the place of Debian's file of the same family and
style, so Qt's fallback, which asks fontconfig for Thaana fonts and is offered
Noto Sans Thaana first, takes the copy at once. Under a family name of its own
it came 116th in that list, and Qt warned on standard error of each of the 115
fonts before it. (Noto reserves no font name, so the SIL Open Font License
lets a modified version keep it.)
"""

import sys

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables

SCRIPT = "thaa"


def empty_gsub_for(script_tag):
    language_system = otTables.DefaultLangSys()
    language_system.LookupOrder = None
    language_system.ReqFeatureIndex = 0xFFFF  # no required feature
    language_system.FeatureIndex = []
    language_system.FeatureCount = 0

    script = otTables.Script()
    script.DefaultLangSys = language_system
    script.LangSysRecord = []
    script.LangSysCount = 0

    record = otTables.ScriptRecord()
    record.ScriptTag = script_tag
    record.Script = script

    table = otTables.GSUB()
    table.Version = 0x00010000
    table.ScriptList = otTables.ScriptList()
    table.ScriptList.ScriptRecord = [record]
    table.ScriptList.ScriptCount = 1
    table.FeatureList = otTables.FeatureList()
    table.FeatureList.FeatureRecord = []
    table.FeatureList.FeatureCount = 0
    table.LookupList = otTables.LookupList()
    table.LookupList.Lookup = []
    table.LookupList.LookupCount = 0

    gsub = newTable("GSUB")
    gsub.table = table
    return gsub


def main(arguments):
    if len(arguments) != 3:
        sys.stderr.write("usage: %s SOURCE.ttf OUTPUT.ttf\n" % arguments[0])
        return 2
    source, output = arguments[1:]
    # The source's own time stamp, not the build's, so that a rebuild gives the same bytes.
    font = TTFont(source, recalcTimestamp=False)
    if "GSUB" in font:
        listed = [record.ScriptTag for record in font["GSUB"].table.ScriptList.ScriptRecord]
        if SCRIPT not in listed:
            sys.stderr.write("%s: its GSUB lists %s but not %s\n" % (source, listed, SCRIPT))
            return 1
        # A later Noto Sans Thaana (3.001 has one) needs nothing added.
        font.save(output)
        return 0
    positioned = [record.ScriptTag for record in font["GPOS"].table.ScriptList.ScriptRecord] if "GPOS" in font else []
    if SCRIPT not in positioned:
        sys.stderr.write("%s: its GPOS does not position %s, so nothing would shape it\n" % (source, SCRIPT))
        return 1
    font["GSUB"] = empty_gsub_for(SCRIPT)
    # The original's digital signature does not cover the added table.
    if "DSIG" in font:
        del font["DSIG"]
    font.save(output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
