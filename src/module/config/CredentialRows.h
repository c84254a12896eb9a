// The scrambled credentials of device records: a 32-byte name and a 16-byte
// password back to back, kept on the device XOR-scrambled word by word with
// the word of the login secrets setting and held in the clear by the
// application. The hook copies them and (un)scrambles them on the target
// side; without the setting it fails with the settings file's error and
// leaves the target's 48 bytes zero. Names and passwords are never logged.
#ifndef CREDENTIAL_ROWS_H
#define CREDENTIAL_ROWS_H

#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

constexpr uint32_t kScrambledCredentialLen = 48;

int32_t ConvertScrambledCredentials(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &context);

inline constexpr HookDesc kScrambledCredentialsHook = {"scrambled name and password", kScrambledCredentialLen,
                                                       kScrambledCredentialLen, ConvertScrambledCredentials};

}  // namespace cfg

#endif  // CREDENTIAL_ROWS_H
