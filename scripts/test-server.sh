# Starts the local OpenAI-compatible test server in the background, for scripts/run.sh; meant to
# be sourced. The server prints "listening http://127.0.0.1:PORT" once its socket is bound, so
# that line, not a fixed pause, tells whether it runs: a server that cannot bind its port (another
# program holds it) takes more than a second to fail on a busy machine.
#
#   port_in_use PORT         answers 0 when a program listens on 127.0.0.1:PORT already.
#   start_test_server PORT   sets test_server_pid and answers 0 once the server listens;
#                            answers 1 with the reason on standard error when it did not start.

port_in_use() {
  # Bash's own /dev/tcp: a connection that is accepted means a listener; needs nothing installed.
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start_test_server() {
  local port="$1" here ready
  here="$(dirname "${BASH_SOURCE[0]}")"
  ready="$(mktemp)"
  python3 "$here/../tests/test_server/openai_test_server.py" --port "$port" --lifetime 86400 \
    > "$ready" &
  test_server_pid=$!
  # Up to 30 s: the server is a Python program started on a machine that may be loaded.
  for _ in $(seq 1 300); do
    if grep -q '^listening ' "$ready"; then
      rm -f "$ready"
      return 0
    fi
    kill -0 "$test_server_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$ready"
  kill "$test_server_pid" 2>/dev/null || true
  wait "$test_server_pid" 2>/dev/null || true
  echo "the test server could not start: is port $port in use?" >&2
  return 1
}
