# Prints the paragraphs of a machine-readable debian/copyright file that describe files, with
# each file pattern put under `prefix` (the name of the library's source package), so that they
# sit beside the program's own `Files: *`; the header paragraph is left out. With
# part=licenses it prints the stand-alone License paragraphs instead, which keep their names.
# Usage: awk -v prefix=libedit -v part=files|licenses -f linked_copyright.awk copyright
BEGIN { RS = ""; FS = "\n" }
{
  if ($1 ~ /^Format:/) next
  if ($1 ~ /^Files:/) {
    if (part != "files") next
    in_files = 1
    for (i = 1; i <= NF; ++i) {
      line = $i
      if (i > 1 && line !~ /^[ \t]/) in_files = 0
      if (in_files) {
        head = ""
        if (line ~ /^Files:/) { head = "Files:"; line = substr(line, 7) }
        out = ""
        n = split(line, patterns, /[ \t]+/)
        for (j = 1; j <= n; ++j) {
          if (patterns[j] != "") out = out " " prefix "/" patterns[j]
        }
        line = head out
      }
      print line
    }
    print ""
  } else if ($1 ~ /^License:/ && part == "licenses") {
    print $0
    print ""
  }
}
