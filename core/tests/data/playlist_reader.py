#!/usr/bin/env python3
# A second, independent reader of the playlist files the tests write: PLS
# through configparser, XPL through ElementTree. One line per entry, each
# field as the hexadecimal of its UTF-8 bytes, fields separated by tabs:
#   PLS: file, title, artist, length
#   XPL: URL, Title, Artist, Duration_Type, Duration, ScanCompletedness, then
#        each token as name and value
import configparser
import sys
import xml.etree.ElementTree as ET


def emit(fields):
    print("\t".join(f.encode("utf-8").hex() for f in fields))


def read_pls(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    section = parser["Playlist"]
    for n in range(1, int(section["NumberOfEntries"]) + 1):
        emit([section.get("File%d" % n, ""), section.get("Title%d" % n, ""),
              section.get("Artist%d" % n, ""), section.get("Length%d" % n, "")])


def read_xpl(path):
    root = ET.parse(path).getroot()
    assert root.tag == "xpl", root.tag
    for entry in root.findall("Entry"):
        fields = [entry.findtext(name, "") for name in
                  ("URL", "Title", "Artist", "Duration_Type", "Duration", "ScanCompletedness")]
        for token in entry.findall("Token"):
            fields += [token.get("Name", ""), token.text or ""]
        emit(fields)


{"pls": read_pls, "xpl": read_xpl}[sys.argv[1]](sys.argv[2])
