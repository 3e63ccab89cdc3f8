// voxpack: the family-voice packer for the page, the same code as `voxtool pack`, built with
// Emscripten. The recorder screen hands it each take as mono float samples and gets back the
// finished NUBBO123.VOX. All strings and buffers stay valid until the next call that changes them.
#include <cstdint>
#include <string>
#include <vector>

#include "voxfile/recording.h"
#include "voxfile/voxfile.h"

namespace {

vox::VoicePacker packer;
std::vector<std::uint8_t> result;
std::string error;
std::string file_name;

bool ValidClip(int clip) {
  if (clip >= 0 && clip < vox::kClipCount) return true;
  error = "there is no clip " + std::to_string(clip);
  return false;
}

}  // namespace

extern "C" {

int vox_phrase_count() { return vox::kClipCount; }

const char* vox_phrase_text(int clip) { return vox::PhraseText(clip); }

const char* vox_phrase_file(int clip) {
  file_name = ValidClip(clip) ? vox::ClipFileName(clip) : "";
  return file_name.c_str();
}

int vox_phrase_max_ms(int clip) { return ValidClip(clip) ? vox::MaxTrimmedMs(clip) : 0; }

void vox_pack_clear() {
  packer.Clear();
  result.clear();
  error.clear();
}

int vox_pack_add(int clip, const float* samples, int frames, int rate) {
  if (!ValidClip(clip)) return 1;
  vox::Recording recording;
  recording.rate = rate;
  if (samples && frames > 0) recording.samples.assign(samples, samples + frames);
  if (packer.Add(clip, recording)) {
    error.clear();
    return 0;
  }
  error = packer.error();
  return 1;
}

int vox_pack_trimmed_ms(int clip) { return packer.TrimmedMs(clip); }

int vox_pack_finish() {
  result.clear();
  if (!packer.Finish(&result)) {
    error = packer.error();
    return 0;
  }
  error.clear();
  return static_cast<int>(result.size());
}

const unsigned char* vox_pack_result() { return result.data(); }

const char* vox_pack_error() { return error.c_str(); }

int vox_check_file(const unsigned char* data, int size) {
  if (!data || size <= 0) {
    error = "the file is empty";
    return 1;
  }
  std::vector<std::uint8_t> file(data, data + size);
  error = vox::CheckFile(file);
  if (!error.empty() && error.back() == '\n') error.pop_back();
  return error.empty() ? 0 : 1;
}

}  // extern "C"
