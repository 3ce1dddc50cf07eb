// What the page's script does for the machine (web/page/library.js). The
// waits suspend the machine (Asyncify) and give the browser back its
// thread until the page wakes it.
#pragma once

extern "C" {
// Returns once input has come or the run is abandoned.
void qa_wait_input();
// Returns after `ms` milliseconds; an interruptible sleep (a poll finding
// nothing) also returns as soon as input comes or the run is abandoned.
void qa_sleep(double ms, int interruptible);
// A new screen is there to draw.
void qa_present();
// The speaker starts sounding `freq_hz` (0: silence) `at_ms` after the run began.
void qa_tone(double at_ms, int freq_hz);
// A link's replay has typed `done` of its `total` events: the page draws and
// hears the visitor before it goes on.
void qa_replay_step(double done, double total);
// The replay's next event is `ms` away: returns then, or as soon as the
// visitor takes over or the run is abandoned.
void qa_replay_pause(double ms, double done, double total);
// The replay is over, at its end or taken over after `done` events.
void qa_replay_ended(double done, double total, int taken_over);
}
