// Any bytes as a recording handed to the packer: the WAV reader (its header checks first), then
// the packer's shaping and fitting, and for a take it accepts, a whole voice file packed from it
// (as 8-bit PCM) and checked again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "voxfile/recording.h"
#include "voxfile/voxfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // In a block of exactly its size, so any read past it is caught.
  const std::vector<std::uint8_t> bytes(data, data + size);
  vox::Recording recording;
  std::string error;
  int bits = 0;
  if (!vox::ParseWav(bytes.data(), bytes.size(), "clip00.wav", &recording, &bits, &error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();  // one line, always
    return 0;
  }
  if (recording.rate <= 0 || recording.samples.size() > vox::kWavMaxDataBytes) std::abort();
  if (static_cast<double>(recording.samples.size()) / recording.rate > vox::kWavMaxSeconds)
    std::abort();
  vox::VoicePacker packer;
  // 8-bit PCM only: the ADPCM search takes a second a file and is the same whatever the input.
  vox::FitLimits pcm;
  pcm.one_encoding = true;
  packer.SetLimits(pcm);
  const int clip = size > 40 ? data[40] % vox::kClipCount : 0;
  if (!packer.Add(clip, recording)) return 0;
  // A short tone for every other phrase: packed, the file must pass the checker.
  static const vox::Recording tone = [] {
    vox::Recording r;
    r.rate = 8000;
    for (int i = 0; i < 800; ++i)
      r.samples.push_back(i > 100 && i < 700 ? 0.4f * ((i / 10) % 2 ? 1 : -1) : 0.0f);
    return r;
  }();
  for (int other = 0; other < vox::kClipCount; ++other)
    if (other != clip && !packer.Add(other, tone)) std::abort();
  std::vector<std::uint8_t> file;
  if (packer.Finish(&file) && (file.size() != vox::kFileSize || !vox::CheckFile(file).empty()))
    std::abort();
  return 0;
}
