// The page opened by a school's platform: a learning management system (Moodle and the like) or
// Kolibri, which offer a SCORM 1.2 run-time as `API` on the page's window or on a window above
// it. Found, the platform's learner plays: no "Who is playing?", the learner's name on the
// record's rows, the menu's choices kept in the learner's suspend_data, and each answer (a row of
// the record, progress-store.js) also given to the platform as one interaction with its score
// and status. The rows stay in this device's record as well. Not found, this file does nothing
// but hand the rows to the school's record store (xapi.js) when a grown-up has set one up.
var NubboLms = (function () {
  'use strict';

  var LRS_KEY = 'nubbo123.lrs';        // the record store's settings (xapi.js)
  var COMMIT_MS = 5000;                // changes wait this long for the next commit
  var MASTERY_ANSWERS = 10;            // answers before the status is final
  var MAX_SUSPEND = 4096;              // SCORM 1.2's room for suspend_data
  var MAX_NAME = 40;                   // a child's name on the record (children.js)

  var api = null;
  var session = null;  // { learner, id, choices, answers, right, count, mastery }
  var problem = null;  // the platform's last refusal, in words
  var commitTimer = 0;
  var dirty = false;
  var finished = false;
  var startedAt = Date.now();
  var pending = [];    // rows for the record store until xapi.js has loaded
  var xapiLoading = null;

  // ---- Finding the platform ------------------------------------------------------------------

  // The standard search: this window, then each parent up to the top, then the opener's.
  function findApi(win) {
    for (var depth = 0; win && depth < 10; depth++) {
      try {
        if (win.API && typeof win.API.LMSInitialize === 'function') return win.API;
      } catch (e) {
        // a window of another origin: its API cannot be ours
      }
      var parent;
      try {
        parent = win.parent;
      } catch (e) {
        return null;
      }
      if (!parent || parent === win) break;
      win = parent;
    }
    return null;
  }

  function call(name, a, b) {
    try {
      return String(api[name](a === undefined ? '' : a, b));
    } catch (e) {
      return 'false';
    }
  }

  function get(element) {
    var value = call('LMSGetValue', element);
    return value === 'undefined' || value === 'null' ? '' : value;
  }

  // The platform's refusal of `what`, in words for a grown-up.
  function refused(what) {
    var code = call('LMSGetLastError');
    var words = code && code !== '0' ? call('LMSGetErrorString', code) : '';
    problem = 'The school\'s platform refused ' + what + (code && code !== '0' ? ' (error ' + code +
        (words && words !== 'false' ? ': ' + words : '') + ')' : '') + '. The answers are still kept on this device.';
  }

  function set(element, value, what) {
    if (call('LMSSetValue', element, String(value)) === 'true') return true;
    refused(what || 'to keep ' + element);
    return false;
  }

  // ---- Formats of SCORM 1.2 ------------------------------------------------------------------

  function two(n) { return (n < 10 ? '0' : '') + n; }

  // CMITimespan, HHHH:MM:SS.SS
  function timespan(ms) {
    var hundredths = Math.max(0, Math.round(ms / 10));
    var seconds = Math.floor(hundredths / 100);
    var hours = Math.min(9999, Math.floor(seconds / 3600));
    var h = String(hours);
    while (h.length < 4) h = '0' + h;
    return h + ':' + two(Math.floor(seconds / 60) % 60) + ':' + two(seconds % 60) + '.' + two(hundredths % 100);
  }

  // A learner's name as a name on the record's rows: plain, at most 40 characters.
  function rowName(text) {
    var name = Array.from(String(text).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, ' ').trim())
      .slice(0, MAX_NAME).join('').trim();
    return name;
  }

  // The menu's choices and the counts kept in suspend_data; anything damaged is left out.
  function readSuspend(text) {
    var kept = { range: 20, gender: 0, answers: 0, right: 0, fromLms: false };
    if (!text || text.length > MAX_SUSPEND) return kept;
    var value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      return kept;
    }
    if (!value || typeof value !== 'object') return kept;
    if (value.range === 10 || value.range === 20) { kept.range = value.range; kept.fromLms = true; }
    if (value.gender === 0 || value.gender === 1) kept.gender = value.gender;
    if (Number.isInteger(value.answers) && value.answers >= 0 && value.answers < 1e6) kept.answers = value.answers;
    if (Number.isInteger(value.right) && value.right >= 0 && value.right <= kept.answers) kept.right = value.right;
    return kept;
  }

  // ---- The session ---------------------------------------------------------------------------

  function start() {
    api = findApi(window) || (window.opener ? findApi(window.opener) : null);
    if (!api) return;
    if (call('LMSInitialize') !== 'true') {
      refused('to start a session');
      api = null;
      return;
    }
    var suspend = readSuspend(get('cmi.suspend_data'));
    var count = parseInt(get('cmi.interactions._count'), 10);
    var mastery = parseFloat(get('cmi.student_data.mastery_score'));
    session = {
      learner: rowName(get('cmi.core.student_name')) || 'Learner',
      id: get('cmi.core.student_id'),
      range: suspend.range,
      gender: suspend.gender,
      answers: suspend.answers,
      right: suspend.right,
      // Never below the answers kept: an LMS that does not count them back must not see them overwritten.
      count: Math.max(count >= 0 ? count : 0, suspend.answers),
      mastery: mastery >= 0 && mastery <= 100 ? mastery : null
    };
    var status = get('cmi.core.lesson_status');
    if (status === '' || status === 'not attempted') set('cmi.core.lesson_status', 'incomplete', 'to mark the lesson begun');
    window.addEventListener('pagehide', finish);
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') commit();
    });
  }

  function suspendText() {
    return JSON.stringify({ range: session.range, gender: session.gender, answers: session.answers, right: session.right });
  }

  function changed() {
    dirty = true;
    if (!commitTimer) commitTimer = setTimeout(commit, COMMIT_MS);
  }

  function commit() {
    clearTimeout(commitTimer);
    commitTimer = 0;
    if (!api || !dirty || finished) return;
    dirty = false;
    if (call('LMSCommit') !== 'true') {
      dirty = true;  // tried again with the next change or on leaving
      refused('to save the session');
    }
  }

  // Leaving the page ends the session; the next one resumes it.
  function finish() {
    if (!api || finished) return;
    set('cmi.core.exit', 'suspend', 'to keep the session for next time');
    set('cmi.core.session_time', timespan(Date.now() - startedAt), 'to keep the time played');
    dirty = true;
    commit();
    finished = true;
    if (call('LMSFinish') !== 'true') refused('to end the session');
  }

  // The child's time to answer, from the page's trace ("MS play CLIP", "MS idle", "MS key CODE"):
  // from the end of the cat's last words before the key that completed the answer (or from their
  // start, when the child answered while the cat still spoke) to that key.
  function latency() {
    var lines = window.nubboTrace || [];
    var key = null;
    var idle = null;
    for (var i = lines.length - 1, seen = 0; i >= 0 && seen < 64; i--, seen++) {
      var m = /^(\d+) (key|idle|play)\b/.exec(lines[i]);
      if (!m) continue;
      var ms = Number(m[1]);
      if (m[2] === 'key') {
        if (key === null) key = ms;
      } else if (m[2] === 'idle') {
        if (key !== null) idle = ms;
      } else if (key !== null) {
        return Math.max(0, key - (idle !== null ? idle : ms));
      }
    }
    return null;
  }

  // One answer of the record, a row `time,exercise,asked,answer,right,child`.
  function recordAnswer(row, took) {
    var m = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}:\d{2}),([123]),(\d{0,2}),(\d{1,2}),([01])/.exec(row);
    if (!m) return;
    var n = session.count;
    var base = 'cmi.interactions.' + n + '.';
    var asked = m[4];
    var right = m[6] === '1';
    var what = 'to keep an answer';
    set(base + 'id', 'exercise' + m[3] + '-' + (asked || 'unknown') + '-' + (n + 1), what);
    set(base + 'type', 'numeric', what);
    set(base + 'time', m[2], what);
    // The number asked is the right answer; exercise three knows it only after a right answer.
    if (asked !== '') set(base + 'correct_responses.0.pattern', asked, what);
    set(base + 'student_response', m[5], what);
    set(base + 'result', right ? 'correct' : 'wrong', what);
    if (took !== null) set(base + 'latency', timespan(took), what);
    session.count = n + 1;
    session.answers += 1;
    if (right) session.right += 1;
    var score = Math.round(100 * session.right / session.answers);
    set('cmi.core.score.min', '0', 'to keep the score');
    set('cmi.core.score.max', '100', 'to keep the score');
    set('cmi.core.score.raw', String(score), 'to keep the score');
    if (session.answers >= MASTERY_ANSWERS) {
      var status = session.mastery === null ? 'completed' : score >= session.mastery ? 'passed' : 'failed';
      set('cmi.core.lesson_status', status, 'to keep the lesson\'s status');
    }
    set('cmi.suspend_data', suspendText(), 'to keep the menu\'s choices');
    changed();
  }

  // ---- The children's side (children.js): the learner is the one child --------------------------

  function learnerChild() {
    return { name: session.learner, animal: 'owl', range: session.range, gender: session.gender };
  }

  function adoptChildren() {
    var children = window.NubboChildren;
    if (!session || !children || children.lmsAdopted) return;
    children.lmsAdopted = true;
    var nameRow = children.nameRow;
    children.current = learnerChild;
    children.choices = function () { return { range: session.range, gender: session.gender }; };
    children.saveChoices = function (range, gender) {
      range = range === 10 ? 10 : 20;
      gender = gender === 1 ? 1 : 0;
      if (range === session.range && gender === session.gender) return true;
      session.range = range;
      session.gender = gender;
      set('cmi.suspend_data', suspendText(), 'to keep the menu\'s choices');
      changed();
      return true;
    };
    children.nameRow = function (line) {
      var parts = children.splitRow(nameRow(line));
      return parts ? parts.fields + ',' + children.csvField(session.learner) : line;
    };
  }

  // ---- The school's record store (xapi.js), when a grown-up has set one up ---------------------

  function lrsOn() {
    try {
      var value = JSON.parse(window.localStorage.getItem(LRS_KEY) || 'null');
      return !!(value && value.on === true);
    } catch (e) {
      return false;
    }
  }

  function loadXapi() {
    if (window.NubboXapi) return Promise.resolve(window.NubboXapi);
    if (!xapiLoading) {
      xapiLoading = new Promise(function (resolve, reject) {
        var script = document.createElement('script');
        script.src = 'xapi.js';
        script.onload = function () { resolve(window.NubboXapi); };
        script.onerror = function () { reject(new Error('xapi.js did not load')); };
        document.head.appendChild(script);
      });
      xapiLoading.then(function (xapi) {
        var rows = pending;
        pending = [];
        rows.forEach(function (entry) { xapi.answered(entry.row, entry.latency); });
      }, function () { xapiLoading = null; });
    }
    return xapiLoading;
  }

  // A row of the record, as progress-store.js keeps it (named by children.js).
  function onRow(line) {
    var took = latency();
    if (session) recordAnswer(line, took);
    if (!lrsOn()) return;
    if (window.NubboXapi) NubboXapi.answered(line, took);
    else {
      pending.push({ row: line, latency: took });
      loadXapi().catch(function () {});
    }
  }

  start();
  if (window.NubboProgressStore && NubboProgressStore.onRow) NubboProgressStore.onRow(onRow);
  document.addEventListener('DOMContentLoaded', adoptChildren);
  // Statements waiting from an earlier visit go when the page starts.
  if (lrsOn()) loadXapi().catch(function () {});

  return {
    // The learner's name when the page plays inside a school's platform, else null.
    learner: function () { return session ? session.learner : null; },
    learnerId: function () { return session ? session.id : null; },
    // The platform's last refusal in words, or null.
    problem: function () { return problem; },
    adoptChildren: adoptChildren,
    commit: commit,
    finish: finish,
    loadXapi: loadXapi,
    lrsOn: lrsOn,
    timespan: timespan,
    latency: latency
  };
})();
