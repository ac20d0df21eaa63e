"""The WiX forms of one cookbook recipe against its rule files (cases/cookbook.sh calls it).

    cookbook_wix.py RECIPE_DIR WIX4_BLOCK WIX3_BLOCK

RECIPE_DIR holds the recipe's rule files as the kit reads them (QZ_LinemendSet.idt,
QZ_Linemend.idt and, when the recipe has one, Property.idt). Each WiX block must give exactly the
same rows: v4 as CustomTableRef rows with Value attributes, v3 as CustomTable rows with element
text, a null field left out, and the same Property rows, except that ProductVersion is the
package's Version in WiX and that the WiX MsiHiddenProperties also names the three actions the
kit's fragment hides (a package with its own list drops the fragment's element). Prints each
difference and exits 1 when there is one.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

NAMESPACES = {"v4": "http://wixtoolset.org/schemas/v4/wxs", "v3": "http://schemas.microsoft.com/wix/2006/wi"}
KIT_HIDDEN = "QZ_LinemenderConfig;QZ_LinemenderRollback;QZ_LinemenderCommit"
IDT_ESCAPES = {"\x10": "\t", "\x11": "\r", "\x19": "\n"}


def idt_value(field):
    return "".join(IDT_ESCAPES.get(c, c) for c in field)


def read_idt(path):
    """(columns, rows): each row the dict of its non-null fields."""
    with open(path, encoding="utf-8", newline="") as f:
        lines = [line.rstrip("\r\n") for line in f]
    columns = lines[0].split("\t")
    rows = []
    for line in lines[3:]:
        if not line:
            continue
        fields = line.split("\t")
        rows.append({c: idt_value(v) for c, v in zip(columns, fields) if v != ""})
    return columns, rows


def wix_rows(root, ns, version, table, problems):
    element = "CustomTableRef" if version == "v4" else "CustomTable"
    other = "CustomTable" if version == "v4" else "CustomTableRef"
    if root.findall(f"w:{other}", ns):
        problems.append(f"WiX {version}: {other} belongs to the other syntax")
    rows = []
    for table_element in root.findall(f"w:{element}[@Id='{table}']", ns):
        for row in table_element.findall("w:Row", ns):
            fields = {}
            for data in row.findall("w:Data", ns):
                column = data.get("Column")
                if version == "v4":
                    if (data.text or "").strip():
                        problems.append(f"WiX v4: {table}.{column} has element text; v4 takes Value")
                    value = data.get("Value")
                else:
                    if data.get("Value") is not None:
                        problems.append(f"WiX v3: {table}.{column} has a Value attribute; v3 takes element text")
                    value = data.text or ""
                if value:
                    fields[column] = value
            rows.append(fields)
    return rows


def wix_properties(root, ns):
    return [(p.get("Id"), p.get("Value") or "") for p in root.findall("w:Property", ns)]


def expected_properties(idt_rows):
    expected = []
    for row in idt_rows:
        name, value = row.get("Property", ""), row.get("Value", "")
        if name == "ProductVersion":
            continue
        if name == "MsiHiddenProperties":
            value = value + ";" + KIT_HIDDEN
        expected.append((name, value))
    return expected


def check(recipe_dir, block, version, problems):
    ns = {"w": NAMESPACES[version]}
    with open(block, encoding="utf-8") as f:
        snippet = f.read()
    try:
        root = ElementTree.fromstring(f'<Fragment xmlns="{NAMESPACES[version]}">{snippet}</Fragment>')
    except ElementTree.ParseError as error:
        problems.append(f"WiX {version}: not well-formed XML: {error}")
        return
    for table in ("QZ_LinemendSet", "QZ_Linemend"):
        columns, rows = read_idt(os.path.join(recipe_dir, table + ".idt"))
        got = wix_rows(root, ns, version, table, problems)
        for fields in got:
            for column in fields:
                if column not in columns:
                    problems.append(f"WiX {version}: {table} has no column {column}")
        if got != rows:
            problems.append(f"WiX {version}: the {table} rows differ from the rule file:\n"
                            f"  rule file: {rows!r}\n  WiX:       {got!r}")
    property_file = os.path.join(recipe_dir, "Property.idt")
    idt_properties = read_idt(property_file)[1] if os.path.exists(property_file) else []
    expected, got = expected_properties(idt_properties), wix_properties(root, ns)
    if got != expected:
        problems.append(f"WiX {version}: the Property rows differ:\n  expected: {expected!r}\n  WiX:      {got!r}")


def main():
    recipe_dir, wix4, wix3 = sys.argv[1:4]
    problems = []
    check(recipe_dir, wix4, "v4", problems)
    check(recipe_dir, wix3, "v3", problems)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
