#!/usr/bin/env bash
# The status page's requests per second beside nginx's (one worker) for the same page and load, in
# one run, on loopback only. Both servers run ten nice steps down, where the program runs its page
# thread; rounds alternate between them and each server's median is reported.
#
#   bench/netsvc/status_vs_nginx.sh [BUILD_DIR] [ROUNDS] [SECONDS] [CONNECTIONS]
#
# Needs nginx (apt-get install nginx-light); BUILD_DIR (default build) holds bench/netsvc/status_load.
set -euo pipefail

build=${1:-build}
rounds=${2:-3}
seconds=${3:-5}
connections=${4:-4}
load="$build/bench/netsvc/status_load"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$load" ] || { echo "no $load: build the default preset first" >&2; exit 2; }
[ -x "$nginx" ] || { echo "nginx is not installed (apt-get install nginx-light)" >&2; exit 2; }

dir=$(mktemp -d)
nginxPid=""
cleanup() {
  [ -n "$nginxPid" ] && kill "$nginxPid" 2>/dev/null && wait "$nginxPid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

"$load" page >"$dir/status.html"
# nginx answers from memory, as the program does: the page is its `return` text.
page=$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read().decode("latin-1"); print(d.replace("\\","\\\\").replace("\x27","\\\x27").replace("\r","\\r").replace("\n","\\n"), end="")' "$dir/status.html")

port=""
for attempt in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 20000))
  cat >"$dir/nginx.conf" <<EOF
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 1100; }
http {
  access_log off;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  keepalive_timeout 5s;
  keepalive_requests 1000;
  client_max_body_size 16k;
  large_client_header_buffers 4 8k;
  server_tokens off;
  gzip off;
  server {
    listen 127.0.0.1:$candidate;
    location / {
      default_type "text/html; charset=Windows-1250";
      add_header Content-Language polski;
      return 200 '$page';
    }
  }
}
EOF
  nice -n 10 "$nginx" -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' 2>>"$dir/error.log" &
  nginxPid=$!
  for _ in $(seq 50); do
    curl -sf -o /dev/null "http://127.0.0.1:$candidate/" 2>/dev/null && { port=$candidate; break; }
    kill -0 "$nginxPid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] && break
  kill "$nginxPid" 2>/dev/null || true
  wait "$nginxPid" 2>/dev/null || true
  nginxPid=""
done
[ -n "$port" ] || { echo "nginx did not start:" >&2; cat "$dir/error.log" >&2; exit 1; }
if ! cmp -s <(curl -s "http://127.0.0.1:$port/") "$dir/status.html"; then
  echo "nginx serves another page" >&2
  exit 1
fi

rate() { sed -n 's/.*: \([0-9]*\) requests\/s.*/\1/p'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours=()
theirs=()
for round in $(seq "$rounds"); do
  theirs+=("$("$load" rps --port "$port" --seconds "$seconds" --connections "$connections" | rate)")
  ours+=("$("$load" rps --seconds "$seconds" --connections "$connections" | rate)")
  echo "round $round: status page ${ours[-1]} requests/s, nginx ${theirs[-1]} requests/s"
done
echo "median of $rounds rounds, $connections keep-alive connections, $(wc -c <"$dir/status.html") byte page:" \
  "status page $(printf '%s\n' "${ours[@]}" | median) requests/s," \
  "nginx (1 worker) $(printf '%s\n' "${theirs[@]}" | median) requests/s"
