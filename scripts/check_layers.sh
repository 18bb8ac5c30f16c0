#!/usr/bin/env bash
# Refuses every #include "x/..." that points up or sideways in the layers of
# cmake/layers.txt. A file in src/<folder>/ or tests/<folder>/ may include its
# own folder and what that folder reaches along the table's arrows;
# tests/support/ stands at runtime's place; apps/, bench/ and fuzz/ stand above
# every layer. Only tests include "support/...".
set -euo pipefail
cd "$(dirname "$0")/.."

# The architecture document shows the same table.
table=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' cmake/layers.txt)
shown=$(awk '/^```/ { if (inside) exit; start = 1; next } start && !inside && /^text:/ { inside = 1 }
             { start = 0 } inside' docs/ARCHITECTURE.md)
if [ "$table" != "$shown" ]; then
  echo "check_layers: docs/ARCHITECTURE.md does not show the table of cmake/layers.txt" >&2
  diff <(echo "$table") <(echo "$shown") >&2 || true
  exit 1
fi

files=$(find src tests apps bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# shellcheck disable=SC2086
awk '
FNR == NR {
    sub(/#.*/, "")
    if ($0 !~ /:/) next
    split($0, kv, ":")
    layer = kv[1]; gsub(/[ \t]/, "", layer)
    layers[layer] = 1
    order[++count] = layer
    below[layer] = kv[2]
    next
}
function reach(from, to, depth,    n, i, parts) {
    if (from == to) return 1
    if (depth > count) { refuse("cmake/layers.txt: the arrows run in a circle through " from); exit }
    n = split(below[from], parts, /[ \t]+/)
    for (i = 1; i <= n; ++i)
        if (parts[i] != "" && reach(parts[i], to, depth + 1)) return 1
    return 0
}
function allowed(from,    i, out) {
    out = ""
    for (i = count; i >= 1; --i) if (reach(from, order[i], 0)) out = out " " order[i]
    return out
}
function refuse(text) { print text > "/dev/stderr"; bad = 1 }
FNR == 1 {
    # The layer a file speaks for, from where it lives.
    split(FILENAME, p, "/")
    owner = ""; who = ""; tests = 0; top = 0
    if (p[1] == "src") { owner = p[2]; who = owner }
    else if (p[1] == "tests" && p[2] == "support") { tests = 1; owner = "runtime"; who = "tests/support (at runtime)" }
    else if (p[1] == "tests") { tests = 1; owner = p[2]; who = "tests/" owner }
    else top = 1
    if (!top && !(owner in layers)) {
        refuse(FILENAME ": folder \"" owner "\" is no layer of cmake/layers.txt")
        nextfile
    }
}
/^[ \t]*#[ \t]*include[ \t]*"[^"\/]+\// {
    match($0, /"[^"]+"/)
    inc = substr($0, RSTART + 1, RLENGTH - 2)
    target = inc; sub(/\/.*/, "", target)
    if (target == "support") {
        if (!tests) refuse(FILENAME ":" FNR ": #include \"" inc "\": only tests include the test support")
        next
    }
    if (!(target in layers) || top || reach(owner, target, 0)) next
    refuse(FILENAME ":" FNR ": #include \"" inc "\": " who " may not include " target \
           " (cmake/layers.txt lets it include:" allowed(owner) ")")
}
END { exit bad }
' cmake/layers.txt $files || {
    echo "check_layers: includes cross the layers of cmake/layers.txt (see above)" >&2
    exit 1
}
# Inside the database library the Jet dialect speaks no engine's words and no
# engine reaches into another, so that another engine is one more folder.
dao=src/runtime/dao
engines=$(find "$dao" -mindepth 1 -maxdepth 1 -type d ! -name jet -printf '%f\n' | sort)
bad=0
for dir in "$dao" "$dao"/*/; do
  dir=${dir%/}
  here=${dir#"$dao"}; here=${here#/}
  for engine in $engines; do
    [ "$engine" = "$here" ] && continue
    if hits=$(find "$dir" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) \
      -exec grep -Hn "#include \"runtime/dao/$engine/" {} + 2>/dev/null); then
      echo "$hits" >&2
      echo "check_layers: ${dir#src/}/ may not include the engine folder dao/$engine/" >&2
      bad=1
    fi
  done
done
[ "$bad" = 0 ] || exit 1

# Prints file:line and the reason for every line of the files that matches
# one of the rules ("extended regular expression<TAB>reason", one a line).
# Comments after // are not read.
refuse_lines() {
  local rules=$1
  shift
  [ "$#" -gt 0 ] || return 0
  RULES=$rules awk '
    BEGIN {
        n = split(ENVIRON["RULES"], lines, "\n")
        for (i = 1; i <= n; ++i) {
            if (lines[i] == "") continue
            split(lines[i], parts, "\t")
            pattern[++count] = parts[1]
            reason[count] = parts[2]
        }
    }
    {
        line = $0
        sub(/\/\/.*/, "", line)
        for (i = 1; i <= count; ++i)
            if (line ~ pattern[i]) {
                print FILENAME ":" FNR ": " reason[i] > "/dev/stderr"
                bad = 1
                break
            }
    }
    END { exit bad }
  ' "$@"
}

# A std::filesystem::path made from a std::string, or read back as one into
# the system's text, takes each byte for a character on Windows: paths cross
# to and from text only through text/host_path.h.
helper="use toHostPath, fromHostPath or hostPathUtf8 of text/host_path.h"
path_rules=$(printf '%s\t%s\n' \
  '(^|[^A-Za-z0-9_])(fromUtf8|fromCp1252|T|Text)\(([^()"]|"([^"\\]|\\.)*"|\(([^()]|\([^()]*\))*\))*\.(generic_)?string\(\)' \
  "a path read with .string() into text: $helper" \
  '(\.|generic_)u8string\(\)' \
  "a path read with .u8string(): $helper" \
  '(^|[^A-Za-z0-9_])path([[:blank:]]+[A-Za-z_][A-Za-z0-9_]*)?[[:blank:]]*[({][[:blank:]]*toUtf8\(' \
  "a path made from toUtf8(): $helper" \
  '\.(generic_)?string\(\)[[:blank:]]*\+[[:blank:]]*"[-.~]' \
  "a path made longer as a std::string: use path operations (+=, /) or $helper")
path_files=$(find src apps tests bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) \
  ! -path src/text/host_path.h ! -path src/text/host_path.cpp | sort)
# shellcheck disable=SC2086
refuse_lines "$path_rules" $path_files || {
  echo "check_layers: paths cross to text outside text/host_path.h (see above)" >&2
  exit 1
}

# Each system's calls stay in its backends: Win32 in win32_* files, POSIX in
# posix_* files. The bus face (src/automation/) is Linux's alone; tests may
# use POSIX where they run on Linux only.
win32_rules=$(printf '%s\t%s\n' \
  '#[[:blank:]]*include[[:blank:]]*<(windows|winbase|winsock2|shellapi|shlobj|shlwapi|io|direct)\.h>' \
  "a Win32 header outside the win32_* files" \
  '(^|[^A-Za-z0-9_])(CreateFileW|GetLastError|CloseHandle|MultiByteToWideChar|WideCharToMultiByte|SHFileOperationW|GetModuleFileNameW|_wgetenv|_wfopen|_wstat)[[:blank:]]*\(' \
  "a Win32 call outside the win32_* files")
posix_rules=$(printf '%s\t%s\n' \
  '#[[:blank:]]*include[[:blank:]]*<(unistd|fcntl|pwd|dirent|spawn|poll|dlfcn|termios)\.h>' \
  "a POSIX header outside the posix_* files" \
  '#[[:blank:]]*include[[:blank:]]*<sys/' \
  "a POSIX header outside the posix_* files" \
  '(^|[^A-Za-z0-9_])(fork|geteuid|getuid|getpid|lstat|localtime_r|gmtime_r|setenv|unsetenv|mkdtemp|waitpid|execvp|pathconf|renameat2|isatty)[[:blank:]]*\(' \
  "a POSIX call outside the posix_* files")
win32_files=$(find src apps tests -type f \( -name '*.h' -o -name '*.cpp' \) ! -name 'win32_*' | sort)
# A win32_* file may include the C runtime's <fcntl.h> (_O_BINARY), which is
# Microsoft's, not POSIX.
posix_files=$(find src -path src/automation -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) \
  ! -name 'posix_*' ! -name 'win32_*' -print | sort)
# <windows.h> defines macros (PostMessage, CopyFile, min, max...) that would
# rename ours in every file including the header: no header includes it.
win32_headers=$(printf '%s\t%s\n' \
  '#[[:blank:]]*include[[:blank:]]*<(windows|winbase|winsock2|shellapi|shlobj|shlwapi)\.h>' \
  "a Win32 header included in a header: include it in the win32_*.cpp file")
system_bad=0
# shellcheck disable=SC2086
refuse_lines "$win32_rules" $win32_files || system_bad=1
# The one exception: the COM face's base of its automation objects, a
# template over COM's own types, which only the face's sources include (after
# the headers whose names the macros would rename).
com_base=src/com/win32_automation_object.h
# shellcheck disable=SC2046
refuse_lines "$win32_headers" $(find src apps tests -type f -name 'win32_*.h' ! -path "$com_base" | sort) ||
  system_bad=1
if hits=$(grep -rln --include='*.h' --include='*.cpp' '#[[:blank:]]*include[[:blank:]]*"com/win32_automation_object.h"' \
  src apps tests bench | grep -v '^src/com/[^/]*\.cpp$'); then
  echo "$hits" | sed "s|\$|: includes $com_base, which only src/com/*.cpp may include|" >&2
  system_bad=1
fi
# shellcheck disable=SC2086
refuse_lines "$posix_rules" $posix_files || system_bad=1
if [ "$system_bad" != 0 ]; then
  echo "check_layers: system calls outside their system's backend (win32_*, posix_* files; see above)" >&2
  exit 1
fi
echo "check_layers: every include follows cmake/layers.txt and the database library's folders;" \
  "paths cross to text through text/host_path.h; system calls stay in their backends"
