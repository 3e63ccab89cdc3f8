// Builds Creative Voice File blocks for the voice tests, byte by byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace voctest {

using Bytes = std::vector<std::uint8_t>;

// A block is its type byte followed by the body length as 24-bit little-endian, then the body: a
// 300-byte body gives 0x2C, 0x01, 0x00.
inline void Block(Bytes& clip, int type, const Bytes& body) {
  clip.push_back(static_cast<std::uint8_t>(type));
  const std::size_t n = body.size();
  clip.push_back(n & 0xFF);
  clip.push_back((n >> 8) & 0xFF);
  clip.push_back((n >> 16) & 0xFF);
  clip.insert(clip.end(), body.begin(), body.end());
}

// Type 1: time constant, pack, data.
inline void Sound(Bytes& clip, int tc, int pack, const Bytes& data) {
  // The time constant and pack each take one byte, and larger values are truncated.
  Bytes body{static_cast<std::uint8_t>(tc), static_cast<std::uint8_t>(pack)};
  body.insert(body.end(), data.begin(), data.end());
  Block(clip, 1, body);
}

// Type 9: rate, bits, channels, format, data.
inline void Sound9(Bytes& clip, std::uint32_t rate, int bits, int channels, int format,
                   const Bytes& data) {
  // The rate is 4 bytes little-endian, then bits, channels, a 2-byte format and four zero bytes,
  // making a 12-byte header before the data.
  Bytes body{static_cast<std::uint8_t>(rate),
             static_cast<std::uint8_t>(rate >> 8),
             static_cast<std::uint8_t>(rate >> 16),
             static_cast<std::uint8_t>(rate >> 24),
             static_cast<std::uint8_t>(bits),
             static_cast<std::uint8_t>(channels),
             static_cast<std::uint8_t>(format),
             static_cast<std::uint8_t>(format >> 8),
             0,
             0,
             0,
             0};
  body.insert(body.end(), data.begin(), data.end());
  Block(clip, 9, body);
}

// The frame count is stored minus one as 16-bit little-endian: 1000 frames are stored as 999 =
// 0x03E7, giving 0xE7, 0x03.
inline void Silence(Bytes& clip, int frames, int tc) {
  Block(clip, 3,
        {static_cast<std::uint8_t>((frames - 1) & 0xFF),
         static_cast<std::uint8_t>((frames - 1) >> 8), static_cast<std::uint8_t>(tc)});
}

inline void RepeatStart(Bytes& clip, int count) {
  Block(clip, 6, {static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)});
}

// An empty body gives a length field of three zero bytes.
inline void RepeatEnd(Bytes& clip) { Block(clip, 7, {}); }

// Unlike Sound, the time constant here takes two bytes, little-endian.
inline void Extended(Bytes& clip, int tc, int pack, int mode) {
  Block(clip, 8,
        {static_cast<std::uint8_t>(tc & 0xFF), static_cast<std::uint8_t>(tc >> 8),
         static_cast<std::uint8_t>(pack), static_cast<std::uint8_t>(mode)});
}

// The end marker is a lone zero byte with no length field.
inline void Terminator(Bytes& clip) { clip.push_back(0); }

// Time constant of a type 1 block for `rate` (rates that divide 1,000,000 come out exact).
constexpr int Tc(int rate) { return 256 - 1000000 / rate; }

}  // namespace voctest
