// A voice file made to be loud, for the tests: every clip a 2 kHz square wave at full scale,
// 0.1 s of 8-bit sound at 8,000 Hz played 99 times (9.9 s, inside the playing-time limit).
export const FILE_SIZE = 220384;
const CLIP_STARTS = [0, 6932, 13194, 18312, 23164, 29056, 34815, 41311, 47438, 54539, 61303, 67530, 75067,
  83443, 92086, 100026, 108435, 117885, 126630, 134269, 139590, 151928, 156442, 166127, 174772, 182096,
  193962, 206401];

export function prankVoice() {
  // Repeat start (98 more passes), a sound block of 800 samples, repeat end, terminator.
  const clip = [6, 2, 0, 0, 98, 0, 1, 802 & 0xff, 802 >> 8, 0, 131, 0];
  for (let i = 0; i < 800; i++) clip.push(i % 4 < 2 ? 255 : 0);
  clip.push(7, 0, 0, 0, 0);
  const file = new Uint8Array(FILE_SIZE);
  for (const start of CLIP_STARTS) file.set(clip, start);
  return file;
}
