// Real-time scheduling for the thread that fills an audio output's buffers.
#pragma once

namespace platform {

// Where the process may schedule its threads in real time itself (as root, or within a
// real-time priority limit), puts the calling thread under a low real-time priority, below
// those sound servers give their own threads (5 and up); nothing where it may not, or where
// the thread already runs in real time (a desktop's real-time service may have put it there).
// Without it a busy machine keeps the thread from filling its buffers in time and the tones
// break up. A thread forked from it starts normally.
void scheduleThisThreadInRealTime();

// Whether the process may schedule its threads in real time itself: as root, or within a
// real-time priority limit that reaches the priority above.
bool mayScheduleInRealTime();

}  // namespace platform
