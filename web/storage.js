// The player's files in the browser: the game's data folder (/data: preferences, the records file,
// the saved game, the kept recordings, the log) is an IndexedDB file system. It is read in before
// the game starts, and written back after each change: at once when a file is complete (renamed
// into place, closed, removed), within a few seconds while a file is still being written (a
// recording, the log), and at once when the page is hidden or left.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var root = '/data';
  // A file still being written is stored again at most this often (milliseconds).
  var streamingDelay = 5000;
  var state = { mounted: false, busy: false, dirty: false, settled: false, timer: 0, warned: false };

  function under(path) {
    return typeof path === 'string' && (path === root || path.indexOf(root + '/') === 0);
  }

  function sync() {
    if (state.timer) {
      clearTimeout(state.timer);
      state.timer = 0;
    }
    if (!state.mounted || state.busy || !state.dirty) return;
    state.busy = true;
    state.dirty = false;
    state.settled = false;
    FS.syncfs(false, function (e) {
      state.busy = false;
      if (e && !state.warned) {
        state.warned = true;
        err('storage: cannot save to the browser (' + e + '); this visit\'s records may be lost on reload');
      }
      if (state.dirty) schedule(state.settled);
    });
  }

  function schedule(settled) {
    if (settled) {
      if (state.timer) clearTimeout(state.timer);
      state.timer = setTimeout(sync, 0);
    } else if (!state.timer) {
      state.timer = setTimeout(sync, streamingDelay);
    }
  }

  function changed(path, settled) {
    if (!under(path)) return;
    state.dirty = true;
    state.settled = state.settled || settled;
    if (!state.busy) schedule(settled);
  }

  // Every change to a file goes through these, whichever call the game made.
  function watch(name, paths) {
    var original = FS[name];
    FS[name] = function () {
      var result = original.apply(this, arguments);
      paths.apply(null, arguments);
      return result;
    };
  }
  watch('write', function (stream) {
    if (under(stream.path)) {
      stream.brWritten = true;
      changed(stream.path, false);
    }
  });
  watch('close', function (stream) {
    if (stream.brWritten) changed(stream.path, true);
  });
  watch('rename', function (from, to) {
    changed(under(to) ? to : from, true);
  });
  watch('unlink', function (path) {
    changed(path, true);
  });
  watch('rmdir', function (path) {
    changed(path, true);
  });
  watch('mkdir', function (path) {
    changed(path, true);
  });
  watch('truncate', function (path) {
    changed(typeof path === 'string' ? path : '', true);
  });
  watch('ftruncate', function (fd) {
    var stream = FS.getStream(fd);
    if (stream) changed(stream.path, true);
  });

  // A page put away (another tab, the phone locked) may never come back: store what is there.
  function now() {
    if (state.dirty) sync();
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') now();
  });
  window.addEventListener('pagehide', now);

  // Whether everything the game wrote is stored (for whoever wants to reload the page safely).
  Module['storageIdle'] = function () {
    return !state.dirty && !state.busy;
  };

  FS.mkdir(root);
  try {
    FS.mount(IDBFS, {}, root);
  } catch (e) {
    err('storage: the browser has no storage for this page (' + e + '); this visit keeps its records in memory');
    return;
  }
  addRunDependency('br-storage');
  FS.syncfs(true, function (e) {
    if (e) {
      err('storage: cannot read what this page saved (' + e + '); this visit keeps its records in memory');
    } else {
      state.mounted = true;
    }
    removeRunDependency('br-storage');
  });
});
