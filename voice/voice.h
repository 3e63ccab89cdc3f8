// VOICE: opens the sound card's voice driver, plays a clip of the voice file in the background
// with a status word that is nonzero while it plays, and closes.
#pragma once

#include <atomic>
#include <cstdint>

extern int wIOHandle;        // the driver's I/O voice handle used for output, -1 if none
extern char* lpDmaBuf;       // the DMA buffer block, 32,798 bytes
extern char* lpVoiceBuffer;  // the loaded voice file
extern char* lpVOrigin;      // the block holding the loaded driver
// Nonzero while a clip plays; written only by the driver (from the audio thread).
extern std::atomic<std::uint16_t> wVoiceStatus;

int OpenVoice(const char* filename);
void PlayVoice(char* lpBuf);
void CloseVoice();
int PrepareCTVOICEDrv(const char* BlasterEnv);
int SetOutputParam();
char* LoadVFile(const char* szFilename);
