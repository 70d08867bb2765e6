// SPDX-License-Identifier: MIT
// Everything that differs between operating systems and processors, behind
// one short contract: posix.cpp and win.cpp implement it for their systems
// (the build takes one of them), cpu.cpp the processor check, cgroup.cpp
// the reading of a cgroup's CPU quota. The rest of
// the program includes no system header and tests no system macro.
#pragma once
#include <cstddef>

enum openresult { opened, failed, isoutput };

// Next byte of standard input, EOF at its end. A console that delivers
// characters rather than bytes (Windows) gives them as UTF-8, line breaks
// as LF.
int inbyte();

// Whether a backslash outside quotes in a typed name takes the next byte
// as it stands, as POSIX shells write names, or is a character of its own
// (the Windows path separator).
bool escapes();

// Writes the name in rs.names[0] to standard output as it was given: its
// bytes, or on a Windows console its characters.
void putname();

// Opens the input named in rs.names[0] for reading in binary mode as
// rs.infile, unbuffered (the reader reads in blocks of its own). On Windows
// the name's bytes (as inbyte gave them) are read as UTF-8, or in the ANSI
// code page where they are not valid UTF-8, and opened by the wide-character
// API, whatever the length of the full path. Only a regular disk file is
// taken, and opening never blocks (a FIFO, a device or a directory gives
// failed). isoutput: it is the same file as one of the existing files
// outs[0..nouts-1], which the output creation would empty.
openresult openinput(const char* const* outs, int nouts);

// Waits for one key at the console: no echo, no Enter, Ctrl-C counts as a
// key; the console's settings are restored. Returns at once when the
// process has no console.
void conkey();

// Makes a write to a console reader that has gone away fail like any write
// error instead of ending the process.
void nobrokenpipe();

// Whether standard error is a terminal (a console).
bool errterm();

// Size in bytes of the open input rs.infile; -1 when unknown.
long long insize();

// The open input's last modification, as finely as the system keeps it,
// and its size, mixed into one value: another value means the file was
// written since. 0 when unknown.
unsigned long long instamp();

// Moves rs.infile to byte pos from its start (a regular file, of any size);
// false where it cannot.
bool inseek(long long pos);

// Reads up to n bytes of rs.infile from byte pos into buf, from any thread,
// without the stream's own reads (several threads may read at once); gives
// the bytes read, fewer only at the file's end or a read error. The
// stream's position afterwards is unspecified: a read through it seeks
// first.
size_t inreadat(long long pos, void* buf, size_t n);

// A scratch file that no other process can find: made in the system's
// temporary directory (TMPDIR, else /tmp; on Windows the temporary path),
// never under a name once open (Linux's O_TMPFILE, else created and
// removed at once; on Windows deleted when closed), so that no end of the
// process, a kill included, leaves it behind. false where none can be
// made. Two at once, slots 0 and 1; tmpopen of a slot closes its file
// before.
constexpr int tmpslots = 2;
bool tmpopen(int slot);

// Writes n bytes of buf at byte pos of a slot's scratch file, from any thread;
// false where not all of them could be (no space, a file-size limit: that
// limit's signal is ignored, so the write fails instead of the process).
bool tmpwriteat(int slot, long long pos, const void* buf, size_t n);

// Reads up to n bytes of a slot's scratch file from byte pos, from any thread;
// the bytes read, fewer only at its end or an error.
size_t tmpreadat(int slot, long long pos, void* buf, size_t n);

// Closes a slot's scratch file, which is gone then.
void tmpclose(int slot);

// Whether the AVX2 kernels are built for this target and the processor has
// AVX2. Safe during static initialisation.
bool cpuavx2();

// The processors this process may run on: its affinity mask's count, or
// the processors the system has where it keeps no mask. At least 1.
int cpumask();

// The CPUs a cgroup quota grants this process, rounded up: the smallest
// quota on the way from its own cgroup to its hierarchy's root (cgroup v2's
// cpu.max, v1's cpu.cfs_quota_us over cpu.cfs_period_us). 0: no quota, or
// no cgroups on this system.
int cpuquota();

// The quota of one cgroup directory's files, as cpuquota reads them
// (cgroup.cpp, plain file reading on every system). 0: none there.
int cgquota(const char* dir);

// Starts fn on worker thread k (0 to 63); false where no thread can be had
// (the system's limit on threads or processes), nothing then started.
bool thstart(int k, void (*fn)());

// Waits for worker k, started, to end.
void thjoin(int k);
