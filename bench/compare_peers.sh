#!/usr/bin/env bash
# Lock and unlock next to the usual tools, on the same data in one run:
#   bench/compare_peers.sh [MiB]        (default 256; data goes to /var/tmp)
# Prints seconds, MB/s and peak memory of each, and each one's speed relative to
# gzip -6 (compressing) or gunzip (decompressing); then files/s for a folder of 20,000
# small files (MIROLVANTA_BENCH_FILES to change), beside tar + gzip. Installs the peer
# tools when missing.
# Figures only: nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-256}
tools/install-deps.sh build
for tool in pigz gpg openssl; do
  command -v "$tool" >/dev/null || peers_missing=1
done
if [[ ${peers_missing:-0} == 1 || ! -x /usr/bin/time ]]; then
  sudo=(); [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends pigz gnupg openssl time >/dev/null
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIROLVANTA_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --target mirolvanta-cli >/dev/null
cli=$PWD/build-release/bin/mirolvanta-cli

work=$(mktemp -d /var/tmp/mirolvanta-peers-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config GNUPGHOME=$work/gnupg
mkdir -p "$GNUPGHOME"; chmod 700 "$GNUPGHOME"
printf 'benchmark password\n' > "$work/pw"
bytes=$((mib << 20))

# Mixed data: repetitive text with random stretches (compresses to about 0.4).
python3 - "$work/mixed" "$bytes" <<'PY'
import os, random, sys
path, size = sys.argv[1], int(sys.argv[2])
words = [b"lock", b"unlock", b"folder", b"container", b"block", b"key", b"header", b"password"]
rng = random.Random(7)
with open(path, "wb") as out:
    done = 0
    while done < size:
        text = b"".join(b"%d: " % rng.randrange(100000) + b" ".join(rng.choice(words) for _ in range(10)) + b"\n"
                        for _ in range(900))
        piece = text[:65536] + os.urandom(24576)
        piece = piece[: size - done]
        out.write(piece)
        done += len(piece)
PY
head -c "$bytes" /dev/urandom > "$work/random"

# run NAME COMMAND: seconds and peak RSS (KiB) of a shell command.
run() {
  local name=$1; shift
  /usr/bin/time -o "$work/time" -f '%e %M' bash -c "{ $*; } >/dev/null 2>&1"
  printf '%s %s\n' "$name" "$(tail -1 "$work/time")"
}

for data in mixed random; do
  f=$work/$data
  cp "$f" "$work/plain"
  {
    run "mirolvanta-lock" "'$cli' lock --password-file '$work/pw' '$work/plain'"
    run "mirolvanta-unlock" "'$cli' unlock --password-file '$work/pw' '$work/plain.mirolvanta'"
    run "gzip-6" "gzip -6 -c '$f' > '$work/g.gz'"
    run "gunzip" "gunzip -c '$work/g.gz' > '$work/g.out'"
    run "pigz-6" "pigz -6 -c '$f' > '$work/p.gz'"
    run "pigz-d" "pigz -d -c '$work/p.gz' > '$work/p.out'"
    run "gzip|openssl-enc" "gzip -6 -c '$f' | openssl enc -aes-256-cbc -pbkdf2 -pass file:'$work/pw' > '$work/o.enc'"
    run "openssl-dec|gunzip" "openssl enc -d -aes-256-cbc -pbkdf2 -pass file:'$work/pw' < '$work/o.enc' | gunzip > '$work/o.out'"
    run "gpg-symmetric" "gpg --batch --yes --pinentry-mode loopback --passphrase-file '$work/pw' --symmetric --compress-algo zlib -o '$work/x.gpg' '$f'"
    run "gpg-decrypt" "gpg --batch --yes --pinentry-mode loopback --passphrase-file '$work/pw' -o '$work/x.out' -d '$work/x.gpg'"
  } > "$work/results"
  cmp "$work/plain" "$f"
  echo "== $data data, $mib MiB"
  awk -v bytes="$bytes" '
    { name[NR] = $1; secs[NR] = $2; rss[NR] = $3; if ($1 == "gzip-6") gz = $2; if ($1 == "gunzip") gun = $2 }
    END {
      printf "%-20s %8s %9s %10s %10s\n", "tool", "seconds", "MB/s", "peak MiB", "vs gzip"
      for (i = 1; i <= NR; i++) {
        decompress = (name[i] ~ /unlock|gunzip|-d$|dec|decrypt/)
        ref = decompress ? gun : gz
        printf "%-20s %8.2f %9.1f %10.1f %10.2f\n", name[i], secs[i], bytes / secs[i] / 1e6, rss[i] / 1024, ref / secs[i]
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
{
  run "mirolvanta-lock" "'$cli' lock --yes --password-file '$work/pw' '$work/tree'"
  run "mirolvanta-unlock" "'$cli' unlock --password-file '$work/pw' '$work/tree.dir.mirolvanta'"
  run "tar|gzip-6" "tar -C '$work' -cf - tree.orig | gzip -6 > '$work/t.tgz'"
  run "gunzip|tar" "mkdir -p '$work/t.out' && gunzip -c '$work/t.tgz' | tar -C '$work/t.out' -xf -"
} > "$work/results"
diff -r "$work/tree" "$work/tree.orig" >/dev/null
echo "== a folder of $files small files"
awk -v files="$files" '
  { printf "%-20s %8.2f s %9.0f files/s %8.1f peak MiB\n", $1, $2, files / $2, $3 / 1024 }' "$work/results"
