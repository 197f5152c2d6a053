#!/usr/bin/env bash
# End-to-end checks of mirolvanta-cli on real trees in a temporary folder.
#   cli_e2e.sh MIROLVANTA_CLI PYTHON3
set -uo pipefail
cli=$1 python=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/mirolvanta-e2e-XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work" "$work.log"' EXIT
export XDG_CONFIG_HOME=$work/config   # never the settings of the user running the tests
cd "$work" || exit 1
printf 'Corr3ct h\xc3\xb6rse\n' > pw
password=$(head -n1 pw)
passed=0 failed=0

check() {  # check NAME COMMAND...: runs one check in a subshell, counts the result
  local name=$1; shift
  if ( set -e; "$@" ) > "$work.log" 2>&1; then
    passed=$((passed + 1)); echo "ok   $name"
  else
    failed=$((failed + 1)); echo "FAIL $name"; sed 's/^/     /' "$work.log"
  fi
  rm -f "$work.log"
}

expect_exit() {  # expect_exit CODE COMMAND...
  local want=$1; shift
  local got=0
  "$@" || got=$?
  [[ $got == "$want" ]] || { echo "exit $got, expected $want: $*"; return 1; }
}

make_tree() {  # a folder with nested unicode names, an empty folder, odd files
  mkdir -p "$1/Über/Ünïcödé 文件/deep" "$1/empty" "$1/sub"
  printf 'hello\n' > "$1/a.txt"
  : > "$1/zero-bytes"
  printf 'read only\n' > "$1/sub/ro.txt"; chmod 444 "$1/sub/ro.txt"
  printf 'unicode content ✓\n' > "$1/Über/Ünïcödé 文件/deep/ファイル.txt"
  head -c 300000 /dev/urandom > "$1/Über/random.bin"
  head -c $((64 << 20)) /dev/urandom > "$1/big.bin"
}

tree_round_trip() {
  make_tree T; cp -a T T.orig
  "$cli" lock --password-file pw T
  [[ $(ls | grep -c mirolvanta) == 1 && -f T.dir.mirolvanta && ! -e T ]]
  [[ $("$cli" status T.dir.mirolvanta) == $'container\tT.dir.mirolvanta' ]]
  "$python" "$here/container_check.py" T.dir.mirolvanta "$password" T.orig
  "$cli" unlock --password-file pw T.dir.mirolvanta
  [[ ! -e T.dir.mirolvanta ]]
  diff -r T T.orig
  [[ -d T/empty && -f T/zero-bytes && ! -s T/zero-bytes ]]
  rm -rf T T.orig
}

times_survive() {  # files keep their own times; folders take the container's
  mkdir -p D/sub/deeper D/empty
  printf 'one\n' > D/one.txt; printf 'two\n' > D/sub/two.txt; printf 'three\n' > D/sub/deeper/three.txt
  touch -d @1000000000 D/one.txt; touch -d @1100000000 D/sub/two.txt; touch -d @1200000000 D/sub/deeper/three.txt
  printf 'single\n' > single.txt; touch -d @1300000000 single.txt
  "$cli" lock --password-file pw D single.txt
  touch -d @1600000000 D.dir.mirolvanta
  "$cli" unlock --password-file pw D.dir.mirolvanta single.txt.mirolvanta
  [[ $(stat -c %Y single.txt D/one.txt D/sub/two.txt D/sub/deeper/three.txt | tr '\n' ' ') == \
     "1300000000 1000000000 1100000000 1200000000 " ]]
  [[ $(stat -c %Y D D/sub D/sub/deeper D/empty | sort -u) == 1600000000 ]]
  rm -rf D single.txt
  # Times the gzip header's own field cannot hold come back exactly too.
  local t
  for t in 0 -1 -946771200 4294967296 7258118400 6400.123456789; do
    printf 'timed\n' > t.txt; touch -d "@$t" t.txt; local want; want=$(stat -c %.9Y t.txt)
    "$cli" lock --password-file pw t.txt && "$cli" unlock --password-file pw t.txt.mirolvanta
    [[ $(stat -c %.9Y t.txt) == "$want" ]] || { echo "time $t came back as $(stat -c %.9Y t.txt)"; return 1; }
  done
  rm -f t.txt
}

renamed_locked_file() {  # a locked file without its suffix is left alone, and said so
  printf 'kept locked\n' > r.txt
  "$cli" lock --password-file pw r.txt
  mv r.txt.mirolvanta renamed; cp renamed keep
  expect_exit 1 "$cli" unlock --password-file pw renamed 2> err
  grep -q "renamed: not unlocked: the name does not end in .mirolvanta; rename it to unlock it" err
  cmp renamed keep
  rm -f renamed keep
}

links_and_fifos() {
  mkdir L; printf 'a\n' > L/a; printf 'outside\n' > outside; ln -s ../outside L/link; mkfifo L/fifo
  expect_exit 1 "$cli" lock --password-file pw L 2> err
  grep -q "link or special file" err
  [[ -L L/link && -p L/fifo && -f L/a.mirolvanta && ! -e L/a && ! -e L.dir.mirolvanta ]]
  [[ $(cat outside) == outside ]]
  expect_exit 1 "$cli" lock --password-file pw L/link 2> err
  grep -q "not a regular file" err
  rm -rf L outside
}

wrong_password() {
  printf 'secret\n' > s.txt
  "$cli" lock --password-file pw s.txt
  cp s.txt.mirolvanta keep
  expect_exit 1 "$cli" unlock --password-stdin s.txt.mirolvanta <<< "not it" 2> err
  grep -q "s.txt.mirolvanta: wrong password" err
  cmp s.txt.mirolvanta keep && [[ ! -e s.txt ]]
  [[ $(ls | grep -c '\.tmp$') == 0 ]]
  "$cli" unlock --password-file pw s.txt.mirolvanta && [[ $(cat s.txt) == secret ]]
  rm -f s.txt keep
}

plain_name_exists() {
  printf 'one\n' > n.txt
  "$cli" lock --password-file pw n.txt
  printf 'another file\n' > n.txt
  expect_exit 1 "$cli" unlock --password-file pw n.txt.mirolvanta 2> err
  grep -q "n.txt already exists" err
  [[ $(cat n.txt) == "another file" && -f n.txt.mirolvanta ]]
  expect_exit 1 "$cli" lock --password-file pw n.txt 2> err
  grep -q "n.txt.mirolvanta already exists" err
  rm -f n.txt n.txt.mirolvanta
}

damaged_container() {
  mkdir D; printf 'x\n' > D/x; printf 'y\n' > D/y
  "$cli" lock --password-file pw D
  chmod u+w D.dir.mirolvanta
  truncate -s -20 D.dir.mirolvanta; cp D.dir.mirolvanta keep
  expect_exit 1 "$cli" unlock --password-file pw D.dir.mirolvanta 2> err
  grep -Eq "damaged" err
  cmp D.dir.mirolvanta keep
  rm -rf D D.dir.mirolvanta keep
}

usage_and_password_errors() {
  expect_exit 2 "$cli"
  expect_exit 2 "$cli" lock
  expect_exit 2 "$cli" frobnicate x
  expect_exit 2 "$cli" lock --password-stdin --password-file pw x
  expect_exit 2 "$cli" lock --bogus x
  expect_exit 2 "$cli" lock --password-file /nonexistent x
  expect_exit 3 "$cli" lock --password-stdin x <<< ""
  expect_exit 2 "$cli" lock x < /dev/null   # no terminal, no password option
  "$cli" --help | grep -q "mirolvanta-cli lock"
  "$cli" --version | grep -Eq "^mirolvanta-cli [0-9]"
  [[ $("$cli" status nothing-here) == $'missing\tnothing-here' ]]
  expect_exit 1 "$cli" unlock --password-file pw nothing-here 2> err
  grep -q "nothing-here: no such file or folder" err
}

# A lock killed at a random moment leaves the plain file or the whole locked file;
# the next lock finishes the job and an unlock gives back every byte.
kill_during_lock() {
  head -c $((48 << 20)) /dev/urandom > K.orig
  for round in 1 2 3 4; do
    cp K.orig K
    "$cli" lock --password-file pw K & pid=$!
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    if [[ -e K ]]; then cmp K K.orig; fi
    [[ -e K || -e K.mirolvanta ]]
    "$cli" lock --password-file pw K
    [[ ! -e K && -f K.mirolvanta && $(ls | grep -c '\.tmp$') == 0 ]]
    "$cli" unlock --password-file pw K.mirolvanta & pid=$!
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    [[ -e K || -e K.mirolvanta ]]
    "$cli" unlock --password-file pw K.mirolvanta 2>/dev/null || [[ ! -e K.mirolvanta ]]
    cmp K K.orig
    [[ ! -e K.mirolvanta && $(ls | grep -c '\.tmp$') == 0 ]]
    echo "round $round ok"
  done
  rm -f K K.orig
}

# Ctrl+C in the middle of many files: the summary counts the locked ones, every other
# file is as it was, and no temporary file is left.
ctrl_c_summary() {
  mkdir -p C
  for i in $(seq 1 3000); do printf 'file %s\n' "$i" > "C/f$i"; done
  "$cli" lock --password-file pw C/f* 2> err & pid=$!
  until compgen -G 'C/*.mirolvanta' > /dev/null; do sleep 0.05; done
  kill -INT "$pid"
  expect_exit 130 wait "$pid"
  locked=$(ls C | grep -c '\.mirolvanta$' || true)
  grep -qx "mirolvanta-cli: Cancelled: $(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<< "$locked") of 3,000 items locked; the others are unchanged" err ||
    { cat err; echo "locked: $locked"; return 1; }
  (( locked < 3000 ))
  [[ $(ls C | grep -c '\.tmp$') == 0 ]]
  for f in C/f*; do [[ $f == *.mirolvanta ]] || [[ $(cat "$f") == "file ${f#C/f}" ]]; done
  rm -rf C err
}

shred_files_and_trees() {
  mkdir -p W/sub; head -c 200000 /dev/urandom > W/sub/data; printf 'top secret\n' > W/note
  head -c 50000 /dev/urandom > single
  cp W/sub/data data.orig; cp single single.orig
  ln W/sub/data witness1; ln single witness2         # the same inodes, outside the tree
  expect_exit 2 "$cli" shred W < /dev/null            # no terminal: --yes is required
  [[ -f W/note ]]
  "$cli" shred --yes single W
  [[ ! -e W && ! -e single ]]
  [[ $(stat -c %s witness1) == 200000 ]]
  ! cmp -s witness1 data.orig && ! cmp -s witness2 single.orig
  nm -D --defined-only "$(dirname "$cli")/libdwipe.so" | grep -v ' [VW] ' | grep -q ' T dwipefile$'
  [[ $(nm -D --defined-only "$(dirname "$cli")/libdwipe.so" | grep -c ' T ') == 1 ]]
  rm -f witness1 witness2 data.orig single.orig
}

# Shred checks that it can remove a file before it overwrites it: as a user who may
# write the file but not remove it (a folder not theirs, another user's file in a
# sticky folder), and for an immutable file, nothing is touched and the reason is told.
shred_checks_before_destroying() {
  if [[ $(id -u) != 0 ]]; then echo "skipped: acting as another user needs root"; return 0; fi
  local shared f; shared=$(mktemp -d /tmp/mirolvanta-shred-XXXXXX); chmod 755 "$shared"
  mkdir "$shared/theirs" "$shared/sticky" "$shared/config"; chmod 1777 "$shared/sticky"; chown nobody "$shared/config"
  printf 'mine to write\n' > "$shared/theirs/f"; chown nobody "$shared/theirs/f"
  printf 'not mine to remove\n' > "$shared/sticky/g"; chmod 666 "$shared/sticky/g"
  for f in theirs/f sticky/g; do
    cp "$shared/$f" "$shared/$f.orig"
    expect_exit 1 setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env XDG_CONFIG_HOME="$shared/config" "$cli" shred --yes "$shared/$f" 2> err
    grep -Eq "left as it was: it could not be overwritten and removed \((permission denied|operation not permitted)" err ||
      { cat err; return 1; }
    cmp "$shared/$f" "$shared/$f.orig"
  done
  printf 'immutable\n' > "$shared/i"; cp "$shared/i" "$shared/i.orig"
  if chattr +i "$shared/i" 2> /dev/null; then
    expect_exit 1 "$cli" shred --yes "$shared/i" 2> err
    chattr -i "$shared/i"
    grep -q "the file is marked immutable" err || { cat err; return 1; }
    cmp "$shared/i" "$shared/i.orig"
  fi
  rm -rf "$shared" err
}

true_reasons() {  # ".", ".." and a tree deeper than paths can reach: refused, each with its reason
  mkdir -p R/inner; printf 'kept\n' > R/inner/f
  (cd R/inner && expect_exit 1 "$cli" lock --password-file ../../pw . 2> ../../err)
  grep -q '^mirolvanta-cli: \.: "\." names a folder only from where you are; name the folder itself (.*/R/inner)$' err
  (cd R/inner && expect_exit 1 "$cli" lock --password-file ../../pw .. 2> ../../err)
  grep -q '^mirolvanta-cli: \.\.: "\.\." names a folder only from where you are; name the folder itself (.*/R)$' err
  [[ $(cat R/inner/f) == kept ]]
  # 2,100 folders of two bytes each: the innermost paths are longer than 4,095 bytes.
  "$python" -c '
import os
fd = os.open("R", os.O_RDONLY)
for _ in range(2100):
    os.mkdir("d", dir_fd=fd); inner = os.open("d", os.O_RDONLY, dir_fd=fd); os.close(fd); fd = inner
os.write(os.open("f", os.O_CREAT | os.O_WRONLY, 0o600, dir_fd=fd), b"deepest\n")'
  expect_exit 1 "$cli" lock --password-file pw R 2> err
  grep -q 'the folder tree is too deep: this path is 4[0-9]* bytes long, over the 4095-byte limit of paths on Linux$' err
  [[ $(wc -l < err) == 1 && -d R && ! -e R.dir.mirolvanta ]]
  "$python" -c '
import os
fd = os.open("R", os.O_RDONLY)
for _ in range(2100):
    inner = os.open("d", os.O_RDONLY, dir_fd=fd); os.close(fd); fd = inner
assert os.read(os.open("f", os.O_RDONLY, dir_fd=fd), 100) == b"deepest\n"'
  rm -rf R err
}

completions() {  # the scripts the build writes from the parser's grammar, tried in each shell
  local dir; dir=$(dirname "$cli")/../completions
  complete_bash() {  # complete_bash WORD...: what bash offers for the last word
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _mirolvanta_cli; echo "${COMPREPLY[*]}"' \
      bash "$dir/mirolvanta-cli.bash" "$@"
  }
  [[ $(complete_bash mirolvanta-cli lo) == lock ]]
  [[ $(complete_bash mirolvanta-cli lock --pa) == "--password-file --password-stdin" ]]
  [[ $(complete_bash mirolvanta-cli unlock --o) == "--old-password-file" ]]
  [[ $(complete_bash mirolvanta-cli passwd -) == "-h --help --forgot" ]]
  [[ $(complete_bash mirolvanta-cli lock pw) == pw ]]   # paths are files
  if command -v zsh >/dev/null; then zsh -n "$dir/mirolvanta-cli.zsh"; fi
  if command -v fish >/dev/null; then
    fish --no-execute "$dir/mirolvanta-cli.fish"
    [[ $(fish -c "source $dir/mirolvanta-cli.fish; complete -C 'mirolvanta-cli sh'" | cut -f1) == shred ]]
    fish -c "source $dir/mirolvanta-cli.fish; complete -C 'mirolvanta-cli shred -'" | cut -f1 | grep -qx -- --yes
  fi
}

check "a folder tree locks into one container and comes back whole" tree_round_trip
check "shell completions offer the commands, options and paths" completions
check ". , .. and a too deep tree are refused with their true reasons" true_reasons
check "shred overwrites files in place and leaves nothing at the paths" shred_files_and_trees
check "files keep their modification times; folders take the container's" times_survive
check "links and fifos stay and keep their folder unpacked" links_and_fifos
check "a wrong password loses nothing" wrong_password
check "shred touches nothing it could not remove, and says why" shred_checks_before_destroying
check "a locked file renamed without its suffix is left alone, and said so" renamed_locked_file
check "an existing plain or locked name is never replaced" plain_name_exists
check "a damaged container fails and stays" damaged_container
check "usage and password errors give their exit codes" usage_and_password_errors
check "kill -9 during lock or unlock loses nothing" kill_during_lock
check "Ctrl+C stops at once and says what was done" ctrl_c_summary

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
