// Creative Voice File block decoder: a clip is walked block by block, always inside its bounds.
#include "voice/vocdecode.h"

namespace {

enum Codec { kPcm8 = 0, kAdpcm4 = 1, kAdpcm26 = 2, kAdpcm2 = 3, kPcm16 = 4 };

std::uint32_t Read16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Read24(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
std::uint32_t Read32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void End(VocDecoder* d) {
  d->ended = true;
  d->data_left = 0;
  d->silence_left = 0;
}

bool RateOk(long long rate) { return rate >= kVocMinRate && rate <= kVocMaxRate; }

// Makes `codec` at `rate` with `channels` the form of the sound data that follows.
bool SetFormat(VocDecoder* d, long long rate, int codec, int channels) {
  if (!RateOk(rate) || codec < kPcm8 || codec > kPcm16 || channels < 1 || channels > 2)
    return false;
  // The card plays ADPCM in mono only.
  if (codec != kPcm8 && codec != kPcm16 && channels != 1) return false;
  d->rate = static_cast<int>(rate);
  d->codec = codec;
  d->channels = channels;
  return true;
}

// Starts a new sound block: ADPCM begins again from the block's reference sample.
void BeginSound(VocDecoder* d, std::size_t data_pos, std::size_t data_left) {
  d->data_pos = data_pos;
  d->data_left = data_left;
  d->reference_pending = d->codec >= kAdpcm4 && d->codec <= kAdpcm2;
  d->nibbles_left = 0;
}

// Walks the block headers from `pos` to the next block that gives frames (sound or silence).
// Returns false when the clip has ended.
bool NextBlock(VocDecoder* d) {
  while (!d->ended) {
    if (d->pos >= d->size) break;  // no terminator: the clip's room ends it
    const std::uint8_t type = d->clip[d->pos];
    if (type == 0) break;
    if (d->size - d->pos < 4) break;
    const std::size_t len = Read24(d->clip + d->pos + 1);
    const std::size_t body = d->pos + 4;
    if (len > d->size - body) break;  // claims more than the clip holds
    const std::uint8_t* b = d->clip + body;
    const std::size_t next = body + len;
    switch (type) {
      case 1: {
        if (len < 2) return End(d), false;
        bool ok;
        if (d->pending_codec >= 0) {
          // An extended block has already given the rate, the packing and the channels.
          ok = SetFormat(d, d->pending_rate, d->pending_codec, d->pending_channels);
          d->pending_codec = -1;
        } else {
          ok = SetFormat(d, 1000000 / (256 - b[0]), b[1], 1) && b[1] <= kAdpcm2;
        }
        if (!ok) return End(d), false;
        BeginSound(d, body + 2, len - 2);
        d->pos = next;
        return true;
      }
      case 2:
        if (d->rate == 0) return End(d), false;  // a continuation of nothing
        d->data_pos = body;
        d->data_left = len;
        d->pos = next;
        return true;
      case 3: {
        if (len < 3) return End(d), false;
        const long long rate = 1000000 / (256 - b[2]);
        if (!RateOk(rate)) return End(d), false;
        d->silence_left = Read16(b) + 1;
        d->silence_rate = static_cast<int>(rate);
        d->pos = next;
        return true;
      }
      case 4:
      case 5: d->pos = next; break;
      case 6:
        if (len < 2) return End(d), false;
        // Sections do not nest: a new start simply begins a new section.
        d->in_repeat = true;
        d->repeat_pos = next;
        d->repeat_left = Read16(b);
        d->repeat_mark = d->frames_out;
        d->pos = next;
        break;
      case 7:
        d->pos = next;
        if (!d->in_repeat) break;
        if (d->frames_out == d->repeat_mark) {
          // A pass that gave nothing would loop for ever without a sound: go on past it.
          d->in_repeat = false;
        } else if (d->repeat_left == 0xFFFF || d->repeat_left > 0) {
          if (d->repeat_left != 0xFFFF) --d->repeat_left;
          d->repeat_mark = d->frames_out;
          d->pos = d->repeat_pos;
        } else {
          d->in_repeat = false;
        }
        break;
      case 8: {
        if (len < 4) return End(d), false;
        const int channels = b[3] == 0 ? 1 : b[3] == 1 ? 2 : 0;
        if (channels == 0 || b[2] > kAdpcm2) return End(d), false;
        d->pending_rate = static_cast<int>(
            256000000LL / (channels * (65536LL - static_cast<long long>(Read16(b)))));
        d->pending_codec = b[2];
        d->pending_channels = channels;
        d->pos = next;
        break;
      }
      case 9: {
        if (len < 12) return End(d), false;
        const std::uint32_t format = Read16(b + 6);
        if (format > kPcm16 || !SetFormat(d, Read32(b), static_cast<int>(format), b[5]))
          return End(d), false;
        d->pending_codec = -1;
        BeginSound(d, body + 12, len - 12);
        d->pos = next;
        return true;
      }
      default: return End(d), false;  // unknown block: the rest cannot be trusted
    }
  }
  End(d);
  return false;
}

std::int16_t From8(int v) { return static_cast<std::int16_t>((v - 128) * 256); }

// Next ADPCM frame; false when the block's data is used up.
bool AdpcmFrame(VocDecoder* d, std::int16_t* out) {
  if (d->reference_pending) {
    // The reference byte only sets the starting value; the card plays from the first code on.
    if (d->data_left == 0) return false;
    d->adpcm_value = d->clip[d->data_pos++];
    --d->data_left;
    d->adpcm_step = 0;
    d->reference_pending = false;
  }
  if (d->nibbles_left == 0) {
    if (d->data_left == 0) return false;
    d->nibble_byte = d->clip[d->data_pos++];
    --d->data_left;
    d->nibbles_left = d->codec == kAdpcm4 ? 2 : d->codec == kAdpcm26 ? 3 : 4;
  }
  const int byte = d->nibble_byte;
  int code;
  switch (d->codec) {
    case kAdpcm4: code = d->nibbles_left == 2 ? byte >> 4 : byte & 0x0F; break;
    case kAdpcm26:
      code = d->nibbles_left == 3   ? byte >> 5
             : d->nibbles_left == 2 ? (byte >> 2) & 7
                                    : (byte & 3) << 1;
      break;
    default: code = (byte >> (2 * (d->nibbles_left - 1))) & 3; break;
  }
  --d->nibbles_left;
  *out = From8(VocAdpcmStep(d->codec, code, &d->adpcm_value, &d->adpcm_step));
  return true;
}

// Next PCM frame; false (and the rest of the block dropped) when a whole frame is not left.
bool PcmFrame(VocDecoder* d, std::int16_t* out) {
  const std::size_t bytes = static_cast<std::size_t>(d->channels) * (d->codec == kPcm16 ? 2 : 1);
  if (d->data_left < bytes) {
    d->data_left = 0;
    return false;
  }
  const std::uint8_t* p = d->clip + d->data_pos;
  int sum = 0;
  for (int c = 0; c < d->channels; ++c) {
    if (d->codec == kPcm16)
      sum += static_cast<std::int16_t>(Read16(p + 2 * c));
    else
      sum += (p[c] - 128) * 256;
  }
  *out = static_cast<std::int16_t>(sum / d->channels);
  d->data_pos += bytes;
  d->data_left -= bytes;
  return true;
}

}  // namespace

void VocStart(VocDecoder* d, const std::uint8_t* clip, std::size_t size) {
  *d = VocDecoder{};
  d->clip = clip;
  d->size = clip ? size : 0;
  d->pending_codec = -1;
  d->channels = 1;
}

int VocDecode(VocDecoder* d, std::int16_t* out, int max, int* rate) {
  int n = 0;
  int current = 0;  // rate of the frames written in this call
  while (n < max && !d->ended) {
    if (d->silence_left > 0) {
      if (n > 0 && current != d->silence_rate) break;
      // Mended: a clip stops after 10 s of sound; the card would play it out, however long.
      if (d->nanos_out + VocFrameNanos(d->silence_rate) > kVocMaxNanos) {
        End(d);
        break;
      }
      current = d->silence_rate;
      out[n++] = 0;
      --d->silence_left;
      ++d->frames_out;
      d->nanos_out += VocFrameNanos(current);
      continue;
    }
    if (d->data_left > 0 || d->nibbles_left > 0) {
      if (n > 0 && current != d->rate) break;
      const bool adpcm = d->codec >= kAdpcm4 && d->codec <= kAdpcm2;
      if (adpcm ? AdpcmFrame(d, &out[n]) : PcmFrame(d, &out[n])) {
        if (d->nanos_out + VocFrameNanos(d->rate) > kVocMaxNanos) {  // the same 10 s bound
          End(d);
          break;
        }
        current = d->rate;
        ++n;
        ++d->frames_out;
        d->nanos_out += VocFrameNanos(current);
      }
      continue;
    }
    if (!NextBlock(d)) break;
  }
  if (n > 0) *rate = current;
  return n;
}

int VocAdpcmLevels(int codec) {
  switch (codec) {
    case kAdpcm4: return 4;
    case kAdpcm26: return 5;
    case kAdpcm2: return 6;
    default: return 0;
  }
}

int VocAdpcmStep(int codec, int code, int* value, int* level) {
  const int bits = codec == kAdpcm4 ? 4 : codec == kAdpcm26 ? 3 : 2;
  const int sign = code & (1 << (bits - 1));
  const int m = code & ((1 << (bits - 1)) - 1);
  const int top = (codec == kAdpcm4 ? 4 : codec == kAdpcm26 ? 5 : 6) - 1;
  const int s = *level < 0 ? 0 : *level > top ? top : *level;
  // 2.6-bit's fifth level is not the next doubling: its deltas are 5, 15, 25, 35.
  const int delta = codec == kAdpcm26 && s == 4 ? 5 * (2 * m + 1) : ((2 * m + 1) << s) >> 1;
  int v = *value + (sign ? -delta : delta);
  v = v < 0 ? 0 : v > 255 ? 255 : v;
  *value = v;
  const int raise = codec == kAdpcm4 ? 5 : codec == kAdpcm26 ? 3 : 1;  // smallest m that widens
  if (m >= raise && s < top)
    *level = s + 1;
  else if (m == 0 && s > 0)
    *level = s - 1;
  return v;
}
