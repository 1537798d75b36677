#!/usr/bin/env bash
# korvane-panel on hostile and careless input: every case must end with its
# documented exit code and message, never with a signal, and write nothing
# but what it may (its --out folder, its trace).
#   hostile_inputs.sh PROGRAM MODULE SOURCE_DIR [RESOURCES]
# RESOURCES is the Windows build's Korvane.dll; without it the cases that
# draw are skipped.
set -uo pipefail
program=$(realpath "$1") module=$(realpath "$2") source=$(realpath "$3")
resources=${4:+$(realpath "$4")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect EXIT REGEX ARGS...: runs the program in $work and checks its exit
# code, that no signal ended it, and that its output matches REGEX.
expect() {
  local want=$1 pattern=$2
  shift 2
  local output code
  output=$(timeout 60 "$program" "$@" 2>&1 </dev/null)
  code=$?
  if ((code >= 124)); then
    fail "korvane-panel $* ended by a signal or timeout (exit $code): $output"
  elif ((code != want)); then
    fail "korvane-panel $* exited $code, expected $want: $output"
  elif ! grep -Eq -- "$pattern" <<<"$output"; then
    fail "korvane-panel $* printed '$output', which does not match '$pattern'"
  fi
}

mkdir folder
printf 'place RadioAdf\ncycle\n' >t.scenario
printf 'place RadioAdf\ncycle\nexpect RadioAdf 2 text "x"\n' >fails.scenario
cp t.scenario t.scenario.kept
head -c 30000 "$module" >cut.so
printf 'repeat 100000000\n repeat 100000000\n  cycle 1\n end\nend\n' >endless.scenario
printf 'repeat 100000000\n repeat 100000000\n end\nend\n' >empty-loop.scenario
printf 'cycle\nsnapshot Window00 ../escaped.png\n' >escape.scenario
printf 'cycle\nsnapshot Window00 /tmp/korvane-escaped-%s.png\n' "$$" >absolute.scenario
printf 'place RadioAdf\nbogus\x1b[31m red\n' >escapes.scenario
touch a-file

# Inputs that are no files, or files without end.
expect 2 'folder: is a directory' run folder
expect 2 '/dev/zero: longer than 16777216 bytes' run /dev/zero
# Outputs that cannot be, or would replace an input.
expect 3 'is an input of this run' run t.scenario --trace t.scenario
cmp -s t.scenario t.scenario.kept || fail "run --trace onto its input changed the input"
expect 3 'No space left on device' run t.scenario --trace /dev/full
expect 3 'folder: is a directory' run t.scenario --trace folder
# Under a file size limit of 512 bytes (with SIGXFSZ ignored, a write past
# it fails instead) the module's copy is what fails first: the run says so
# and exits 3, no part of the copy is left behind, and the trace it was to
# write has not replaced the file there. (A trace whose own write fails is
# FilesTest.AWriteThatFailsKeepsTheFileItWouldReplace.)
echo kept >good.trace
printf 'place RadioAdf\ncycle 100\n' >long.scenario
mkdir copies
output=$(trap '' XFSZ; ulimit -f 1; TMPDIR=$work/copies "$program" run long.scenario --trace good.trace 2>&1)
code=$?
((code == 3)) || fail "a module copy over the file size limit exited $code, expected 3: $output"
[[ $output == *"cannot copy"* ]] || fail "a module copy over the file size limit said: $output"
[[ $(cat good.trace) == kept ]] || fail "a run that failed replaced the trace file"
[[ -z $(ls -A copies) ]] || fail "a module copy that failed was left behind: $(ls -A copies)"
rm -rf copies
# Modules cut short or damaged, and files that are no module: each named
# as given, for what it is.
expect 3 'cut.so.*cut short' run t.scenario --module cut.so
mkfifo module.fifo
expect 3 '^korvane-panel: cannot load module.fifo: is a named pipe \(FIFO\), not a file$' \
  describe --module module.fifo
printf '%0200d\n' 0 >text.so
expect 3 '^korvane-panel: cannot load text.so: invalid ELF header$' describe --module text.so
# Standard output that cannot take what is printed fails the command.
for command in describe vars --help "describe --json" "run t.scenario"; do
  # shellcheck disable=SC2086 # the command's words
  output=$(timeout 60 "$program" $command 2>&1 >/dev/full)
  code=$?
  ((code == 1)) && [[ $output == *"korvane-panel: write error: No space left on device" ]] ||
    fail "korvane-panel $command >/dev/full exited $code: $output"
  # shellcheck disable=SC2086
  output=$(timeout 60 "$program" $command 2>&1 >&-)
  code=$?
  ((code == 1)) && [[ $output == *"korvane-panel: write error: Bad file descriptor" ]] ||
    fail "korvane-panel $command >&- exited $code: $output"
done
# A reader that goes away is a write error, not a signal.
# (The second's sleep lets the reader, the builtin true, end first.)
output=$({ { sleep 1; exec "$program" vars; } | true; } 2>&1)
[[ $output == "korvane-panel: write error: Broken pipe" ]] ||
  fail "korvane-panel vars into a closed pipe printed: $output"
# Runs that would never end.
expect 2 'endless.scenario:1: .*cycles' run endless.scenario
expect 2 'empty-loop.scenario:1: ' run empty-loop.scenario
# A run killed by a signal leaves no copy of the module behind.
mkdir tmp
printf 'place RadioAdf\ncycle 100000000\n' >slow.scenario
TMPDIR=$work/tmp "$program" run slow.scenario >/dev/null 2>&1 &
slow=$!
sleep 0.5
kill -KILL $slow
wait $slow 2>/dev/null
[[ -z "$(ls tmp)" ]] && rmdir tmp || fail "a killed run left $(ls tmp) in the temporary folder"
# Control bytes of the input are shown escaped.
output=$("$program" run escapes.scenario 2>&1)
grep -q $'\x1b' <<<"$output" && fail "an error message passed ESC to the terminal: $output"
grep -Fq '\x1b' <<<"$output" || fail "the escape byte is not shown as \\x1b: $output"

# The preview's options.
expect 3 '--listen: the address must be a numeric IPv4 or IPv6 address' serve --listen ""
expect 3 '--listen: the address must be a numeric IPv4 or IPv6 address' serve --listen evil.example:8018
expect 3 '--listen: the port must be a decimal number from 0 to 65535' serve --listen 0.0.0.0:99999
expect 3 '--tls-cert and --tls-key go together' serve --tls-cert cert.pem
expect 3 '--pairings: give the file to keep the paired devices in, or none' serve --pairings ""
expect 3 '--tls-cert cert.pem: not a readable PEM certificate' serve --tls-cert cert.pem --tls-key key.pem

if [[ -n "$resources" ]]; then
  head -c 20000 "$resources" >cut.dll
  expect 2 'folder: is a directory' render --panel folder --out out
  # A panel must be a regular file: a device or a pipe is refused before it
  # is opened, never waited on.
  expect 2 '/dev/null: is a device, not a file' render --panel /dev/null --out out
  mkfifo pipe.cfg
  expect 2 'pipe.cfg: is a named pipe .FIFO., not a file' render --panel pipe.cfg --out out
  expect 2 'pipe.cfg: is a named pipe .FIFO., not a file' serve --panel pipe.cfg
  : >empty.cfg
  expect 2 'no panel.cfg, there is nothing to draw' render --panel empty.cfg --out out
  expect 3 'folder: is a directory' render --resources folder --out out
  expect 3 'cut.dll: .*cut short' render --resources cut.dll --out out
  expect 3 'cannot be the output folder: a file of that name exists' render --out a-file
  # Names the system refuses give its reason.
  ln -s loop loop
  expect 3 '^korvane-panel: loop/x: cannot be the output folder: Too many levels of symbolic links$' \
    render --out loop/x
  long=$(printf 'x%.0s' {1..300})
  expect 3 "^korvane-panel: $long/out: cannot be the output folder: File name too long\$" \
    render --out "$long/out"
  expect 3 '^korvane-panel render: --gauges: nowhere: no such folder$' render --gauges nowhere
  # The Windows module given where the native one is loaded.
  expect 3 "cannot load $resources: it is the Windows module \(a DLL\), and this native korvane-panel loads Korvane.so: to draw with its bitmaps pass it as --resources $resources, or run the Windows korvane-panel.exe \(under Wine\) to load it" \
    describe --module "$resources"
  expect 3 '--out needs the name of a folder' render --out ""
  expect 2 "escape.scenario:2: snapshot file '../escaped.png'" render --scenario escape.scenario \
    --panel "$source/examples/panel.cfg" --out out
  expect 2 "absolute.scenario:2: snapshot file '/tmp/" render --scenario absolute.scenario \
    --panel "$source/examples/panel.cfg" --out out
  [[ -e escaped.png || -e /tmp/korvane-escaped-$$.png ]] && fail "a snapshot was written outside --out"

  # A recording that could never be written is refused before anything
  # runs: a pipe (which would block the preview, or the end of a flight),
  # a device and a folder that does not exist.
  mkfifo record.fifo
  for target in record.fifo /dev/full missing/r.scenario; do
    expect 3 "^korvane-panel: --record: $target: (is a named pipe|is a device|cannot write the file: no folder missing)" \
      serve --port 0 --resources "$resources" --record "$target"
    expect 3 "^korvane-panel: --record: $target: " render --flightgear 1 --seconds 5 \
      --resources "$resources" --record "$target" --out out
  done
  # A recording replaced by a pipe while the preview runs is refused, never
  # waited on: the preview stops on SIGTERM, says what became of the
  # recording and exits 1.
  "$program" serve --port 0 --resources "$resources" --record kept.scenario >record.log 2>&1 &
  serving=$!
  for _ in $(seq 100); do [[ -s kept.scenario ]] && break; sleep 0.1; done
  [[ -s kept.scenario ]] || fail "serve --record wrote nothing in 10 s: $(cat record.log)"
  rm -f kept.scenario
  mkfifo kept.scenario
  sleep 1.5 # a write of the recording, every second, meets the pipe
  kill -TERM $serving
  for _ in $(seq 100); do kill -0 $serving 2>/dev/null || break; sleep 0.1; done
  if kill -0 $serving 2>/dev/null; then
    fail "serve --record onto a pipe did not stop within 10 s of SIGTERM"
    kill -KILL $serving
  fi
  wait $serving
  code=$?
  ((code == 1)) && grep -q '^korvane-panel: --record: kept.scenario: is a named pipe (FIFO), not a file: the session was last written at cycle [0-9]' record.log ||
    fail "serve --record onto a pipe ended with $code: $(cat record.log)"

  # Two previews on one port: the second exits 3.
  "$program" serve --port 0 --resources "$resources" >first.log 2>&1 &
  first=$!
  for _ in $(seq 100); do grep -q 'http://' first.log && break; sleep 0.1; done
  port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' first.log)
  if [[ -z "$port" ]]; then
    fail "the first preview did not start: $(cat first.log)"
  else
    expect 3 "port $port" serve --port "$port" --resources "$resources"
    # Two signals at once: the second ends it at once; either way an exit
    # code, never a signal.
    kill -TERM $first
    kill -TERM $first 2>/dev/null
  fi
  wait $first
  code=$?
  ((code == 0 || code == 1)) || fail "the preview ended with $code on two SIGTERMs: $(cat first.log)"

  # A line end in the panel's path is shown as \x0a: the start line stays one line.
  cp "$source/examples/panel.cfg" $'new\nline.cfg'
  "$program" serve --port 0 --resources "$resources" --panel $'new\nline.cfg' >named.log 2>&1 &
  named=$!
  for _ in $(seq 100); do grep -q 'http://' named.log && break; sleep 0.1; done
  kill -TERM $named
  wait $named
  grep -q '^korvane-panel: preview of new\\x0aline.cfg at http://127.0.0.1:[0-9]*/' named.log ||
    fail "serve printed the panel's path with its line end: $(cat named.log)"
fi

# Nothing was written but what the cases may write.
for file in *; do
  case $file in
  folder | t.scenario | t.scenario.kept | fails.scenario | cut.so | cut.dll | endless.scenario | \
    empty-loop.scenario | escape.scenario | absolute.scenario | escapes.scenario | a-file | \
    good.trace | long.scenario | slow.scenario | out | first.log | module.fifo | loop | \
    text.so | pipe.cfg | empty.cfg | $'new\nline.cfg' | named.log | record.fifo | \
    kept.scenario | record.log) ;;
  *) fail "a file $file was written in the working folder" ;;
  esac
done

if ((failures > 0)); then
  echo "$failures hostile-input cases failed"
  exit 1
fi
echo "every hostile-input case ended as documented"
