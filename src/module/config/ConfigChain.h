// The converter chain of the configuration exports and the two list services
// of the batch forms (conditions to the wire, device statuses to error codes).
#ifndef CONFIG_CHAIN_H
#define CONFIG_CHAIN_H

#include <stdint.h>

#include "module/config/CfgParam.h"

// Offers the record to the converter steps in their fixed order; true when
// one converted it. Otherwise writes the "intercomm%x, dvr version[...]" line
// to the debugger output and returns false with the last error a converter
// left (17 when no step knows the key).
bool ConvertCfgParamChain(CFG_PARAM *param);

// Fills the start of the batch send buffer (`param->struSendProBuf`) from
// the caller's conditions (`param->struCondBuf`): the item count big-endian,
// then the wire conditions. 0, or -1 (17 when a buffer is missing or short or
// the command has no condition converter).
int32_t ConvertCfgCondHostToNet(const CFG_PARAM *param);

// Turns the big-endian device statuses of `count` items (one when 0) into
// error codes in `api`; both lists hold `bytes` bytes and only whole words in
// them are read and written. The last error is left at the last item's code.
// -1 for a null list.
int32_t ConvertCfgStatusNetToHost(uint32_t count, const void *wire, void *api, uint32_t bytes);

#endif  // CONFIG_CHAIN_H
