// The family's own voice, kept in the browser's storage (IndexedDB), and the recordings of a
// session not yet finished. The page loads this script ahead of the program's, and it asks for
// the stored voice at once; before the game starts, page.js has it written over the folder's
// NUBBO123.VOX (installAtStart), so the game opens it as it opens any voice file. The recorder
// screen (recorder.js) keeps its work here.
var NubboVoiceStore = (function () {
  var DB_NAME = 'nubbo123';
  var DB_VERSION = 1;
  var VOICE_STORE = 'voice';      // one record, 'family': the finished voice file
  var TAKE_STORE = 'takes';       // the recordings, keyed by clip number
  var FAMILY = 'family';
  var INCOMING = 'incoming';      // a new voice, until it has been read back whole
  var VOICE_PATH = '/nubbo/NUBBO123.VOX';
  // Every voice file has this size (the game's clips sit at fixed offsets).
  var VOICE_FILE_SIZE = 220384;
  // A storage that never answers (some private windows) must not hold up the game.
  var START_WAIT_MS = 3000;

  var opening = null;
  var inUse = { family: false, saved: 0 };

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
      var request;
      try {
        request = factory.open(DB_NAME, DB_VERSION);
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
        // Another tab with a newer page asks to upgrade: let it, and open again next time.
        db.onversionchange = function () { db.close(); opening = null; };
        resolve(db);
      };
      request.onerror = function () { reject(request.error || failure('Unavailable')); };
      request.onblocked = function () { reject(failure('Blocked')); };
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
        .then(function () { return record; });
  }

  function removeVoice() {
    return transact(VOICE_STORE, 'readwrite', function (store) { return store.delete(FAMILY); });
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
    atStart.then(function (record) {
      if (record) {
        runtime.addOnPreMain(function () {
          // The shipped files are in place by now; this one is written over the shipped voice.
          try {
            runtime.FS.writeFile(VOICE_PATH, new Uint8Array(record.bytes));
            inUse = { family: true, saved: record.saved || 0 };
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
    describe: describe,
    describeKeeping: describeKeeping,
    getVoice: getVoice,
    putVoice: putVoice,
    removeVoice: removeVoice,
    getTakes: getTakes,
    putTake: putTake,
    removeTake: removeTake,
    clearTakes: clearTakes,
    // The voice the running game was started with.
    inUse: function () { return inUse; }
  };
})();
