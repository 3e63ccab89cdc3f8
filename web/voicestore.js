// The family's own voice, kept in the browser's storage (IndexedDB), and the recordings of a
// session not yet finished. The page loads this script ahead of the program's, and it asks for
// the stored voice at once; before the game starts, page.js has it written over the folder's
// NUBBO123.VOX (installAtStart), so the game opens it as it opens any voice file. A stored voice
// is checked as an imported file is before it is used: storage can be written by other means.
// A new or removed voice is told to every open page of the site, and each uses it from its
// game's next start (beforeGameStart). The recorder screen (recorder.js) keeps its work here.
var NubboVoiceStore = (function () {
  var DB_NAME = 'nubbo123';
  var VOICE_STORE = 'voice';      // one record, 'family': the finished voice file
  var TAKE_STORE = 'takes';       // the recordings, keyed by clip number
  var FAMILY = 'family';
  var INCOMING = 'incoming';      // a new voice, until it has been read back whole
  var VOICE_PATH = '/nubbo/NUBBO123.VOX';
  // Every voice file has this size (the game's clips sit at fixed offsets).
  var VOICE_FILE_SIZE = 220384;
  // A storage that never answers (some private windows) must not hold up the game.
  var START_WAIT_MS = 3000;
  // Nor a check of the stored voice that never ends: the game then starts with the shipped voice.
  var CHECK_WAIT_MS = 8000;
  var CHANNEL = 'nubbo123-voice';
  var CHANGED_KEY = 'nubbo123.voice-changed';  // the same news for browsers without channels

  var opening = null;
  // The voice the running game was started with; `refused`: why a stored voice was not used.
  var inUse = { family: false, saved: 0, refused: null };
  var next = null;      // a voice for the game's next start: { record } (null record: the shipped one)
  var shipped = null;   // the shipped voice file's bytes, to go back to
  var checker = null;

  // What went wrong, in words for the person at the screen.
  function describe(error) {
    var name = error && error.name ? error.name : '';
    if (name === 'QuotaExceededError') {
      return 'The browser\'s storage for this page is full, so the voice could not be kept. ' +
          'Free some space (for example remove other sites\' data in the browser\'s settings) ' +
          'and try again.';
    }
    if (name === 'Unavailable' || name === 'SecurityError' || name === 'InvalidStateError') {
      return 'This browser keeps no storage for this page (a private window, or site data is ' +
          'blocked in its settings), so a voice cannot be kept here.';
    }
    if (name === 'NotKeptWhole') {
      return 'The browser\'s storage did not give the voice back whole, so it was not kept.';
    }
    if (name === 'Blocked') {
      return 'The page is open in another tab with an older version; close the other tab and ' +
          'try again.';
    }
    return 'The browser\'s storage did not work' + (error && error.message ? ' (' + error.message + ')' : '') +
        ', so the voice could not be kept.';
  }

  // What went wrong, and that the voice kept before (if any) is still the one used.
  function describeKeeping(error) {
    return describe(error) + ' The voice kept before is unchanged.';
  }

  function failure(name, message) {
    var error = new Error(message || name);
    error.name = name;
    return error;
  }

  function open() {
    if (opening) return opening;
    opening = new Promise(function (resolve, reject) {
      var factory = null;
      try {
        factory = window.indexedDB;
      } catch (e) {
        factory = null;
      }
      if (!factory) {
        reject(failure('Unavailable'));
        return;
      }
      // Opened at the version it has (new: 1). A database of this name without the stores (left by
      // an older page, or made by hand) is opened once more one version up, which adds them and
      // keeps whatever else it holds.
      function attempt(version) {
        var request;
        try {
          request = version ? factory.open(DB_NAME, version) : factory.open(DB_NAME);
        } catch (e) {
          reject(e);
          return;
        }
        request.onupgradeneeded = function () {
          var db = request.result;
          if (!db.objectStoreNames.contains(VOICE_STORE)) db.createObjectStore(VOICE_STORE);
          if (!db.objectStoreNames.contains(TAKE_STORE)) db.createObjectStore(TAKE_STORE);
        };
        request.onsuccess = function () {
          var db = request.result;
          if (!db.objectStoreNames.contains(VOICE_STORE) || !db.objectStoreNames.contains(TAKE_STORE)) {
            var next = db.version + 1;
            db.close();
            if (version) reject(failure('NoStores', 'the browser\'s storage for the voice could not be set up'));
            else attempt(next);
            return;
          }
          // Another tab with a newer page asks to upgrade: let it, and open again next time.
          db.onversionchange = function () { db.close(); opening = null; };
          // Closed by the browser (the site's data cleared): opened afresh when next needed.
          db.onclose = function () { opening = null; };
          resolve(db);
        };
        request.onerror = function () { reject(request.error || failure('Unavailable')); };
        request.onblocked = function () { reject(failure('Blocked')); };
      }
      attempt(0);
    });
    // A failed open is tried afresh the next time (the person may have changed a setting).
    opening.catch(function () { opening = null; });
    return opening;
  }

  // Runs `work(store)` in one transaction; resolves with what its last request gave once the
  // transaction has committed (so "saved" is only said of data that is on disk).
  function transact(storeName, mode, work) {
    return open().then(function (db) {
      return new Promise(function (resolve, reject) {
        var tx;
        try {
          tx = db.transaction(storeName, mode);
        } catch (e) {
          reject(e);
          return;
        }
        var result;
        var request = work(tx.objectStore(storeName));
        if (request) request.onsuccess = function () { result = request.result; };
        tx.oncomplete = function () { resolve(result); };
        tx.onabort = function () { reject(tx.error || failure('Aborted')); };
        tx.onerror = function (event) { event.preventDefault(); };
      });
    });
  }

  function getVoice() {
    return transact(VOICE_STORE, 'readonly', function (store) { return store.get(FAMILY); })
        .then(function (record) { return isVoiceRecord(record) ? record : null; });
  }

  function isVoiceRecord(record) {
    return !!record && record.bytes instanceof ArrayBuffer && record.bytes.byteLength === VOICE_FILE_SIZE;
  }

  function sameBytes(a, b) {
    if (a.byteLength !== b.byteLength) return false;
    var x = new Uint8Array(a), y = new Uint8Array(b);
    for (var i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
    return true;
  }

  // `bytes`: a whole checked voice file (ArrayBuffer of exactly VOICE_FILE_SIZE bytes). It is
  // written aside and read back first; only a whole copy replaces the kept voice, so a failure
  // at any step leaves the family's voice as it was.
  function putVoice(bytes, origin) {
    if (!(bytes instanceof ArrayBuffer) || bytes.byteLength !== VOICE_FILE_SIZE) {
      return Promise.reject(failure('NotKeptWhole', 'a voice file has ' + VOICE_FILE_SIZE + ' bytes'));
    }
    var record = { bytes: bytes, saved: Date.now(), origin: origin };
    return transact(VOICE_STORE, 'readwrite', function (store) { return store.put(record, INCOMING); })
        .then(function () {
          return transact(VOICE_STORE, 'readonly', function (store) { return store.get(INCOMING); });
        })
        .then(function (back) {
          if (!isVoiceRecord(back) || !sameBytes(back.bytes, bytes)) throw failure('NotKeptWhole');
          return transact(VOICE_STORE, 'readwrite', function (store) {
            store.put(back, FAMILY);
            return store.delete(INCOMING);
          });
        })
        .then(function () {
          announce();
          if (window.NubboStorage) NubboStorage.somethingKept();
          return record;
        });
  }

  function removeVoice() {
    return transact(VOICE_STORE, 'readwrite', function (store) { return store.delete(FAMILY); })
        .then(function (result) {
          announce();
          return result;
        });
  }

  // ---- The check an imported file gets (voxpack's, loaded when first needed) -------------------

  function loadChecker() {
    if (checker) return checker;
    checker = new Promise(function (resolve, reject) {
      function create() { window.createVoxPack().then(resolve, reject); }
      if (window.createVoxPack) {
        create();
        return;
      }
      var script = document.createElement('script');
      script.src = 'voxpack.js';
      script.onload = create;
      script.onerror = function () { reject(new Error('voxpack.js did not load')); };
      document.head.appendChild(script);
    });
    checker.catch(function () { checker = null; });
    return checker;
  }

  // The checker's first fault ({ fault, clip, levelDb, shippedDb, measure, unit, bytes, detail })
  // in words.
  function faultWords(first) {
    if (!first) return 'it is not a voice file the game can use';
    if (first.fault === 'too-loud') {
      return 'clip ' + first.clip + ' plays at ' + first.levelDb.toFixed(1) + ' ' + first.unit + ' (' +
          first.measure + '), ' + (first.levelDb - first.shippedDb).toFixed(0) + ' dB louder than the cat\'s own voice';
    }
    if (first.fault === 'dc-offset') {
      return 'clip ' + first.clip + ' lies off zero by ' + first.levelDb.toFixed(1) + ' dBFS and would click as it starts';
    }
    if (first.fault === 'short') return 'it is ' + first.bytes + ' bytes, and a voice file is ' + VOICE_FILE_SIZE;
    return first.detail || 'it is not a voice file the game can use';
  }

  // Resolves with null when `bytes` pass the check an imported voice file gets, else the reason.
  function checkVoice(bytes) {
    return loadChecker().then(function (packer) {
      var size = bytes.byteLength;
      var pointer = packer._malloc(Math.max(1, size));
      if (!pointer) return 'there is not enough memory to check it';
      try {
        packer.HEAPU8.set(new Uint8Array(bytes), pointer);
        if (packer._vox_check_file(pointer, size) === 0) return null;
        var faults = JSON.parse(packer.UTF8ToString(packer._vox_check_faults()));
        return faultWords(faults[0]);
      } finally {
        packer._free(pointer);
      }
    });
  }

  // The record when its voice passes the check, else null (and why is kept in `inUse.refused`).
  function checked(record) {
    if (!record) return Promise.resolve(null);
    var timeLimit = new Promise(function (resolve) {
      setTimeout(function () { resolve('its check did not finish in time'); }, CHECK_WAIT_MS);
    });
    return Promise.race([checkVoice(record.bytes), timeLimit]).then(function (fault) {
      if (fault === null) return record;
      console.warn('The family voice kept in this browser was not used: ' + fault);
      inUse.refused = fault;
      return null;
    }, function (error) {
      inUse.refused = 'it could not be checked (' + (error && error.message ? error.message : error) + ')';
      console.warn('The family voice kept in this browser was not used: ' + inUse.refused);
      return null;
    });
  }

  // ---- Other pages of the site hear of a new or removed voice ----------------------------------

  var channel = null;
  try {
    channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(CHANNEL) : null;
  } catch (e) {
    channel = null;
  }

  function announce() {
    if (channel) {
      channel.postMessage('voice-changed');
    } else {
      try {
        localStorage.setItem(CHANGED_KEY, String(Date.now()));
      } catch (e) {
        // No settings kept either: the other pages see the new voice when they are reloaded.
      }
    }
    heard();  // this page too, at its game's next start
  }

  // The stored voice has changed: read and check it now, for the game's next start.
  function heard() {
    var asked = next = { record: undefined };
    getVoice().then(checked).then(function (record) {
      if (next === asked) asked.record = record;
    }, function () {
      if (next === asked) next = null;  // storage gone: the game keeps the voice it has
    });
  }

  if (channel) channel.onmessage = function (event) { if (event.data === 'voice-changed') heard(); };
  window.addEventListener('storage', function (event) { if (event.key === CHANGED_KEY) heard(); });

  // Called as each run of the game starts, before it opens its voice (page.js, with the
  // program's file system): a voice heard of since the last start is put in place.
  function beforeGameStart(fs) {
    if (!next || next.record === undefined) return;  // none, or still being read and checked
    var record = next.record;
    next = null;
    var bytes = record ? record.bytes : shipped;
    if (!bytes) return;
    try {
      fs.writeFile(VOICE_PATH, new Uint8Array(bytes));
      inUse = { family: !!record, saved: record ? record.saved || 0 : 0, refused: null };
    } catch (e) {
      console.warn('The new voice could not be put in place: ' + e);
    }
  }

  // take: { samples: Int16Array, rate, trimmedMs }
  function putTake(clip, take) {
    return transact(TAKE_STORE, 'readwrite', function (store) { return store.put(take, clip); });
  }

  function removeTake(clip) {
    return transact(TAKE_STORE, 'readwrite', function (store) { return store.delete(clip); });
  }

  function clearTakes() {
    return transact(TAKE_STORE, 'readwrite', function (store) { return store.clear(); });
  }

  // All recordings as a map from clip number to take.
  function getTakes() {
    return open().then(function (db) {
      return new Promise(function (resolve, reject) {
        var takes = {};
        var tx = db.transaction(TAKE_STORE, 'readonly');
        var request = tx.objectStore(TAKE_STORE).openCursor();
        request.onsuccess = function () {
          var cursor = request.result;
          if (!cursor) return;
          var take = cursor.value;
          if (take && take.samples instanceof Int16Array && take.rate > 0) takes[cursor.key] = take;
          cursor.continue();
        };
        tx.oncomplete = function () { resolve(takes); };
        tx.onabort = function () { reject(tx.error || failure('Aborted')); };
      });
    });
  }

  // The stored voice is asked for as soon as this script runs, while the program and the data
  // files still download, so that its answer seldom holds up the start: a browser's storage
  // takes a while to wake. Null for none, and for a storage that fails or has not answered in time.
  var atStart = new Promise(function (resolve) {
    setTimeout(function () { resolve(null); }, START_WAIT_MS);
    Promise.resolve().then(storedVoice).then(resolve, function () { resolve(null); });
  });

  // Where the browser can tell, a database never made holds no voice: it is not made now (the
  // recorder makes it), which on a first visit saves the storage's slowest step.
  function storedVoice() {
    var factory = window.indexedDB;  // throws where storage is blocked
    if (!factory || typeof factory.databases !== 'function') return getVoice();
    return factory.databases().then(function (list) {
      var made = list.some(function (database) { return database.name === DB_NAME; });
      return made ? getVoice() : null;
    }, getVoice);
  }
  atStart.then(function () {
    if (window.performance && performance.mark) performance.mark('nubbo-voice-ready');
  });

  // Before the game starts (called from the program's preRun with its runtime's functions): the
  // stored voice, if any, replaces the shipped file in the game's folder. Whatever goes wrong,
  // the game starts, with the shipped voice.
  function installAtStart(runtime) {
    runtime.addRunDependency('family-voice');
    if (window.NubboLoad) {
      NubboLoad.data.then(function (files) {
        files.forEach(function (file) { if (VOICE_PATH === '/nubbo/' + file.name) shipped = file.bytes.slice(0); });
      }, function () {});
    }
    atStart.then(checked).then(function (record) {
      if (record) {
        runtime.addOnPreMain(function () {
          // The shipped files are in place by now; this one is written over the shipped voice.
          try {
            runtime.FS.writeFile(VOICE_PATH, new Uint8Array(record.bytes));
            inUse = { family: true, saved: record.saved || 0, refused: null };
          } catch (e) {
            console.warn('The family voice could not be put in place: ' + e);
          }
        });
      }
      runtime.removeRunDependency('family-voice');
    });
  }

  return {
    VOICE_FILE_SIZE: VOICE_FILE_SIZE,
    installAtStart: installAtStart,
    beforeGameStart: beforeGameStart,
    checkVoice: checkVoice,
    describe: describe,
    describeKeeping: describeKeeping,
    getVoice: getVoice,
    putVoice: putVoice,
    removeVoice: removeVoice,
    getTakes: getTakes,
    putTake: putTake,
    removeTake: removeTake,
    clearTakes: clearTakes,
    // The voice the running game was started with ({ family, saved, refused }).
    inUse: function () { return inUse; },
    // Whether a family voice is kept (for the storage's persistence, asked once one is).
    hasVoice: function () { return atStart.then(function (record) { return !!record; }); }
  };
})();
