# How the voice file is made from phrases.txt (read by build.sh).

# Synthesizer: flite's "slt" voice, a little higher (friendlier) and a little slower than an adult
# pace, as one speaks to a small child. Pitch is raised inside flite: raising it afterwards
# with sox muddies the voice.
VOICE=slt
F0_SHIFT=1.15
STRETCH=1.2
# Loudness of the speech parts of every clip (RMS, dB below full scale); peaks above -3 dBFS are
# rounded off softly, none passes -1 dBFS.
RMS_DB=-18
# Kept around the speech when the silence is trimmed, in milliseconds.
MARGIN_MS=40
# flite's own rate; no clip is stored above it.
SOURCE_RATE=16000

# Encoding of each clip, 0 to 27: pcm8 (8-bit PCM) or adpcm4 (Creative 4-bit ADPCM, twice the
# samples in the same bytes). Each clip is stored at the highest rate at which it fits its space.
# Chosen by measurement (docs/voice.md): first what the recogniser hears, then the SNR against
# the synthesized voice. ADPCM's wider band wins for most clips; 8-bit PCM where it fits at a
# rate high enough to be heard as well and to be more faithful.
ENCODING=(
  pcm8   adpcm4 adpcm4 adpcm4 adpcm4 adpcm4 adpcm4 pcm8   pcm8   adpcm4   # one to ten
  adpcm4 adpcm4 adpcm4 adpcm4 adpcm4 adpcm4 adpcm4 adpcm4 adpcm4 adpcm4   # eleven to twenty
  adpcm4 adpcm4 adpcm4 pcm8   adpcm4 pcm8   adpcm4 adpcm4                 # prompts and praise
)
