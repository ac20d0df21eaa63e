// Stands in for Windows in the host build.
// IsTextUnicode with the two tests the library asks for.
//
// IS_TEXT_UNICODE_STATISTICS ("probably UTF-16LE, by statistical analysis"), read over the 16-bit
// little-endian units of the buffer (an odd last byte is left out):
//  - Latin text: at least half the units have a zero high byte and a nonzero low byte, and the
//    byte-swapped reading has fewer such units. "a\0b\0c\0" holds; ASCII bytes, whose units have
//    two nonzero bytes, do not.
//  - Text of one script (CJK, Cyrillic, ...): no unit is U+0000, fewer than three units in four
//    read as two ASCII characters, and the high bytes vary less than half as much as the low bytes
//    from one unit to the next, since characters of one script share their high byte range while
//    their low bytes spread. Read byte-swapped, the same text shows the opposite, so only one of
//    the two readings can hold. ASCII text fails the second condition even where its spaces make
//    the low bytes jump ("Bush hid the facts").
// IS_TEXT_UNICODE_NULL_BYTES: the buffer holds at least one zero byte.
//
// The answer is nonzero when one of the requested tests holds; *lpiResult receives the requested
// tests that held. Without lpiResult the statistics test alone decides (zero bytes alone only say
// the text is not ASCII). Other test bits are not modelled and never reported as held.
#include <cstdint>
#include <cstdlib>

#include "standin/Internal.h"

namespace {

struct Unit {
    int low;
    int high;
};

bool LatinStatistics(const std::uint8_t* bytes, std::size_t units) {
    std::size_t littleEndian = 0;
    std::size_t bigEndian = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const int low = bytes[2 * i];
        const int high = bytes[2 * i + 1];
        if (high == 0 && low != 0) ++littleEndian;
        if (low == 0 && high != 0) ++bigEndian;
    }
    return littleEndian * 2 >= units && littleEndian > bigEndian;
}

bool IsAsciiText(int byte) {
    return (byte >= 0x20 && byte <= 0x7E) || (byte >= 0x09 && byte <= 0x0D);
}

bool ScriptStatistics(const std::uint8_t* bytes, std::size_t units) {
    if (units < 2) return false;
    long highVariation = 0;
    long lowVariation = 0;
    std::size_t asciiPairs = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const Unit unit{bytes[2 * i], bytes[2 * i + 1]};
        if (unit.low == 0 && unit.high == 0) return false;
        if (IsAsciiText(unit.low) && IsAsciiText(unit.high)) ++asciiPairs;
        if (i == 0) continue;
        const Unit before{bytes[2 * i - 2], bytes[2 * i - 1]};
        highVariation += std::abs(unit.high - before.high);
        lowVariation += std::abs(unit.low - before.low);
    }
    return asciiPairs * 4 < units * 3 && highVariation * 2 < lowVariation;
}

bool Statistics(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t units = size / 2;
    if (units == 0) return false;
    return LatinStatistics(bytes, units) || ScriptStatistics(bytes, units);
}

bool NullBytes(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == 0) return true;
    }
    return false;
}

}  // namespace

BOOL IsTextUnicode(const void* lpv, int iSize, LPINT lpiResult) {
    if (standin::detail::ShouldFail("IsTextUnicode")) {
        if (lpiResult != nullptr) *lpiResult = 0;
        return FALSE;
    }
    const int asked = lpiResult != nullptr ? *lpiResult : IS_TEXT_UNICODE_STATISTICS;
    const auto* bytes = static_cast<const std::uint8_t*>(lpv);
    const std::size_t size = (lpv != nullptr && iSize > 0) ? static_cast<std::size_t>(iSize) : 0;
    int held = 0;
    if ((asked & IS_TEXT_UNICODE_STATISTICS) && Statistics(bytes, size)) held |= IS_TEXT_UNICODE_STATISTICS;
    if ((asked & IS_TEXT_UNICODE_NULL_BYTES) && NullBytes(bytes, size)) held |= IS_TEXT_UNICODE_NULL_BYTES;
    if (lpiResult != nullptr) *lpiResult = held;
    return held != 0 ? TRUE : FALSE;
}
