/*
 * Builds the names of sample archives in the program folder's Temp folder from a UTC time, an
 * optional kind word and suffix, and supplies the random suffix.
 */
#include "common/SampleArchive.h"

#include <ctime>
#include <random>

namespace veskar {

std::string sampleTimeText(std::chrono::system_clock::time_point utc) {
    std::time_t t = std::chrono::system_clock::to_time_t(utc);
    std::tm parts{};
    ::gmtime_r(&t, &parts);
    return std::to_string(parts.tm_year + 1900) + std::to_string(parts.tm_mon + 1) +
           std::to_string(parts.tm_mday) + std::to_string(parts.tm_hour) +
           std::to_string(parts.tm_min) + std::to_string(parts.tm_sec);
}

std::filesystem::path sampleArchivePath(const std::filesystem::path& programFolder,
                                        std::chrono::system_clock::time_point utc,
                                        std::string_view kind, std::string_view extension,
                                        std::string_view suffix) {
    std::string name = sampleTimeText(utc);
    // A kind of two characters or fewer is left out of the name, together with its "@".
    if (kind.size() > 2) name += "@" + std::string(kind);
    if (!suffix.empty()) name += "_" + std::string(suffix);
    name += extension;
    return programFolder / "Temp" / name;
}

std::string randomNameSuffix() {
    static constexpr std::string_view Alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    // Each character is drawn uniformly from the 36 letters and digits.
    std::uniform_int_distribution<std::size_t> pick(0, Alphabet.size() - 1);
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += Alphabet[pick(source)];
    return suffix;
}

} // namespace veskar
