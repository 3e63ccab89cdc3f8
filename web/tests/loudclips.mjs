// Clips made to slip a loud sound past a loudness check that averages over the voiced part, as
// tests/data/loud_clips.h makes them for the desktop: 8-bit sound written over clip 20 (the prompt
// of exercise one) of the shipped voice. Each must be refused by the page's import, and played
// anyway it must stay under the output stage's ceiling from its first sample.
export const CLIP = 20;

const byte = (v) => Math.max(0, Math.min(255, 128 + Math.round(v * 128)));
const filler = (i, rate) => 0.02 * Math.sin((2 * Math.PI * 200 * i) / rate);
const square = (i) => (i % 8 < 4 ? 255 : 0);  // 1 kHz at 8,000 Hz, full scale

function samples(count, at) {
  return Array.from({ length: count }, (_, i) => at(i));
}

export const FIXTURES = [
  { name: 'bursts', rate: 8000, measure: 'loudest 10 ms',
    pcm: samples(12000, (i) => (i % 3200 < 200 ? square(i) : byte(filler(i, 8000)))) },
  { name: 'loud at its end', rate: 8000, measure: 'momentary loudness',
    pcm: samples(12000, (i) => (i >= 11200 ? square(i) : byte(filler(i, 8000)))) },
  { name: 'clicks', rate: 8000, measure: 'momentary loudness',
    pcm: samples(12000, (i) => (i % 80 < 6 ? (i % 2 ? 255 : 0) : byte(filler(i, 8000)))) },
  { name: '7.5 kHz', rate: 22222, measure: 'momentary loudness',
    pcm: samples(11000, (i) => byte(10 ** (-11.6 / 20) * Math.SQRT2 * Math.sin((2 * Math.PI * 7500 * i) / 22222))) },
  { name: 'DC offset', rate: 8000, measure: 'DC offset',
    pcm: samples(12000, (i) => byte(-(10 ** (-11.8 / 20)) + filler(i, 8000))) },
];

const CLIP_STARTS = [0, 6932, 13194, 18312, 23164, 29056, 34815, 41311, 47438, 54539, 61303, 67530, 75067,
  83443, 92086, 100026, 108435, 117885, 126630, 134269, 139590, 151928, 156442, 166127, 174772, 182096,
  193962, 206401, 220384];

// The shipped voice with `clips` (clip 20 unless given) made the fixture, each one sound block and
// the terminator, cut short where a clip has less room.
export function voiceWith(shipped, fixture, clips = [CLIP]) {
  const file = new Uint8Array(shipped);
  for (const clip of clips) {
    const start = CLIP_STARTS[clip];
    const end = CLIP_STARTS[clip + 1];
    const pcm = fixture.pcm.slice(0, end - start - 7);
    const body = 2 + pcm.length;
    file.fill(0, start, end);
    file.set([1, body & 0xff, (body >> 8) & 0xff, body >> 16, 256 - Math.floor(1000000 / fixture.rate), 0, ...pcm, 0],
             start);
  }
  return file;
}
