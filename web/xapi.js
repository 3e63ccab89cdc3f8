// The school's record store (an xAPI Learning Record Store), set up by a grown-up in the parents'
// area ("Send answers to a school"), off until then. Each answer of the record (a row, from
// progress-store.js through lms.js) becomes one `answered` statement with an id of its own made
// when the answer is given, so a statement sent twice is one statement to the store. They wait
// in this browser's storage until the store has taken them: while offline, and after a refusal,
// which the parents' area shows in words. They go in batches; after a failure the next try waits
// twice as long, up to ten minutes.
var NubboXapi = (function () {
  'use strict';

  var SETTINGS_KEY = 'nubbo123.lrs';
  var QUEUE_KEY = 'nubbo123.lrs.queue';
  var MAX_QUEUE = 5000;        // statements waiting; beyond it new answers stay in the record only
  var BATCH = 25;
  var FIRST_WAIT_MS = 2000;
  var LAST_WAIT_MS = 10 * 60000;
  var MAX_REASON = 300;        // characters of a store's reason shown
  var VERSION = '1.0.3';
  var VERB = { id: 'http://adlnet.gov/expapi/verbs/answered', display: { 'en-US': 'answered' } };
  var INTERACTION = 'http://adlnet.gov/expapi/activities/cmi.interaction';
  var EXERCISES = ['', 'Exercise one: say the number', 'Exercise two: the staircase', 'Exercise three: count the cats'];

  var settings = readSettings();
  var queue = readQueue();
  var sending = false;
  var failures = 0;
  var retryTimer = 0;
  var nextTryAt = 0;
  var stopped = null;          // a refusal that waits for the grown-up (bad key, a 400): in words
  var lastError = null;        // the last failure that is retried by itself, in words
  var lastSentAt = null;
  var sentCount = 0;
  var queueFull = false;
  var storageRefused = false;
  var listeners = [];

  // ---- Stored state -------------------------------------------------------------------------

  function readJson(key) {
    try {
      return JSON.parse(window.localStorage.getItem(key) || 'null');
    } catch (e) {
      return null;
    }
  }

  function writeJson(key, value) {
    try {
      window.localStorage.setItem(key, JSON.stringify(value));
      return true;
    } catch (e) {
      return false;
    }
  }

  function readSettings() {
    var value = readJson(SETTINGS_KEY);
    var result = { on: false, endpoint: '', key: '', secret: '' };
    if (!value || typeof value !== 'object') return result;
    result.on = value.on === true;
    ['endpoint', 'key', 'secret'].forEach(function (name) {
      if (typeof value[name] === 'string' && value[name].length <= 2000) result[name] = value[name];
    });
    if (addressProblem(result.endpoint)) result.on = false;
    return result;
  }

  function readQueue() {
    var value = readJson(QUEUE_KEY);
    if (!Array.isArray(value)) return [];
    return value.filter(function (statement) {
      return statement && typeof statement === 'object' && typeof statement.id === 'string';
    }).slice(0, MAX_QUEUE);
  }

  function saveQueue() {
    storageRefused = !writeJson(QUEUE_KEY, queue);
  }

  // Changes the waiting statements as kept in storage now (another tab of the page may have
  // added some since this one read them); in memory only where the browser keeps nothing.
  function changeQueue(change) {
    if (!storageRefused && Array.isArray(readJson(QUEUE_KEY))) queue = readQueue();
    queue = change(queue);
    saveQueue();
  }

  // Why `address` cannot be the store's address, or null. The page's security policy lets it
  // reach https addresses, and plain http only on this machine.
  function addressProblem(address) {
    var url;
    try {
      url = new URL(address);
    } catch (e) {
      return 'Type the store\'s full address, starting with https://';
    }
    if (url.username || url.password) return 'Put the key and secret in their own fields, not in the address.';
    if (url.protocol === 'https:') return null;
    if (url.protocol === 'http:' && (url.hostname === '127.0.0.1' || url.hostname === 'localhost' || url.hostname === '[::1]')) return null;
    return 'The address must start with https:// (plain http is allowed only for a store on this device).';
  }

  // The statements' resource under the store's address (which ends in "/xapi/" or the like).
  function statementsUrl() {
    var base = settings.endpoint;
    return base + (base.charAt(base.length - 1) === '/' ? '' : '/') + 'statements';
  }

  // ---- Statements ------------------------------------------------------------------------------

  function uuid() {
    var bytes = new Uint8Array(16);
    window.crypto.getRandomValues(bytes);
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    var hex = Array.prototype.map.call(bytes, function (b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('');
    return hex.slice(0, 8) + '-' + hex.slice(8, 12) + '-' + hex.slice(12, 16) + '-' + hex.slice(16, 20) + '-' + hex.slice(20);
  }

  // ISO 8601 duration of `ms`.
  function duration(ms) {
    return 'PT' + (Math.round(ms / 10) / 100) + 'S';
  }

  // The store knows a child by an account at the school: the name the family gave (or the
  // school's platform's learner), under the store's own address.
  function actor(child) {
    var name = child || 'Unnamed child';
    var home = new URL(settings.endpoint).origin;
    return { objectType: 'Agent', name: name, account: { homePage: home, name: name } };
  }

  // The statement for a row `time,exercise,asked,answer,right,child`; null for a line that is none.
  function statement(line, latencyMs) {
    var parts = window.NubboChildren ? NubboChildren.splitRow(line) : null;
    var m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2}),([123]),(\d{0,2}),(\d{1,2}),([01])/.exec(line);
    if (!m) return null;
    var exercise = Number(m[7]);
    var asked = m[8];
    var definition = {
      type: INTERACTION,
      name: { 'en-US': EXERCISES[exercise] + (asked ? ' (' + asked + ')' : '') },
      interactionType: 'numeric'
    };
    // The number asked is the right answer; exercise three knows it only after a right answer.
    if (asked !== '') definition.correctResponsesPattern = [asked];
    var result = { success: m[10] === '1', response: m[9] };
    if (latencyMs !== null && latencyMs !== undefined && latencyMs >= 0) result.duration = duration(latencyMs);
    // The row's time is the device's local time.
    var at = new Date(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
    return {
      id: uuid(),
      actor: actor(parts ? parts.child : ''),
      verb: VERB,
      object: {
        objectType: 'Activity',
        id: 'urn:nubbo123:exercise' + exercise + (asked ? ':number' + asked : ''),
        definition: definition
      },
      result: result,
      context: { platform: 'Nubbo 123', language: 'en' },
      timestamp: isNaN(at.getTime()) ? new Date().toISOString() : at.toISOString()
    };
  }

  // An answer of the record: queued, and sent when it can be.
  function answered(line, latencyMs) {
    if (!settings.on) return false;
    var made = statement(line, latencyMs);
    if (!made) return false;
    if (queue.length >= MAX_QUEUE) {
      queueFull = true;
      changed();
      return false;
    }
    changeQueue(function (list) { return list.concat([made]); });
    changed();
    schedule(0);
    return true;
  }

  // ---- Sending ---------------------------------------------------------------------------------

  function changed() {
    listeners.forEach(function (listener) {
      try {
        listener();
      } catch (e) {
        // a view that has gone away
      }
    });
  }

  function schedule(ms) {
    clearTimeout(retryTimer);
    nextTryAt = Date.now() + ms;
    retryTimer = setTimeout(send, ms);
  }

  function retryLater(words) {
    lastError = words;
    failures += 1;
    var wait = Math.min(LAST_WAIT_MS, FIRST_WAIT_MS * Math.pow(2, failures - 1));
    schedule(wait);
    changed();
  }

  function basicAuth() {
    var text = settings.key + ':' + settings.secret;
    return 'Basic ' + btoa(unescape(encodeURIComponent(text)));
  }

  // The store's reason for a refusal, shortened.
  function reasonOf(response) {
    return response.text().then(function (text) {
      var reason = text;
      try {
        var value = JSON.parse(text);
        if (value && typeof value.message === 'string') reason = value.message;
        else if (value && typeof value.error === 'string') reason = value.error;
      } catch (e) {
        // a plain text reason
      }
      reason = String(reason).replace(/\s+/g, ' ').trim();
      return reason.length > MAX_REASON ? reason.slice(0, MAX_REASON) + '…' : reason;
    }, function () { return ''; });
  }

  function send() {
    clearTimeout(retryTimer);
    retryTimer = 0;
    if (sending || !settings.on || stopped || queue.length === 0) return;
    if (navigator.onLine === false) {
      lastError = 'This device is offline; the answers go when the network is back.';
      changed();
      return;  // the 'online' event tries again
    }
    sending = true;
    var batch = queue.slice(0, BATCH);
    var request;
    try {
      request = fetch(statementsUrl(), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Experience-API-Version': VERSION, Authorization: basicAuth() },
        body: JSON.stringify(batch),
        credentials: 'omit',
        cache: 'no-store',
        referrerPolicy: 'no-referrer'
      });
    } catch (e) {
      request = Promise.reject(e);
    }
    request.then(function (response) {
      if (response.ok) {
        var ids = {};
        batch.forEach(function (item) { ids[item.id] = true; });
        changeQueue(function (list) { return list.filter(function (item) { return !ids[item.id]; }); });
        sentCount += batch.length;
        lastSentAt = new Date();
        failures = 0;
        lastError = null;
        sending = false;
        changed();
        if (queue.length) schedule(0);
        return;
      }
      return reasonOf(response).then(function (reason) {
        sending = false;
        var status = response.status;
        if (status === 401 || status === 403) {
          stopped = 'The school\'s store refused the key and secret (' + status + (reason ? ': ' + reason : '') +
              '). Check them with the school; the answers wait on this device.';
          changed();
        } else if (status >= 400 && status < 500 && status !== 408 && status !== 429) {
          stopped = 'The school\'s store refused the answers (' + status + (reason ? ': ' + reason : '') +
              '). They wait on this device; tell the school, then press "Try again".';
          changed();
        } else {
          retryLater('The school\'s store did not take the answers (' + status + (reason ? ': ' + reason : '') +
              '); trying again later.');
        }
      });
    }).catch(function () {
      sending = false;
      // Offline, the store down, or an address the browser may not reach.
      retryLater('The school\'s store could not be reached; the answers go when it can be.');
    });
  }

  window.addEventListener('online', function () {
    failures = 0;
    schedule(0);
  });

  // ---- The grown-up's side ----------------------------------------------------------------------

  // Stores new settings; returns null, or what is wrong in words.
  function configure(next) {
    var endpoint = String(next.endpoint || '').trim();
    var on = next.on === true;
    var secret = next.keepSecret ? settings.secret : String(next.secret || '');
    if (on) {
      var problem = addressProblem(endpoint);
      if (problem) return problem;
      if (!next.key || !secret) return 'Type the key and the secret the school gave you.';
    }
    var value = { on: on, endpoint: endpoint, key: String(next.key || ''), secret: secret };
    if (!writeJson(SETTINGS_KEY, value)) return 'This browser keeps no settings for this page (a private window?).';
    settings = value;
    stopped = null;
    failures = 0;
    if (!on) {
      clearTimeout(retryTimer);
      retryTimer = 0;
    } else {
      schedule(0);
    }
    changed();
    return null;
  }

  function status() {
    return {
      on: settings.on,
      endpoint: settings.endpoint,
      key: settings.key,
      hasSecret: settings.secret !== '',
      queued: queue.length,
      sent: sentCount,
      lastSentAt: lastSentAt,
      stopped: stopped,
      error: lastError,
      nextTryAt: retryTimer ? nextTryAt : 0,
      queueFull: queueFull,
      storageRefused: storageRefused
    };
  }

  // "Try again" after a refusal.
  function retry() {
    stopped = null;
    failures = 0;
    schedule(0);
    changed();
  }

  // Statements left from earlier visits go now.
  if (settings.on && queue.length) schedule(0);

  return {
    answered: answered,
    configure: configure,
    status: status,
    retry: retry,
    addressProblem: addressProblem,
    statement: statement,
    onChange: function (listener) { listeners.push(listener); },
    offChange: function (listener) {
      var at = listeners.indexOf(listener);
      if (at >= 0) listeners.splice(at, 1);
    }
  };
})();
