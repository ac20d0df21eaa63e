# Cuts one recipe out of docs/cookbook.md for the Wine suite (cases/cookbook.sh), so that the
# suite installs exactly what the cookbook shows.
#
#   awk -v recipe=N -v out=DIR -f cookbook.awk docs/cookbook.md
#
# A recipe runs from its heading "### N. Title" to the next heading of level 2 or 3. In it, every
# fenced block with the info string "idt" is a rule file; a fenced block right after a caption line
#   Before, in `PATH`:        After, in `PATH`:        After the uninstall, in `PATH`:
# is that file's text at that moment, and the line "Before, `PATH` does not exist." says so; a
# fenced block right after "WiX v4 and later:" or "WiX v3:" gives the same rows in that syntax.
# Writes DIR/title, DIR/block.K (the blocks, in order) and DIR/manifest, one line per block:
# "idt K", "before K PATH", "after K PATH", "uninstalled K PATH", "absent - PATH", "wix4 K -" or
# "wix3 K -".
BEGIN { inside = 0; fenced = 0; caption = ""; blocks = 0; found = 0 }

function heading_number(line,    rest) {
    rest = line
    sub(/^### /, "", rest)
    if (rest !~ /^[0-9]+\. /) return -1
    sub(/\..*$/, "", rest)
    return rest + 0
}

# The path between the first pair of backquotes of a line.
function quoted_path(line,    rest) {
    rest = line
    sub(/^[^`]*`/, "", rest)
    sub(/`.*$/, "", rest)
    return rest
}

fenced {
    if ($0 ~ /^```[ \t]*$/) {
        fenced = 0
        close(block_file)
        next
    }
    print > block_file
    next
}

/^##/ {
    if (inside) inside = 0
    if ($0 ~ /^### / && heading_number($0) == recipe) {
        inside = 1
        found = 1
        title = $0
        sub(/^### [0-9]+\. /, "", title)
        print title > (out "/title")
    }
    next
}

!inside { next }

/^```/ {
    info = $0
    sub(/^```/, "", info)
    sub(/[ \t].*$/, "", info)
    blocks++
    block_file = out "/block." blocks
    printf "" > block_file
    fenced = 1
    if (info == "idt") {
        print "idt " blocks > (out "/manifest")
    } else if (caption != "") {
        print caption " " blocks " " caption_path > (out "/manifest")
    }
    caption = ""
    next
}

/^Before, `[^`]+` does not exist\.$/ { print "absent - " quoted_path($0) > (out "/manifest"); next }
/^Before, in `[^`]+`:$/ { caption = "before"; caption_path = quoted_path($0); next }
/^After, in `[^`]+`:$/ { caption = "after"; caption_path = quoted_path($0); next }
/^After the uninstall, in `[^`]+`:$/ { caption = "uninstalled"; caption_path = quoted_path($0); next }
/^WiX v4 and later:$/ { caption = "wix4"; caption_path = "-"; next }
/^WiX v3:$/ { caption = "wix3"; caption_path = "-"; next }
/^[ \t]*$/ { next }
{ caption = "" }

END {
    close(out "/manifest")
    if (!found) exit 3
}
