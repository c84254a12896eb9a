// The engine's nested records that convert whole with their own size words:
// a refused inner record leaves its target as the fill left it and does not
// fail the outer record; the table check sees inner records outside the outer one.
#include <gtest/gtest.h>

#include <string>

#include "WallFixture.h"
#include "config/ConfigTestUtil.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace {

using namespace cfg;
using namespace cfg::rows;
using configtest::Bytes;
using walltest::H;
using walltest::Rec;

constexpr Field kInner[] = {U16(4, 4)};
constexpr RecordKind kInnerKind = Sized("inner", 8, 8, kInner);
constexpr Field kOuter[] = {Copy(0, 0, 2), SubOwn(kInnerKind, 4, 4, 3, 8, 8)};
constexpr RecordKind kOuterKind = Plain("outer", 28, 28, kOuter);
constexpr Field kTooLong[] = {SubOwn(kInnerKind, 4, 4, 4, 8, 8)};
constexpr RecordKind kTooLongKind = Plain("too long", 28, 28, kTooLong);

TEST(NestedOwn, RefusedInnerRecordStaysAsFilled) {
    // Inner records 0 and 2 carry their size; record 1 does not.
    Bytes wire = Rec(28, {H(0, "0102"), H(4, "00000008 1234"), H(12, "00000009 5678"), H(20, "00000008 9ABC")});
    Bytes api(28, 0xEE);
    ASSERT_EQ(ConvertRecord(kOuterKind, wire.data(), wire.size(), api.data(), api.size(), kDirGet), 0);
    EXPECT_EQ(api, Rec(28, {H(0, "0102"), H(4, "08000000 3412"), H(20, "08000000 BC9A")}));
    // And back: every inner record gets its size word.
    Bytes out(28, 0xEE);
    ASSERT_EQ(ConvertRecord(kOuterKind, out.data(), out.size(), api.data(), api.size(), kDirSet), 0);
    EXPECT_EQ(out, Rec(28, {H(0, "0102"), H(4, "00000008 1234"), H(20, "00000008 9ABC")}));
    std::string why;
    EXPECT_TRUE(ValidateRecordKind(kOuterKind, &why)) << why;
    EXPECT_FALSE(ValidateRecordKind(kTooLongKind, &why));
}

}  // namespace
