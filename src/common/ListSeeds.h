#pragma once

#include <cstdint>

namespace veskar {

// Seeds and key-step constants of the list-file cipher. Every program and the data tool
// use these same values; changing one makes every shipped list file unreadable.
inline constexpr std::uint16_t ScannerListFileSeed = 0x5A3C;
inline constexpr std::uint16_t LibrarySeed = 0x1D87;
inline constexpr std::uint16_t ThreatNameSeed = 0x6E21;
inline constexpr std::uint16_t QuarantineSeed = 0x33B5;
inline constexpr std::uint16_t ConsoleListFileSeed = 0x48D2;
inline constexpr std::uint16_t SnapshotSeed = 0x7F19;

inline constexpr std::uint16_t KeyMultiplier = 52845;
inline constexpr std::uint16_t KeyAddend = 22719;

} // namespace veskar
