// The served game's configuration: a config.json beside the page, put there by whoever serves the
// game (the leaderboard's address and key, an advertising identifier), is read before the game
// starts and taken as the command line's --config file. Without one the game runs on its built-in
// configuration. What it holds is sent to every player who opens the page.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  addRunDependency('br-config');
  fetch('config.json', { cache: 'no-cache', credentials: 'same-origin' })
    .then(function (r) {
      if (!r.ok) return null;
      return r.text();
    })
    .then(function (text) {
      if (text === null) return;
      try {
        FS.mkdir('/game');
      } catch (e) {
        // there already
      }
      FS.writeFile('/game/config.json', text);
    })
    .catch(function (e) {
      err('configuration: cannot read the page\'s config.json (' + e + '); the built-in configuration is used');
    })
    .then(function () {
      removeRunDependency('br-config');
    });
});
