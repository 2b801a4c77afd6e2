// The services of the operating system that the program uses: its argument
// list, its own file, the two files of a copy, standard output, error and
// input, and the end of the process. One backend per system implements them
// (platform_posix.cc, platform_win32.cc). Nothing here prints or ends the run
// on its own: every result is handed back and the caller decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sector_size.h"
#include "text/printable.h"

namespace ferrix {

using FileHandle = std::intptr_t;

// The handle value of a file that is not open; the open calls return it when
// they fail.
inline constexpr FileHandle NoFile = -1;

// Prepares the backend before anything else runs. POSIX takes the argument
// list from argv; Windows ignores both and reads its own command line.
void StartPlatform(int argc, char** argv);

// Argument number `index` of the command line, 0 being the program's name.
// A number past the last argument gives the empty text.
std::string Argument(int index);

// True where an absolute path begins with '/', so that an argument beginning
// with '/' may be a name; false where '/' is only an option sign.
bool AbsolutePathsBeginWithSlash();

// What bytes from 0x80 up are to the console: letters of the code page on
// Windows; on POSIX, UTF-8 or an 8-bit terminal, where 0x80 to 0x9F steer.
HighBytes ConsoleHighBytes();

// The file-name part of the running program's own path, in the letter case
// the system reports it. Taking it allocates nothing, so that it can be
// shown when memory has run out.
std::string_view ProgramFileName();

// The address at which the program's image is loaded.
std::uintptr_t ProgramLoadAddress();

// Opens an existing file for reading; others may read it but not write it.
// Returns NoFile when it is missing, a directory, or held for writing. Where
// the file system tells case apart, a name that matches no entry exactly
// finds the one entry that matches it ignoring case.
FileHandle OpenForReading(const std::string& name);

// The names of the destination's calls below are taken as they are, also
// where the file system tells case apart, so that the data goes to no entry
// but the one named. Windows, whose file systems ignore case, upper-cases them.

// True when an entry of that name exists and is not a directory.
bool FileExists(const std::string& name);

// The length of the prefix with which `name` asks for the system's own name
// space, "\\?\" or "\\.\" on Windows; its '?' is no wildcard. 0 where
// there is none, and always on POSIX.
std::size_t NameSpacePrefixLength(const std::string& name);

// Opens an existing file for writing without changing its contents. A disk
// or drive opened as a device is held exclusively where the system can, so
// that it is not written under a mounted file system. Returns NoFile when it
// cannot be opened, or is in use that way.
FileHandle OpenForWriting(const std::string& name);

// Creates a new, empty file for writing, held exclusively. When a file of
// that name appeared meanwhile, it is opened as OpenForWriting does: an
// existing file is never truncated. Returns NoFile on failure.
FileHandle CreateForWriting(const std::string& name);

// The size of the open file in bytes, or -1 when it cannot be taken.
std::int64_t FileSizeOf(FileHandle file);

// True when the size of the open file tells where its bytes end: a regular
// file or a disk or drive opened as a device, whose size may still be
// unknown (-1). False for a pipe, FIFO, socket or character device, and for
// a file of a file system whose sizes say nothing of the bytes its files
// give (Linux: procfs, sysfs, debugfs, tracefs, securityfs, cgroup), so that
// only the end of the reads finds where it ends.
bool SizeTellsEnd(FileHandle file);

// Waits until the stream, which gives its bytes only in order, either has
// bytes to give or has ended without any, without taking a byte. Returns
// false for the second; true for the first, and where the system cannot
// tell (Windows), so that the reads find out.
bool StreamHoldsMore(FileHandle file);

// Moves the file pointer to an absolute position. Returns false when the
// position is refused, which leaves the pointer where it was: always a
// negative one, on a pipe any, on a device one beyond its end.
bool PositionFile(FileHandle file, std::int64_t position);

// Reads up to `count` bytes. Returns the number read, 0 at the end of the
// file, or -1 when the read fails. An interrupted read is retried.
int ReadBlock(FileHandle file, void* buffer, int count);

// What ReadBlockAt returns when the system refuses the read itself rather
// than failing it: a direct read at a position, of a count or into a
// buffer that the file does not allow.
inline constexpr int kReadRefused = -2;

// What ReadBlockAt returns when a stop was requested while the read waited
// on the medium (see CatchStopRequests): it was cut short and tells nothing
// about the bytes.
inline constexpr int kReadStopped = -3;

// Reads up to `count` bytes from the absolute `position`, whatever the file
// pointer says; the pointer may move. Returns the number read, 0 at the end
// of the file, kReadRefused, kReadStopped, or -1 when the read fails. An
// interrupted read is retried, unless a stop was requested.
int ReadBlockAt(FileHandle file, void* buffer, int count,
                std::int64_t position);

// The smallest unit in which the medium under the file reads, as
// DecideSectorSize finds it from what the system answers about the file.
int SectorSizeOf(FileHandle file);

// The alignment in memory that buffers of direct reads keep.
inline constexpr int kDirectBufferAlignment = 4096;

// Opens a second handle on the open `file` whose reads bypass the system's
// cache and go to the medium as they are asked, so that a failing read
// costs exactly the sectors it covers. Its reads go to positions and are of
// counts that are multiples of SectorSizeOf(file), into buffers aligned to
// kDirectBufferAlignment; where the file allows no such read after all, it
// answers kReadRefused. Returns NoFile where the system offers no direct
// reads.
FileHandle OpenDirectReads(FileHandle file);

// Opens a second handle on the open `file` that reads it, whatever the
// first was opened for. Returns NoFile where the file cannot be read back:
// one that takes bytes only in order (a pipe), or that its owner may write
// but not read. On Windows, a file held without sharing gets a copy of its
// own handle, which reads through the cache.
FileHandle OpenReadBack(FileHandle file);

// Writes the file's cached pages to the medium and drops them from the
// system's cache, so that the reads that follow come from the medium.
// Returns false when the writes fail, or where the system drops no pages
// on request (Windows, which reads around its cache only through
// OpenDirectReads).
bool DropCachedPages(FileHandle file);

// Reads up to `count` bytes from the absolute `position` only as far as the
// system holds them in its cache already, without reading the medium.
// Returns the number read, 0 when none are held or the system cannot
// tell, or kReadStopped as ReadBlockAt does.
int ReadCachedAt(FileHandle file, void* buffer, int count,
                 std::int64_t position);

// Tells the system that the file will be read at scattered positions, so
// that it reads nothing ahead of what is asked: ahead may lie sectors that
// fail, and slowly.
void AdviseScatteredReads(FileHandle file);

// True when the file can be positioned; false for a pipe or a terminal,
// which take bytes only in order.
bool CanPosition(FileHandle file);

// From now on the user's interrupt (Ctrl-C) and the system's requests to
// end the process (SIGTERM and SIGHUP; Ctrl-Break and the closing of the
// console) only ask the program to stop, and a read that waits on the
// medium returns at the first of them. Requests that come together are one
// (stop_requests.h); one that comes a second or more after the first ends
// the run at once, also while the first still waits for a read to return:
// `at_once` is called then, on a thread of its own, and ends the process.
// A later call only changes `at_once`. A signal that the process was
// started to ignore stays ignored.
void CatchStopRequests(void (*at_once)());

// True once a stop was requested.
bool StopRequested();

// True where a stop request that the program leaves to the system ends it
// without a word and with an exit code of the system's own (Windows:
// 0xC000013A; under Wine 0), so that every run takes the requests itself;
// false where the system's end is the one its users know (POSIX: the
// signal's, which the shell reports).
bool SystemStopEndsSilently();

// What stands under the name of a file that the program keeps for itself.
enum class EntryKind { kMissing, kRegular, kOther };

// Opens `name` for reading when it is a regular file, and only then: a
// device, FIFO, socket or directory is told by its kind alone, never
// opened, so that nothing waits and nothing is read from it. Returns the
// handle with *kind kRegular, or NoFile with *kind kMissing when nothing
// goes by that name (a link that leads nowhere included) or kOther.
FileHandle OpenRegularFile(const std::string& name, EntryKind* kind);

// Gives the file `name` the `contents` in one step: they are written to a
// new file beside it, under a name of its own that no other file had, and
// forced onto the medium; the new file is then renamed over `name`, so
// that the file holds either its old contents or the new ones whenever the
// process or the system stops. No file but `name` is replaced, and a link
// put under the new file's name is never followed. Returns false when that
// fails; the file is then as it was.
bool ReplaceFileContents(const std::string& name, std::string_view contents);

// A text that tells the file `name` apart from every other file of this
// machine, as long as it exists, whatever name it goes by, and from a file
// made under its number after it was deleted where the system tells when a
// file was made (", born " and that time closes the text); empty when
// nothing goes by that name or the system cannot tell.
std::string FileIdentity(const std::string& name);

// The name of this machine, as the system knows it; empty when it does not
// tell.
std::string MachineName();

// When the open `file` was last written, in seconds since 1970 UTC; -1 when
// the system does not tell.
std::int64_t ModifiedSeconds(FileHandle file);

// Writes all `count` bytes, continuing short writes and retrying
// interrupted ones. Returns `count`, or -1 when the bytes cannot all be
// written.
int WriteBlock(FileHandle file, const void* buffer, int count);

// Writes all `count` bytes at the absolute `position`, whatever the file
// pointer says, in one call that cannot put them anywhere else: a position
// the file refuses (past a device's end, a negative one, any on a pipe)
// fails the write. Returns `count`, or -1 when the bytes cannot all be
// written there.
int WriteBlockAt(FileHandle file, const void* buffer, int count,
                 std::int64_t position);

// The side of a transfer that failed.
enum class TransferFault { kNone, kRead, kWrite };

// What a transfer achieved: `moved` counts the bytes read and written in
// full. After a failed read both files stand right behind them, so that a
// caller can go on from there; after a failed write the source may stand
// further on.
struct TransferResult {
  std::int64_t moved = 0;
  TransferFault fault = TransferFault::kNone;
};

// Moves up to `count` bytes from the source's file position to the
// destination's and leaves both positioned behind the bytes moved: inside
// the system where it can, otherwise by reads and writes of at most
// `buffer_size` bytes through `buffer`. Where both files lie on one file
// system that shares blocks between files, the destination may come to
// share the source's blocks (a clone) instead of holding a copy of its own;
// what a reader of either file sees is the same. Each way the system
// refuses for these two files (as between file systems, or for a pipe)
// hands over to the next with the bytes not yet moved. Interrupted and
// short calls are continued. Stops at the end of the source (fewer bytes
// moved, no fault) or at the first failure.
TransferResult TransferBytes(FileHandle from, FileHandle to, std::int64_t count,
                             void* buffer, int buffer_size);

// Where the next data of a file lies: the bytes from the position asked
// about up to `start` are a hole, which reads as zeros; from `start` up to
// `end` they are to be read. `failed` tells that the system could not
// answer because the file could not be read.
struct DataStretch {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool failed = false;
};

// Looks for the first data of the open file at or after `position` and
// before `end`, so that a copy reads only that. Answers
//   - {position <= start < end' <= end}: a hole up to start, data up to end';
//     ask again from end' for what follows;
//   - {end, end}: nothing but a hole from position up to end;
//   - {position, end}: the system cannot tell (a device, a pipe, a file
//     system that keeps no holes, a query it refuses): read all of it;
//   - failed: the query failed as a read would (an I/O error).
// Only bytes inside the file's present size are ever called a hole, so that
// reading whatever lies beyond finds where the file ends. The answer holds
// for the moment of the call; ask again for each stretch. The file's
// position may move: position it before reading.
DataStretch FindData(FileHandle file, std::int64_t position, std::int64_t end);

// Makes the `length` bytes of the file from `position` on, which lie inside
// its present size, read as zeros, and leaves the file positioned behind
// them: a file has a hole punched where its file system offers it, a disk
// opened as a device has them zeroed by the device where it can; otherwise,
// and on a pipe at its current position, the zero bytes are written from
// `zeros`, which holds `zeros_size` of them. Returns false when they cannot
// be made (a full disk, an I/O error); what was made stays.
bool ZeroBytes(FileHandle file, std::int64_t position, std::int64_t length,
               const void* zeros, int zeros_size);

// Extends the file, which is `size` bytes long, by `length` zero bytes and
// leaves it positioned at its new end. A file grows by its size alone, as
// truncate grows it, so that the new bytes take no room where the file
// system keeps holes; a pipe, a character device, or a file whose size
// cannot be set that way gets the bytes written from `zeros`, which holds
// `zeros_size` zero bytes. Returns false when the file cannot take them all
// (a file-size limit, a full disk); what it took stays.
bool AppendZeros(FileHandle file, std::int64_t size, std::int64_t length,
                 const void* zeros, int zeros_size);

// Lets the file keep holes: the parts of it that are never written take no
// room. Windows must mark a file sparse for that; elsewhere every file that
// can keep holes does, and nothing is done. Where the system refuses, the
// zero bytes take room as before.
void AllowHoles(FileHandle file);

// Sets the size of a file to `size` bytes, cutting what lies beyond, or
// adding bytes that read as zeros. Returns false when the size cannot be
// set: a device or a pipe has no size of its own, or the system refuses it.
bool SetFileSize(FileHandle file, std::int64_t size);

// True when both handles are open on one file, whatever names it was opened
// by; false when they are not or when the system cannot tell.
bool SameFile(FileHandle a, FileHandle b);

// True when a copy from `from` to `to` may leave the bytes where the
// system put them, past the program: both lie on one file system that
// shares blocks between files (btrfs, XFS, ReFS) or copies on its server
// (NFS, SMB). False where the bytes of a copy pass through the program or
// the kernel's memory, or where the system cannot tell.
bool MayShareBlocks(FileHandle from, FileHandle to);

// True when `name` names the file that `file` is open on; false when it
// does not, when nothing goes by that name, or when the system cannot tell.
bool NamesFile(const std::string& name, FileHandle file);

// True when the file is a disk or drive opened as a device.
bool IsDevice(FileHandle file);

// True when the file is a regular file or a disk or drive opened as a
// device: one that gives the same bytes each time it is read, unless it is
// written in between; not a pipe, a terminal, a device such as
// /dev/urandom, or a file whose size tells nothing (see SizeTellsEnd), such
// as /proc/uptime.
bool HoldsItsBytes(FileHandle file);

// Waits until the bytes written to the file are on the medium, so that a
// write that failed after it was taken shows. Returns false when one did.
// A pipe, socket or character device, which keeps nothing to put on a
// medium, has nothing to wait for: true.
bool SyncFile(FileHandle file);

// Asks the system to start writing the `count` cached bytes of the file
// from `at` to the medium, and returns without waiting for them, so that a
// sync later finds less left to write. Does nothing where the system
// offers no such request.
void StartWriteOut(FileHandle file, std::int64_t at, std::int64_t count);

// The two streams the program writes its own text to.
enum class StandardStream { kOutput, kError };

// True when the open file is the one that the stream writes to, the same
// file or the same pipe, so that the program's text would land among its
// bytes. A character device, such as a terminal or the null device, keeps
// nothing to spoil and never counts.
bool IsStandardStream(FileHandle file, StandardStream stream);

// Closes the file. Returns false when the system reports a failure, as a
// network file system reports a write that failed after it was taken; the
// file is closed either way.
bool CloseFile(FileHandle file);

// Error codes for a standard output or input that cannot be used at all.
inline constexpr int kStdoutUnusable = 103;
inline constexpr int kStdinUnusable = 104;

// Takes standard output for use. Returns 0, with *is_character_device telling
// whether lines must be written at once, or kStdoutUnusable.
int OpenStandardOutput(bool* is_character_device);

// Writes all of `data` to standard output. Returns 0 or the error code.
int WriteStandardOutput(const char* data, std::size_t size);

// Writes `data` to standard error as far as it goes; a failure is ignored.
void WriteStandardError(const char* data, std::size_t size);

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

// The width in columns of the terminal on standard error, as it is now, or 0
// when standard error is no terminal or the terminal does not tell.
int StandardErrorColumns();

// Takes standard input for use. Returns 0 or kStdinUnusable.
int OpenStandardInput();

// Reads one byte of standard input. Returns 0 with *got set when a byte was
// read and clear at the end of input (a closed pipe included), or the
// error code of a failed read.
int ReadStandardInput(char* byte, bool* got);

// Gives the byte last read back to standard input for whoever reads it
// next. Only a file can take it back; from a pipe or a terminal it stays
// consumed.
void UnreadStandardInput();

// Why the last call of this layer that failed did so, in the user's
// language where the system offers one: the system's own text, or for a
// rule of this layer its own words ("in use: mounted or opened
// exclusively"). Taken right after the failure, before any other call;
// empty when the system gives no reason.
std::string LastFailureReason();

// The message for a console error code, in the system's character set.
std::string ConsoleErrorText(int code);

// Ends the process with the exit code. Standard output must have been
// written out before.
[[noreturn]] void EndProcess(int code);

}  // namespace ferrix
