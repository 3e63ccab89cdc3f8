// The record of answers in the browser: one CSV row an answer (time,exercise,asked,answer,right,
// child), as the game's tracker writes it (progress/ in the program) with the playing child's name
// (children.js), kept in IndexedDB in a database of
// its own. A browser that refuses storage costs the record, never the game: the rows of this
// visit are then kept in memory only, and the parents' area says why. Site data cleared while the
// page is open closes the database under it: the rows go on into a fresh one, and the area says so.
var NubboProgressStore = (function () {
  'use strict';

  var DB_NAME = 'nubbo123-progress';
  var STORE = 'rows';  // values: the CSV line; keys: counted up, so the order is kept
  var HEADER = NubboFacts.header;  // family-facts.js

  var opening = null;
  var refused = null;      // the error that made storage unusable, once known
  var lostAt = null;       // when the browser closed the database under the page (site data cleared)
  var forgetFailed = null; // the error of the last "forget" that did not forget
  var unsaved = [];        // rows not (yet) in the database: written, or kept here on refusal
  var writing = Promise.resolve();
  var rowListeners = [];   // told of each new row as it is kept (lms.js: the school's platforms)

  function named(name, message) {
    var error = new Error(message || name);
    error.name = name;
    return error;
  }

  function open() {
    if (opening) return opening;
    var attempt = new Promise(function (resolve, reject) {
      var request;
      try {
        if (!window.indexedDB) throw named('Unavailable', 'no IndexedDB');
        request = window.indexedDB.open(DB_NAME, 1);
      } catch (e) {
        reject(e);
        return;
      }
      request.onupgradeneeded = function () {
        request.result.createObjectStore(STORE, { autoIncrement: true });
      };
      request.onsuccess = function () {
        var db = request.result;
        // The browser closes it when the site's data is cleared: the next row opens a fresh one.
        db.onclose = function () {
          if (opening === attempt) opening = null;
          lostAt = new Date();
        };
        // Another tab forgets the record by deleting the database: let it.
        db.onversionchange = function () {
          db.close();
          if (opening === attempt) opening = null;
        };
        resolve(db);
      };
      request.onerror = function () { reject(request.error); };
      request.onblocked = function () { reject(named('Blocked', 'open in another tab')); };
    });
    opening = attempt;
    attempt.catch(function (error) {
      refused = error;
      if (opening === attempt) opening = null;
    });
    return attempt;
  }

  function transactOnce(mode, work) {
    return open().then(function (db) {
      return new Promise(function (resolve, reject) {
        var tx = db.transaction(STORE, mode);  // throws on a database the browser has closed
        var result = work(tx.objectStore(STORE));
        tx.oncomplete = function () { resolve(result.value); };
        tx.onerror = function () { reject(tx.error); };
        tx.onabort = function () { reject(tx.error || named('AbortError')); };
      });
    });
  }

  // A transaction, tried once more on a fresh database when the open one was closed under it.
  function transact(mode, work) {
    return transactOnce(mode, work).catch(function (error) {
      if (!error || error.name !== 'InvalidStateError') throw error;
      opening = null;
      if (!lostAt) lostAt = new Date();
      return transactOnce(mode, work);
    });
  }

  // Once anything of the family's is kept, the browser is asked not to evict it (NubboStorage).
  function kept() {
    if (window.NubboStorage) NubboStorage.somethingKept();
  }

  // The rows not yet in the database are also noted in localStorage, at once and synchronously: a
  // tab closed (or a page that stops) before the database has taken a row leaves it there, and
  // the next visit puts it in.
  var WAITING_KEY = 'nubbo123.rows-waiting';
  var MAX_WAITING = 2000;

  function noteWaiting() {
    try {
      if (unsaved.length === 0) window.localStorage.removeItem(WAITING_KEY);
      else window.localStorage.setItem(WAITING_KEY, JSON.stringify(unsaved.slice(-MAX_WAITING)));
    } catch (e) {
      // No localStorage either: the rows wait in memory only.
    }
  }

  function waitingFromBefore() {
    var lines = [];
    try {
      var value = JSON.parse(window.localStorage.getItem(WAITING_KEY) || '[]');
      if (Array.isArray(value)) lines = value.filter(function (line) { return typeof line === 'string' && line.length < 400; });
    } catch (e) {
      lines = [];
    }
    return lines.slice(-MAX_WAITING);
  }

  // Keeps one row; the game does not wait for it.
  function add(line) {
    line = String(line);
    if (window.NubboChildren) line = NubboChildren.nameRow(line);
    var written = put(line);
    rowListeners.forEach(function (listener) {
      try {
        listener(line);
      } catch (e) {
        // a platform's trouble never costs the record
      }
    });
    return written;
  }

  function put(line) {
    unsaved.push(line);
    noteWaiting();
    writing = writing.then(function () {
      if (refused && refused.name !== 'QuotaExceededError') return;
      return transact('readwrite', function (store) {
        store.add(line);
        return {};
      }).then(function () {
        var at = unsaved.indexOf(line);
        if (at >= 0) unsaved.splice(at, 1);
        noteWaiting();
        refused = null;  // room again, after a full storage
        kept();
      }, function (error) { refused = error; });
    });
    return writing;
  }

  // Every row kept, oldest first (with this visit's rows that storage refused).
  function all() {
    return writing.then(function () {
      if (refused && refused.name !== 'QuotaExceededError') return unsaved.slice();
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

  // Passes every kept row through `change(line)`: a new line replaces it, null removes it. The
  // rows of this visit that storage refused are changed the same way.
  function update(change) {
    writing = writing.catch(function () {}).then(function () {
      unsaved = unsaved.map(change).filter(function (line) { return line !== null; });
      noteWaiting();
      if (refused && refused.name !== 'QuotaExceededError') return;
      return transact('readwrite', function (store) {
        var request = store.openCursor();
        request.onsuccess = function () {
          var cursor = request.result;
          if (!cursor) return;
          var line = String(cursor.value);
          var changed = change(line);
          if (changed === null) cursor.delete();
          else if (changed !== line) cursor.update(changed);
          cursor.continue();
        };
        return {};
      });
    });
    return writing;
  }

  function deleteDatabase() {
    return new Promise(function (resolve, reject) {
      var request = window.indexedDB.deleteDatabase(DB_NAME);
      request.onsuccess = function () { resolve(); };
      request.onerror = function () { reject(request.error || named('UnknownError')); };
      // Another tab of an older page holds it open; it closes on its next start.
      request.onblocked = function () { reject(named('Blocked', 'open in another tab')); };
    });
  }

  // Forgets every row, also those of a storage that has refused to write (full, say): the rows
  // are cleared, or failing that the database is deleted. Rejects when neither worked, and
  // problem() then says so.
  function clear() {
    unsaved = [];
    noteWaiting();
    forgetFailed = null;
    return writing.catch(function () {}).then(function () {
      return transact('readwrite', function (store) {
        store.clear();
        return {};
      }).catch(function () {
        var closing = opening;
        opening = null;
        return (closing ? closing.then(function (db) { db.close(); }, function () {}) : Promise.resolve())
            .then(deleteDatabase);
      });
    }).then(function () {
      refused = null;
    }, function (error) {
      forgetFailed = error || named('UnknownError');
      throw forgetFailed;
    });
  }

  function clockTime(date) {
    function two(n) { return (n < 10 ? '0' : '') + n; }
    return two(date.getHours()) + ':' + two(date.getMinutes());
  }

  // What went wrong with the record, in words for a parent; null while all is well.
  function problem() {
    if (forgetFailed) {
      return 'The answers could not be forgotten: the browser refused to change its storage (' +
          (forgetFailed.message || forgetFailed.name) + '). They are still kept; try again, or ' +
          'remove this site\'s data in the browser\'s settings.';
    }
    if (refused) {
      var name = refused.name || '';
      if (name === 'QuotaExceededError') {
        return 'The browser\'s storage for this page is full, so new answers are not kept after the page closes.';
      }
      if (name === 'Blocked') {
        return 'The page is open in another tab with an older version; close it so answers are kept.';
      }
      if (!lostAt) {
        return 'This browser keeps no storage for this page (a private window, or site data is blocked), ' +
            'so answers are kept only until the page closes.';
      }
      return 'The browser\'s data for this site was removed at ' + clockTime(lostAt) + ' while the game ' +
          'was open, and it now refuses to keep a new record, so answers are kept only until the page closes.';
    }
    if (lostAt) {
      return 'The browser\'s data for this site was removed at ' + clockTime(lostAt) + ' while the game ' +
          'was open (from the browser\'s settings, or to free space). Answers before then are gone; ' +
          'those since are kept in a new record.';
    }
    return null;
  }

  // Rows written before names end at `right`: saved, they get the empty child field, so that
  // every row of the file has the header's six columns.
  function csv(lines) {
    var OLD_ROW = /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2},[123],\d{0,2},\d{1,2},[01]$/;
    return HEADER + '\n' + lines.map(function (line) { return line + (OLD_ROW.test(line) ? ',' : '') + '\n'; }).join('');
  }

  // Whether a record is kept, for the storage's persistence (NubboStorage) asked at start.
  function hasRows() {
    return transact('readonly', function (store) {
      var holder = { value: false };
      var request = store.count();
      request.onsuccess = function () { holder.value = request.result > 0; };
      return holder;
    });
  }

  // Opened at once, so a refusal is known before the parents' area is. The rows a visit before
  // this one left waiting go in now, those the database took after all (the tab closed between
  // its taking them and their note going) only once.
  var before = waitingFromBefore();
  if (before.length > 0) {
    try {
      window.localStorage.removeItem(WAITING_KEY);
    } catch (e) {
      before = [];
    }
  }
  open().then(function () {
    if (before.length === 0) return;
    return transact('readonly', function (store) {
      var holder = { value: [] };
      var request = store.openCursor(null, 'prev');
      request.onsuccess = function () {
        var cursor = request.result;
        if (!cursor || holder.value.length >= before.length) return;
        holder.value.push(String(cursor.value));
        cursor.continue();
      };
      return holder;
    }).then(function (last) {
      before.forEach(function (line) {
        var at = last.indexOf(line);
        if (at >= 0) last.splice(at, 1);
        else put(line);
      });
    });
  }, function () {
    before.forEach(put);  // kept in memory for this visit, and noted again
  }).catch(function () {});

  function onRow(listener) { rowListeners.push(listener); }

  return { add: add, onRow: onRow, all: all, update: update, clear: clear, problem: problem, csv: csv, HEADER: HEADER, hasRows: hasRows };
})();
