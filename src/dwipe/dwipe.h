#ifndef MIROLVANTA_DWIPE_H
#define MIROLVANTA_DWIPE_H
/*
 * libdwipe: overwrites files in place before they are deleted.
 *
 *   int dwipefile(int argc, char **argv);
 *
 * argv is a command line: argv[0] is a program name (ignored), then options, then one
 * or more paths. Options:
 *
 *   -1 .. -35  number of overwrite passes (default 3). Passes follow a fixed schedule:
 *              every third pass and the last pass write random bytes, the others the
 *              fixed patterns 00, FF, 55, AA, 92 49 24, 49 24 92, 24 92 49, ... in turn.
 *              With -7: 00, FF, random, 55, AA, random, random.
 *   -f         force: give the owner write permission when a file lacks it.
 *   -n K       before the last pass, rename the file K times to random names of the
 *              same length in its folder, then remove it after that pass, so that
 *              neither the content nor the name stays in the folder.
 *
 * Every pass overwrites the whole file in place (the same inode, the same length) and
 * is flushed to the device with fsync before the next one starts. A folder path wipes
 * every regular file below it (the folders themselves are left for the caller). A
 * symbolic link is never followed (one given directly is refused) and a fifo, socket
 * or device is never opened (one inside a folder is left alone; one given directly is
 * refused).
 *
 * Where the file system cannot rename without replacing (FUSE), the random name is
 * first reserved by an exclusive creation and the file renamed over it; where it cannot rename at all, the file keeps
 * its name, is overwritten all the same and removed under it.
 *
 * Returns 0 when every file was wiped; 1 when some file or path could not be wiped or
 * did not exist; 2 for a malformed command line; 3 when every file was wiped and removed
 * but some kept its own name up to its removal (-n could not rename it). Thread-safe; keeps no state between
 * calls.
 *
 * What overwriting cannot reach: copies the file system keeps elsewhere (journals,
 * copy-on-write and snapshot file systems such as btrfs or ZFS), blocks an SSD or flash
 * controller has remapped, and backups. See the README.
 */
#ifdef __cplusplus
extern "C" {
#endif

int dwipefile(int argc, char** argv);

#ifdef __cplusplus
}
#endif
#endif
