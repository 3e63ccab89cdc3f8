// "Record a voice": a parent records the 28 phrases the cat says, one at a time, in any
// language; the voice packer (voxpack.js, the same C++ as the desktop's voxtool, built for the
// browser) trims, evens and fits each recording and builds the voice file, which is kept in the
// browser's storage (voicestore.js) and used from the game's next start. Nothing leaves the
// device. The game goes on behind this screen; any failure here leaves it playable. Loaded by
// the parents' area (parents.js) when "Record a voice" is first chosen, and shown over it.
var NubboRecorder = (function () {
  'use strict';

  // A recording stops by itself this long after the most the phrase may last: the person has
  // surely finished, and the memory it takes stays small.
  var OVERRUN_MS = 4000;
  // The saved voice file's name: the computer game reads it under its own name, NUBBO123.VOX,
  // which docs/web.md tells; parents see a name that says what it is.
  var VOICE_FILE_NAME = 'nubbo123-family-voice.vox';
  // The level meter's scale: this many dB below full scale show as an empty meter.
  var METER_RANGE_DB = 60;
  // Peaks this close to full scale are too loud: the voice will sound broken.
  var CLIP_DB = -1;

  var packer = null;         // the voice packer's module, once loaded
  var packerLoading = null;
  var phrases = [];          // { text, maxMs } of every clip
  var takes = {};            // clip -> { samples: Int16Array, rate, trimmedMs }, as stored
  var refused = {};          // clip -> { samples, rate, message }: the last take, not accepted
  var current = 0;
  var mic = null;            // { stream, context, analyser, sink, capture }
  var recording = null;      // { clip, chunks, frames, rate, timer, ... }
  var listening = null;      // the source playing a take
  var meterFrame = 0;
  var panel = null;
  var view = 'home';
  var busy = false;          // packing or saving: the buttons wait

  function element(id) { return document.getElementById(id); }

  // Elements built as the shell builds them.
  var make = NubboShell.make;

  function seconds(ms) { return (ms / 1000).toFixed(1) + ' s'; }

  // The packer's messages end without a full stop; a second sentence follows them here.
  function sentence(text) { return /[.!?]$/.test(text) ? text : text + '.'; }

  // A phrase as it is quoted to the parent: 'One', not "One.".
  function quoted(clip) { return "'" + phrases[clip].text.replace(/[.!?]+$/, '') + "'"; }

  // Two lengths in seconds, with one decimal unless that would make them look equal.
  function twoLengths(ms, maxMs) {
    var digits = (ms / 1000).toFixed(1) === (maxMs / 1000).toFixed(1) ? 2 : 1;
    return [(ms / 1000).toFixed(digits), (maxMs / 1000).toFixed(digits)];
  }

  // The packer's refusal of a take of `clip` ({ problem, clip, lengthMs, maxMs, rate, ... }),
  // in plain words for a parent, with what to do next.
  function refusal(clip, refused) {
    switch (refused.problem) {
      case 'too-long':
      case 'does-not-fit': {
        var lengths = twoLengths(refused.lengthMs, phrases[clip].maxMs);
        return 'This take is ' + lengths[0] + ' seconds; ' + quoted(clip) + ' must fit in ' + lengths[1] +
            ' seconds. Try saying it a little faster.';
      }
      case 'silent':
        return 'Only silence or a steady noise was heard. Say ' + quoted(clip) + ' again, a little nearer ' +
            'the microphone.';
      case 'no-sound':
        return 'Nothing was recorded. Try again.';
      case 'too-long-file':
        return 'This take ran far too long. Record it again and press Stop when done.';
      case 'rate':
        return 'The microphone gave ' + refused.rate + ' samples a second, which the recorder cannot use. ' +
            'Try another microphone or browser.';
      case 'missing':
        return quoted(clip) + ' is not recorded yet.';
      case 'no-memory':
        return 'There is not enough memory for this recording.';
      default:
        return 'This take cannot be used (' + refused.problem + ').';
    }
  }

  // ---- The voice packer -------------------------------------------------------------------

  function loadPacker() {
    if (packer) return Promise.resolve(packer);
    if (packerLoading) return packerLoading;
    packerLoading = new Promise(function (resolve, reject) {
      function create() {
        window.createVoxPack().then(function (module) {
          packer = module;
          phrases = [];
          var count = module._vox_phrase_count();
          for (var clip = 0; clip < count; clip++) {
            phrases.push({ text: module.UTF8ToString(module._vox_phrase_text(clip)),
                           maxMs: module._vox_phrase_max_ms(clip) });
          }
          resolve(module);
        }, reject);
      }
      if (window.createVoxPack) {
        create();
        return;
      }
      var script = make('script', { src: 'voxpack.js' });
      script.onload = create;
      script.onerror = function () { reject(new Error('voxpack.js did not load')); };
      document.head.appendChild(script);
    });
    packerLoading.catch(function () { packerLoading = null; });
    return packerLoading;
  }

  // The packer's first refusal of its last add or finish: { problem, clip, ... }, or null.
  function packerRefusal() {
    var list = JSON.parse(packer.UTF8ToString(packer._vox_pack_refusals()));
    return list.length > 0 ? list[0] : null;
  }

  // Hands one recording to the packer. Returns null when it is taken, else the packer's refusal.
  function packAdd(clip, samples, rate) {
    var count = samples.length;
    var pointer = packer._malloc(Math.max(1, count) * 4);
    if (!pointer) return { problem: 'no-memory', clip: clip };
    try {
      var floats = new Float32Array(packer.HEAPU8.buffer, pointer, count);
      if (samples instanceof Int16Array) {
        for (var i = 0; i < count; i++) floats[i] = samples[i] / 32768;
      } else {
        floats.set(samples);
      }
      return packer._vox_pack_add(clip, pointer, count, rate) === 0 ? null : packerRefusal();
    } finally {
      packer._free(pointer);
    }
  }

  function toInt16(floats) {
    var out = new Int16Array(floats.length);
    for (var i = 0; i < floats.length; i++) {
      var v = Math.max(-1, Math.min(1, floats[i]));
      out[i] = Math.round(v * 32767);
    }
    return out;
  }

  // ---- The microphone ----------------------------------------------------------------------

  // The capture node's own script (capture-worklet.js): each block with its place on the audio
  // clock, so a take holds exactly what was heard between Record and Stop, however late the
  // blocks arrive on a busy page. A file served with the page, as its policy (script-src 'self')
  // allows worklet scripts only from there.
  var CAPTURE_WORKLET = 'capture-worklet.js';

  function micMessage(error) {
    var name = error && error.name ? error.name : '';
    if (name === 'NotAllowedError' || name === 'PermissionDeniedError' || name === 'SecurityError') {
      return 'The microphone was not allowed. To record, allow the microphone for this page ' +
          '(in the browser\'s address bar or its site settings), then press Try again. ' +
          'The game is not affected.';
    }
    if (name === 'NotFoundError' || name === 'DevicesNotFoundError' || name === 'OverconstrainedError' ||
        name === 'NoMediaDevices') {
      return 'No microphone found. Connect one (or use a tablet or laptop with one), then press ' +
          'Try again. The game is not affected.';
    }
    if (name === 'NotReadableError' || name === 'TrackStartError' || name === 'AbortError') {
      return 'The microphone could not be started: another program may be using it. Close it, ' +
          'then press Try again.';
    }
    if (name === 'NoSecureContext') {
      return 'The browser gives a microphone only to pages opened over https (or from this ' +
          'computer). Open the game from such an address to record.';
    }
    return 'The microphone could not be used' + (error && error.message ? ' (' + error.message + ')' : '') + '.';
  }

  function named(name, message) {
    var error = new Error(message || name);
    error.name = name;
    return error;
  }

  function openMic() {
    if (mic) return Promise.resolve(mic);
    var media = navigator.mediaDevices;
    if (!media || !media.getUserMedia) {
      return Promise.reject(named(window.isSecureContext === false ? 'NoSecureContext' : 'NoMediaDevices'));
    }
    // The packer evens the loudness and trims itself; the browser's own processing would pump
    // the level and cut soft word ends.
    return media.getUserMedia({ audio: { echoCancellation: false, noiseSuppression: false,
                                         autoGainControl: false, channelCount: 1 } })
        .then(function (stream) {
          var Context = window.AudioContext || window.webkitAudioContext;
          var context = new Context();
          var source = context.createMediaStreamSource(stream);
          var analyser = context.createAnalyser();
          analyser.fftSize = 2048;
          source.connect(analyser);
          // The capture node must reach the output to be run; it gives out nothing.
          var sink = context.createGain();
          sink.gain.value = 0;
          sink.connect(context.destination);
          var opened = { stream: stream, context: context, source: source, analyser: analyser,
                         sink: sink, capture: null };
          return startCapture(opened).then(function () {
            return context.state === 'suspended' ? context.resume() : null;
          }).then(function () {
            mic = opened;
            return opened;
          }, function (error) {
            closeMicParts(opened);
            throw error;
          });
        });
  }

  function startCapture(opened) {
    var context = opened.context;
    function onBlock(frame, block) {
      var take = recording;
      if (!take) return;
      var from = Math.max(0, take.startFrame - frame);
      var to = Math.min(block.length, take.stopFrame - frame);
      if (to > from) {
        take.chunks.push(from === 0 && to === block.length ? block : block.slice(from, to));
        take.frames += to - from;
      }
      if (frame + block.length >= take.stopFrame) endRecording();
    }
    if (context.audioWorklet && window.AudioWorkletNode) {
      return context.audioWorklet.addModule(CAPTURE_WORKLET).then(function () {
        var node = new AudioWorkletNode(context, 'nubbo-capture', { numberOfInputs: 1, numberOfOutputs: 1,
                                                                     channelCount: 1, channelCountMode: 'explicit' });
        node.port.onmessage = function (event) { onBlock(event.data.frame, event.data.samples); };
        opened.source.connect(node);
        node.connect(opened.sink);
        opened.capture = node;
      }, function () {
        scriptCapture(opened, onBlock);  // the worklet's script did not load
      });
    }
    scriptCapture(opened, onBlock);
    return Promise.resolve();
  }

  // Older browsers: the same gathering on the page's thread.
  function scriptCapture(opened, onBlock) {
    var node = opened.context.createScriptProcessor(4096, 1, 1);
    node.onaudioprocess = function (event) {
      onBlock(Math.round(event.playbackTime * opened.context.sampleRate), event.inputBuffer.getChannelData(0).slice(0));
    };
    opened.source.connect(node);
    node.connect(opened.sink);
    opened.capture = node;
  }

  function closeMicParts(opened) {
    opened.stream.getTracks().forEach(function (track) { track.stop(); });
    if (opened.context.state !== 'closed') opened.context.close().catch(function () {});
  }

  function closeMic() {
    stopMeter();
    if (!mic) return;
    closeMicParts(mic);
    mic = null;
  }

  function startMeter() {
    if (meterFrame || !mic) return;
    var data = new Float32Array(mic.analyser.fftSize);
    var peakHold = -Infinity;
    function step() {
      meterFrame = requestAnimationFrame(step);
      if (!mic) return;
      mic.analyser.getFloatTimeDomainData(data);
      var peak = 0;
      for (var i = 0; i < data.length; i++) peak = Math.max(peak, Math.abs(data[i]));
      var db = peak > 0 ? 20 * Math.log10(peak) : -Infinity;
      var fill = Math.max(0, Math.min(1, (db + METER_RANGE_DB) / METER_RANGE_DB));
      var bar = element('rec-level-fill');
      if (bar) {
        bar.style.width = (fill * 100).toFixed(1) + '%';
        bar.classList.toggle('loud', db > CLIP_DB);
      }
      if (recording) {
        peakHold = Math.max(peakHold, db);
        recording.peakDb = peakHold;
        // The length of what the microphone has delivered so far, on the audio clock the take
        // is cut by: on a busy page that clock and the wall clock drift apart.
        showTimeBar(recording.frames * 1000 / recording.rate, 'live');
      } else {
        peakHold = -Infinity;
      }
    }
    meterFrame = requestAnimationFrame(step);
  }

  function stopMeter() {
    if (meterFrame) cancelAnimationFrame(meterFrame);
    meterFrame = 0;
  }

  // ---- Recording a phrase -------------------------------------------------------------------

  function startRecording() {
    if (busy || recording) return;
    stopListening();
    var clip = current;
    setMessage('');
    openMic().then(function (opened) {
      if (view !== 'phrase' || clip !== current) return;
      var rate = opened.context.sampleRate;
      recording = { clip: clip, chunks: [], frames: 0, peakDb: -Infinity, rate: rate,
                    startFrame: Math.round(opened.context.currentTime * rate), stopFrame: Infinity,
                    timer: 0, stopping: false };
      recording.timer = setTimeout(function () {
        if (recording) recording.auto = true;
        stopRecording();
      }, phrases[clip].maxMs + OVERRUN_MS);
      startMeter();
      renderPhrase();
    }, function (error) {
      showMicFailure(error);
    });
  }

  // Stop: the take ends at this moment of the audio clock; it is complete once a block from
  // beyond that moment has come in (or, should none come, a little later).
  var STOP_WAIT_MS = 500;

  function stopRecording() {
    if (!recording || recording.stopping) return;
    recording.stopping = true;
    clearTimeout(recording.timer);
    recording.stopFrame = mic ? Math.round(mic.context.currentTime * recording.rate) : 0;
    recording.timer = setTimeout(endRecording, STOP_WAIT_MS);
    renderPhrase();
  }

  // Leaving the screen in the middle of a take: the take is not wanted.
  function cancelRecording() {
    if (!recording) return;
    clearTimeout(recording.timer);
    recording = null;
  }

  function endRecording() {
    if (!recording || !recording.stopping) return;
    var done = recording;
    recording = null;
    clearTimeout(done.timer);
    var samples = new Float32Array(done.frames);
    var at = 0;
    for (var i = 0; i < done.chunks.length; i++) {
      samples.set(done.chunks[i], at);
      at += done.chunks[i].length;
    }
    var clip = done.clip;
    var stoppedItself = done.auto ? 'The recording stopped by itself. ' : '';
    var reason = packAdd(clip, samples, done.rate);
    if (reason) {
      refused[clip] = { samples: samples, rate: done.rate, refusal: reason };
      renderPhrase();
      setMessage(stoppedItself + refusal(clip, reason) + ' Press Redo to record it again.', 'error');
      return;
    }
    delete refused[clip];
    var take = { samples: toInt16(samples), rate: done.rate, trimmedMs: packer._vox_pack_trimmed_ms(clip) };
    takes[clip] = take;
    renderPhrase();
    var note = done.peakDb > CLIP_DB ? 'That was very loud: if it sounds broken, step back a little and Redo. ' : '';
    note = stoppedItself + note;
    setMessage(note + 'Saving…');
    NubboVoiceStore.putTake(clip, take).then(function () {
      if (view === 'phrase' && current === clip) setMessage(note + 'Kept. ' + nextStep(), 'ok');
    }, function (error) {
      // Still in memory: Finish can build the voice, but a reload would lose the take.
      setMessage(NubboVoiceStore.describe(error) + ' The recording is kept until the page is closed.', 'error');
    });
  }

  // What to do after a kept take, as the buttons on the screen offer it.
  function nextStep() {
    if (missingClips().length === 0) return 'Listen to it, or build the voice with Finish.';
    if (current === phrases.length - 1) return 'Listen to it, or record the phrases still missing (All phrases).';
    return 'Listen to it, or go on with Next.';
  }

  function redo() {
    if (busy || recording) return;
    var clip = current;
    delete refused[clip];
    if (takes[clip]) {
      delete takes[clip];
      NubboVoiceStore.removeTake(clip).catch(function () {});
    }
    startRecording();
  }

  function stopListening() {
    if (!listening) return;
    listening.onended = null;
    try { listening.stop(); } catch (e) {}
    listening = null;
    renderPhrase();
  }

  function listen() {
    if (busy || recording) return;
    if (listening) {
      stopListening();
      return;
    }
    var take = takes[current] || refused[current];
    if (!take) return;
    var samples = take.samples instanceof Int16Array ? Float32Array.from(take.samples, function (v) { return v / 32768; })
                                                     : take.samples;
    // Through the page's output stage (output.js), as every sound: a take is what the microphone
    // gave, and a refused one may be far louder than the cat.
    var play = function (context) {
      listening = NubboOutput.play(context, samples, take.rate, function () { listening = null; renderPhrase(); });
      renderPhrase();
    };
    if (mic) {
      play(mic.context);
    } else {
      // No microphone (refused after a reload): the takes can still be heard.
      var Context = window.AudioContext || window.webkitAudioContext;
      var context = new Context();
      play(context);
      listening.addEventListener('ended', function () { context.close().catch(function () {}); });
    }
  }

  // ---- Finishing, importing, exporting -------------------------------------------------------

  function missingClips() {
    var missing = [];
    for (var clip = 0; clip < phrases.length; clip++) if (!takes[clip]) missing.push(clip);
    return missing;
  }

  // The whole voice from the takes, in a worker when the browser has them; resolves with
  // { bytes } or { error, clip }.
  function buildVoice() {
    var list = [];
    for (var clip = 0; clip < phrases.length; clip++) list.push({ samples: takes[clip].samples, rate: takes[clip].rate });
    return new Promise(function (resolve) {
      var worker = null;
      try {
        worker = new Worker('recorder-worker.js');
      } catch (e) {
        worker = null;
      }
      if (!worker) {
        // A moment for the message to be painted before the page's thread is busy.
        setTimeout(function () { resolve(buildHere(list)); }, 30);
        return;
      }
      worker.onmessage = function (event) {
        worker.terminate();
        resolve(event.data);
      };
      worker.onerror = function (event) {
        event.preventDefault();
        worker.terminate();
        resolve(buildHere(list));
      };
      worker.postMessage({ takes: list });
    });
  }

  function buildHere(list) {
    try {
      packer._vox_pack_clear();
      for (var clip = 0; clip < list.length; clip++) {
        var reason = packAdd(clip, list[clip].samples, list[clip].rate);
        if (reason) return { refusal: reason, clip: clip };
      }
      var size = packer._vox_pack_finish();
      if (size <= 0) {
        var refused = packerRefusal();
        return { refusal: refused, clip: refused ? refused.clip : -1 };
      }
      var pointer = packer._vox_pack_result();
      return { bytes: packer.HEAPU8.slice(pointer, pointer + size).buffer };
    } catch (e) {
      return { error: 'the voice could not be built (' + e + ')', clip: -1 };
    }
  }

  function finish() {
    if (busy || recording) return;
    var missing = missingClips();
    if (missing.length > 0) {
      current = missing[0];
      renderPhrase();
      setMessage('Still to record: ' + missing.map(function (c) { return c + 1; }).join(', ') + '.', 'error');
      return;
    }
    stopListening();
    busy = true;
    renderPhrase();
    setMessage('Building the voice… (this takes a few seconds)');
    buildVoice().then(function (built) {
      if (!built.bytes) {
        busy = false;
        if (built.clip >= 0) current = built.clip;
        renderPhrase();
        var said = built.refusal && built.clip >= 0 ? refusal(built.clip, built.refusal)
                                                    : sentence(built.error || 'The voice could not be built');
        setMessage(said + (built.clip >= 0 ? ' Press Redo to record it again.' : ''), 'error');
        return null;
      }
      return NubboVoiceStore.putVoice(built.bytes, 'recorded').then(function () {
        busy = false;
        closeMic();
        showDone('Your voice is ready and kept in this browser. The cat speaks with it from the ' +
                 'game\'s next start.');
      });
    }).catch(function (error) {
      busy = false;
      renderPhrase();
      setMessage(NubboVoiceStore.describe(error), 'error');
    });
  }

  function exportVoice() {
    NubboVoiceStore.getVoice().then(function (record) {
      if (!record) {
        setMessage('There is no family voice to save yet.', 'error');
        return;
      }
      var url = URL.createObjectURL(new Blob([record.bytes], { type: 'application/octet-stream' }));
      var link = make('a', { href: url, download: VOICE_FILE_NAME });
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
      setMessage('The voice is saved in your downloads, as ' + VOICE_FILE_NAME + '. To use it on another ' +
                 'device, choose "Load a voice file" there.', 'ok');
    }, function (error) {
      setMessage(NubboVoiceStore.describe(error), 'error');
    });
  }

  // Why a voice file cannot be used, from the checker's faults ({ fault, clip, levelDb, ... });
  // the first says enough.
  function fileRefusal(name, faults) {
    var first = faults[0];
    var more = faults.length > 1 ? ' (and ' + (faults.length - 1) + ' more ' +
        (faults.length > 2 ? 'faults' : 'fault') + ')' : '';
    if (first.fault === 'too-loud') {
      return name + ' is too loud for the game: clip ' + first.clip + ' (' + quoted(first.clip) + ') plays at ' +
          first.levelDb.toFixed(1) + ' ' + first.unit + ' (' + first.measure + '), ' +
          (first.levelDb - first.shippedDb).toFixed(0) + ' dB louder than the cat\'s own voice' + more +
          '. A voice recorded here is evened out to the cat\'s loudness.';
    }
    if (first.fault === 'dc-offset') {
      return name + ' cannot be used: clip ' + first.clip + ' (' + quoted(first.clip) + ') lies off zero by ' +
          first.levelDb.toFixed(1) + ' dBFS and would click as it starts' + more + '.';
    }
    if (first.fault === 'short') {
      return name + ' is not a voice file the game can use: it is ' + first.bytes + ' bytes, and a voice file is ' +
          NubboVoiceStore.VOICE_FILE_SIZE + '.';
    }
    return name + ' is not a voice file the game can use: ' + first.detail + more + '.';
  }

  function importVoice(file) {
    if (!file) return;
    setMessage('Checking ' + file.name + '…');
    var bytes = null;
    // Only the bytes the game reads (the rest of a longer file is ignored, as the game does), so
    // a file of any size is checked in the same little memory.
    file.slice(0, NubboVoiceStore.VOICE_FILE_SIZE).arrayBuffer().then(function (buffer) {
      bytes = buffer;
      return loadPacker();
    }).then(function () {
      var size = bytes.byteLength;
      var pointer = packer._malloc(Math.max(1, size));
      var fault;
      try {
        packer.HEAPU8.set(new Uint8Array(bytes), pointer);
        fault = packer._vox_check_file(pointer, size) === 0 ? null
                                                           : JSON.parse(packer.UTF8ToString(packer._vox_check_faults()));
      } finally {
        packer._free(pointer);
      }
      if (fault) throw named('BadVoiceFile', fileRefusal(file.name, fault));
      return NubboVoiceStore.putVoice(bytes, 'imported');
    }).then(function () {
      showDone('The voice from ' + file.name + ' is kept in this browser. The cat speaks with it ' +
               'from the game\'s next start.');
    }, function (error) {
      if (error && error.name === 'BadVoiceFile') setMessage(error.message, 'error');
      else if (!packer) setMessage('The recorder could not be loaded completely, so the file could not be checked.', 'error');
      else setMessage(NubboVoiceStore.describeKeeping(error), 'error');
    });
  }

  function backToShipped() {
    if (!window.confirm('Remove the family voice? The cat speaks with its own voice from the game\'s next ' +
                        'start. Your recordings of the phrases stay.')) return;
    NubboVoiceStore.removeVoice().then(function () {
      showDone('The cat speaks with its own voice again from the game\'s next start. Your ' +
               'recordings are still here: choose "Go on recording", then Finish, to build the family ' +
               'voice again.');
    }, function (error) {
      setMessage(NubboVoiceStore.describe(error), 'error');
    });
  }

  function deleteRecordings() {
    if (!window.confirm('Delete all the recordings of the phrases? A finished family voice stays.')) return;
    NubboVoiceStore.clearTakes().then(function () {
      takes = {};
      refused = {};
      renderHome('The recordings are deleted.');
    }, function (error) {
      setMessage(NubboVoiceStore.describe(error), 'error');
    });
  }

  // ---- Screens ---------------------------------------------------------------------------

  function setMessage(text, kind) {
    var box = element('rec-message');
    if (!box) return;
    box.textContent = text || '';
    box.className = 'rec-message' + (kind ? ' ' + kind : '');
    // On a small screen the message may be below the fold: a refusal must be seen.
    if (kind === 'error' && box.scrollIntoView) box.scrollIntoView({ block: 'nearest' });
  }

  function showMicFailure(error) {
    renderPhrase();
    setMessage(micMessage(error), 'error');
    var again = make('button', { type: 'button', className: 'rec-inline' }, 'Try again');
    again.addEventListener('click', startRecording);
    element('rec-message').appendChild(again);
  }

  function button(label, onClick, className, id) {
    var node = make('button', { type: 'button', className: className || '' }, label);
    if (id) node.id = id;
    node.addEventListener('click', function (event) {
      event.currentTarget.blur();
      onClick();
    });
    return node;
  }

  function body() {
    var content = element('rec-body');
    content.textContent = '';
    return content;
  }

  function renderHome(note) {
    view = 'home';
    closeMic();
    var content = body();
    content.appendChild(make('h2', {}, 'Record a voice'));
    content.appendChild(make('p', {}, 'The cat can speak with your family\'s voice, in any language. ' +
        'Record the 28 short things it says, one at a time: the numbers one to twenty, a question, ' +
        'praise and "try again". It takes about ten minutes. Nothing leaves this device.'));
    var status = make('p', { id: 'rec-status' }, 'Looking for a family voice…');
    content.appendChild(status);
    var actions = make('div', { className: 'rec-actions' });
    content.appendChild(actions);
    // The microphone is turned on only once a grown-up has said so.
    var start = button('Start recording', function () { askForMicrophone(actions); }, 'rec-main', 'rec-start');
    actions.appendChild(start);
    var file = make('input', { type: 'file', accept: '.vox,.VOX,application/octet-stream', id: 'rec-file' });
    file.addEventListener('change', function () {
      importVoice(file.files[0]);
      file.value = '';
    });
    actions.appendChild(file);
    actions.appendChild(button('Load a voice file', function () { file.click(); }, '', 'rec-import'));
    var exportButton = button('Save the voice to a file', exportVoice, '', 'rec-export');
    var shipped = button('Use the cat\'s own voice', backToShipped, '', 'rec-shipped');
    exportButton.hidden = true;
    shipped.hidden = true;
    actions.appendChild(exportButton);
    actions.appendChild(shipped);
    var remove = button('Delete the recordings', deleteRecordings, '', 'rec-delete');
    actions.appendChild(remove);
    content.appendChild(make('div', { id: 'rec-message', className: 'rec-message' }));
    if (note) setMessage(note, 'ok');
    function showCount() {
      var done = Object.keys(takes).length;
      start.textContent = done > 0 ? 'Go on recording (' + done + ' of ' + (phrases.length || 28) + ' done)'
                                   : 'Start recording';
      remove.hidden = done === 0;
    }
    showCount();
    // Only the labels change when the kept takes are in: a message or a chosen file stays.
    loadTakes().then(function () { if (start.isConnected) showCount(); }, function () {});
    NubboVoiceStore.getVoice().then(function (record) {
      var running = NubboVoiceStore.inUse();
      var when = new Date(record ? record.saved : 0).toLocaleString([], { dateStyle: 'medium', timeStyle: 'short' });
      var words = record && running.family ? 'The cat speaks with your family\'s voice (kept here since ' + when + ').'
                : record ? 'A family voice is kept here (since ' + when + '); the game uses it from its next start.'
                : 'The cat speaks with its own voice.';
      if (!record && running.family) words += ' (The game now running still has the family voice until it starts again.)';
      status.textContent = words;
      exportButton.hidden = !record;
      shipped.hidden = !record;
    }, function (error) {
      status.textContent = NubboVoiceStore.describe(error);
    });
  }

  // The takes kept in storage, joined to those of this visit (which win: one that could not be
  // stored is still here).
  function loadTakes() {
    return NubboVoiceStore.getTakes().then(function (stored) {
      for (var key in stored) if (!takes[key]) takes[key] = stored[key];
      return takes;
    });
  }

  function askForMicrophone(actions) {
    var ask = make('div', { className: 'rec-ask', role: 'alertdialog', 'aria-label': 'Turn the microphone on?' });
    ask.appendChild(make('p', {}, 'Recording uses the microphone: this page hears it while the recording screen ' +
        'is open, and nothing leaves this device. Turn the microphone on?'));
    var row = make('div', { className: 'rec-actions' });
    var yes = button('Turn on the microphone', function () { ask.replaceWith(actions); startSession(); },
                     'rec-main', 'rec-mic-yes');
    var no = button('Not now', function () { ask.replaceWith(actions); }, '', 'rec-mic-no');
    row.appendChild(yes);
    row.appendChild(no);
    ask.appendChild(row);
    actions.replaceWith(ask);
    no.focus();
  }

  function startSession() {
    if (busy) return;
    setMessage('Getting ready…');
    Promise.all([loadPacker(), loadTakes().catch(function (error) {
      // Without storage the session still works; it is only not kept across a reload.
      setMessage(NubboVoiceStore.describe(error), 'error');
      return takes;
    })]).then(function () {
      // The packer starts empty on every load: it is given the kept recordings again.
      packer._vox_pack_clear();
      var known = takes;
      takes = {};
      for (var key in known) {
        var clip = Number(key);
        if (!(clip >= 0 && clip < phrases.length)) continue;
        if (packAdd(clip, known[key].samples, known[key].rate) === null) {
          takes[clip] = known[key];
          takes[clip].trimmedMs = packer._vox_pack_trimmed_ms(clip);
        }
      }
      var missing = missingClips();
      current = missing.length > 0 ? missing[0] : 0;
      renderPhrase();
      // The microphone is asked for at once: the level meter shows it hears the voice.
      openMic().then(function () { if (view === 'phrase') startMeter(); }, showMicFailure);
    }, function () {
      setMessage('The recorder could not be loaded completely. Check the connection, reload the page and try again.', 'error');
    });
  }

  // The time bar is the most the phrase may last; `state` is 'live' (recording, the time so
  // far), 'kept' (the speech after trimming), 'refused' (the whole recording) or 'none'.
  function showTimeBar(ms, state) {
    var fill = element('rec-time-fill');
    var label = element('rec-time-label');
    if (!fill || !label) return;
    var max = phrases[current].maxMs;
    fill.style.width = Math.min(100, ms * 100 / max).toFixed(1) + '%';
    fill.dataset.ms = String(Math.round(ms));
    fill.classList.toggle('over', state === 'refused');
    if (state === 'live') label.textContent = 'Recording… ' + seconds(ms) + ' (the words may last ' + seconds(max) + ')';
    else if (state === 'kept') label.textContent = seconds(ms) + ' of speech; it may last up to ' + seconds(max);
    else if (state === 'refused') label.textContent = 'Not kept; it may last up to ' + seconds(max);
    else label.textContent = 'It may last up to ' + seconds(max);
  }

  function renderPhrase() {
    if (!panel || !panel.classList.contains('open')) return;
    var message = element('rec-message');
    var keep = view === 'phrase' && message ? [message.textContent, message.className] : null;
    view = 'phrase';
    var clip = current;
    var take = takes[clip];
    var content = body();
    var top = make('div', { className: 'rec-top' });
    top.appendChild(make('span', { id: 'rec-progress' }, 'Phrase ' + (clip + 1) + ' of ' + phrases.length));
    top.appendChild(button('All phrases', function () { if (!recording) renderHome(); }, 'rec-small', 'rec-home'));
    content.appendChild(top);
    content.appendChild(make('div', { id: 'rec-phrase', className: 'rec-phrase' }, phrases[clip].text));
    content.appendChild(make('p', { className: 'rec-hint' },
        'Say it in your own language, clearly and kindly, as to a small child.'));

    var timeBar = make('div', { className: 'rec-bar', title: 'How long it may last' });
    timeBar.appendChild(make('div', { id: 'rec-time-fill', className: 'rec-bar-fill time' }));
    content.appendChild(timeBar);
    content.appendChild(make('div', { id: 'rec-time-label', className: 'rec-label' }));
    var level = make('div', { className: 'rec-bar level', title: 'Microphone level' });
    level.appendChild(make('div', { id: 'rec-level-fill', className: 'rec-bar-fill' }));
    content.appendChild(level);
    content.appendChild(make('div', { className: 'rec-label' }, 'Microphone level'));

    var controls = make('div', { className: 'rec-controls' });
    var record = recording ? button('■ Stop', stopRecording, 'rec-record on', 'rec-record')
                           : button('● Record', startRecording, 'rec-record', 'rec-record');
    // A take kept or refused is recorded again with Redo; Record stays off, so a late tap on
    // Stop (a take also stops by itself) cannot start a new take and wipe the message.
    record.disabled = busy || (!recording && (!!take || !!refused[clip])) || (!!recording && recording.stopping);
    controls.appendChild(record);
    var listenButton = button(listening ? '■ Stop' : '▶ Listen', listen, '', 'rec-listen');
    listenButton.disabled = busy || !!recording || !(take || refused[clip]);
    controls.appendChild(listenButton);
    var redoButton = button('↺ Redo', redo, '', 'rec-redo');
    redoButton.disabled = busy || !!recording || !(take || refused[clip]);
    controls.appendChild(redoButton);
    content.appendChild(controls);

    var nav = make('div', { className: 'rec-nav' });
    var back = button('‹ Back', function () { go(current - 1); }, '', 'rec-back');
    back.disabled = busy || !!recording || clip === 0;
    nav.appendChild(back);
    if (clip < phrases.length - 1) {
      var next = button('Next ›', function () { go(current + 1); }, take ? 'rec-main' : '', 'rec-next');
      next.disabled = busy || !!recording;
      nav.appendChild(next);
    }
    var all = missingClips().length === 0;
    if (all || clip === phrases.length - 1) {
      var finishButton = button('Finish', finish, all ? 'rec-main' : '', 'rec-finish');
      finishButton.disabled = busy || !!recording;
      nav.appendChild(finishButton);
    }
    content.appendChild(nav);

    var strip = make('div', { className: 'rec-strip', 'aria-label': 'Phrases' });
    for (var i = 0; i < phrases.length; i++) {
      var cell = make('button', { type: 'button', title: phrases[i].text,
                                  className: (takes[i] ? 'done' : '') + (i === clip ? ' here' : '') }, String(i + 1));
      cell.dataset.clip = String(i);
      cell.disabled = busy || !!recording;
      cell.addEventListener('click', function () { go(Number(this.dataset.clip)); });
      strip.appendChild(cell);
    }
    content.appendChild(strip);
    content.appendChild(make('div', { id: 'rec-message', className: 'rec-message' }));
    if (keep) {
      element('rec-message').textContent = keep[0];
      element('rec-message').className = keep[1];
    }
    if (recording) showTimeBar(recording.frames * 1000 / recording.rate, 'live');
    else if (take) showTimeBar(take.trimmedMs, 'kept');
    else if (refused[clip]) showTimeBar(refused[clip].samples.length * 1000 / refused[clip].rate, 'refused');
    else showTimeBar(0, 'none');
  }

  function go(clip) {
    if (busy || recording || clip < 0 || clip >= phrases.length) return;
    stopListening();
    current = clip;
    setMessage('');
    renderPhrase();
    setMessage('');
  }

  function showDone(text) {
    view = 'done';
    closeMic();
    var content = body();
    content.appendChild(make('h2', {}, 'Done'));
    content.appendChild(make('p', { id: 'rec-done' }, text));
    var actions = make('div', { className: 'rec-actions' });
    actions.appendChild(button('Start the game again now', function () { location.reload(); }, 'rec-main', 'rec-restart'));
    actions.appendChild(button('Back to the game', backToGame, '', 'rec-close-done'));
    content.appendChild(actions);
    content.appendChild(make('div', { id: 'rec-message', className: 'rec-message' }));
  }

  // ---- The panel over the game -------------------------------------------------------------

  function onKey(event) {
    if (!panel || !panel.classList.contains('open')) return;
    // The game behind does not get the keys typed here.
    event.stopPropagation();
    if (event.key === 'Escape') {
      event.preventDefault();
      if (recording) stopRecording();
      else close();
    }
  }

  function open(host) {
    if (!panel) {
      panel = make('div', { id: 'recorder', role: 'dialog', 'aria-label': 'Record a voice' });
      var box = make('div', { className: 'rec-box' });
      var closeButton = button('✕', close, 'rec-close', 'rec-close');
      closeButton.setAttribute('aria-label', 'Back to the parents\' area');
      box.appendChild(closeButton);
      box.appendChild(make('div', { id: 'rec-body' }));
      panel.appendChild(box);
      window.addEventListener('keydown', onKey, true);
      // Touches here are the panel's: the page's own touch handling would show the keypad.
      panel.addEventListener('touchstart', function (event) { event.stopPropagation(); }, { passive: true });
    }
    // Inside the parents' dialog, which keeps the rest of the page out of reach while it is open.
    if (panel.parentNode !== (host || document.body)) {
      (host || document.body).appendChild(panel);
    }
    panel.classList.add('open');
    renderHome();
  }

  // Closes this screen and the parents' area it was opened from.
  function backToGame() {
    var host = panel ? panel.parentNode : null;
    close();
    if (host && host.tagName === 'DIALOG' && host.open) host.close();
  }

  function close() {
    cancelRecording();
    stopListening();
    closeMic();
    if (panel) panel.classList.remove('open');
    view = 'home';
  }

  return {
    open: open,
    close: close,
    isOpen: function () { return !!panel && panel.classList.contains('open'); }
  };
})();
