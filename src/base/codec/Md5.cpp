/*
 * Wraps Nettle's MD5 by keeping its context inside the opaque MD5_CONTEXT bytes; Md5Init must come
 * before Md5Update and Md5Final.
 */
#include "base/codec/Md5.h"

#include <nettle/md5.h>
#include <string.h>

static_assert(sizeof(md5_ctx) <= sizeof(MD5_CONTEXT::state), "MD5 state does not fit");
static_assert(alignof(md5_ctx) <= 8, "MD5 state alignment");

namespace {
md5_ctx *Impl(MD5_CONTEXT *context) { return reinterpret_cast<md5_ctx *>(context->state); }
}  // namespace

void Md5Init(MD5_CONTEXT *context) {
    if (!context) return;
    memset(context, 0, sizeof(*context));
    md5_init(Impl(context));
}

void Md5Update(MD5_CONTEXT *context, const uint8_t *bytes, size_t length) {
    if (!context || length == 0) return;
    if (!bytes) return;
    md5_update(Impl(context), length, bytes);
}

void Md5Final(uint8_t digest[MD5_DIGEST_LEN], MD5_CONTEXT *context) {
    if (!context) return;
    if (digest) md5_digest(Impl(context), MD5_DIGEST_LEN, digest);
    // Runs without a digest buffer too, so a null digest just discards the state; Md5Init is
    // needed before the context is used again.
    memset(context, 0, sizeof(*context));
}
