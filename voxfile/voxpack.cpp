// voxpack: the family-voice packer for the page, the same code as `voxtool pack`, built with
// Emscripten. The recorder screen hands it each take as mono float samples and gets back the
// finished NUBBO123.VOX. Refusals and a voice file's faults come as JSON (codes and figures, for
// the page to word); all strings and buffers stay valid until the next call that changes them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "voxfile/recording.h"
#include "voxfile/voxfile.h"

namespace {

vox::VoicePacker packer;
std::vector<std::uint8_t> result;
std::string refusals = "[]";  // JSON: the last add's or finish's refusals
std::string faults = "[]";    // JSON: the last checked file's faults
std::string file_name;

bool ValidClip(int clip) { return clip >= 0 && clip < vox::kClipCount; }

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

// [{"problem": "too-long", "clip": 5, "lengthMs": 3420, "maxMs": 1270, ...}, ...]
std::string RefusalsJson(const std::vector<vox::TakeRefusal>& list) {
  std::string json = "[";
  for (const vox::TakeRefusal& r : list) {
    if (json.size() > 1) json += ",";
    json += "{\"problem\":" + Quoted(vox::TakeProblemName(r.problem)) +
            ",\"clip\":" + std::to_string(r.clip) + ",\"rate\":" + std::to_string(r.rate) +
            ",\"seconds\":" + Number(r.seconds) + ",\"lengthMs\":" + std::to_string(r.length_ms) +
            ",\"maxMs\":" + std::to_string(r.max_ms) + "}";
  }
  return json + "]";
}

void RefuseClip(int clip) {
  vox::TakeRefusal r;
  r.problem = vox::TakeProblem::kNoClip;
  r.clip = clip;
  refusals = RefusalsJson({r});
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
  refusals = "[]";
}

int vox_pack_add(int clip, const float* samples, int frames, int rate) {
  if (!ValidClip(clip)) {
    RefuseClip(clip);
    return 1;
  }
  vox::Recording recording;
  recording.rate = rate;
  if (samples && frames > 0) recording.samples.assign(samples, samples + frames);
  const bool taken = packer.Add(clip, recording);
  refusals = RefusalsJson(packer.refusals());
  return taken ? 0 : 1;
}

int vox_pack_trimmed_ms(int clip) { return packer.TrimmedMs(clip); }

int vox_pack_finish() {
  result.clear();
  const bool packed = packer.Finish(&result);
  refusals = RefusalsJson(packer.refusals());
  return packed ? static_cast<int>(result.size()) : 0;
}

const unsigned char* vox_pack_result() { return result.data(); }

// The refusals of the last vox_pack_add or vox_pack_finish, as JSON; "[]" when there were none.
const char* vox_pack_refusals() { return refusals.c_str(); }

// Checks a voice file as the game will take it; 0 when it is sound, else 1 and vox_check_faults.
int vox_check_file(const unsigned char* data, int size) {
  std::vector<std::uint8_t> file;
  if (data && size > 0) file.assign(data, data + size);
  std::string json = "[";
  for (const vox::FileFault& f : vox::FindFaults(file)) {
    if (json.size() > 1) json += ",";
    const char* kind = f.kind == vox::FileFault::kShort     ? "short"
                       : f.kind == vox::FileFault::kTooLoud ? "too-loud"
                       : f.kind == vox::FileFault::kOffset  ? "dc-offset"
                                                            : "damaged";
    json += "{\"fault\":" + Quoted(kind) + ",\"clip\":" + std::to_string(f.clip) +
            ",\"bytes\":" + std::to_string(file.size()) + ",\"levelDb\":" + Number(f.level_db) +
            ",\"shippedDb\":" + Number(f.reference_db) + ",\"measure\":" + Quoted(f.measure) +
            ",\"unit\":" + Quoted(f.unit) + ",\"detail\":" + Quoted(f.detail) + "}";
  }
  faults = json + "]";
  return faults == "[]" ? 0 : 1;
}

// The faults the last vox_check_file found, as JSON; "[]" when there were none.
const char* vox_check_faults() { return faults.c_str(); }

}  // extern "C"
