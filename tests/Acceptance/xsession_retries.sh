#!/usr/bin/env bash
# xsession.sh against a window manager that fails: once, it is started again and the command
# runs; always, the script gives up after its tries with the server's log and a failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# A stand-in evilwm on PATH: fails while $work/failures holds more than 0, then runs the real one.
real=$(command -v evilwm) || { echo "evilwm is missing" >&2; exit 1; }
mkdir "$work/bin"
cat >"$work/bin/evilwm" <<STANDIN
#!/usr/bin/env bash
n=\$(cat "$work/failures")
if [ "\$n" -gt 0 ]; then
    echo \$((n - 1)) >"$work/failures"
    echo "stand-in: cannot open display" >&2
    exit 1
fi
exec "$real" "\$@"
STANDIN
chmod +x "$work/bin/evilwm"

echo 1 >"$work/failures"
out=$(PATH="$work/bin:$PATH" bash "$here/xsession.sh" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK && echo command ran' 2>&1)
rc=$?
if [ "$rc" != 0 ] || ! grep -q 'command ran' <<<"$out" || ! grep -q 'try 1 of 3' <<<"$out"; then
    echo "FAIL: one failed start of the window manager was not tried again (exit $rc):" >&2
    echo "$out" >&2
    fail=1
fi

echo 100 >"$work/failures"
out=$(PATH="$work/bin:$PATH" bash "$here/xsession.sh" sh -c 'echo command ran' 2>&1)
rc=$?
if [ "$rc" = 0 ] || grep -q 'command ran' <<<"$out" || ! grep -q 'gave up' <<<"$out" \
    || ! grep -q -- '--- X server log ---' <<<"$out" || ! grep -q 'stand-in: cannot open display' <<<"$out"; then
    echo "FAIL: a window manager that never starts did not end in a failure with the logs (exit $rc):" >&2
    echo "$out" >&2
    fail=1
fi
if [ "$(cat "$work/failures")" != 97 ]; then
    echo "FAIL: expected 3 tries, the stand-in was started $((100 - $(cat "$work/failures"))) times" >&2
    fail=1
fi
[ "$fail" = 0 ] && echo "PASS"
exit "$fail"
