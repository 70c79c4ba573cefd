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

} // namespace vizeru::test::stepkill
