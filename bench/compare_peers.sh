#!/usr/bin/env bash
# Lock and unlock next to the usual tools, on the same data in one run:
#   bench/compare_peers.sh [MiB] [repeats]   (default 128 MiB, 3 repeats; data in /var/tmp)
# Two kinds of data: real files (the first MiB of a tar of /usr/share/doc, /usr/include
# and /usr/lib) and random bytes. Each repeat runs every tool once, Mirolvanta and the
# peers in turn (gzip -6 / gunzip, pigz -p 2, gzip | openssl, gpg --symmetric, tar -z),
# so that the machine's other load falls on all alike; the figure is each tool's median.
# Prints seconds, MB/s and peak memory of each, and each one's speed relative to
# gzip -6 (compressing) or gunzip (decompressing); then files/s for a folder of 20,000
# small files (MIROLVANTA_BENCH_FILES to change), beside tar + gzip, with processor time
# per file; MIROLVANTA_BENCH_SMALL_FILES_ONLY=1 runs that part alone. Runs at nice -15
# when allowed. MIROLVANTA_CLI names a built mirolvanta-cli to use instead of a fresh
# Release build. Installs the peer tools when missing.
# Figures only: nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-128}
repeats=${2:-3}
tools/install-deps.sh build
for tool in pigz gpg openssl tar; do
  command -v "$tool" >/dev/null || peers_missing=1
done
if [[ ${peers_missing:-0} == 1 || ! -x /usr/bin/time ]]; then
  sudo=(); [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends pigz gnupg openssl tar time >/dev/null
fi
if [[ -n ${MIROLVANTA_CLI:-} ]]; then
  cli=$(realpath "$MIROLVANTA_CLI")
else
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIROLVANTA_BUILD_TESTS=OFF >/dev/null
  cmake --build build-release --target mirolvanta-cli >/dev/null
  cli=$PWD/build-release/bin/mirolvanta-cli
fi
# A higher priority keeps other work on a shared machine from deciding the figures.
nice=()
nice -n -15 true 2>/dev/null && nice=(nice -n -15)

work=$(mktemp -d /var/tmp/mirolvanta-peers-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config GNUPGHOME=$work/gnupg
mkdir -p "$GNUPGHOME"; chmod 700 "$GNUPGHOME"
printf 'benchmark password\n' > "$work/pw"
bytes=$((mib << 20))

# Real files: what users lock is mostly documents, programs and libraries.
small_only=${MIROLVANTA_BENCH_SMALL_FILES_ONLY:-0}
[[ $small_only == 1 ]] && bytes=0
tar -cf - /usr/share/doc /usr/include /usr/lib 2>/dev/null | head -c "$bytes" > "$work/real" || true
head -c "$bytes" /dev/urandom > "$work/random"

# run NAME COMMAND: seconds, peak RSS (KiB) and user and system processor seconds of a
# shell command.
run() {
  local name=$1; shift
  "${nice[@]}" /usr/bin/time -o "$work/time" -f '%e %M %U %S' bash -c "{ $*; } >/dev/null 2>&1"
  printf '%s %s\n' "$name" "$(tail -1 "$work/time")"
}

gpg_args="--batch --yes --pinentry-mode loopback --passphrase-file '$work/pw'"
datas=(real random)
[[ $small_only == 1 ]] && datas=()
for data in "${datas[@]}"; do
  f=$work/$data
  : > "$work/results"
  for ((r = 0; r < repeats; r++)); do
    cp "$f" "$work/plain"
    rm -f "$work"/*.gz "$work"/*.out "$work"/*.gpg "$work"/*.enc "$work"/*.tgz
    sync
    {
      run "mirolvanta-lock" "'$cli' lock --password-file '$work/pw' '$work/plain'"
      run "gzip-6" "gzip -6 -c '$f' > '$work/g.gz'"
      run "mirolvanta-unlock" "'$cli' unlock --password-file '$work/pw' '$work/plain.mirolvanta'"
      run "gunzip" "gunzip -c '$work/g.gz' > '$work/g.out'"
      run "pigz-p2-6" "pigz -p 2 -6 -c '$f' > '$work/p.gz'"
      run "pigz-p2-d" "pigz -p 2 -d -c '$work/p.gz' > '$work/p.out'"
      run "gzip|openssl-enc" "gzip -6 -c '$f' | openssl enc -aes-256-cbc -pbkdf2 -pass file:'$work/pw' > '$work/o.enc'"
      run "openssl-dec|gunzip" "openssl enc -d -aes-256-cbc -pbkdf2 -pass file:'$work/pw' < '$work/o.enc' | gunzip > '$work/o.out'"
      run "gpg-symmetric" "gpg $gpg_args --symmetric --compress-algo zlib -o '$work/x.gpg' '$f'"
      run "gpg-decrypt" "gpg $gpg_args -o '$work/x.out' -d '$work/x.gpg'"
      run "tar-czf" "tar -C '$work' -czf '$work/t.tgz' '$data'"
      run "tar-xzf" "mkdir -p '$work/t.out' && tar -C '$work/t.out' -xzf '$work/t.tgz'"
    } >> "$work/results"
    cmp "$work/plain" "$f"
    rm -rf "$work/t.out"
  done
  ratio=$(awk -v b="$bytes" '{ printf "%.2f", $1 / b }' <<< "$(stat -c %s "$work/g.gz")")
  echo "== $data data, $mib MiB (gzip -6 compresses it to $ratio), median of $repeats runs"
  awk -v bytes="$bytes" '
    function median(list, n,   i, j, t, a) {
      split(list, a, " ")
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { if (!($1 in count)) order[++names] = $1
      secs[$1] = secs[$1] " " $2; count[$1]++; if ($3 > rss[$1]) rss[$1] = $3 }
    END {
      for (i = 1; i <= names; i++) { n = order[i]; med[n] = median(secs[n], count[n]) }
      printf "%-20s %8s %9s %10s %10s\n", "tool", "seconds", "MB/s", "peak MiB", "vs gzip"
      for (i = 1; i <= names; i++) {
        n = order[i]
        decompress = (n ~ /unlock|gunzip|-d$|dec|decrypt|xzf/)
        ref = decompress ? med["gunzip"] : med["gzip-6"]
        printf "%-20s %8.2f %9.1f %10.1f %10.2f\n", n, med[n], bytes / med[n] / 1e6, rss[n] / 1024, ref / med[n]
      }
    }' "$work/results"
done
echo "(vs gzip: speed relative to gzip -6 when compressing, to gunzip when decompressing)"

# A folder of small files (1 to 16 KiB of log-like text in 100 subfolders), locked into
# one container and unlocked again; tar + gzip of the same folder for comparison.
files=${MIROLVANTA_BENCH_FILES:-20000}
python3 - "$work/tree" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(3)
words = [b"lock", b"unlock", b"folder", b"container", b"block", b"key", b"header", b"password"]
for i in range(count):
    folder = os.path.join(root, "d%d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    size = 1024 + rng.randrange(15 * 1024)
    text = b" ".join(rng.choice(words) for _ in range(size // 5))[:size]
    with open(os.path.join(folder, "f%d.txt" % i), "wb") as f:
        f.write(text)
PY
cp -a "$work/tree" "$work/tree.orig"
sync
load=$(cut -d' ' -f1-3 /proc/loadavg)
{
  run "mirolvanta-lock" "'$cli' lock --yes --password-file '$work/pw' '$work/tree'"
  run "mirolvanta-unlock" "'$cli' unlock --password-file '$work/pw' '$work/tree.dir.mirolvanta'"
  run "tar|gzip-6" "tar -C '$work' -cf - tree.orig | gzip -6 > '$work/t.tgz'"
  run "gunzip|tar" "mkdir -p '$work/t.out' && gunzip -c '$work/t.tgz' | tar -C '$work/t.out' -xf -"
} > "$work/results"
diff -r "$work/tree" "$work/tree.orig" >/dev/null
echo "== a folder of $files small files (load before: $load)"
awk -v files="$files" '
  { printf "%-20s %8.2f s %9.0f files/s %8.1f peak MiB %7.2f ms processor time per file\n",
           $1, $2, files / $2, $3 / 1024, ($4 + $5) * 1000 / files }' "$work/results"
