#pragma once

// Kills this process with SIGKILL at one chosen step of a file write, for the crash tests'
// writer program only. The program defines the C library's file calls (mkostemp, write,
// fsync, fchmod, fchown, close, rename, unlink) itself; the dynamic linker then binds every
// caller in the process, the application's code included, to these, which count the steps
// on files made by mkostemp (and every rename and unlink) while armed, then pass on to the C
// library. Writes are cut to 4 KiB per call, as the kernel may do, so a content of a few
// pages is several steps.
namespace vizeru::test::stepkill {

enum class When
{
    before, // the call is not made
    after,  // the call is made, then the kill
};

// Arms the counter: the process is killed at step `step` (1-based). Each step is written as a
// line ("done rename", then "kill before write" ...) to the log file given.
void arm(int step, When when, const char* logPath);
void disarm();

// Arms the counter for many kill points in one run: the process goes up to the first counted
// call once and stops there; for each line "STEP before|after" read from standard input it
// starts a child (fork) that carries on from that call, armed at that step with a fresh log,
// waits for it and writes "killed SIGNAL" or "exit CODE" to standard output. "ready" on
// standard output says it has stopped; "end" or the end of input ends it (exit 0). What the
// test needs in place around each child is up to the test, except the source of a rename
// that is the first counted call: it is kept and put back before each child, since a child
// that got past it moved it away. The work before that call (a decoder run, a hash) is done
// once for all the kill points.
void armFanOut(const char* logPath);
// In a child of armFanOut: it ends with _exit(code), as the parent's other threads and
// buffers are not its own.
[[noreturn]] void endChild(int code);
bool isFanOutChild();

} // namespace vizeru::test::stepkill
