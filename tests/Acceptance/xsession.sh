#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb on a display number that is free (the server
# picks it), with a small window manager, so that full screen, focus and window placement
# behave as on a desktop. The server and the window manager are stopped whatever the command
# does; the command's exit code is the script's. A start that fails is tried again, and the
# server's log is shown when the script gives up.
set -uo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 command [arguments]" >&2
    exit 2
fi

dir=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    stop_session
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

stop_session() {
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
    wm_pid=
    xvfb_pid=
}

wm_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# Starts the server and the window manager once; false, with the reason in $dir/why, when either
# does not come up.
start_session() {
    : >"$dir/display"
    # The server writes the display number it took to descriptor 3 once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 300); do
        [ -s "$dir/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        echo "Xvfb did not start" >"$dir/why"
        return 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
    unset WAYLAND_DISPLAY

    # evilwm needs a core font; "fixed" is built into the server.
    evilwm -fn fixed >"$dir/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 300); do
        wm_running && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! wm_running; then
        echo "the window manager did not start on $DISPLAY" >"$dir/why"
        return 1
    fi
}

# A server or window manager that loses a race at start (a display taken meanwhile, a connection
# refused under load) is started again; the logs of the last try are shown when all have failed.
tries=3
for try in $(seq "$tries"); do
    rm -f "$dir/xvfb.log" "$dir/wm.log" "$dir/why"
    start_session && break
    stop_session
    echo "xsession: try $try of $tries: $(cat "$dir/why")" >&2
    if [ "$try" = "$tries" ]; then
        echo "xsession: gave up; $(cat "$dir/why")" >&2
        echo "--- X server log ---" >&2
        cat "$dir/xvfb.log" >&2 2>/dev/null
        echo "--- window manager log ---" >&2
        cat "$dir/wm.log" >&2 2>/dev/null
        exit 1
    fi
    sleep 1
done

"$@"
exit $?
