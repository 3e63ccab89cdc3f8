// Whether the browser keeps this page's storage (the family voice and the record of answers)
// until the family removes it: once something of theirs is kept, the browser is asked once to
// keep it for good instead of evicting it when space runs short, and the parents' area says what
// it answered (the line #storage-note, placed at the end of the area while it is open).
var NubboStorage = (function () {
  var ASKED_KEY = 'nubbo123.persistence-asked';
  var state = 'unknown';  // 'granted', 'not granted', 'not asked' or 'unsupported'
  var asking = null;

  function manager() { return navigator.storage && navigator.storage.persist ? navigator.storage : null; }

  function askedBefore() {
    try {
      return localStorage.getItem(ASKED_KEY) === '1';
    } catch (e) {
      return false;
    }
  }

  function refresh() {
    var storage = manager();
    if (!storage) {
      state = 'unsupported';
      return Promise.resolve(state);
    }
    return storage.persisted().then(function (persisted) {
      state = persisted ? 'granted' : (askedBefore() ? 'not granted' : 'not asked');
      return state;
    }, function () { return state; });
  }

  // Something of the family's is now kept: ask, once, that the browser keep it.
  function somethingKept() {
    var storage = manager();
    if (!storage || asking) return asking || Promise.resolve(state);
    asking = storage.persisted().then(function (persisted) {
      if (persisted) return true;
      if (askedBefore()) return false;  // asked on an earlier visit: the answer stands
      try {
        localStorage.setItem(ASKED_KEY, '1');
      } catch (e) {
        // Asked again next visit, which is no harm.
      }
      return storage.persist();
    }).then(function (granted) {
      state = granted ? 'granted' : 'not granted';
      return state;
    }, function () { return state; });
    return asking;
  }

  // The line for the parents' area.
  function note() {
    if (state === 'granted') {
      return 'The browser has agreed to keep the family voice and the record of answers until you remove them.';
    }
    if (state === 'not granted') {
      return 'The browser has not agreed to keep this page\'s storage for good: when space runs short it ' +
          'may remove the family voice and the record of answers. Installing the page as an app or ' +
          'bookmarking it often changes its answer.';
    }
    if (state === 'unsupported') {
      return 'This browser cannot be asked to keep this page\'s storage for good: when space runs short it ' +
          'may remove the family voice and the record of answers.';
    }
    return null;  // nothing kept yet, or not yet known
  }

  // At the end of the area's text (its body, where the parents' area has built one).
  function placeNote(dialog) {
    var area = dialog.querySelector('.parents-body') || dialog;
    var text = note();
    var line = document.getElementById('storage-note');
    if (!text) {
      if (line) line.remove();
      return;
    }
    if (!line) {
      line = document.createElement('p');
      line.id = 'storage-note';
      line.className = 'parents-small';
    }
    if (line.textContent !== text) line.textContent = text;
    if (line.parentNode !== area || line !== area.lastElementChild) area.appendChild(line);
  }

  // While the parents' area is open, its last line is the storage's; it is read afresh each time.
  function watchArea() {
    var area = document.getElementById('parents');
    if (!area || typeof MutationObserver !== 'function') return;
    var placing = false;
    new MutationObserver(function () {
      if (!area.open || placing) return;
      placing = true;
      refresh().then(function () {
        placing = false;
        if (area.open) placeNote(area);
      });
    }).observe(area, { attributes: true, attributeFilter: ['open'], childList: true });
  }

  // Once the game runs: ask where a voice or a record is kept already (from before this build).
  function atStart() {
    var voice = window.NubboVoiceStore ? NubboVoiceStore.hasVoice() : Promise.resolve(false);
    var rows = window.NubboProgressStore ? NubboProgressStore.hasRows().catch(function () { return false; })
                                         : Promise.resolve(false);
    Promise.all([voice, rows]).then(function (kept) {
      if (kept[0] || kept[1]) somethingKept();
      else refresh();
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watchArea);
  else watchArea();

  return { somethingKept: somethingKept, note: note, refresh: refresh, atStart: atStart };
})();
