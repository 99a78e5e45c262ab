#pragma once

#include "common/JsonText.h"

#include "scanner/ResultRows.h"
#include "scanner/ScanEngine.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace veskar::scanner::cli {

// Prints findings as plain lines ("PATH: THREAT FOUND") or one JSON object per line.
class ScanReport {
public:
    ScanReport(std::ostream& out, bool json) : m_out(out), m_json(json) {}
    void detection(const DetectionRow& row);
    void suspicious(const std::string& path);
    void summary(std::int64_t total, std::int64_t examined, std::size_t detections,
                 std::size_t suspicious, double seconds);

private:
    std::ostream& m_out;
    bool m_json;
};

void drawProgress(std::ostream& err, const ScanProgress& progress);
void clearProgress(std::ostream& err);

} // namespace veskar::scanner::cli
