#include "platform/io/ThreadPriority.h"

#include <windows.h>

// The lowest priority short of idle: the thread runs where nothing else of the program wants a
// processor, and a waking thread of normal priority takes the processor from it at once.
void RunThisThreadInBackground() {
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}
