// The page's output stage: every sound the page plays goes through NubboOutput.play, the game's
// clips (page.js), "Say each choice" (scan.js) and the recorder's takes (recorder.js) alike. It
// brings the sound to the audio context's own rate itself, then runs the same look-ahead peak
// limiter as the desktop (platform/common/limiter.h) on it, and hands WebAudio a buffer at the
// context's rate: nothing after the limiter changes a sample, so no sample reaches the speaker
// beyond the ceiling, -3 dBFS. A sound that stays under it is left sample for sample as it
// arrives. One sound plays at a time: a new one cuts the one before (its end is told as usual),
// so two limited sounds never add up past the ceiling.
var NubboOutput = (function () {
  var CEILING = 23197 / 32768;  // -3.0 dBFS, exactly as a float
  var LOOK_AHEAD_SECONDS = 0.002;
  var RELEASE_SECONDS = 0.06;
  var LANCZOS = 4;  // the resampler's kernel: four lobes either side

  // The limiter over a whole sound at `rate`, in place; see platform/common/limiter.cpp, which
  // it follows step for step (and why no sample passes the ceiling).
  function limit(samples, rate) {
    var delay = Math.max(1, Math.min(400, Math.round(LOOK_AHEAD_SECONDS * Math.max(rate, 1))));
    var n = delay + 1;
    var held = new Float32Array(n), need = new Float64Array(n), glide = new Float64Array(n);
    need.fill(1);
    glide.fill(1);
    var release = 1 - Math.exp(-1 / (RELEASE_SECONDS * Math.max(rate, 1)));
    var last = 1, quiet = n, at = 0;
    var count = samples.length;
    for (var i = 0; i < count + delay; i++) {
      var sample = i < count ? samples[i] : 0;
      var slot = at;
      at = at + 1 === n ? 0 : at + 1;
      held[slot] = sample;
      var out = held[at];
      var size = Math.abs(sample);
      need[slot] = size > CEILING ? CEILING / size : 1;
      if (!(need[slot] === 1 && last === 1 && quiet > delay)) {
        var least = 1;
        for (var k = 0; k < n; k++) least = Math.min(least, need[k]);
        var asked = last + (1 - last) * release;
        if (asked > 1 - 1e-6) asked = 1;
        asked = Math.min(asked, least);
        last = asked;
        glide[slot] = asked;
        quiet = asked === 1 ? quiet + 1 : 0;
        var sum = 0;
        for (k = 0; k < n; k++) sum += glide[k];
        var gain = quiet > delay ? 1 : sum / n;
        out = Math.max(-CEILING, Math.min(CEILING, Math.fround(out * gain)));
      }
      if (i >= delay) samples[i - delay] = out;
    }
    return samples;
  }

  function lanczos(t) {
    if (t === 0) return 1;
    if (t <= -LANCZOS || t >= LANCZOS) return 0;
    var p = Math.PI * t;
    return LANCZOS * Math.sin(p) * Math.sin(p / LANCZOS) / (p * p);
  }

  // `samples` at `from` frames a second, brought to `to` (a windowed-sinc resampler; its small
  // overshoot is the limiter's to catch). The same array when the rates agree.
  function toRate(samples, from, to) {
    if (from === to || samples.length === 0) return samples;
    var length = Math.max(1, Math.round(samples.length * to / from));
    var out = new Float32Array(length);
    var step = from / to;
    var scale = Math.min(1, to / from);  // going down, the kernel widens to cut what `to` can't hold
    var reach = Math.ceil(LANCZOS / scale);
    for (var k = 0; k < length; k++) {
      var position = k * step, centre = Math.floor(position), sum = 0;
      var first = Math.max(0, centre - reach + 1), end = Math.min(samples.length - 1, centre + reach);
      for (var j = first; j <= end; j++) sum += samples[j] * lanczos((position - j) * scale) * scale;
      out[k] = sum;
    }
    return out;
  }

  var playing = null;  // the source now playing through the stage

  function cut(source) {
    try { source.stop(); } catch (e) {}
  }

  // Plays `samples` (a Float32Array, full scale 1) at `rate` in `context` now; calls `onEnd` when
  // it has played out or is cut. Returns the source; throws where the browser cannot play it.
  function play(context, samples, rate, onEnd) {
    var device = context.sampleRate;
    var sound = toRate(samples, rate, device);
    sound = limit(sound === samples ? Float32Array.from(samples) : sound, device);
    var buffer = context.createBuffer(1, Math.max(1, sound.length), device);
    buffer.copyToChannel(sound, 0);
    var source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.onended = function () {
      if (playing === source) playing = null;
      if (onEnd) onEnd.apply(this, arguments);
    };
    if (playing) cut(playing);
    playing = source;
    source.start();
    return source;
  }

  return { CEILING: CEILING, play: play, limit: limit, toRate: toRate };
})();
