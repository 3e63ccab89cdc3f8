// A WAV file for Chromium's fake microphone, which plays it over and over: a voiced syllable
// (a 150 Hz buzz with its harmonics, rising and falling like a spoken word) in each second, a
// quiet hiss between, as a room gives. Made here, so the tests need no speech synthesizer.
export const BURST_MS = 350;
export const PERIOD_MS = 1000;

export function fakeVoiceWav(rate = 48000) {
  const frames = (rate * PERIOD_MS) / 1000;
  const samples = new Int16Array(frames);
  const burst = (rate * BURST_MS) / 1000;
  let noise = 12345;
  for (let i = 0; i < frames; i++) {
    noise = (noise * 1103515245 + 12345) & 0x7fffffff;
    let value = ((noise / 0x7fffffff) - 0.5) * 0.002;
    if (i < burst) {
      const t = i / rate;
      const envelope = Math.sin((Math.PI * i) / burst) ** 2;
      const pitch = 150 * (1 + 0.08 * Math.sin(2 * Math.PI * 3 * t));
      let voiced = 0;
      for (let h = 1; h <= 12; h++) voiced += Math.sin(2 * Math.PI * pitch * h * t) / h;
      value += 0.25 * envelope * voiced;
    }
    samples[i] = Math.round(Math.max(-1, Math.min(1, value)) * 32767);
  }
  return wavFile(samples, rate);
}

// 16-bit mono samples as a WAV file.
export function wavFile(samples, rate) {
  const frames = samples.length;
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + frames * 2, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(frames * 2, 40);
  return Buffer.concat([header, Buffer.from(samples.buffer, samples.byteOffset, frames * 2)]);
}
