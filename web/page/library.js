// What the machine asks of the page (web/page_imports.h), linked in with
// emscripten's --js-library. The waits suspend the machine through
// Asyncify; the page (page.js, as Module.qaPage) wakes it.
mergeInto(LibraryManager.library, {
  qa_wait_input: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['qaPage'].suspend(wakeUp, 'input', 0);
    });
  },
  qa_sleep: function (ms, interruptible) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['qaPage'].suspend(wakeUp, interruptible ? 'idle' : 'delay', ms);
    });
  },
  qa_replay_step: function (done, total) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['qaPage'].replayStep(wakeUp, done, total);
    });
  },
  qa_replay_pause: function (ms, done, total) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['qaPage'].replayPause(wakeUp, ms, done, total);
    });
  },
  qa_replay_ended: function (done, total, takenOver) {
    Module['qaPage'].replayEnded(done, total, takenOver !== 0);
  },
  qa_present: function () {
    Module['qaPage'].present();
  },
  qa_tone: function (atMs, freqHz) {
    Module['qaPage'].tone(atMs, freqHz);
  },
});
