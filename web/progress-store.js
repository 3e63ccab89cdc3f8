// The record of answers in the browser: one CSV row an answer (time,exercise,asked,answer,right),
// as the game's tracker writes it (progress/ in the program), kept in IndexedDB in a database of
// its own. A browser that refuses storage costs the record, never the game: the rows of this
// visit are then kept in memory only, and the parents' area says why.
var NubboProgressStore = (function () {
  'use strict';

  var DB_NAME = 'nubbo123-progress';
  var STORE = 'rows';  // values: the CSV line; keys: counted up, so the order is kept
  var HEADER = 'time,exercise,asked,answer,right';

  var opening = null;
  var refused = null;      // the error that made storage unusable, once known
  var unsaved = [];        // rows not (yet) in the database: written, or kept here on refusal
  var writing = Promise.resolve();

  function open() {
    if (opening) return opening;
    opening = new Promise(function (resolve, reject) {
      var request;
      try {
        if (!window.indexedDB) throw { name: 'Unavailable', message: 'no IndexedDB' };
        request = window.indexedDB.open(DB_NAME, 1);
      } catch (e) {
        reject(e);
        return;
      }
      request.onupgradeneeded = function () {
        request.result.createObjectStore(STORE, { autoIncrement: true });
      };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
      request.onblocked = function () { reject({ name: 'Blocked', message: 'open in another tab' }); };
    });
    opening.catch(function (error) { refused = error; });
    return opening;
  }

  function transact(mode, work) {
    return open().then(function (db) {
      return new Promise(function (resolve, reject) {
        var tx = db.transaction(STORE, mode);
        var result = work(tx.objectStore(STORE));
        tx.oncomplete = function () { resolve(result.value); };
        tx.onerror = function () { reject(tx.error); };
        tx.onabort = function () { reject(tx.error || { name: 'AbortError' }); };
      });
    });
  }

  // Keeps one row; the game does not wait for it.
  function add(line) {
    line = String(line);
    unsaved.push(line);
    writing = writing.then(function () {
      if (refused) return;
      return transact('readwrite', function (store) {
        store.add(line);
        return {};
      }).then(function () {
        var at = unsaved.indexOf(line);
        if (at >= 0) unsaved.splice(at, 1);
      }, function (error) { refused = error; });
    });
    return writing;
  }

  // Every row kept, oldest first (with this visit's rows that storage refused).
  function all() {
    return writing.then(function () {
      if (refused) return unsaved.slice();
      return transact('readonly', function (store) {
        var holder = { value: [] };
        var request = store.getAll();
        request.onsuccess = function () { holder.value = request.result.map(String).concat(unsaved); };
        return holder;
      }).catch(function (error) {
        refused = error;
        return unsaved.slice();
      });
    });
  }

  function clear() {
    unsaved = [];
    return writing.then(function () {
      if (refused) return;
      return transact('readwrite', function (store) {
        store.clear();
        return {};
      });
    });
  }

  // Why the record is not kept, in words for a parent; null while it is.
  function problem() {
    if (!refused) return null;
    var name = refused.name || '';
    if (name === 'QuotaExceededError') {
      return 'The browser\'s storage for this page is full, so new answers are not kept after the page closes.';
    }
    if (name === 'Blocked') {
      return 'The page is open in another tab with an older version; close it so answers are kept.';
    }
    return 'This browser keeps no storage for this page (a private window, or site data is blocked), ' +
        'so answers are kept only until the page closes.';
  }

  function csv(lines) { return HEADER + '\n' + lines.map(function (line) { return line + '\n'; }).join(''); }

  // Opened at once, so a refusal is known before the parents' area is.
  open().catch(function () {});

  return { add: add, all: all, clear: clear, problem: problem, csv: csv, HEADER: HEADER };
})();
