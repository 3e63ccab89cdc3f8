# How the voice file is made from phrases.txt (read by build.sh).

# Synthesizer: flite's "slt" voice, a little higher (friendlier) and slower than an adult pace,
# as one speaks to a small child (the prompts then last about as long as the cat's mouth moves).
# Pitch is raised inside flite: raising it afterwards with sox muddies the voice.
VOICE=slt
F0_SHIFT=1.15
STRETCH=1.4
# Loudness of the speech parts of every clip (RMS, dB below full scale); peaks above -3 dBFS are
# rounded off softly, none passes -1 dBFS.
RMS_DB=-18
# Kept around the speech when the silence is trimmed, in milliseconds.
MARGIN_MS=40
# Soft sounds (more than 8 dB below the speech's RMS) are raised by half their distance below
# it, at most this many dB: the soft "f" of "four" otherwise sinks into the 8-bit steps.
LIFT_DB=12
# flite's own rate; no clip is stored above it.
SOURCE_RATE=16000

# Encoding of each clip, 0 to 27: pcm8 (8-bit PCM), adpcm4, adpcm26 or adpcm2 (ADPCM with 2, 3 or
# 4 samples a byte). Each clip is stored at the highest rate at which it fits its space and the
# sound card plays its encoding (8-bit PCM up to 23,000 Hz, 4-bit ADPCM 12,000, 2.6-bit 13,000,
# 2-bit 11,000). Chosen by measurement (docs/voice.md): first what the recogniser hears (with
# the grammar, then without), then the SNR against the synthesized voice. 4-bit ADPCM wins most
# clips; 2.6-bit's wider band keeps the "s" of "six" and "sixteen"; 8-bit PCM only where a short
# clip fits at a high rate; 2-bit ADPCM is too coarse for any clip.
ENCODING=(
  adpcm4 adpcm26 adpcm4 adpcm4 adpcm26 adpcm26 adpcm26 pcm8   adpcm4 adpcm4   # one to ten
  adpcm4 adpcm4  adpcm4 adpcm4 adpcm4  adpcm26 adpcm26 adpcm4 adpcm4 adpcm4   # eleven to twenty
  adpcm4 adpcm4  pcm8   adpcm4 adpcm4  pcm8    adpcm4  adpcm4                 # prompts and praise
)
