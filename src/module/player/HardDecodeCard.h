// The decode card of the process: its state (channel table, channel count,
// open flag, display values waiting for the opening, last card result) and
// the card functions the exported interface calls directly. Every function
// returns 0 on success and -1 with the reason in the calling thread's last
// error.
//
// Error codes: 67 a needed decode-card function is missing (opening and
// display set-up), 12 it is missing for the other functions (they treat it as
// a library that is not loaded), 68 the card refused, 17 a bad channel index
// or a null buffer.
#ifndef HARD_DECODE_CARD_H
#define HARD_DECODE_CARD_H

#include <stdint.h>

// Channels the table can hold; channels beyond it are reported by the card
// but cannot be used.
constexpr uint32_t kCardTableCapacity = 256;

// Opens the card and every channel (the card keeps one library reference
// until the release); writes the channel count when the pointer is not null.
// On an open card it only writes the count.
int32_t CardInitDecDevice(uint32_t *channelCount);
// Closes every channel, releases the card and drops the card's reference.
int32_t CardReleaseDecDevice();
// Keeps the two values; on an open card sets up the display with them at
// once, else the opening does.
int32_t CardInitDirectDraw(uintptr_t first, uint32_t second);
int32_t CardReleaseDirectDraw();
int32_t CardRefreshSurface();
int32_t CardRestoreSurface();
int32_t CardClearSurface();
// Closes the channel's handle (the first time) and resets its DSP.
int32_t CardResetDsp(int32_t channelIndex);
int32_t CardSetDspErrMsg(uintptr_t first, uint32_t second);
int32_t CardGetSerialNum(int32_t channelIndex, uint8_t *buffer);

// The number of channels the card reported; 0 while it is not open.
uint32_t CardChannelCount();
// The result of the last recorded card call, and its recording.
int32_t CardLastResult();
void CardRecordResult(int32_t result);

// For the hard players. Takes a channel: a negative index takes the first
// free one; a given index is taken even when in use. The index, or -1 with
// error 4 (no free channel, an index outside the table).
int32_t CardTakeChannel(int32_t channelIndex);
// Clears the in-use flag (nothing for an index outside the table).
void CardGiveChannel(int32_t channelIndex);
// The channel's handle; -1 for an index outside the table or a reset channel.
int32_t CardChannelHandle(int32_t channelIndex);

#endif  // HARD_DECODE_CARD_H
