# Sourced: a private X display with a window manager (maximize and fullscreen
# need one) and a private session bus, for tests and benchmarks.
start_test_display() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  _XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
  done
  openbox >/dev/null 2>&1 &
  _OPENBOX_PID=$!
  DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>/tmp/leafwend-dbus-pid.$$)
  export DBUS_SESSION_BUS_ADDRESS
  _DBUS_PID=$(cat /tmp/leafwend-dbus-pid.$$)
  rm -f /tmp/leafwend-dbus-pid.$$
  sleep 0.3
}

stop_test_display() {
  kill "${_OPENBOX_PID:-}" "${_XVFB_PID:-}" "${_DBUS_PID:-}" 2>/dev/null || true
}
