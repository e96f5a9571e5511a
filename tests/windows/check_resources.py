#!/usr/bin/python3
"""Reads the program resources back from a built Tonflasher.exe and fails
when any is missing or wrong: the version record, the two icons and the
manifest.

usage: check_resources.py Tonflasher.exe VERSION    (VERSION: the project's, which the record must carry)"""
import sys
import xml.etree.ElementTree as ET

try:
    import pefile
except ImportError:
    sys.exit("python3-pefile is not installed")

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
problems = []


def expect(condition, what):
    print(("ok      " if condition else "WRONG   ") + what)
    if not condition:
        problems.append(what)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    pe = pefile.PE(sys.argv[1])
    version = sys.argv[2]  # the project's own, from CMakeLists.txt

    # Version record: US English (0x0409), code page 1252.
    strings, translations = {}, []
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    for key, value in table.entries.items():
                        strings[(table.LangID.decode().upper(), key.decode())] = value.decode()
            elif entry.Key == b"VarFileInfo":
                for var in entry.Var:
                    translations += var.entry.values()

    for key, value in [("FileDescription", "Tonflasher"), ("ProductName", "Tonflasher"),
                       ("FileVersion", version), ("ProductVersion", version)]:
        got = strings.get(("040904E4", key))
        expect(got == value, "version record %s = %r (found %r)" % (key, value, got))

    translations = [t.decode() if isinstance(t, bytes) else t for t in translations]
    expect(any(t.lower().replace(" ", "") == "0x04090x04e4" for t in translations),
           "version record translation US English, code page 1252 (found %r)" % translations)

    # Icons and manifest.
    groups, icons, manifests = set(), 0, []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for item in kind.directory.entries:
            name = str(item.name) if item.name is not None else item.id
            if kind.id == RT_GROUP_ICON:
                groups.add(name)
            elif kind.id == RT_ICON:
                icons += 1
            elif kind.id == RT_MANIFEST:
                for lang in item.directory.entries:
                    manifests.append(pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size))

    expect({"IDI_ICON1", "IDI_ICON2"} <= groups, "icons IDI_ICON1 and IDI_ICON2 (found %s)" % sorted(map(str, groups)))
    expect(icons >= 1, "icon images present (%d)" % icons)
    expect(len(manifests) == 1, "one manifest (found %d)" % len(manifests))

    if manifests:
        root = ET.fromstring(manifests[0])
        level = [e for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
        expect(len(level) == 1 and level[0].get("level") == "asInvoker" and level[0].get("uiAccess") == "false",
               "manifest: level asInvoker, no UI access")
        controls = [e for e in root.iter() if e.tag.endswith("assemblyIdentity")
                    and e.get("name") == "Microsoft.Windows.Common-Controls"]
        expect(len(controls) == 1 and controls[0].get("version") == "6.0.0.0", "manifest: Common Controls 6.0.0.0")

    return 1 if problems else 0


sys.exit(main())
