#pragma once

namespace vizeru {

// Raises the calling thread's niceness by niceness steps (per thread on Linux, and inherited by
// the threads and programs it starts), so that the window's thread is served first while every
// core is busy. 0 or less does nothing; a failure leaves the thread as it was.
void lowerThisThreadPriority(int niceness);

} // namespace vizeru
