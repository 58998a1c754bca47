#pragma once

// Runs the calling thread behind the process's other threads, for bulk work whose results wait in
// a bounded queue: the threads that feed it (reading, decoding, the thread that writes in order)
// then keep their pace when the processors are all busy, and the bulk work takes what they leave.
// Nothing happens where the system has no such setting or refuses it.
void RunThisThreadInBackground();
